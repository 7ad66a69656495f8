// The texture table and the page-entry handle lookup; see TextureTable.h.
#include "draw/TextureTable.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "draw/Bitmap32.h"
#include "draw/Surface.h"
#include "render/Graphics.h"
#include "render/PagePopulate.h"
#include "render/Texture.h"

// An array of pointers, so each slot's record keeps its address when ReAlloc moves the array;
// tex_numb counts records, free ones included.
TextureEntry** tex_textures = nullptr;
int tex_numb = 0;

namespace {

// Offsets (from the file start) of the page-entry chunk's entries, sorted; and the file's range.
uint32_t* g_pageOffsets = nullptr;
// The number of offsets kept after filtering, which can be lower than the chunk's own count.
uint32_t g_pageCount = 0;
// The loaded file's range; InChunk rejects any address outside it before searching the offsets.
const uint8_t* g_fileBase = nullptr;
size_t g_fileSize = 0;
// Entries the runner registered, sorted by address.
QZTPageEntry** g_localEntries = nullptr;
// g_localEntries grows by doubling in GR_TexturePage_Register and is kept sorted, so FindLocal can
// binary-search it.
int g_localCount = 0;
int g_localCapacity = 0;

// Any handle below this is never looked up as an address, so a small number that is not a live
// slot comes back illegal rather than being dereferenced.
constexpr int64_t kFirstPageHandle = 16385;

// Reciprocals of the Texture's real size, e.g. a texture rounded up to 256 wide gives 1/256 =
// 0.00390625; a null texture or a zero size gives 1.0 rather than a division by zero.
void SetTexels(TextureEntry* e, const Texture* t) {
  e->m_TexelW = (t != nullptr && t->m_Width > 0) ? 1.0f / static_cast<float>(t->m_Width) : 1.0f;
  e->m_TexelH = (t != nullptr && t->m_Height > 0) ? 1.0f / static_cast<float>(t->m_Height) : 1.0f;
}

// Takes the first free slot (or a new one) and overwrites every field of its record. A null
// texture still gets a slot marked in use, with texel sizes 1. m_TableIndex links the texture back
// to its slot.
int Store(Texture* t, int w, int h) {
  const int index = AllocTexture();
  TextureEntry* e = tex_textures[index];
  e->m_pTexture = t;
  e->m_Width = static_cast<int16_t>(w);
  e->m_Height = static_cast<int16_t>(h);
  SetTexels(e, t);
  e->m_InUse = true;
  if (t != nullptr) t->m_TableIndex = index;
  return index;
}

// Frees only the slot records and the array, never the textures they point at, so callers must
// free those first (as GR_Texture_End does).
void FreeTable() {
  for (int i = 0; i < tex_numb; ++i) MemoryManager::Free(tex_textures[i]);
  MemoryManager::Free(tex_textures);
  tex_textures = nullptr;
  tex_numb = 0;
}

// The address must point exactly at the start of one of the chunk's entries: an address inside an
// entry has an offset that matches no stored offset. binary_search relies on the sort done in
// GR_TexturePage_SetChunk.
bool InChunk(uintptr_t address) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(g_fileBase);
  if (g_pageOffsets == nullptr || address < base || address - base >= g_fileSize) return false;
  const auto offset = static_cast<uint32_t>(address - base);
  return std::binary_search(g_pageOffsets, g_pageOffsets + g_pageCount, offset);
}

// Returns the insertion point, not a match; callers must check both the end and equality before
// treating it as found.
QZTPageEntry** FindLocal(QZTPageEntry* entry) {
  return std::lower_bound(g_localEntries, g_localEntries + g_localCount, entry);
}

}  // namespace

void GR_Texture_Init() { FreeTable(); }

// Frees each live slot's texture first, then the records and array, then the surfaces; free slots
// are skipped because their texture is already null.
void GR_Texture_End() {
  for (int i = 0; i < tex_numb; ++i) {
    TextureEntry* e = tex_textures[i];
    if (!e->m_InUse) continue;
    Graphics::FreeTexture(e->m_pTexture);
    e->m_pTexture = nullptr;
    e->m_InUse = false;
  }
  FreeTable();
  GR_Surface_FreeAll();
}

void FINALIZE_Graphics_Texture() { GR_Texture_End(); }

// Reuses the lowest free slot, so indices of live slots never move. Otherwise the array grows by
// exactly one pointer per call and gets a new record. A reused record still holds its old fields,
// so a caller must fill them (Store does).
int AllocTexture() {
  for (int i = 0; i < tex_numb; ++i)
    if (!tex_textures[i]->m_InUse) return i;
  tex_textures = static_cast<TextureEntry**>(MemoryManager::ReAlloc(
      tex_textures, sizeof(TextureEntry*) * static_cast<size_t>(tex_numb + 1), __FILE__, __LINE__, false));
  tex_textures[tex_numb] =
      static_cast<TextureEntry*>(MemoryManager::Alloc(sizeof(TextureEntry), __FILE__, __LINE__, true));
  return tex_numb++;
}

