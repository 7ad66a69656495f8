// What cameras, views and surfaces need of the running world above the drawing layer: the running
// room's size and views, the instance a camera follows, the hidden instance camera scripts run on,
// running a script, and the room drawing's camera and GUI-view services. The world sets these
// entries once at start-up (DrawWorld_Install in the run layer); until then every entry is a
// no-op that answers "no room", so callers never test for null. Main thread only.
#pragma once

class CCamera;
class CInstance;

// How the room drawing places the application surface in the window: the ratio of application
// surface size to the extent of the view ports, the display's offset inside the window, and the GUI
// size (negative: the device's).
struct DisplayMapping {
  float scaleX, scaleY;
  int offsetX, offsetY;
  int guiWidth, guiHeight;
};

struct DrawWorldHooks {
  // The running room's size in pixels; false (outputs untouched) when no room runs.
  bool (*roomSize)(int* width, int* height);
  // View index (0-7) of the running room: visible flag, surface id and camera id; false when no
  // room runs.
  bool (*roomView)(int index, bool* visible, int* surfaceId, int* cameraId);
  // The position of the instance a camera target names (above 99999 an instance id, else the first
  // instance of that object), skipping instances marked for deletion or deactivated; the instance's
  // bounding box is brought up to date first. False when there is none.
  bool (*targetPosition)(int target, float* x, float* y);
  // A hidden instance of the runner's dummy object at (0, 0), in no object's lists; and its end
  // (deleted, or only dropped while the collector owns it).
  CInstance* (*newScriptInstance)();
  void (*deleteScriptInstance)(CInstance* instance);
  // Runs script index with self and other = instance and no arguments; the result is dropped.
  void (*performScript)(int script, CInstance* instance);
  // Room drawing: give a camera a view rectangle and angle and apply it; the same on the default
  // camera, which becomes active; the GUI view over the whole device; whether the GUI events draw.
  void (*updateCamera)(float x, float y, float w, float h, float angle, CCamera* camera);
  void (*updateDefaultCamera)(float x, float y, float w, float h, float angle);
  void (*setGuiView)();
  bool (*inGuiZone)();
  DisplayMapping (*displayMapping)();
};

extern DrawWorldHooks g_DrawWorld;
