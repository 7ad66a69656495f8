// GeneralFontTable: the character rectangles of the debug font image (entry 15 of the built-in
// resource disk, 256 x 128). One {x, y, w, h} record of bytes per character 32 to 136. The
// resource-disk maker renders each glyph into its rectangle, so image and table always agree; the
// performance overlay and the default font of the older runtime read it.
#pragma once

#include <cstdint>

constexpr int kGeneralFontFirst = 32;
constexpr int kGeneralFontLast = 136;
constexpr int kGeneralFontCount = kGeneralFontLast - kGeneralFontFirst + 1;  // 105

extern const uint8_t GeneralFontTable[kGeneralFontCount][4];
