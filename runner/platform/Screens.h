// The screens attached to the machine as the window code needs them: how many, each one's frame
// and the part of it left to windows (without panels and docks), in desktop coordinates with y
// growing downward from the top of screen 0. The backend fills g_Screens at start-up; tests put in
// screens of their own. Main thread only.
#pragma once

struct ScreenRect {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
};

struct ScreenQuery {
  int (*count)();                       // number of screens (0 when there are none)
  ScreenRect (*frame)(int index);       // zeros for an index out of range
  ScreenRect (*visibleFrame)(int index);
  float (*dpi)(int index, bool vertical);  // dots per inch across / down; 0 when unknown
};

// The screens in use; the backend's query unless a test replaced it.
extern ScreenQuery g_Screens;
