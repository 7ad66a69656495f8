// The loaded game data file as every chunk reader sees it: where its bytes lie, the bounds-checked
// access to references inside it, and the header and option values that layers below the run
// layer read. The run layer's data-file loader (run/DataFile.h) sets the extent before it reads any
// chunk, the header reader sets the version, game speed and display name and the options reader
// the game's version; readers of lower layers (the rooms and their layers, the performance
// overlay) use them without reaching up.
//
// Every reference inside chunk data is a u32 offset from the start of the file, 0 meaning none. The
// file stays in memory for the whole run and records are read in place. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

extern uint8_t* g_pWADBaseAddress;   // start of the file in memory
extern uint8_t* g_pWADEndAddress;    // one past its end
extern int g_wadVersion;             // the header's version byte
extern float g_WadGameSpeed;         // frames per second from the header (0 when none)
extern int g_GameFileLength;         // the file's length in bytes
// The application's display name: the options file's, replaced by the header's when it has one
// (freed by the header reader); or null.
extern char* g_pGameDisplayName;
// The game's version: from the options file, then the options chunk's constants when it has them.
extern int g_GameVersionMajor;
extern int g_GameVersionMinor;
extern int g_GameVersionBuild;       // the options file's only

inline uint32_t WAD_U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t WAD_I32(const uint8_t* p) { return static_cast<int32_t>(WAD_U32(p)); }

// True when the n bytes at p lie inside the loaded file.
inline bool WAD_InFile(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return b >= g_pWADBaseAddress && b <= g_pWADEndAddress && n <= static_cast<size_t>(g_pWADEndAddress - b);
}
// The record table most chunks open with: a u32 count, then count u32 references. False when the
// chunk is too short for the count word or the count cannot fit in the chunk's size bytes (an
// impossible count refuses the chunk; it is never cut to what fits).
inline bool WAD_ListCount(const uint8_t* chunk, uint32_t size, uint32_t& count) {
  if (size < 4) return false;
  count = WAD_U32(chunk);
  return count <= (size - 4) / 4;
}
// The address of n bytes at a file offset; null for offset 0 (ok stays true) or when they do not
// fit in the file (ok becomes false).
const uint8_t* WAD_Ref(uint32_t offset, size_t n, bool& ok);
// The NUL-terminated text at a file offset; null for offset 0 (ok stays true), or when it does not
// end inside the file (ok becomes false).
const char* WAD_String(uint32_t offset, bool& ok);
