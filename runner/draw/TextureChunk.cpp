// The texture chunk; see TextureChunk.h.
#include "draw/TextureChunk.h"

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/TextureTable.h"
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

// The page count of the chunk, cut to the offsets it holds.
int32_t PageCount(const uint8_t* chunk, uint32_t chunkSize) {
  int32_t n = chunkSize >= 4 ? ChunkAccess::I32(chunk) : 0;
  if (n > 0 && static_cast<uint32_t>(n) > (chunkSize - 4) / 4) n = static_cast<int32_t>((chunkSize - 4) / 4);
  return n;
}

size_t RecordSize() { return g_isVesk ? 12 : 8; }

// The file offset of a page record's image (the record's last field).
uint32_t ImageOffset(const uint8_t* record) { return ChunkAccess::U32(record + RecordSize() - 4); }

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

void Texture_SetPageEntryChunk(uint8_t* chunk) { g_pageEntryChunk = chunk; }

bool Texture_Load(uint8_t* chunk, uint32_t chunkSize, uint8_t* fileBase) {
  MemoryManager::Free(g_QZTextures);
  g_QZTextures = nullptr;
  g_NumQZTextures = 0;
  const ChunkAccess file(fileBase);
  const int32_t n = PageCount(chunk, chunkSize);
  const size_t recordSize = RecordSize();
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
    // A page without an image inside the file gets no slot; entries naming it then draw nothing.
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
