// The runner's own gamepad back end over SDL's joystick and game-controller layer; see
// platform/GamepadBackend.h.
//
// Devices are polled, not taken from SDL's event queue: SDL's joystick events are switched off and
// each input update runs SDL's joystick update itself, drops the devices that went away and opens
// those that arrived. Open devices are kept in connection order; slot i is fed by the i-th of
// them, so a removal shifts the ones behind it down a slot. A device SDL can map fills the
// extended layout (26 buttons, 4 axes); one it cannot map is a connected pad without values.
#include <SDL.h>

#include <cstring>

#include "core/Console.h"
#include "platform/Gamepad.h"
#include "platform/GamepadBackend.h"

namespace {

struct Device {
  SDL_JoystickID id;
  SDL_GameController* controller;  // null for a device SDL cannot map
  SDL_Joystick* joystick;
};

constexpr int kMaxDevices = 16;
Device g_devices[kMaxDevices];
int g_deviceCount = 0;
// The device that fed each slot in the last update (-1 none).
SDL_JoystickID g_slotDevice[GAMEPAD_SLOTS] = {-1, -1, -1, -1};
bool g_sdlReady = false;  // the subsystem is up (once per process: mappings live in it)
bool g_running = false;   // between GamepadSDL_Init and GamepadSDL_Quit

// The values handed to a pad's Update, shared by the slots in turn.
float g_ButtonStates[GAMEPAD_BUTTONS];
float g_AxisStates[GAMEPAD_AXES];

bool EnsureSDL() {
  if (g_sdlReady) return true;
  // The input update polls the devices; the event pump must not update them between steps.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    rel_csol->Output("Gamepads unavailable: %s\n", SDL_GetError());
    return false;
  }
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
  g_sdlReady = true;
  return true;
}

void Close(const Device& d) {
  if (d.controller != nullptr) {
    SDL_GameControllerClose(d.controller);
  } else {
    SDL_JoystickClose(d.joystick);
  }
}

bool IsOpen(SDL_JoystickID id) {
  for (int i = 0; i < g_deviceCount; ++i)
    if (g_devices[i].id == id) return true;
  return false;
}

// Opens the devices SDL lists that are not open yet, in SDL's order, behind the open ones.
void OpenArrivals(int present) {
  for (int i = 0; i < present && g_deviceCount < kMaxDevices; ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || IsOpen(id)) continue;
    Device d{id, nullptr, nullptr};
    if (SDL_IsGameController(i)) {
      d.controller = SDL_GameControllerOpen(i);
      if (d.controller != nullptr) d.joystick = SDL_GameControllerGetJoystick(d.controller);
    }
    if (d.joystick == nullptr) d.joystick = SDL_JoystickOpen(i);
    if (d.joystick != nullptr) g_devices[g_deviceCount++] = d;
  }
}

float Button(SDL_GameController* c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) ? 1.0f : 0.0f; }

// Sticks to -1..1 (y grows downward, as the runner expects), triggers to 0..1.
float Axis(SDL_GameController* c, SDL_GameControllerAxis a) {
  const Sint16 v = SDL_GameControllerGetAxis(c, a);
  return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f;
}

void Fill(SDL_GameController* c) {
  float* b = g_ButtonStates;
  b[0] = b[11] = Button(c, SDL_CONTROLLER_BUTTON_A);
  b[1] = b[12] = Button(c, SDL_CONTROLLER_BUTTON_B);
  b[2] = b[13] = Button(c, SDL_CONTROLLER_BUTTON_X);
  b[3] = b[14] = Button(c, SDL_CONTROLLER_BUTTON_Y);
  b[4] = b[15] = Button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  b[5] = b[16] = Button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  b[6] = Button(c, SDL_CONTROLLER_BUTTON_START);
  b[7] = b[17] = Button(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
  b[8] = b[18] = Button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  b[9] = b[19] = Button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  b[10] = b[20] = Button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  b[21] = Axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  b[22] = Axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  b[23] = Button(c, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
  b[24] = Button(c, SDL_CONTROLLER_BUTTON_LEFTSTICK);
  b[25] = Button(c, SDL_CONTROLLER_BUTTON_BACK);
  g_AxisStates[0] = Axis(c, SDL_CONTROLLER_AXIS_LEFTX);
  g_AxisStates[1] = Axis(c, SDL_CONTROLLER_AXIS_LEFTY);
  g_AxisStates[2] = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  g_AxisStates[3] = Axis(c, SDL_CONTROLLER_AXIS_RIGHTY);
}

// A slot's pad takes a new device: description, GUID and mapping. The database's mapping for the
// GUID comes first; without one, the mapping SDL uses is the pad's own.
void Describe(KQGamePad* pad, const Device& d) {
  const char* name = SDL_JoystickName(d.joystick);
  pad->SetDeviceId(d.controller == nullptr ? "Unrecognised Controller" : name != nullptr ? name : "Extended Controller");
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(d.joystick);
  pad->FindMappingFromGUID(guid.data);
  if (pad->GetMapping() == nullptr && d.controller != nullptr) {
    if (char* text = SDL_GameControllerMapping(d.controller)) {
      pad->AddMapping(text);
      SDL_free(text);
    }
  }
}

void FeedSlot(int slot, KQGamePad* pad) {
  if (slot >= g_deviceCount) {
    g_PadType[slot] = 0;
    g_slotDevice[slot] = -1;
    if (pad->IsConnected()) {
      pad->SetDeviceId("");
      pad->SetConnected(false);
    }
    return;
  }
  const Device& d = g_devices[slot];
  if (g_slotDevice[slot] != d.id) {
    // Another device moved into the slot: its values start afresh.
    if (pad->IsConnected()) pad->Clear();
    g_slotDevice[slot] = d.id;
    Describe(pad, d);
  }
  if (d.controller == nullptr) {
    g_PadType[slot] = 0;
    pad->SetConnected(true);
    return;
  }
  g_PadType[slot] = 2;
  pad->UpdateCounts(GAMEPAD_BUTTONS, GAMEPAD_AXES);
  pad->SetConnected(true);
  Fill(d.controller);
  pad->Update(g_ButtonStates, g_AxisStates);
}

}  // namespace

void GamepadSDL_Init() {
  if (!EnsureSDL()) return;
  g_running = true;
  for (SDL_JoystickID& id : g_slotDevice) id = -1;
}

void GamepadSDL_Quit() {
  for (int i = 0; i < g_deviceCount; ++i) Close(g_devices[i]);
  g_deviceCount = 0;
  for (SDL_JoystickID& id : g_slotDevice) id = -1;
  g_running = false;
}

void GamepadSDL_Update() {
  if (!g_running) return;
  SDL_GameControllerUpdate();
  int kept = 0;
  for (int i = 0; i < g_deviceCount; ++i) {
    if (SDL_JoystickGetAttached(g_devices[i].joystick)) {
      g_devices[kept++] = g_devices[i];
    } else {
      Close(g_devices[i]);
    }
  }
  g_deviceCount = kept;
  const int present = SDL_NumJoysticks();
  if (present != g_deviceCount) OpenArrivals(present);
  const int slots = KQGamePad::msGamePadCount < GAMEPAD_SLOTS ? KQGamePad::msGamePadCount : GAMEPAD_SLOTS;
  for (int slot = 0; slot < slots; ++slot)
    if (KQGamePad* pad = KQGamePad::ms_ppGamePads[slot]) FeedSlot(slot, pad);
}

void GamepadSDL_AddMapping(const char* text) {
  if (text == nullptr || !EnsureSDL()) return;
  SDL_GameControllerAddMapping(text);
}