// A texture that is not a render target gets no flags at all, so depth and extra apply only to
// render targets. Any kind other than 1 or 2 gives RGBA8.
int GR_Texture_Create_Empty(int w, int h, bool renderTarget, bool extra, int kind) {
  int flags = 0;
  if (renderTarget)
    flags = eTexFlags_RenderTarget | (g_createsurfacedepthbuffers ? eTexFlags_Depth : 0) | (extra ? eTexFlags_Unused8 : 0);
  const eTextureFormat format = kind == 1 ? eTexFormat_Surface12 : (kind == 2 ? eTexFormat_Surface13 : eTexFormat_RGBA8);
  Texture* t = Graphics::CreateTexture(w, h, 0, static_cast<eTextureFlags>(flags), format);
  return Store(t, w, h);
}

// The third argument is ignored. info receives the size read from the image header.
int GR_Texture_Create(const uint8_t* bytes, uint32_t length, bool, bool scalable) {
  ImageInfo info{};
  Texture* t = Graphics::CreateTextureFromFile(bytes, length, &info, eTexFormat_RGBA8, scalable);
  // The slot keeps the header's size; the texels follow the texture's (possibly rounded) size.
  return Store(t, info.m_Width, info.m_Height);
}

int GR_Texture_Create_From_File(const uint8_t* bytes, uint32_t length) {
  return GR_Texture_Create(bytes, length, false, false);
}

// The size test is done in 64 bits, so w x h x 4 cannot wrap around. Example: w = h = 2 with
// length 16 takes the raw-pixel path; length 15 is decoded as an image file. Either way the slot
// records the w and h that were passed in, not the decoded size.
int GR_Texture_Create_And_Fill(int w, int h, const uint8_t* data, uint32_t length) {
  Texture* t;
  if (static_cast<uint64_t>(length) == static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u) {
    t = Graphics::CreateTextureFromData(data, w, h, nullptr, eTexFormat_RGBA8);
  } else {
    t = Graphics::CreateTextureFromFile(data, length, nullptr, eTexFormat_RGBA8, false);
  }
  return Store(t, w, h);
}

// bytes must hold w x h values. Each byte becomes the top (alpha) byte over white, e.g. 0x80 gives
// 0x80FFFFFF. The temporary pixels are freed before the result is checked; if the copy fails, the
// new slot is freed again and -1 returned.
int GR_Texture_Create_Bytes(int w, int h, const uint8_t* bytes) {
  if (w <= 0 || h <= 0) return -1;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(n * 4, __FILE__, __LINE__, false));
  for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu | (static_cast<uint32_t>(bytes[i]) << 24);
  const int index = GR_Texture_Create_Empty(w, h, false, false, 0);
  const bool ok = Graphics::CopySurface(tex_textures[index]->m_pTexture, 0, w, h, pixels);
  MemoryManager::Free(pixels);
  if (!ok) {
    GR_Texture_Free(index);
    return -1;
  }
  return index;
}

int GR_Texture_Create_Direct(CBitmap32* bitmap) {
  if (bitmap == nullptr || !bitmap->m_Valid) return -1;
  // Textures take the bytes red, green, blue, alpha; bitmap words are 0xAARRGGBB. The bitmap is
  // converted straight into the texture's own pixel block, with no block in between.
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // The fast path is taken only when the texture has a pixel block of exactly the bitmap's size.
  // PopulatePages is called on the block before the bitmap is converted into it, and the block is
  // then uploaded.
  Texture* t = Graphics::CreateTexture(w, h, 0, eTexFlags_None, eTexFormat_RGBA8);
  if (t->m_pPixels != nullptr && t->m_Width == w && t->m_Height == h) {
    PopulatePages(t->m_pPixels, static_cast<size_t>(bitmap->m_Length));
    bitmap->CopyToRGBA(t->m_pPixels);
    Graphics::UploadPixelBlock(t);
  } else {
    // A texture rounded up to a power of two: the bitmap goes in its top-left corner.
    auto* rgba = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(bitmap->m_Length), __FILE__, __LINE__, false));
    bitmap->CopyToRGBA(rgba);
    Graphics::CopySurface(t, 0, w, h, rgba);
    MemoryManager::Free(rgba);
  }
  return Store(t, w, h);
}

