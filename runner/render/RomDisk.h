// The built-in resource disk: images the runner carries that no game data file supplies (the
// particle shapes, the debug font, a mouse cursor), in one read-only blob g_RomDisk made at build
// time. Layout, little-endian 32-bit: the entry count n, then per entry its size and its offset
// from the blob's start, then the entries (image files). Entries 0-14 are 64 x 64 "RAW " images
// (1-14 the particle shapes in shape order), 15 the 256 x 128 "RAW " debug font (GeneralFontTable
// gives its character rectangles), 16 the 64 x 64 cursor PNG. Registered once at start-up and
// never freed or changed; textures made from it are owned by their callers. Main thread only.
#pragma once

#include <cstdint>

struct Texture;

extern const uint8_t g_RomDisk[];

class RomDisk {
 public:
  // Remembers the blob and adds up the entry sizes; before any texture is made.
  static void Init(const uint8_t* blob);
  // Entry n's bytes, or null when n is not an entry.
  static const uint8_t* Load(int n);
  // Entry n's size in bytes, or 0 when n is not an entry.
  static uint32_t Size(int n);
  // A texture over entry n's bytes (decoded at first use), or null without reading anything when n
  // is not an entry.
  static Texture* LoadTexture(int n);
  // True when p lies in the blob (from its start to the end of its furthest entry).
  static bool MemoryInRomDisk(const void* p);

  static const uint8_t* ms_pRomDiskBase;
  static uint32_t ms_RomDiskSize;  // the sum of the entry sizes
};
