// Image writers: PNG files of 32-bit RGBA pixel blocks, written by libpng into the save area (the
// screen, surface and sprite savers use it), and 24-bit BMP files made in memory. Animated GIFs are
// GifWriter.h. Main thread only.
#pragma once

#include <cstdint>

// Writes width x height pixels (4 bytes each, R, G, B, A; top row first) as an 8-bit RGBA PNG at
// the save-area mapping of fileName, creating missing folders. The file is replaced only by a
// whole picture (a temporary file renamed over it), so a failure keeps the old file. True only
// when the whole file was written; a libpng failure prints its stage on the debug console.
bool WritePNG32(const char* fileName, const void* pixels, int width, int height);
// The same at a path taken as it stands (its folder must exist).
bool WritePNG32AtPath(const char* path, const void* pixels, int width, int height);

// A 24-bit BMP file in a new memory-manager block (the caller frees it), its length in *length:
// a 54-byte header, then rows bottom-up of width x 3 bytes padded to a multiple of 4. Each pixel
// takes the first three bytes of its source pixel, `stride` bytes apart.
uint8_t* CreateBMP(const uint8_t* pixels, int width, int height, int* length, int stride);
