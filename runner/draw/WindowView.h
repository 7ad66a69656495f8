// Window views and coordinate mapping: the table of window views (where each room view is shown in
// the window and which part of the room it shows, refilled by the room drawing every frame), and
// the mapping of points between window pixels, the GUI layer and room coordinates seen through a
// view, including the letterbox that keeps the application surface's aspect inside the window.
// The mouse position and pointer moves come from the platform shell through g_WindowPlatform
// (zeros and no-ops until the shell sets it). Main thread only.
#pragma once

constexpr int kWindowViews = 32;

struct WindowView {
  bool defined;
  float viewX, viewY, viewW, viewH;  // the room rectangle shown
  float portX, portY, portW, portH;  // where, in application-surface pixels
  float angle;                       // degrees
  int surfaceId;                     // -1: the application surface or the screen
  int cameraId;
};

extern WindowView _views[kWindowViews];
extern int _views_count;
// The application surface is enabled / in use (both true at start).
extern bool g_AppSurfaceEnabled;
extern bool g_bUsingAppSurface;

// What the mapping and the performance overlay need of the input state above them: the window
// position of mouse device 0-9, a pointer move to a window position, and whether button 1-5 of a
// mouse device was released this step. Until the world sets them the pointer stays at (0, 0) and
// no button is released.
struct WindowPlatformHooks {
  void (*mousePosition)(int device, int* x, int* y);
  void (*setMousePosition)(int x, int y);
  bool (*buttonReleased)(int button, int device);
};
extern WindowPlatformHooks g_WindowPlatform;

void INITIALIZE_Graphics_Window();
void GR_View_Undefine_All();
// Index 0-31 fills and defines the slot; other indexes do nothing.
void GR_Window_View_Define(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int surfaceId, int cameraId);
void GR_Window_View_UnDefine(int index);

// The rectangle of the window the application surface covers.
void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom);
// A window point in GUI coordinates.
void GR_Window_GUI_Convert(int x, int y, int* gx, int* gy);
// A window point as a room point through one view; outputs unchanged when the view is not usable.
void GR_Window_View_Convert(int view, int x, int y, int* rx, int* ry);
// A room point as a window (port) point through one view.
void GR_Window_View_Convert_World(int view, float px, float py, int* wx, int* wy);
// The index of the screen view under a window point (the highest index where views overlap), -1
// for none.
int GR_Window_Views_Get_ID(int x, int y);
// A window point as a room point through the view under it.
void GR_Window_Views_Convert(int x, int y, int* rx, int* ry);

// Mouse device 0 in window pixels.
int GR_Window_Mouse_Get_X();
int GR_Window_Mouse_Get_Y();
// Mouse device 0 through one view; 0 for an undefined view or an empty port.
int GR_Window_View_Mouse_Get_X(int view);
int GR_Window_View_Mouse_Get_Y(int view);
// Mouse device 0-9 in the room through the view under it (0 for other devices; the window
// position when no room runs).
int GR_Window_Views_Mouse_Get_X(int device);
int GR_Window_Views_Mouse_Get_Y(int device);
void GR_Window_Views_Mouse_Get_XY(int* x, int* y, int device);
// Moves the pointer to where a room point shows in a view; through the lowest defined view.
void GR_Window_View_Mouse_Set(int view, float px, float py);
void GR_Window_Views_Mouse_Set(float px, float py);
void GR_Window_Mouse_Set(int x, int y);
