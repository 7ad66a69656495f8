// Window, cursor and text services with their least behaviour; see DrawFrame.h.
#include "draw/DrawFrame.h"

int32_t g_nFontTextureSize = 1024;

void GR_Window_Set_Cursor(int) {}
