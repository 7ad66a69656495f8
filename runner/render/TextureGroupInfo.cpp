// Texture groups; see TextureGroupInfo.h.
#include "render/TextureGroupInfo.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "render/ChunkAccess.h"

// The group table, allocated with new[] by TextureGroupInfo_Load and released by
// TextureGroupInfo_Free; it stays null, with a count of 0, while nothing is loaded.
TextureGroupInfo* g_TextureGroupInfo = nullptr;
int g_NumTextureGroupInfo = 0;
// LoadGroup calls this twice for each skeletal sprite: once with null slots to count them, then
// again to write them into the group's texture array.
int (*g_pTextureGroupSkeletonAtlas)(int sprite, int32_t* slots) = nullptr;

namespace {

// An id list at a file offset: its count and ids, or empty when it does not lie in the file or is
// not aligned for reading its ids in place.
const int32_t* ReadList(const ChunkAccess& file, uint32_t offset, int32_t* count) {
  *count = 0;
  const uint8_t* list = file.RecordAt<const int32_t>(offset) != nullptr ? file.At(offset, 4) : nullptr;
  if (list == nullptr) return nullptr;
  const uint32_t n = ChunkAccess::U32(list);
  // A count of zero is treated like a missing list (null, count 0). Counts above 0x7FFFFFFF are
  // rejected so they fit the int32_t count. The ids must also fit: a count of 3 needs 12 bytes
  // starting at offset + 4, and the product is computed in size_t.
  if (n == 0 || n > 0x7FFFFFFF || file.At(offset + 4, static_cast<size_t>(n) * 4) == nullptr) return nullptr;
  *count = static_cast<int32_t>(n);
  return reinterpret_cast<const int32_t*>(list + 4);
}

// Copies the id byte by byte, so the read does not depend on how the list pointer is aligned.
int32_t ReadId(const int32_t* ids, int i) {
  int32_t v;
  std::memcpy(&v, ids + i, 4);
  return v;
}

// Zeroing first means any list that fails to read keeps a null pointer and a count of 0. The
// record is six u32 offsets at 0, 4, 8, 12, 16 and 20, which is the 24 bytes TextureGroupInfo_Load
// checks before calling this.
void LoadGroup(TextureGroupInfo& g, const ChunkAccess& file, const uint8_t* record) {
  std::memset(&g, 0, sizeof g);
  g.m_pName = file.String(ChunkAccess::U32(record));
  int32_t pageCount = 0;
  const int32_t* pages = ReadList(file, ChunkAccess::U32(record + 4), &pageCount);
  g.m_pSprites = ReadList(file, ChunkAccess::U32(record + 8), &g.m_NumSprites);
  g.m_pSkeletonSprites = ReadList(file, ChunkAccess::U32(record + 12), &g.m_NumSkeletonSprites);
  g.m_pFonts = ReadList(file, ChunkAccess::U32(record + 16), &g.m_NumFonts);
  g.m_pTilesets = ReadList(file, ChunkAccess::U32(record + 20), &g.m_NumTilesets);

  // The first pass only counts atlas slots, to size the array. For example, 2 pages and skeletal
  // sprites with 3 and 1 slots give m_NumTextures 6 and m_NumPageTextures 2. Pages fill [0, 1] and
  // the atlas slots fill [2, 5].
  int32_t atlas = 0;
  if (g_pTextureGroupSkeletonAtlas != nullptr)
    for (int i = 0; i < g.m_NumSkeletonSprites; ++i)
      atlas += g_pTextureGroupSkeletonAtlas(ReadId(g.m_pSkeletonSprites, i), nullptr);
  g.m_NumTextures = pageCount + atlas;
  g.m_NumPageTextures = pageCount;
  if (g.m_NumTextures == 0) return;
  g.m_pTextures = static_cast<int32_t*>(
      MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(g.m_NumTextures), __FILE__, __LINE__, false));
  for (int i = 0; i < pageCount; ++i) g.m_pTextures[i] = ReadId(pages, i);
  int32_t* next = g.m_pTextures + pageCount;
  for (int i = 0; i < g.m_NumSkeletonSprites && atlas > 0; ++i) {
    const int sprite = ReadId(g.m_pSkeletonSprites, i);
    // The slots are asked for again only when they still fit what was counted.
    const int n = g_pTextureGroupSkeletonAtlas(sprite, nullptr);
    if (n > atlas) break;
    g_pTextureGroupSkeletonAtlas(sprite, next);
    next += n;
    atlas -= n;
  }
}

}  // namespace