int GR_Texture_Create_Rows(int w, int h) {
  if (w <= 0 || h <= 0) return -1;
  // A rounded or blockless texture is freed at once, so on -1 neither a texture nor a slot is left
  // behind.
  Texture* t = Graphics::CreateTexture(w, h, 0, eTexFlags_None, eTexFormat_RGBA8);
  if (t->m_pPixels == nullptr || t->m_Width != w || t->m_Height != h) {
    Graphics::FreeTexture(t);
    return -1;
  }
  PopulatePages(t->m_pPixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // The GPU storage is made (and cleared by the driver) while the rows are still being decoded.
  Graphics::BeginPixelRows(t);
  return Store(t, w, h);
}

void GR_Texture_Fill_Rows(int index, const CBitmap32& bitmap, int y0, int y1) {
  TextureEntry* slot = GR_Texture_Get(index);
  // The bitmap must be exactly as wide as the texture, and y1 may not pass the smaller of the two
  // heights, so every copied row fits both.
  if (slot == nullptr || slot->m_pTexture->m_pPixels == nullptr || bitmap.GetWidth() != slot->m_pTexture->m_Width ||
      y0 < 0 || y1 > std::min(bitmap.GetHeight(), slot->m_pTexture->m_Height))
    return;
  bitmap.CopyRowsToRGBA(slot->m_pTexture->m_pPixels, y0, y1);
  Graphics::UploadPixelRows(slot->m_pTexture, y0, y1);
}

int GR_Texture_Create_Bitmap(IBitmap* image, bool removeBackground, bool smoothEdges) {
  if (image == nullptr) return -1;
  // bitmap is a local that is destroyed on return; GR_Texture_Create_Direct copies its pixels into
  // the texture first.
  CBitmap32 bitmap(image, removeBackground, smoothEdges);
  return GR_Texture_Create_Direct(&bitmap);
}

void GR_Texture_Fill(int index, const uint32_t* pixels) {
  TextureEntry* slot = GR_Texture_Get(index);
  if (slot == nullptr || pixels == nullptr) return;
  // Copies a block of the slot's recorded image size, not the texture's possibly rounded size.
  Graphics::CopySurface(slot->m_pTexture, 0, slot->m_Width, slot->m_Height, pixels);
}

int GR_Texture_Add(Texture* texture, int w, int h) {
  const int index = Store(texture, w, h);
  TextureEntry* e = tex_textures[index];
  // Replaces the texel sizes Store took from the texture with the caller's size, so the slot maps
  // w x h pixels onto the whole texture, e.g. w = 100 gives 0.01.
  e->m_TexelW = w != 0 ? 1.0f / static_cast<float>(w) : 1.0f;
  e->m_TexelH = h != 0 ? 1.0f / static_cast<float>(h) : 1.0f;
  return index;
}

void GR_Texture_Free(int index) {
  // A missing or already free index does nothing. The record itself stays, so AllocTexture can
  // reuse the slot.
  if (!GR_Texture_Exists(index)) return;
  TextureEntry* e = tex_textures[index];
  Graphics::FreeTexture(e->m_pTexture);
  e->m_pTexture = nullptr;
  e->m_InUse = false;
}

bool GR_Texture_Exists(int index) { return index >= 0 && index < tex_numb && tex_textures[index]->m_InUse; }

TextureEntry* GR_Texture_Get(int index) { return GR_Texture_Exists(index) ? tex_textures[index] : nullptr; }

Texture* GR_Texture_Get_Surface(int index) {
  return GR_Texture_Exists(index) ? tex_textures[index]->m_pTexture : nullptr;
}

// Gives the fraction of the GL texture that the image covers, e.g. a 100-pixel image in a 128-wide
// texture gives 100 / 128 = 0.78125.
float GR_Texture_Get_Width(int index) {
  const TextureEntry* e = GR_Texture_Get(index);
  return e != nullptr ? static_cast<float>(e->m_Width) * e->m_TexelW : 1.0f;
}

float GR_Texture_Get_Height(int index) {
  const TextureEntry* e = GR_Texture_Get(index);
  return e != nullptr ? static_cast<float>(e->m_Height) * e->m_TexelH : 1.0f;
}

// For a bad index, null is bound to stage 0.
void GR_Texture_Set(int index) { Graphics::SetTexture(0, GR_Texture_Get_Surface(index)); }

void GR_Texture_Preload(int index) {
  if (Texture* t = GR_Texture_Get_Surface(index)) Graphics::PreLoadTexture(t);
}

void GR_Texture_Set_Priority(int index, int priority) {
  if (Texture* t = GR_Texture_Get_Surface(index)) Graphics::SetTexturePriority(t, priority);
}

eTextureHandle GR_Texture_Handle(int64_t handle, int* slot, QZTPageEntry** entry) {
  // Both out values are reset first, so they are -1 and null on every path that does not set them.
  if (slot != nullptr) *slot = -1;
  if (entry != nullptr) *entry = nullptr;
  if (handle == -1) return eTexHandle_None;
  // The range test runs on the 64-bit value before the cast to int, so a large page address cannot
  // wrap into a valid index. Slots are tested before page entries, so a small live index always
  // counts as a slot.
  if (handle >= 0 && handle < tex_numb && GR_Texture_Exists(static_cast<int>(handle))) {
    if (slot != nullptr) *slot = static_cast<int>(handle);
    return eTexHandle_Slot;
  }
  QZTPageEntry* page = GR_TexturePage_FromHandle(handle);
  if (page == nullptr) return eTexHandle_Illegal;
  // For a page entry, *slot gets the page's texture-table index from tp.
  if (slot != nullptr) *slot = page->tp;
  if (entry != nullptr) *entry = page;
  return eTexHandle_PageEntry;
}

QZTPageEntry* GR_TexturePage_FromHandle(int64_t handle) {
  // A handle below kFirstPageHandle returns null without being dereferenced. Otherwise the address
  // is first tested against the file's chunk, then against the registered entries.
  if (handle < kFirstPageHandle) return nullptr;
  const auto address = static_cast<uintptr_t>(handle);
  auto* entry = reinterpret_cast<QZTPageEntry*>(address);
  if (InChunk(address)) return entry;
  QZTPageEntry** at = FindLocal(entry);
  return (at != g_localEntries + g_localCount && *at == entry) ? entry : nullptr;
}

void GR_TexturePage_SetChunk(const uint8_t* chunk, const uint8_t* fileBase, size_t fileSize) {
  // The old state is cleared before any check, so passing a null chunk or base leaves no chunk
  // known.
  MemoryManager::Free(g_pageOffsets);
  g_pageOffsets = nullptr;
  g_pageCount = 0;
  g_fileBase = fileBase;
  g_fileSize = fileSize;
  if (chunk == nullptr || fileBase == nullptr) return;
  uint32_t count;
  // memcpy reads the count without assuming alignment. room is the number of 4-byte offsets that
  // fit between the count and the file's end.
  std::memcpy(&count, chunk, 4);
  // A count the file cannot hold is cut to what lies inside it.
  const size_t room = (fileSize - static_cast<size_t>(chunk + 4 - fileBase)) / 4;
  if (count > room) count = static_cast<uint32_t>(room);
  // One extra element is allocated, so an empty chunk still gets a non-null array.
  g_pageOffsets = static_cast<uint32_t*>(MemoryManager::Alloc(sizeof(uint32_t) * (count + 1), __FILE__, __LINE__, false));
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset;
    std::memcpy(&offset, chunk + 4 + 4 * static_cast<size_t>(i), 4);
    // An entry must lie whole inside the file to be usable.
    if (offset != 0 && static_cast<size_t>(offset) + sizeof(QZTPageEntry) <= fileSize) g_pageOffsets[kept++] = offset;
  }
  // The offsets are sorted for InChunk's binary search. Duplicate offsets are kept, which does not
  // affect the search.
  std::sort(g_pageOffsets, g_pageOffsets + kept);
  g_pageCount = kept;
}

