// The drawing services the run loop and the room variables call: the graphics frame bracket and
// device resets (GraphicsState.h), the performance overlay's flags and measured frame rate
// (GraphicsPerf.h), and the window cursor, text defaults and the mouse position in the room.
//
// The mouse, view mapping and text services still have their least behaviour: the mouse sits at
// (0, 0), no view is defined and the application surface covers the drawing region. The cursor
// is WindowSettings.h's. Main thread only.
#pragma once

#include <cstdint>

#include "draw/GraphicsPerf.h"
#include "draw/GraphicsState.h"

// -1 hides the cursor, 0 is the default arrow.
void GR_Window_Set_Cursor(int kind);
void GR_Text_ResetToDefault();

// The position of mouse device 0 to 9 in room coordinates (0 for other devices).
int GR_Window_Views_Mouse_Get_X(int device);
int GR_Window_Views_Mouse_Get_Y(int device);
// Mouse device 0 in window pixels, and through one view.
int GR_Window_Mouse_Get_X();
int GR_Window_Mouse_Get_Y();
int GR_Window_View_Mouse_Get_X(int view);
int GR_Window_View_Mouse_Get_Y(int view);
void GR_Window_Mouse_Set(int x, int y);
// The rectangle of the window the application surface covers.
void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom);
// A room point as a window point through one view (the point itself, rounded, when the view is
// not defined).
void GR_Window_View_Convert_World(int view, float px, float py, int* wx, int* wy);

// Size of the texture pages run-time fonts are rasterised into (1024 at start).
extern int32_t g_nFontTextureSize;
