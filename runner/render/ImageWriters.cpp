// Image writers; see ImageWriters.h.
#include "render/ImageWriters.h"

bool WritePNG32(const char*, const void*, int, int) { return false; }
