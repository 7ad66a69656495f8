// The drawing services the run loop and the room variables call: the graphics frame bracket and
// device resets (GraphicsState.h), the performance overlay's flags and measured frame rate
// (GraphicsPerf.h), and the window cursor, text defaults and the mouse position in the room.
//
// The cursor is WindowSettings.h's; the mouse position in the room is WindowView.h's. Main thread
// only.
#pragma once

#include <cstdint>

#include "draw/GraphicsPerf.h"
#include "draw/GraphicsState.h"
#include "draw/WindowView.h"

// -1 hides the cursor, 0 is the default arrow.
void GR_Window_Set_Cursor(int kind);
void GR_Text_ResetToDefault();
// The colour drawn outside the views (0xBBGGRR): stored with alpha 0xFF, read back as the low 24
// bits (black at start).
void GR_Window_Set_Color(uint32_t colour);
uint32_t GR_Window_Get_Color();

// Size of the texture pages run-time fonts are rasterised into (1024 at start).
extern int32_t g_nFontTextureSize;
