// The display and GUI-space settings of the room drawing; see RoomDisplay.h.
#include "room/RoomDisplay.h"

float g_DisplayScaleX = 1.0f;
float g_DisplayScaleY = 1.0f;
int32_t g_DisplayOffsetX = 0;
int32_t g_DisplayOffsetY = 0;
int32_t g_GUI_Width = -1;
int32_t g_GUI_Height = -1;
bool g_GUI_Maximise = false;
float g_GUI_Xoffset = GUI_OFFSET_UNSET;
float g_GUI_Yoffset = GUI_OFFSET_UNSET;
float g_GUI_X_Scale = 1.0f;
float g_GUI_Y_Scale = 1.0f;
bool g_InGUI_Zone = false;
// The identity matrix, column order.
float g_ScreenToGUITransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The GUI transform matrix is left as it is; the next GUI view setup rebuilds it.
void RoomDisplay_Reset() {
  g_DisplayScaleX = g_DisplayScaleY = 1.0f;
  g_DisplayOffsetX = g_DisplayOffsetY = 0;
  g_GUI_Width = g_GUI_Height = -1;
  g_GUI_Maximise = false;
  g_GUI_Xoffset = g_GUI_Yoffset = GUI_OFFSET_UNSET;
  g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
  g_InGUI_Zone = false;
}
