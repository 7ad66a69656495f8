// Image decoders into 8-bit RGBA pixels (rows top-down, tightly packed). Only PNG (through libpng's
// simplified reader) is here so far; the image-decoder unit completes the set (JPEG, GIF, the
// compressed "fioq"/"2zoq" format, scaling by the texture scale).
#pragma once

#include <cstdint>

// Decoded pixels, held by the reader until FreePNGFile; null with width and height -1 on failure.
// While an image is still held, returns that image without reading the new bytes.
uint32_t* ReadPNGFile(const void* bytes, int length, int* width, int* height, bool scalable);
// Width and height only (-1 each and false on failure).
bool ReadPNGFileHeader(const void* bytes, int length, int* width, int* height, bool scalable);
void FreePNGFile();

// The compressed texture format: a new MemoryManager block, or null (not decoded yet).
uint32_t* ReadQOIFFile(const void* bytes, int length, int* width, int* height, bool scalable);
void FreeQOIFFile(uint8_t* pixels);
