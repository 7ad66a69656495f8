// The drawing layer's run-time font page size; see DrawFrame.h.
#include "draw/DrawFrame.h"

int32_t g_nFontTextureSize = 1024;
