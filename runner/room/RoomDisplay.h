// Display and GUI-space settings of the room drawing: the port-to-surface scale of the views, the
// display offset inside the window, and the GUI size, maximise flag, offsets and scales the
// display built-ins set. Room_Init gives them their start values before the data file is read;
// the room drawing and the GUI transform read them. Main thread only.
#pragma once

#include <cstdint>

// Application-surface size divided by the extent of the visible view ports (1 when unset).
extern float g_DisplayScaleX;
extern float g_DisplayScaleY;
// Offset of the display inside the window.
extern int32_t g_DisplayOffsetX;
extern int32_t g_DisplayOffsetY;
// GUI size; negative means the application surface size.
extern int32_t g_GUI_Width;
extern int32_t g_GUI_Height;
// Maximised GUI: fixed scale and offset instead of fitting the window.
extern bool g_GUI_Maximise;
// Offsets when maximised; GUI_OFFSET_UNSET means not set.
extern float g_GUI_Xoffset;
extern float g_GUI_Yoffset;
extern float g_GUI_X_Scale;
extern float g_GUI_Y_Scale;
// True while the GUI draw events run.
extern bool g_InGUI_Zone;

// The matrix from device pixels to GUI coordinates (16 floats, column order, row vectors), rebuilt
// whenever the GUI view is set up; the identity until then.
extern float g_ScreenToGUITransform[16];

constexpr float GUI_OFFSET_UNSET = 2147483648.0f;

// The start values above (what Room_Init does to them).
void RoomDisplay_Reset();
