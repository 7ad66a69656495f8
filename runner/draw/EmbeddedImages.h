// Embedded images (the EMBI chunk): named texture-page entries the runner itself draws, such as
// the particle shapes. Chunk: i32 version (must be 1), u32 count, then per image the file offsets
// of its name and of its page entry. Names and entries are used in place. Main thread only.
#pragma once

#include <cstdint>

struct QZTPageEntry;

struct EmbeddedImage {
  const char* m_pName;
  QZTPageEntry* m_pEntry;
};

extern EmbeddedImage* g_EmbeddedImages;
extern int g_NumEmbeddedImages;

// False (nothing loaded) unless the version is 1.
bool EmbeddedImages_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase);
// With `partial`, the first image whose name contains `name`; else the first whose name equals it.
// Null for a null name or when none matches.
QZTPageEntry* EmbeddedImage_Find(const char* name, bool partial);
void EmbeddedImages_Free();
