// The drawing services the run loop and the room variables call: the graphics frame bracket and
// device resets (GraphicsState.h), the performance overlay's flags and measured frame rate
// (GraphicsPerf.h), and the window cursor, text defaults and the mouse position in the room.
//
// The window, cursor and text services still have their least behaviour: the cursor call does
// nothing and the mouse sits at (0, 0). Main thread only.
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

// Size of the texture pages run-time fonts are rasterised into (1024 at start).
extern int32_t g_nFontTextureSize;

// The application surface's position and size in the window: the whole drawable at (0, 0) until
// the presentation code letter-boxes it.
void Get_FullScreenOffset(int* x, int* y, int* width, int* height);
