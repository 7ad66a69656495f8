// SDL's event queue turned into the shell's events (Events.h). Events the shell does not act on
// are taken from the queue and dropped.
#include <SDL.h>

#include "platform/Events.h"
#include "platform/linux/ChildProcesses.h"
#include "platform/linux/KeyCodesSDL.h"

namespace {

// Code points of a text event not handed out yet (text events carry up to 32 bytes).
uint32_t g_pendingText[32];
int g_pendingCount = 0, g_pendingNext = 0;

// Splits UTF-8 text into code points; malformed bytes are skipped.
void QueueText(const char* text) {
  g_pendingCount = g_pendingNext = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0 && g_pendingCount < 32) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    ++p;
    if (extra < 0) continue;
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
    }
    if (ok) g_pendingText[g_pendingCount++] = c;
  }
}

int SDLButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
  }
}

// The shell event for one SDL event; None for those the shell ignores.
ShellEvent Translate(const SDL_Event& e) {
  ShellEvent out;
  switch (e.type) {
    case SDL_QUIT:
      out.type = ShellEventType::Quit;
      return out;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int control = -1;
      const int key = RunnerKeyFromScancode(e.key.keysym.scancode, &control);
      if (key < 0) return out;
      out.type = e.type == SDL_KEYDOWN ? ShellEventType::KeyDown : ShellEventType::KeyUp;
      out.a = key;
      out.b = e.key.repeat != 0 ? 1 : 0;
      out.c = control;
      return out;
    }
    case SDL_TEXTINPUT:
      QueueText(e.text.text);
      return out;  // handed out one code point at a time by the pollers
    case SDL_MOUSEMOTION:
      out.type = ShellEventType::MouseMove;
      out.a = e.motion.x;
      out.b = e.motion.y;
      return out;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.a = SDLButton(e.button.button);
      if (out.a == 0) return out;
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? ShellEventType::MouseDown : ShellEventType::MouseUp;
      out.b = e.button.x;
      out.c = e.button.y;
      return out;
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) return out;
      out.type = ShellEventType::Wheel;
      out.a = y > 0 ? 1 : -1;
      return out;
    }
    default:
      break;
  }
  if (e.type == SDL_WINDOWEVENT) {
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

// The quit request of a signal, handed out once. The runner's box processes are ended now, so
// their threads wind down while the game ends.
static bool TakeQuitSignal(ShellEvent* event) {
  static bool delivered = false;
  if (delivered || !Platform_QuitSignalled()) return false;
  delivered = true;
  ChildProcesses_EndBoxes();
  *event = ShellEvent{ShellEventType::Quit, 0, 0, 0};
  return true;
}

// The next pending character of the last text event, if any.
static bool TakeText(ShellEvent* event) {
  if (g_pendingNext >= g_pendingCount) return false;
  *event = ShellEvent{ShellEventType::Text, static_cast<int>(g_pendingText[g_pendingNext++]), 0, 0};
  return true;
}

bool Platform_PollEvent(ShellEvent* event) {
  if (TakeQuitSignal(event) || TakeText(event)) return true;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    *event = Translate(e);
    if (event->type != ShellEventType::None || TakeText(event)) return true;
  }
  return false;
}

bool Platform_WaitEvent(ShellEvent* event) {
  if (TakeQuitSignal(event) || TakeText(event)) return true;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  // The wait wakes now and then, so a signal ends a minimised run too.
  SDL_Event e;
  while (SDL_WaitEventTimeout(&e, 100) == 0) {
    if (TakeQuitSignal(event)) return true;
  }
  *event = Translate(e);
  if (event->type == ShellEventType::None) TakeText(event);
  return true;
}
