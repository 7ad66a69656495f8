// Backgrounds made at run time: from image files of the save area or the bundle, from web
// addresses (decoded when the download completes), from decoded pixels, colours and gradients, and
// by copying; each holds its pixels as a CBitmap32 with its own texture and local page entry.
// See Background.h. Main thread only.
#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"
#include "draw/Background.h"
#include "draw/Bitmap32.h"
#include "draw/TextureTable.h"
#include "render/Bitmap.h"
#include "render/Graphics.h"

namespace {

// Bit flags packed into one int for the download record; for example, transparent plus preload
// gives 1 | 4 = 5.
constexpr int kTransparent = 1, kSmooth = 2, kPreload = 4;

// The download's record: the background and its packed switches.
struct BackgroundAsyncRecord {
  // Slot to fill when the data arrives. The slot is looked up again then, because it may have been
  // deleted in the meantime.
  int32_t index;
  int32_t flags;
};

bool IsWebAddress(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The save area is checked before the bundle, the same order LoadFromFile reads in.
bool FileExists(const char* name) { return LoadSave::SaveFileExists(name) || LoadSave::BundleFileExists(name); }

int Pack(bool transparent, bool smooth, bool preload) {
  return (transparent ? kTransparent : 0) | (smooth ? kSmooth : 0) | (preload ? kPreload : 0);
}

int ASYNCFunc_BackgroundAdd(HTTP_REQ_CONTEXT* request, void* userData, int* map);
void ASYNCFunc_BackgroundCleanup(HTTP_REQ_CONTEXT* request);

// The record is allocated here and handed to the request. ASYNCFunc_BackgroundCleanup deletes the
// record it finds in the request's user data.
void StartDownload(const char* url, int index, bool transparent, bool smooth, bool preload) {
  LoadSave::HTTP_Get(url, -1, ASYNCFunc_BackgroundAdd, ASYNCFunc_BackgroundCleanup,
                     new BackgroundAsyncRecord{index, Pack(transparent, smooth, preload)});
}

// When a map is asked for, it gets filename, id, http_status, and status (0 when the data arrived,
// -1 otherwise). The image is decoded only for HTTP 200 with arrived data and a slot that still
// holds a background. A decode failure does not change the map. The return value 60 is the "Other"
// event number the header names for downloads.
int ASYNCFunc_BackgroundAdd(HTTP_REQ_CONTEXT* request, void* userData, int* map) {
  const auto* record = static_cast<const BackgroundAsyncRecord*>(userData);
  const char* url = request->m_pURL != nullptr ? request->m_pURL : "";
  const bool arrived = request->Arrived();
  if (map != nullptr)
    *map = CreateDsMap(4, "filename", 0.0, url, "id", static_cast<double>(record->index), nullptr, "http_status",
                       static_cast<double>(request->m_httpStatus), nullptr, "status", arrived ? 0.0 : -1.0, nullptr);
  CBackground* background = Background_Data(record->index);
  if (request->m_httpStatus == 200 && arrived && background != nullptr)
    background->LoadFromFileData(url, request->m_pData, request->DataLength(), (record->flags & kTransparent) != 0,
                                 (record->flags & kSmooth) != 0, (record->flags & kPreload) != 0);
  return 60;
}

// Runs separately from the add callback, so the record is freed even when no image was decoded.
// The user-data field is cleared so it cannot be deleted twice.
void ASYNCFunc_BackgroundCleanup(HTTP_REQ_CONTEXT* request) {
  delete static_cast<BackgroundAsyncRecord*>(request->m_pUserData);
  request->m_pUserData = nullptr;
}

}  // namespace

// ---- Making the image --------------------------------------------------------------------------

bool CBackground::LoadFromFile(const char* path, bool transparent, bool smooth, bool preload) {
  int size = 0;
  // Save area first, then the bundle. If neither read succeeds, the background is left untouched.
  uint8_t* bytes = LoadSave::ReadSaveFile(path, &size);
  if (bytes == nullptr) bytes = LoadSave::ReadBundleFile(path, &size);
  if (bytes == nullptr) return false;
  // The texture is freed before decoding, so even a failed decode leaves this background without a
  // texture.
  FreeTexture();
  // The file bytes are freed right after this call, because decoding produces a separate pixel
  // buffer and does not keep them.
  const bool decoded = LoadFromFileData(path, bytes, size, transparent, smooth, preload);
  MemoryManager::Free(bytes);
  return decoded;
}

bool CBackground::LoadFromFileData(const char* path, const uint8_t* bytes, int length, bool transparent, bool smooth,
                                   bool preload) {
  // Decoded straight into the bitmap's word order and adopted, as run-time sprites are: no copy of
  // the pixels on the way to the background.
  CBitmap32* bitmap = CBitmap32::Decode(bytes, length, transparent, smooth, false);
  // The message is printed only for input that does not start with the PNG signature.
  if (bitmap == nullptr) {
    // The PNG reader has said why already.
    if (length < 4 || bytes[0] != 0x89 || std::memcmp(bytes + 1, "PNG", 3) != 0)
      dbg_csol->Output("Failed to decode background data in %s\n", path != nullptr ? path : "");
    return false;
  }
  // The background is cleared only after a successful decode, so a decode failure keeps the old
  // bitmap and size.
  Clear();
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  // An oversized image has already been replaced by the placeholder inside FitsTextureLimit, so
  // the decoded bitmap is deleted, and true is still returned.
  if (FitsTextureLimit(bitmap->GetWidth(), bitmap->GetHeight()))
    SetBitmap(bitmap);
  else
    delete bitmap;
  return true;
}

void CBackground::LoadFromData(const uint32_t* pixels, int width, int height, bool transparent, bool smooth,
                               bool preload) {
  // CreateFromBitmap copies the pixels into a new CBitmap32, so the loader and image can be
  // deleted straight afterwards.
  IBitmapLoader* loader = IBitmapLoader::Create(pixels, width, height);
  IBitmap* image = loader->Create(0);
  CreateFromBitmap(image, transparent, smooth, preload);
  delete image;
  delete loader;
}

void CBackground::CreateFromBitmap(IBitmap* image, bool transparent, bool smooth, bool preload) {
  Clear();
  m_transparent = transparent;
  m_smooth = smooth;
  m_preload = preload;
  // A null image leaves a cleared background that has only the three switches set.
  if (image == nullptr) return;
  if (FitsTextureLimit(image->GetWidth(), image->GetHeight())) SetBitmap(new CBitmap32(image, transparent, smooth));
}

// Example: with a limit of 4096, a 5000x300 image gives a 4096x300 placeholder and false. Either
// way the background ends up with some bitmap.
bool CBackground::FitsTextureLimit(int width, int height) {
  const int limit = Graphics::GetMaxTextureSize();
  if (width <= limit && height <= limit) return true;
  dbg_csol->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
  // The placeholder is opaque red.
  SetBitmap(new CBitmap32(std::min(width, limit), std::min(height, limit), 0x0000FFu));
  return false;
}

// transparent and smooth stay false from Clear. The CBitmap32 constructor raises a width or height
// below 1 to 1.
void CBackground::CreateColor(int width, int height, uint32_t colour, bool preload) {
  Clear();
  m_preload = preload;
  SetBitmap(new CBitmap32(width, height, colour));
}

void CBackground::CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind, bool preload) {
  Clear();
  m_preload = preload;
  SetBitmap(new CBitmap32(width, height, colour1, colour2, kind));
}

