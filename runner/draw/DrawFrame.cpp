// Window and cursor services with their least behaviour; see DrawFrame.h.
#include "draw/DrawFrame.h"

int32_t g_nFontTextureSize = 1024;

void GR_Window_Set_Cursor(int) {}

namespace {
uint32_t g_OutsideViewColour = 0xFF000000u;
}  // namespace

void GR_Window_Set_Color(uint32_t colour) { g_OutsideViewColour = colour | 0xFF000000u; }
uint32_t GR_Window_Get_Color() { return g_OutsideViewColour & 0xFFFFFFu; }
