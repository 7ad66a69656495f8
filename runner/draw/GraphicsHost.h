// What the drawing layer's built-ins share with the layers above it: the frame settings the world's
// loop keeps (automatic drawing, sleep or vertical-blank pacing, a pending device reset, the view
// being drawn), which live here, and the platform shell's display and window (set by the shell).
// The shell's entries start as the least behaviour (a 60 Hz visible window at the origin, the size
// of the drawing region) so callers never test for null; the shell sets them once at start-up.
// Main thread only.
#pragma once

// The frame state the world's loop keeps and the display and drawing built-ins read and set.
extern int Current_View;       // the view being drawn (0 outside view drawing)
extern int g_DoReset;          // pending graphics resets: >= 2 partial (counts down), 1 full
extern bool g_UseSleepTiming;  // the game chose sleep timing over vertical blanks
extern bool Draw_Automatic;    // whether each step draws the room
extern bool Run_Paused;        // the game is paused (the message window is up); the overlay hides its bars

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

extern GraphicsShellHooks g_GraphicsShell;
