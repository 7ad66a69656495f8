// Embedded images; see EmbeddedImages.h.
#include "draw/EmbeddedImages.h"

#include <cstring>

#include "draw/TextureTable.h"
#include "render/ChunkAccess.h"

// Both globals are replaced by EmbeddedImages_Load and reset by EmbeddedImages_Free, so a table
// pointer is valid only between those calls.
EmbeddedImage* g_EmbeddedImages = nullptr;
int g_NumEmbeddedImages = 0;

bool EmbeddedImages_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase) {
  // Any earlier table is released first, so a reload never keeps old entries.
  EmbeddedImages_Free();
  if (size < 8 || ChunkAccess::I32(chunk) != 1) return false;
  const ChunkAccess file(fileBase);
  const uint32_t n = ChunkAccess::U32(chunk + 4);
  // The count must fit in the bytes after the 8-byte header at 8 bytes per pair. For example, a
  // size of 24 allows at most (24 - 8) / 8 = 2 images.
  if (n > (size - 8) / 8) return false;
  // A zero count succeeds and leaves the table null with a count of 0.
  if (n == 0) return true;
  g_EmbeddedImages = new EmbeddedImage[n];
  g_NumEmbeddedImages = static_cast<int>(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* pair = chunk + 8 + 8 * static_cast<size_t>(i);
    const uint32_t name = ChunkAccess::U32(pair), entry = ChunkAccess::U32(pair + 4);
    g_EmbeddedImages[i].m_pName = file.String(name);
    g_EmbeddedImages[i].m_pEntry = file.RecordAt<QZTPageEntry>(entry);
    // A name or page entry outside the file (or a misaligned entry) is a damaged chunk.
    if ((name != 0 && g_EmbeddedImages[i].m_pName == nullptr) || (entry != 0 && g_EmbeddedImages[i].m_pEntry == nullptr))
      return false;
  }
  return true;
}

// This is a linear scan in chunk order, so the first match wins. Images without a name never
// match.
QZTPageEntry* EmbeddedImage_Find(const char* name, bool partial) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < g_NumEmbeddedImages; ++i) {
    const char* n = g_EmbeddedImages[i].m_pName;
    if (n == nullptr) continue;
    if (partial ? std::strstr(n, name) != nullptr : std::strcmp(n, name) == 0) return g_EmbeddedImages[i].m_pEntry;
  }
  return nullptr;
}

void EmbeddedImages_Free() {
  delete[] g_EmbeddedImages;
  g_EmbeddedImages = nullptr;
  g_NumEmbeddedImages = 0;
}
