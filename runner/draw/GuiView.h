// GUI space: the display and GUI settings of the room drawing (the port-to-surface scale of the
// views, the display offset inside the window, and the GUI size, maximise flag, offsets and scales
// the display built-ins set) and the GUI view made from them: a coordinate system of the GUI size
// (by default the application surface's) mapped onto the part of the window the surface covers,
// or a fixed scale and offset when the GUI is maximised. The same computation gives the
// screen-to-GUI matrix input code maps window positions with. Room_Init gives the settings their
// start values before the data file is read; the room drawing writes the display scales and the
// GUI flag each frame, and surfaces and the window's views read them here. Main thread only.
#pragma once

#include <cstdint>

struct qzMatrix;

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
void GuiView_Reset();

// The GUI-to-screen and screen-to-GUI matrices with the scale and offset they use.
void CalcGUITransformMat(qzMatrix& guiToScreen, qzMatrix& screenToGui, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY);
// Viewport, projection and view for GUI drawing over the whole device, and the GUI extents.
void SetGuiView();
// The view matrix and the GUI extents only.
void Calc_GUI_Scale();
