// The screens as SDL reports them (Screens.h). Desktop coordinates are SDL's own: y grows downward
// and screen 0 starts at its origin.
#include <SDL.h>

#include "platform/Screens.h"

namespace {

bool Ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

int Count() {
  int n = Ready() ? SDL_GetNumVideoDisplays() : 0;
  return n > 0 ? n : 0;
}

ScreenRect FromSDL(const SDL_Rect& r) {
  return ScreenRect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.w),
                    static_cast<double>(r.h)};
}

ScreenRect Frame(int index) {
  SDL_Rect r;
  if (index < 0 || index >= Count() || SDL_GetDisplayBounds(index, &r) != 0) return ScreenRect{};
  return FromSDL(r);
}

ScreenRect VisibleFrame(int index) {
  SDL_Rect r;
  if (index < 0 || index >= Count() || SDL_GetDisplayUsableBounds(index, &r) != 0) return Frame(index);
  return FromSDL(r);
}

float Dpi(int index, bool vertical) {
  float h = 0.0f, v = 0.0f;
  if (index < 0 || index >= Count() || SDL_GetDisplayDPI(index, nullptr, &h, &v) != 0) return 0.0f;
  return vertical ? v : h;
}

}  // namespace

ScreenQuery g_Screens = {Count, Frame, VisibleFrame, Dpi};
