// The images of the built-in resource disk, drawn by the maker: the particle shapes and the debug
// font as "RAW " images (16-byte header, then rows of RGBA, top-down), the cursor as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Entry 0 and the fourteen particle shapes (index 1-14), 64 x 64, white with the shape in alpha.
Bytes MakeParticleShape(int index);
// The 256 x 128 debug font, each glyph of DejaVu Sans Mono (at fontPath) in its GeneralFontTable
// rectangle, white with coverage in alpha. Empty on failure (the reason on standard error).
Bytes MakeDebugFont(const std::string& fontPath);
// The 64 x 64 cursor as a PNG file of exactly `size` bytes. Empty on failure.
Bytes MakeCursorPng(size_t size);
