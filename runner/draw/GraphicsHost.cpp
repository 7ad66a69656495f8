// The frame settings and the least behaviour of the shell's display hooks; see GraphicsHost.h.
#include "draw/GraphicsHost.h"

#include "draw/GraphicsState.h"

namespace {

void Nothing() {}
bool Yes() { return true; }
void IgnoreBool(bool) {}

double SixtyHertz() { return 60.0; }
void IgnorePoint(int, int) {}
int Zero() { return 0; }
int RegionWidth() { return region_width; }
int RegionHeight() { return region_height; }
// Reporting no displays with a null list means callers loop zero times, and freeing null with the
// C library does nothing.
int NoDisplays(double, double, double, double, double** list) {
  *list = nullptr;
  return 0;
}
void IgnoreText(const char*) {}

}  // namespace

int Current_View = 0;
int g_DoReset = 0;
bool g_UseSleepTiming = false;
bool Draw_Automatic = true;
bool Run_Paused = false;

// The order must match the members of GraphicsShellHooks. The client size reads region_width and
// region_height at each call, so it follows later changes to them.
GraphicsShellHooks g_GraphicsShell = {SixtyHertz, Yes,         IgnorePoint, IgnorePoint, Nothing,    Zero,
                                      Zero,       RegionWidth, RegionHeight, NoDisplays, IgnoreBool, IgnoreText};
