// A virtual game controller attached to SDL's joystick layer, with every standard button and axis,
// for tests and benchmarks of the gamepad back end. Needs SDL's headers (qz_dep_sdl).
#pragma once

#include <SDL.h>

// Attaches one and opens it for setting its values; null when SDL refuses.
inline SDL_Joystick* AttachVirtualPad(const char* name, Uint16 product) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.button_mask = (1u << desc.nbuttons) - 1;
  desc.axis_mask = (1u << desc.naxes) - 1;
  desc.vendor_id = 0x1234;
  desc.product_id = product;
  desc.name = name;
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  return device >= 0 ? SDL_JoystickOpen(device) : nullptr;
}
