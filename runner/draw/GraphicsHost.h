// What the drawing layer's built-ins need of the layers above it: the run loop's frame settings
// (automatic drawing, sleep or vertical-blank pacing, a pending device reset), the view being drawn
// and the path assets (set by the run layer), and the platform shell's display and window (set by
// the shell). Each entry starts as the least behaviour (a 60 Hz visible window at the origin, the
// size of the drawing region, no paths, settings that are kept nowhere) so callers never test for
// null; the owners set them once at start-up. Main thread only.
#pragma once

class CPath;

struct GraphicsRunHooks {
  // The view being drawn (Current_View).
  int (*currentView)();
  // Asks the frame loop to reset the graphics device at the next frame.
  void (*requestDeviceReset)();
  // Frame pacing by sleeping (true) or by counting vertical blanks (false).
  bool (*sleepTiming)();
  void (*setSleepTiming)(bool sleep);
  // Whether each step draws the room.
  void (*setDrawAutomatic)(bool enable);
  // The path of an id, or null; and its drawing as a line strip in the drawing colour (at its own
  // coordinates when absolute, else moved to start at (x, y)).
  CPath* (*pathData)(int id);
  void (*drawPath)(CPath* path, float x, float y, bool absolute);
};

struct GraphicsShellHooks {
  // The display refresh rate in Hz.
  double (*displayRefresh)();
  // Whether the window is visible.
  bool (*windowVisible)();
  // Window placement (screen pixels, y from the top of the main display); moves and centring are
  // ignored in full screen.
  void (*setWindowPosition)(int x, int y);
  void (*setWindowSize)(int width, int height);
  void (*centreWindow)();
  int (*windowX)();
  int (*windowY)();
  // The window's client size in pixels.
  int (*clientWidth)();
  int (*clientHeight)();
  // Per display: the given rectangle's part on it (x1, y1, x2, y2; zeros when none), then its own
  // rectangle; *list is a C-library block of 8 x n doubles the caller frees. Returns n.
  int (*visibleRects)(double x1, double y1, double x2, double y2, double** list);
  void (*showCursor)(bool show);
  // Sets the window title (surrounding quotes stripped).
  void (*setTitle)(const char* text);
};

extern GraphicsRunHooks g_GraphicsRun;
extern GraphicsShellHooks g_GraphicsShell;
