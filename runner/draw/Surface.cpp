// Surfaces; see Surface.h.
#include "draw/Surface.h"

int32_t g_ApplicationSurface = kNoApplicationSurface;
int32_t currenttargets[4] = {-1, -1, -1, -1};

RSurface* GR_Surface_Get(int) { return nullptr; }

void GR_Surface_FreeAll() { g_ApplicationSurface = kNoApplicationSurface; }