// Takes ownership and deletes the previous bitmap. The size is updated only for a non-null bitmap.
// The texture is made before the page entry because the entry records m_texture.
void CBackground::SetBitmap(CBitmap32* bitmap) {
  delete m_pBitmap;
  m_pBitmap = bitmap;
  if (bitmap != nullptr) {
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
  }
  InitTexture();
  InitLocalTPE();
}

void CBackground::InitTexture() {
  FreeTexture();
  if (m_pBitmap == nullptr) return;
  m_texture = GR_Texture_Create_Direct(m_pBitmap);
  // Preloading only happens when texture creation succeeded, that is, when the index is 0 or more.
  if (m_preload && m_texture >= 0) GR_Texture_Preload(m_texture);
}

void CBackground::InitLocalTPE() {
  // A page entry shared from the game data is left as it is. Only an owned entry is replaced.
  if (m_pTPE != nullptr && !m_ownsTPE) return;
  FreeLocalTPE();
  if (m_pBitmap == nullptr) return;
  const auto w = static_cast<int16_t>(m_pBitmap->GetWidth()), h = static_cast<int16_t>(m_pBitmap->GetHeight());
  // The entry covers the whole bitmap from the origin and refers to m_texture. Registering it is
  // what lets the draw calls that take a page entry find it.
  m_pTPE = new QZTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(m_texture)};
  m_ownsTPE = true;
  GR_TexturePage_Register(m_pTPE);
}

void CBackground::FreeLocalTPE() {
  // Only an owned entry is unregistered and deleted. A shared game-data pointer stays in m_pTPE,
  // with only the flag cleared.
  if (m_ownsTPE) {
    GR_TexturePage_Unregister(m_pTPE);
    delete m_pTPE;
    m_pTPE = nullptr;
  }
  m_ownsTPE = false;
}

bool CBackground::SetAlphaFromBackground(const CBackground* other) {
  if (other == nullptr || m_pBitmap == nullptr || other->m_pBitmap == nullptr) {
    dbg_csol->Output("Both bitmaps need to be duplicated first\n");
    return false;
  }
  // After the alpha changes, the texture and page entry are rebuilt so the new alpha reaches
  // drawing.
  m_pBitmap->SetAlphaFromBitmap(other->m_pBitmap);
  InitTexture();
  InitLocalTPE();
  return true;
}

void CBackground::Assign(const CBackground* other) {
  Clear();
  if (other == nullptr) return;
  m_width = other->m_width;
  m_height = other->m_height;
  m_transparent = other->m_transparent;
  m_smooth = other->m_smooth;
  m_preload = other->m_preload;
  // A game-data entry is shared, and this copy never frees it. The other background's own entry is
  // not shared; instead InitLocalTPE builds a fresh one from the copied bitmap. Tile fields stay 0
  // from Clear.
  if (other->m_pTPE != nullptr && !other->m_ownsTPE) m_pTPE = other->m_pTPE;
  if (other->m_pBitmap != nullptr) m_pBitmap = new CBitmap32(other->m_pBitmap);
  InitTexture();
  InitLocalTPE();
}