// Any earlier table is freed first, so a failed load leaves no groups loaded. The chunk starts
// with 8 header bytes (version, then count), followed by one u32 offset per group.
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase) {
  TextureGroupInfo_Free();
  if (size < 8) return false;
  // The version is compared as signed, so 1, 0 and negative versions are all read.
  if (static_cast<int32_t>(ChunkAccess::U32(chunk)) > 1) return false;
  const ChunkAccess file(fileBase);
  const int32_t n = static_cast<int32_t>(ChunkAccess::U32(chunk + 4));
  // Keeps the offset table inside the chunk. For example, a size of 20 leaves 12 bytes, so at most
  // 3 offsets.
  if (n < 0 || static_cast<uint32_t>(n) > (size - 8) / 4) return false;
  if (n == 0) return true;
  // Every group record is either absent or whole inside the file before any is read.
  for (int i = 0; i < n; ++i) {
    const uint32_t offset = ChunkAccess::U32(chunk + 8 + 4 * static_cast<size_t>(i));
    // An offset of 0 marks an absent group and is not checked.
    if (offset != 0 && file.At(offset, 24) == nullptr) return false;
  }
  g_TextureGroupInfo = new TextureGroupInfo[static_cast<size_t>(n)];
  g_NumTextureGroupInfo = n;
  for (int i = 0; i < n; ++i) {
    const uint8_t* record = file.At(ChunkAccess::U32(chunk + 8 + 4 * static_cast<size_t>(i)), 24);
    // After the check above, only a zero offset gives null here. That group stays fully zeroed,
    // with no name and no textures.
    if (record == nullptr)
      std::memset(&g_TextureGroupInfo[i], 0, sizeof(TextureGroupInfo));
    else
      LoadGroup(g_TextureGroupInfo[i], file, record);
  }
  return true;
}

// Only the first m_NumPageTextures entries are remapped. For example, with slots {7, 8, 9} and a
// count of 3, page 2 becomes 9, while page 5 stays 5.
void TextureGroupInfo_RemapIndices(const int32_t* slots, int count) {
  for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
    TextureGroupInfo& group = g_TextureGroupInfo[g];
    // Only the entries that came from the file's page list are page numbers; the atlas slots after
    // them are texture-table slots already.
    for (int i = 0; i < group.m_NumPageTextures; ++i) {
      const int32_t page = group.m_pTextures[i];
      if (page >= 0 && page < count) group.m_pTextures[i] = slots[page];
    }
  }
}

// A linear scan. Groups without a name are skipped, and with duplicate names the earliest group
// wins.
TextureGroupInfo* TextureGroupInfo_Find(const char* name) {
  if (name == nullptr) return nullptr;
  for (int g = 0; g < g_NumTextureGroupInfo; ++g)
    if (g_TextureGroupInfo[g].m_pName != nullptr && std::strcmp(g_TextureGroupInfo[g].m_pName, name) == 0)
      return &g_TextureGroupInfo[g];
  return nullptr;
}

// Scans both the page entries and the atlas slots. Before TextureGroupInfo_RemapIndices runs, the
// page entries are still page numbers and are compared as they are.
TextureGroupInfo* TextureGroupInfo_FindTex(int slot) {
  for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
    const TextureGroupInfo& group = g_TextureGroupInfo[g];
    for (int i = 0; i < group.m_NumTextures; ++i)
      if (group.m_pTextures[i] == slot) return &g_TextureGroupInfo[g];
  }
  return nullptr;
}

// Also called at the start of TextureGroupInfo_Load. Resetting the count makes
// TextureGroupInfo_Find and TextureGroupInfo_FindTex see no groups.
void TextureGroupInfo_Free() {
  for (int g = 0; g < g_NumTextureGroupInfo; ++g) MemoryManager::Free(g_TextureGroupInfo[g].m_pTextures);
  delete[] g_TextureGroupInfo;
  g_TextureGroupInfo = nullptr;
  g_NumTextureGroupInfo = 0;
}
