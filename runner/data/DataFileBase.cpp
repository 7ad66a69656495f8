// The loaded game data file's extent and bounds-checked access; see DataFileBase.h.
#include "data/DataFileBase.h"

uint8_t* g_pWADBaseAddress = nullptr;
uint8_t* g_pWADEndAddress = nullptr;
int g_wadVersion = 0;
float g_WadGameSpeed = 0.0f;
int g_GameFileLength = 0;
char* g_pGameDisplayName = nullptr;
int g_GameVersionMajor = 0;
int g_GameVersionMinor = 0;
int g_GameVersionBuild = 0;

const uint8_t* WAD_Ref(uint32_t offset, size_t n, bool& ok) {
  if (offset == 0) return nullptr;
  const uint8_t* p = g_pWADBaseAddress + offset;
  // Offsets at or past the end are refused, then all n bytes must fit: in a 20-byte file, offset 8
  // with n 16 fails since only 12 bytes remain.
  if (!g_pWADBaseAddress || offset >= static_cast<size_t>(g_pWADEndAddress - g_pWADBaseAddress) ||
      !WAD_InFile(p, n)) {
    ok = false;
    return nullptr;
  }
  return p;
}

const char* WAD_String(uint32_t offset, bool& ok) {
  if (offset == 0) return nullptr;
  if (!g_pWADBaseAddress || offset >= static_cast<size_t>(g_pWADEndAddress - g_pWADBaseAddress)) {
    ok = false;
    return nullptr;
  }
  const uint8_t* p = g_pWADBaseAddress + offset;
  // The terminating zero must lie between p and the file's end, so text that runs off the end is
  // refused instead of read.
  if (!std::memchr(p, 0, static_cast<size_t>(g_pWADEndAddress - p))) {
    ok = false;
    return nullptr;
  }
  return reinterpret_cast<const char*>(p);
}
