// The texture chunk; see TextureChunk.h.
#include "draw/TextureChunk.h"

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/TextureTable.h"
#include "data/DataFileBase.h"
#include "render/ChunkAccess.h"
#include "render/Texture.h"
#include "render/TextureDecodeAhead.h"
#include "render/TextureGroupInfo.h"

int32_t* g_QZTextures = nullptr;
int g_NumQZTextures = 0;

namespace {

uint8_t* g_pageEntryChunk = nullptr;

// Rewrites the page number of every entry of the page-entry chunk to the page's slot.
void RemapPageEntries(const ChunkAccess& file) {
  if (g_pageEntryChunk == nullptr || !file.Contains(g_pageEntryChunk, 4)) return;
  uint32_t count = ChunkAccess::U32(g_pageEntryChunk);
  const size_t room = (file.Size() - static_cast<size_t>(g_pageEntryChunk - file.Base()) - 4) / 4;
  if (count > room) count = static_cast<uint32_t>(room);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = file.At(ChunkAccess::U32(g_pageEntryChunk + 4 + 4 * static_cast<size_t>(i)), sizeof(QZTPageEntry));
    if (entry == nullptr) continue;
    uint8_t* field = entry + offsetof(QZTPageEntry, tp);
    int16_t page;
    std::memcpy(&page, field, 2);
    if (page < 0 || page >= g_NumQZTextures) {
      // Kept as it is, the number could name a slot made for something else: the entry names
      // no texture instead and draws nothing.
      dbg_csol->Output("what!!!!\n");
      const int16_t none = -1;
      std::memcpy(field, &none, 2);
      continue;
    }
    const auto slot = static_cast<int16_t>(g_QZTextures[page]);
    std::memcpy(field, &slot, 2);
  }
}

// The page count of the chunk; -1 when it is below 0 or past the offsets the chunk holds.
int32_t PageCount(const uint8_t* chunk, uint32_t chunkSize) {
  uint32_t n = 0;
  return WAD_ListCount(chunk, chunkSize, n) && n <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}

size_t RecordSize() { return g_isVesk ? 12 : 8; }

// The file offset of a page record's image (the record's last field).
uint32_t ImageOffset(const uint8_t* record) { return ChunkAccess::U32(record + RecordSize() - 4); }

// Whether every page record and every page's image is either absent (0) or inside the file; a
// page whose image lies outside it is refused with the chunk, not at its first draw.
bool PagesInFile(const uint8_t* chunk, int32_t n, const ChunkAccess& file) {
  if (n < 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t offset = ChunkAccess::U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    const uint8_t* record = file.At(offset, RecordSize());
    if (record == nullptr) return false;
    const uint32_t image = ImageOffset(record);
    if (image != 0 && file.At(image, 1) == nullptr) return false;
  }
  return true;
}

}  // namespace

void Texture_DecodePagesAhead(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* fileBase, size_t fileSize) {
  const int32_t n = PageCount(chunk, chunkSize);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t record = ChunkAccess::U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (record == 0 || record > fileSize || RecordSize() > fileSize - record) continue;
    const uint32_t image = ImageOffset(fileBase + record);
    if (image == 0 || image >= fileSize) continue;
    TextureDecodeAhead_StartSource(fileBase + image, fileSize - image);
  }
}

bool Texture_SetPageEntryChunk(uint8_t* chunk, uint32_t size, uint8_t* fileBase) {
  g_pageEntryChunk = nullptr;
  if (chunk == nullptr) return true;
  const ChunkAccess file(fileBase);
  uint32_t count = 0;
  if (!file.Contains(chunk, size) || !WAD_ListCount(chunk, size, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = ChunkAccess::U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (entry != 0 && file.RecordAt<QZTPageEntry>(entry) == nullptr) return false;
  }
  g_pageEntryChunk = chunk;
  return true;
}

bool Texture_Load(uint8_t* chunk, uint32_t chunkSize, uint8_t* fileBase) {
  MemoryManager::Free(g_QZTextures);
  g_QZTextures = nullptr;
  g_NumQZTextures = 0;
  const ChunkAccess file(fileBase);
  const int32_t n = PageCount(chunk, chunkSize);
  const size_t recordSize = RecordSize();
  if (!PagesInFile(chunk, n, file)) {
    TextureDecodeAhead_DropUnclaimed();
    return false;
  }
  if (n > 0) {
    g_QZTextures = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(n), __FILE__,
                                                              __LINE__, false));
    g_NumQZTextures = n;
  }
  for (int32_t i = 0; i < n; ++i) {
    g_QZTextures[i] = -1;
    const uint8_t* record = file.At(ChunkAccess::U32(chunk + 4 + 4 * static_cast<size_t>(i)), recordSize);
    if (record == nullptr) continue;
    const uint32_t flags = ChunkAccess::U32(record);
    const uint32_t mips = g_isVesk ? ChunkAccess::U32(record + 4) : 0;
    // A page without an image gets no slot; entries naming it then draw nothing.
    const uint32_t image = ImageOffset(record);
    uint8_t* bytes = file.At(image, 1);
    if (bytes == nullptr) continue;
    const int slot = GR_Texture_Create(bytes, static_cast<uint32_t>(file.Size() - image), false, (flags & 1) != 0);
    g_QZTextures[i] = slot;
    // The pages decode while the rest of the game loads, ready for the first frame that draws them.
    TextureDecodeAhead_Start(GR_Texture_Get_Surface(slot));
    if (mips != 0) {
      if (Texture* t = GR_Texture_Get_Surface(slot)) {
        t->m_Flags |= kTexFlag_WantsMips;
        t->m_MipLevels = static_cast<int32_t>(mips);
      }
    }
  }
  // Decodes started for the file that no page took over (a page without a slot) hold pixels
  // nobody will bind.
  TextureDecodeAhead_DropUnclaimed();
  RemapPageEntries(file);
  TextureGroupInfo_RemapIndices(g_QZTextures, g_NumQZTextures);
  return true;
}

void Texture_Free() {
  MemoryManager::Free(g_QZTextures);
  g_QZTextures = nullptr;
  g_NumQZTextures = 0;
  g_pageEntryChunk = nullptr;
}
