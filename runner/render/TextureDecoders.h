// Software decoders for GPU-compressed texture data: PVRTC (version 1, 4 and 2 bits per pixel) and
// ETC1. Both write plain 8-bit pixels, four bytes each in the order R, G, B, A, rows of exactly width
// pixels, top row first. They are for drivers that cannot take the compressed data directly.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of PVRTC data a width x height image needs: 8 per block of 4 x 4 pixels (8 x 4 in 2-bit
// mode), over a block grid of at least 2 x 2 blocks.
size_t PVRTCDataSize(int twoBit, int width, int height);

// Decodes PVRTC data (blocks in twiddled order, PVRTCDataSize bytes) into out, which holds
// width x height x 4 bytes. Images smaller than the smallest grid (8 x 8, or 16 x 8 in 2-bit mode)
// are decoded over that grid and only their top-left part is kept.
void PVRTDecompressPVRTC(const void* data, int twoBit, int width, int height, uint8_t* out);

// Decodes ETC1 blocks (8 bytes each, row by row of 4 x 4 blocks) into out (width x height x 4 bytes,
// alpha 255). Images narrower or lower than 4 pixels are decoded as one 4-pixel row or column of
// blocks and their top-left part is kept. Returns the compressed bytes consumed. mode is not used.
int PVRTDecompressETC(const void* data, const unsigned& width, const unsigned& height, void* out, const int& mode);

// The block decoder behind PVRTDecompressETC, for sides of at least 4; sides that are not multiples
// of 4 take whole blocks and keep the pixels inside the image. Writes blue in the first byte of each
// pixel and red in the third. Returns the bytes consumed: (width x height) / 2 for multiples of 4.
int ETCTextureDecompress(const void* data, const int& width, const int& height, void* out, const int& mode);

// An ETC1 pixel: the base colour plus the modifier that the pixel's two index bits (from the block's
// 32 modulation bits; pixel (x, y) is bit x * 4 + y of each half) pick from row table of the
// modifier table, each channel clamped to 0-255, alpha 255. Blue is the lowest byte.
uint32_t modifyPixel(int red, int green, int blue, int x, int y, uint32_t modulation, int table);

// True for a non-zero power of two.
bool util_number_is_power_2(unsigned n);
