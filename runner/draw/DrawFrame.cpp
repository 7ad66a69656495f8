// Window, cursor and text services with their least behaviour; see DrawFrame.h.
#include "draw/DrawFrame.h"

#include "render/ViewPresent.h"

int32_t g_nFontTextureSize = 1024;

void GR_Window_Set_Cursor(int) {}
int GR_Window_Views_Mouse_Get_X(int) { return 0; }
int GR_Window_Views_Mouse_Get_Y(int) { return 0; }

void Get_FullScreenOffset(int* x, int* y, int* width, int* height) {
  *x = *y = 0;
  *width = g_DeviceWidth;
  *height = g_DeviceHeight;
}
