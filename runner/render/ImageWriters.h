// Image writers: PNG files of 32-bit pixels. Only the entry exists so far; it writes nothing and
// reports failure until the image writers are built. Main thread only.
#pragma once

// Writes width x height RGBA pixels (top row first) as a PNG file in the save area; true when the
// file was written.
bool WritePNG32(const char* fileName, const void* pixels, int width, int height);
