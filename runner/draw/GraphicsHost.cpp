// The least behaviour of the drawing layer's upward hooks; see GraphicsHost.h.
#include "draw/GraphicsHost.h"

#include "draw/GraphicsState.h"

namespace {

int ViewZero() { return 0; }
void Nothing() {}
bool No() { return false; }
bool Yes() { return true; }
void IgnoreBool(bool) {}
CPath* NoPath(int) { return nullptr; }
void NoPathDraw(CPath*, float, float, bool) {}

double SixtyHertz() { return 60.0; }
void IgnorePoint(int, int) {}
int Zero() { return 0; }
int RegionWidth() { return region_width; }
int RegionHeight() { return region_height; }
int NoDisplays(double, double, double, double, double** list) {
  *list = nullptr;
  return 0;
}
void IgnoreText(const char*) {}

}  // namespace

GraphicsRunHooks g_GraphicsRun = {ViewZero, Nothing, No, IgnoreBool, IgnoreBool, NoPath, NoPathDraw};
GraphicsShellHooks g_GraphicsShell = {SixtyHertz, Yes,         IgnorePoint, IgnorePoint, Nothing,    Zero,
                                      Zero,       RegionWidth, RegionHeight, NoDisplays, IgnoreBool, IgnoreText};
