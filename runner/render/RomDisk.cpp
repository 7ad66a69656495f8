// The built-in resource disk; see RomDisk.h.
#include "render/RomDisk.h"

#include <cstring>

#include "render/Graphics.h"

const uint8_t* RomDisk::ms_pRomDiskBase = nullptr;
uint32_t RomDisk::ms_RomDiskSize = 0;

namespace {

// One past the last byte of the furthest entry. The entries follow the table, so the sum of their
// sizes alone would leave the tail of the last entries outside the disk.
const uint8_t* g_romDiskEnd = nullptr;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool IsEntry(int n) {
  return RomDisk::ms_pRomDiskBase != nullptr && n >= 0 &&
         static_cast<uint32_t>(n) < Word(RomDisk::ms_pRomDiskBase);
}

}  // namespace

void RomDisk::Init(const uint8_t* blob) {
  ms_pRomDiskBase = blob;
  ms_RomDiskSize = 0;
  const uint32_t n = Word(blob);
  uint32_t end = 4 + 8 * n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t size = Word(blob + 4 + 8 * k), offset = Word(blob + 8 + 8 * k);
    ms_RomDiskSize += size;
    if (offset + size > end) end = offset + size;
  }
  g_romDiskEnd = blob + end;
}

const uint8_t* RomDisk::Load(int n) {
  return IsEntry(n) ? ms_pRomDiskBase + Word(ms_pRomDiskBase + 8 + 8 * static_cast<uint32_t>(n)) : nullptr;
}

uint32_t RomDisk::Size(int n) { return IsEntry(n) ? Word(ms_pRomDiskBase + 4 + 8 * static_cast<uint32_t>(n)) : 0; }

Texture* RomDisk::LoadTexture(int n) {
  if (!IsEntry(n)) return nullptr;
  return Graphics::CreateTextureFromFile(Load(n), Size(n), nullptr, eTexFormat_RGBA8, false);
}

bool RomDisk::MemoryInRomDisk(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return ms_pRomDiskBase != nullptr && b >= ms_pRomDiskBase && b < g_romDiskEnd;
}