// Null and already registered entries are ignored. Capacity starts at 64 and doubles; memmove
// shifts the tail up by one so the array stays sorted.
void GR_TexturePage_Register(QZTPageEntry* entry) {
  if (entry == nullptr) return;
  QZTPageEntry** at = FindLocal(entry);
  if (at != g_localEntries + g_localCount && *at == entry) return;
  const auto index = at - g_localEntries;
  if (g_localCount == g_localCapacity) {
    g_localCapacity = g_localCapacity == 0 ? 64 : g_localCapacity * 2;
    g_localEntries = static_cast<QZTPageEntry**>(MemoryManager::ReAlloc(
        g_localEntries, sizeof(QZTPageEntry*) * static_cast<size_t>(g_localCapacity), __FILE__, __LINE__, false));
  }
  std::memmove(g_localEntries + index + 1, g_localEntries + index,
               sizeof(QZTPageEntry*) * static_cast<size_t>(g_localCount - index));
  g_localEntries[index] = entry;
  ++g_localCount;
}

// An entry that was never registered is ignored; otherwise the tail is shifted down over it.
void GR_TexturePage_Unregister(QZTPageEntry* entry) {
  QZTPageEntry** at = FindLocal(entry);
  if (at == g_localEntries + g_localCount || *at != entry) return;
  std::memmove(at, at + 1, sizeof(QZTPageEntry*) * static_cast<size_t>(g_localEntries + g_localCount - at - 1));
  --g_localCount;
}
