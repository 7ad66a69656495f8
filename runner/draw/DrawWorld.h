// What the drawing layer needs of the running room above it: its size (perspective cameras, the
// window's room coordinates, tiled drawing), its views (the room's camera list, the window views
// the pointer can fall in) and the size the performance overlay maps the pointer onto. The world
// sets these entries once at start-up (DrawWorld_Install in the run layer); until then every entry
// answers "no room", so callers never test for null. Main thread only.
#pragma once

struct DrawWorldHooks {
  // The running room's size in pixels; false (outputs untouched) when no room runs.
  bool (*roomSize)(int* width, int* height);
  // View index (0-7) of the running room: visible flag, surface id and camera id; false when no
  // room runs.
  bool (*roomView)(int index, bool* visible, int* surfaceId, int* cameraId);
  // The overlay's size: the port size of the room's first view when the room uses views and that
  // view is visible, else the room's size; false when no room runs.
  bool (*overlaySize)(int* width, int* height);
};

extern DrawWorldHooks g_DrawWorld;
