// Drawing services with their least behaviour; see DrawFrame.h.
#include "draw/DrawFrame.h"

bool g_RoomExtentsDirty = true;
float g_curRoomFPS = 0.0f;
int32_t g_nFontTextureSize = 1024;
uint32_t GraphicsPerf::ms_DisplayFlags = 0;

void GR_D3D_Start_Frame() {}
void GR_D3D_Finish_Frame(bool) {}
void GR_D3D_PartialReset() {}
void GR_D3D_Reset() {}
void GR_Window_Set_Cursor(int) {}
void GR_Text_ResetToDefault() {}
void DirtyRoomExtents() { g_RoomExtentsDirty = true; }
int GR_Window_Views_Mouse_Get_X(int) { return 0; }
int GR_Window_Views_Mouse_Get_Y(int) { return 0; }