bool CBackground::GenerateBitmapData() {
  // Nothing to do when a bitmap already exists or there is no page to read from.
  if (m_pBitmap != nullptr || m_pTPE == nullptr) return false;
  const QZTPageEntry* e = m_pTPE;
  uint32_t* pixels = Graphics::Texture_GrabRect(GR_Texture_Get_Surface(e->tp), e->x, e->y, e->w, e->h);
  if (pixels == nullptr) return false;
  // A page may hold the image reduced; the factor is at least 1.
  const int r = std::max(e->w > 0 ? e->CropWidth / e->w : 1, 1);
  auto* bitmap = new CBitmap32(e->OW / r, e->OH / r, 0);
  // The constructor fills the bitmap with opaque black. Zeroing it makes every pixel outside the
  // grabbed rectangle transparent.
  std::fill_n(bitmap->GetData(), static_cast<size_t>(bitmap->GetWidth()) * bitmap->GetHeight(), 0u);
  const int dx = e->xoffset / r, dy = e->yoffset / r;
  // Pixels that fall outside the bitmap after offsetting are skipped rather than written.
  for (int y = 0; y < e->h; ++y)
    for (int x = 0; x < e->w; ++x)
      if (dx + x >= 0 && dx + x < bitmap->GetWidth() && dy + y >= 0 && dy + y < bitmap->GetHeight())
        bitmap->GetData()[static_cast<size_t>(dy + y) * bitmap->GetWidth() + dx + x] =
            CBitmap32::WordOfRGBA(pixels[static_cast<size_t>(y) * e->w + x]);
  MemoryManager::Free(pixels);
  // The shared game-data entry is dropped but not freed, so InitLocalTPE then builds an owned
  // entry for the new bitmap.
  m_pTPE = nullptr;
  delete m_pBitmap;
  m_pBitmap = bitmap;
  InitTexture();
  InitLocalTPE();
  // The new entry's crop and original sizes are multiplied by r, so the image still draws at the
  // reduced image's full size.
  if (m_pTPE != nullptr) {
    m_pTPE->CropWidth = static_cast<int16_t>(m_pTPE->CropWidth * r);
    m_pTPE->CropHeight = static_cast<int16_t>(m_pTPE->CropHeight * r);
    m_pTPE->OW = m_pTPE->CropWidth;
    m_pTPE->OH = m_pTPE->CropHeight;
  }
  return true;
}

// ---- The table ---------------------------------------------------------------------------------

int Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  // A web address gets an empty slot, whose index is returned straight away and filled when the
  // download completes. A missing file gives -1. A file that fails to decode still returns the new
  // index.
  if (name == nullptr) return -1;
  if (IsWebAddress(name)) {
    const int index = Background_AddEmpty();
    StartDownload(name, index, transparent, smooth, preload);
    return index;
  }
  if (!FileExists(name)) return -1;
  const int index = Background_AddEmpty();
  Background_Data(index)->LoadFromFile(name, transparent, smooth, preload);
  return index;
}

bool Background_Replace(int index, const char* name, bool transparent, bool smooth, bool preload) {
  if (name == nullptr || index < 0 || index >= Background_Number()) return false;
  // Returns false even though the download has started; the slot is filled when it arrives.
  if (IsWebAddress(name)) {
    Background_FillSlot(index);
    StartDownload(name, index, transparent, smooth, preload);
    return false;
  }
  if (!FileExists(name)) return false;
  return Background_FillSlot(index)->LoadFromFile(name, transparent, smooth, preload);
}

// The alpha variants load with transparent on and smooth off, removing the background colour
// without softening edges.
int Background_Add_Alpha(const char* name, bool preload) {
  if (name == nullptr || !FileExists(name)) return -1;
  const int index = Background_AddEmpty();
  Background_Data(index)->LoadFromFile(name, true, false, preload);
  return index;
}

bool Background_Replace_Alpha(int index, const char* name, bool preload) {
  if (name == nullptr || index < 0 || index >= Background_Number() || !FileExists(name)) return false;
  return Background_FillSlot(index)->LoadFromFile(name, true, false, preload);
}

// Assign shares a game-data page entry, and GenerateBitmapData then gives the copy its own pixels.
// For a run-time source, Assign has already copied the bitmap, so GenerateBitmapData just returns
// false.
int Background_Duplicate(int index) {
  if (Background_Data(index) == nullptr) return -1;
  const int copy = Background_AddEmpty();
  CBackground* b = Background_Data(copy);
  b->Assign(Background_Data(index));
  b->GenerateBitmapData();
  return copy;
}

// An empty target slot gets a new background; an index outside the table fails.
bool Background_Assign(int target, int source) {
  const CBackground* from = Background_Data(source);
  if (from == nullptr || target < 0 || target >= Background_Number()) return false;
  Background_FillSlot(target)->Assign(from);
  return true;
}
