// SDL's event queue turned into the shell's events (Events.h). Events the shell does not act on
// are taken from the queue and dropped.
#include <SDL.h>

#include "platform/Events.h"

namespace {

// The shell event for one SDL event; None for those the shell ignores.
ShellEvent Translate(const SDL_Event& e) {
  ShellEvent out;
  if (e.type == SDL_QUIT) {
    out.type = ShellEventType::Quit;
  } else if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE: out.type = ShellEventType::WindowClose; break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = ShellEventType::FocusGained; break;
      case SDL_WINDOWEVENT_FOCUS_LOST: out.type = ShellEventType::FocusLost; break;
      case SDL_WINDOWEVENT_MINIMIZED: out.type = ShellEventType::Minimised; break;
      case SDL_WINDOWEVENT_RESTORED: out.type = ShellEventType::Restored; break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.type = ShellEventType::Resized;
        out.a = e.window.data1;
        out.b = e.window.data2;
        break;
      case SDL_WINDOWEVENT_MOVED: out.type = ShellEventType::Moved; break;
      case SDL_WINDOWEVENT_ENTER: out.type = ShellEventType::MouseEntered; break;
      case SDL_WINDOWEVENT_LEAVE: out.type = ShellEventType::MouseLeft; break;
      default: break;
    }
  }
  return out;
}

}  // namespace

bool Platform_PollEvent(ShellEvent* event) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    *event = Translate(e);
    if (event->type != ShellEventType::None) return true;
  }
  return false;
}

bool Platform_WaitEvent(ShellEvent* event) {
  SDL_Event e;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_WaitEvent(&e) == 0) return false;
  *event = Translate(e);
  return true;
}
