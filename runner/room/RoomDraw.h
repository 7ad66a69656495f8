// Drawing a frame of the running room. Draw_Room draws the whole frame into the application
// surface (or straight into the back buffer when the game turned the surface off): the pre-draw
// event, each visible view (or the whole room when views are off) through DrawTheRoom, the
// post-draw event; then it presents the surface in the window, runs the GUI draw events in GUI
// space and draws the cursor sprite. DrawTheRoom clears, runs draw-begin, draws the layers (or, in
// a room without layers, the legacy backgrounds, instances and tiles) and runs draw-end.
// Draw_Room_SetSize sizes the drawing region when a room starts.
//
// The frame's event order is fixed: pre-draw (8, 76); per view draw-begin (72), the layers,
// draw-end (73); post-draw (77); GUI begin (74), GUI (64), GUI end (75). A draw event that leaves a
// surface target set is reported and that frame is neither presented nor given its GUI.
// Main thread only.
#pragma once

#include <cstdint>

#include "draw/GraphicsHost.h"  // Current_View

struct Texture;
struct tagQZRECT;

// Size to return to when the game turns the application surface back on.
extern int32_t g_OldApplicationWidth;
extern int32_t g_OldApplicationHeight;
// True only while the application surface is being created.
extern bool g_creatingApplicationSurface;
// Present the application surface automatically.
extern bool g_Application_Surface_Autodraw;
// Texture of the view surface being drawn into; null when none.
extern Texture* g_CurrViewSurfaceTexture;
// Sprite drawn as the mouse cursor (-1 none) and its frame.
extern int Cursor_Sprite;
extern int Cursor_Subimage;
// Microseconds spent in clears and target switches, for the profiler.
extern int64_t g_GLSleepTime;

void Draw_Room();
void DrawTheRoom(tagQZRECT* rect);
void Draw_Room_SetSize();
