// Mouse, view mapping and text services with their least behaviour; see DrawFrame.h.
#include "draw/DrawFrame.h"

#include <cmath>

int32_t g_nFontTextureSize = 1024;

int GR_Window_Views_Mouse_Get_X(int) { return 0; }
int GR_Window_Views_Mouse_Get_Y(int) { return 0; }
int GR_Window_Mouse_Get_X() { return 0; }
int GR_Window_Mouse_Get_Y() { return 0; }
int GR_Window_View_Mouse_Get_X(int) { return 0; }
int GR_Window_View_Mouse_Get_Y(int) { return 0; }
void GR_Window_Mouse_Set(int, int) {}

void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom) {
  *left = 0;
  *top = 0;
  *right = region_width;
  *bottom = region_height;
}

void GR_Window_View_Convert_World(int, float px, float py, int* wx, int* wy) {
  *wx = static_cast<int>(std::lround(px));
  *wy = static_cast<int>(std::lround(py));
}
