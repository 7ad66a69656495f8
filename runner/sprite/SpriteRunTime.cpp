// Sprites made, copied and deleted at run time; see Sprite.h. Image files (PNG, GIF, JPEG) are
// decoded by the image readers, cut into a strip of frames held as CBitmap32 bitmaps, and given one
// texture and one local page entry per frame. Main thread only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "draw/Bitmap32.h"
#include "draw/TextureTable.h"
#include "render/Bitmap.h"
#include "run/GraphicsWorld.h"
#include "run/InstanceCollision.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteAsync.h"
#include "sprite/SpriteRunTime.h"
#include "sprite/VectorSprite.h"

namespace {

bool IsWebAddress(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The suffix is compared without regard to case, so "a.QZS" matches ".qzs". A name shorter than
// the extension never matches.
bool HasExtension(const char* name, const char* ext) {
  const size_t n = std::strlen(name), e = std::strlen(ext);
  return n >= e && strcasecmp(name + n - e, ext) == 0;
}

// The save area is asked first, then the bundle, which is the same order ReadAreaFile reads them
// in.
bool FileExists(const char* name) { return LoadSave::SaveFileExists(name) || LoadSave::BundleFileExists(name); }

// The whole file from the save area, else the bundle (memory-manager memory), or null.
uint8_t* ReadAreaFile(const char* name, int* size) {
  uint8_t* bytes = LoadSave::ReadSaveFile(name, size);
  return bytes != nullptr ? bytes : LoadSave::ReadBundleFile(name, size);
}

// These are the load arguments of Sprite_Add and Sprite_Replace, gathered so a web load can pass
// them on to the download unchanged.
struct LoadOptions {
  int frames;
  bool precise, removeBackground, smooth, preload;
  int xOrigin, yOrigin;
};

// The bits are 1 for precise, 2 for background removal, 4 for smoothing and 8 for preload. For
// example, precise with smoothing packs to 1 | 4 = 5.
int PackFlags(const LoadOptions& o) {
  return (o.precise ? 1 : 0) | (o.removeBackground ? 2 : 0) | (o.smooth ? 4 : 0) | (o.preload ? 8 : 0);
}

void StartDownload(const char* url, int index, const LoadOptions& o) {
  Sprite_StartDownload(url, index, o.frames, o.xOrigin, o.yOrigin, PackFlags(o));
}

// The texture of a one-frame sprite made while its image decodes: each finished band of rows goes
// into it at once, so the upload overlaps the decoding.
class FrameTextureRows final : public CBitmap32::RowSink {
 public:
  // A negative index means the texture could not be made. m_texture then stays negative, and the
  // callers test for that before they free or keep it.
  bool Begin(int w, int h) override {
    m_texture = GR_Texture_Create_Rows(w, h);
    return m_texture >= 0;
  }
  // Rows y0 up to y1 of the band just decoded are copied into the texture that Begin made.
  void Rows(const CBitmap32& bitmap, int y0, int y1) override { GR_Texture_Fill_Rows(m_texture, bitmap, y0, y1); }

  // This stays -1 until Begin runs. After a decode the index is either handed to FinishLoad or
  // freed on failure.
  int m_texture = -1;
};

// Appends n frame slots (null) to a bitmap array of `count` frames.
CBitmap32** GrowBitmaps(CBitmap32** old, int count, int extra) {
  // The new array is value-initialised, so the extra slots start null. The old array may be null
  // when count is 0, and it is deleted only after its pointers are copied.
  auto** grown = new CBitmap32*[static_cast<size_t>(count + extra)]();
  if (old != nullptr) std::copy(old, old + count, grown);
  delete[] old;
  return grown;
}

}  // namespace

// ---- Frames from images ------------------------------------------------------------------------

void Sprite_ClearKeepingSlot(CSprite* sprite) {
  // The name pointer and index are saved before Clear and put back after it, so the table slot
  // still matches this sprite.
  const char* name = sprite->m_pName;
  const int32_t index = sprite->m_index;
  sprite->Clear();
  sprite->m_pName = name;
  sprite->m_index = index;
}

void CSprite::ClearKeepingName() { Sprite_ClearKeepingSlot(this); }

bool CSprite::LoadFromFile(const char* path, int frames, bool precise, bool removeBackground, bool smooth,
                           bool preload, int xOrigin, int yOrigin, bool keepAlpha) {
  (void)preload;
  // A ".json" path names a skeleton (with its ".atlas" beside it); without data it loads as an image.
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  // The test needs at least five characters and ignores case. If the skeleton cannot be made, the
  // same path goes on to load as an image.
  if (length >= 5 && strcasecmp(path + length - 5, ".json") == 0) {
    if (CSkeletonSprite* skeleton = CSkeletonSprite::FromFile(path)) {
      // Any skeleton the sprite already held is replaced.
      delete m_pSkeletonSprite;
      m_pSkeletonSprite = skeleton;
      m_spriteType = 2;
      m_numb = 0x7FFFFFFF;
      // Instances drawn with it now take their boxes from the skeleton.
      Collision_SpriteMadeSkeletal();
      return true;
    }
  }
  int size = 0;
  // The file bytes are freed below whether or not the decode succeeds.
  uint8_t* bytes = ReadAreaFile(path, &size);
  if (bytes == nullptr) return false;
  const bool ok = LoadFromImageBytes(bytes, size, frames, precise, removeBackground, smooth, xOrigin, yOrigin,
                                     keepAlpha);
  MemoryManager::Free(bytes);
  return ok;
}

bool CSprite::LoadFromImageBytes(const uint8_t* bytes, int size, int frames, bool precise, bool removeBackground,
                                 bool smooth, int xOrigin, int yOrigin, bool keepAlpha) {
  // Decoded straight into the bitmap's word order, and the block adopted: the pixels are not
  // copied on the way to the frames. One frame without background removal (which needs the whole
  // image) gets its texture while the image decodes, band by band.
  const bool remove = !keepAlpha && removeBackground;
  FrameTextureRows rows;
  CBitmap32* whole = frames <= 1 && !remove ? CBitmap32::DecodeInBands(bytes, size, keepAlpha, rows)
                                            : CBitmap32::Decode(bytes, size, remove, remove && smooth, keepAlpha);
  // Begin may already have made a texture before the decode failed, so that texture is freed here.
  // The sprite itself has not been touched yet.
  if (whole == nullptr) {
    if (rows.m_texture >= 0) GR_Texture_Free(rows.m_texture);
    return false;
  }
  // The sprite is cleared only after a successful decode, so a failed load leaves the old frames
  // in place.
  ClearKeepingName();
  m_transparent = removeBackground;
  m_smooth = smooth;
  // CutStrip takes ownership of the whole bitmap and either keeps it or deletes it.
  CutStrip(whole, frames);
  // The band texture is handed over here. FinishLoad keeps it only if the strip ended up as one
  // frame.
  FinishLoad(precise, xOrigin, yOrigin, rows.m_texture);
  return true;
}

bool CSprite::LoadFromData(const uint32_t* pixels, int width, int height, int frames, bool precise,
                           bool removeBackground, bool smooth, int xOrigin, int yOrigin, bool keepAlpha) {
  // The loader may be null. LoadStrip then logs the failure and leaves the sprite cleared. This
  // method returns true either way, and its callers check m_numb instead.
  IBitmapLoader* loader = IBitmapLoader::Create(pixels, width, height);
  // Loaders of this platform hold one frame; an animated one gives its frames as they are.
  if (loader != nullptr && loader->Animated())
    Sprite_LoadFromAnimation(this, loader, removeBackground, smooth);
  else
    LoadStrip(loader, removeBackground, smooth, frames, keepAlpha);
  delete loader;
  FinishLoad(precise, xOrigin, yOrigin);
  return true;
}

// The steps run in a fixed order: the flags, then the textures, the local page entries, the
// bounding box and the mask.
void CSprite::FinishLoad(bool precise, int xOrigin, int yOrigin, int frameTexture) {
  m_bboxMode = 0;
  m_preload = true;
  m_preciseCollision = precise;
  m_xOrigin = xOrigin;
  m_yOrigin = yOrigin;
  // The texture built while decoding stands for the whole image, so it is kept only when there is
  // exactly one frame and one bitmap. Otherwise it is freed and textures are made from the
  // bitmaps.
  if (frameTexture >= 0 && m_numb == 1 && m_numBitmaps == 1) {
    InitTexture(frameTexture);
  } else {
    if (frameTexture >= 0) GR_Texture_Free(frameTexture);
    InitTexture();
  }
  InitLocalTPE();
  ComputeBoundingBox();
  CreateMask();
}

void Sprite_LoadFromAnimation(CSprite* sprite, IBitmapLoader* loader, bool removeBackground, bool smooth) {
  CSprite& s = *sprite;
  Sprite_ClearKeepingSlot(sprite);
  s.m_transparent = removeBackground;
  s.m_smooth = smooth;
  // A negative frame count from the loader counts as 0, which leaves the sprite cleared with no
  // frames.
  const int frames = loader != nullptr ? std::max(loader->GetFrameCount(), 0) : 0;
  if (frames == 0) return;
  s.m_ppBitmaps = new CBitmap32*[static_cast<size_t>(frames)]();
  for (int i = 0; i < frames; ++i) {
    IBitmap* image = loader->Create(i);
    // A frame the loader cannot give stays null in the array. Each image is deleted once it has
    // been converted.
    if (image != nullptr) s.m_ppBitmaps[i] = new CBitmap32(image, removeBackground, smooth, false);
    delete image;
  }
  s.m_numb = s.m_numBitmaps = frames;
  // Only frame 0 sets the size. If frame 0 is null, the width and height stay as Clear left them.
  if (s.m_ppBitmaps[0] != nullptr) {
    s.m_width = s.m_ppBitmaps[0]->GetWidth();
    s.m_height = s.m_ppBitmaps[0]->GetHeight();
  }
}

void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int frames, bool keepAlpha) {
  IBitmap* image = loader != nullptr ? loader->Create(0) : nullptr;
  // The sprite is cleared even when the loader gives no image, so a failed load leaves it empty.
  ClearKeepingName();
  m_transparent = removeBackground;
  m_smooth = smooth;
  if (image == nullptr) {
    dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // keepAlpha turns off both background removal and smoothing for the conversion.
  auto* whole = new CBitmap32(image, keepAlpha ? false : removeBackground, keepAlpha ? false : smooth, keepAlpha);
  delete image;
  CutStrip(whole, frames);
}

void CSprite::CutStrip(CBitmap32* whole, int frames) {
  // A frame count below 1 counts as 1. For example, a 100-pixel strip of 3 frames gives frames 33
  // wide, and the last column is left out. A 2-pixel strip of 3 frames gives width 0, so nothing
  // is loaded.
  frames = std::max(frames, 1);
  const int frameWidth = whole->GetWidth() / frames;
  // A strip narrower than its frame count would make frames of no width: nothing is loaded.
  if (frameWidth < 1 || !whole->m_Valid) {
    delete whole;
    return;
  }
  m_numb = m_numBitmaps = frames;
  m_width = frameWidth;
  m_height = whole->GetHeight();
  // This array is not value-initialised, but every slot is filled below.
  m_ppBitmaps = new CBitmap32*[static_cast<size_t>(frames)];
  if (frames == 1) {
    m_ppBitmaps[0] = whole;  // the whole image is the one frame: no copy
    return;
  }
  // Frame i copies columns i*frameWidth onward for frameWidth columns, over the full height.
  for (int i = 0; i < frames; ++i) m_ppBitmaps[i] = new CBitmap32(whole, i * frameWidth, 0, frameWidth, m_height);
  delete whole;
}

void CSprite::CreateFromBitmap(IBitmap* image, bool precise, bool removeBackground, bool smooth, bool preload,
                               int xOrigin, int yOrigin, bool keepAlpha) {
  // The sprite is cleared even when image is null, so it ends up empty.
  ClearKeepingName();
  if (image == nullptr) return;
  m_numb = m_numBitmaps = 1;
  m_width = image->GetWidth();
  m_height = image->GetHeight();
  m_bboxMode = 0;
  m_preciseCollision = precise;
  m_transparent = removeBackground;
  m_smooth = smooth;
  m_preload = preload;
  m_xOrigin = xOrigin;
  m_yOrigin = yOrigin;
  m_ppBitmaps = new CBitmap32*[1]{new CBitmap32(image, removeBackground, smooth, keepAlpha)};
  InitTexture();
  InitLocalTPE();
  ComputeBoundingBox();
  CreateMask();
}

// Frames of the data file live on its pages even when bitmaps were read back from them (for boxes).
bool CSprite::OwnsFrames() const {
  // An empty sprite counts as owning its frames. Otherwise the page entries must be absent or
  // local, and there must be a bitmap array with at least one bitmap per frame.
  if (m_numb == 0) return true;
  return (m_ppTPE == nullptr || m_localTPE) && m_ppBitmaps != nullptr && m_numBitmaps >= m_numb;
}

void CSprite::AddFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha) {
  if (image == nullptr) return;
  // Frames on the data file's pages cannot take a bitmap frame beside them: the same refusal as
  // merging into such a sprite.
  if (!OwnsFrames()) {
    QZError("sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  // The first frame added sets the sprite's size. Every later frame is stretched to that size.
  if (m_numb == 0) {
    m_width = image->GetWidth();
    m_height = image->GetHeight();
  }
  auto* frame = new CBitmap32(image, removeBackground, smooth, keepAlpha);
  frame->Stretch(m_width, m_height);
  m_ppBitmaps = GrowBitmaps(m_ppBitmaps, m_numb, 1);
  m_ppBitmaps[m_numb] = frame;
  m_numb = m_numBitmaps = m_numb + 1;
  // The frame count has changed, so the old local page entries are freed before textures and
  // entries are built again for all frames.
  FreeLocalTPE();
  InitTexture();
  InitLocalTPE();
  ComputeBoundingBox();
  CreateMask();
}

void CSprite::AddFromSprite(CSprite* source) {
  if (source == nullptr) return;
  if (!OwnsFrames()) {
    QZError("sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  // An empty source is accepted. It adds no frames, but the textures and masks are still rebuilt.
  if (source->m_numb > 0 && !source->OwnsFrames()) {
    QZError("sprite_merge() requires the source sprite to have been duplicated");
    return;
  }
  if (m_numb == 0) {
    m_width = source->m_width;
    m_height = source->m_height;
  }
  const int added = source->m_numb;
  m_ppBitmaps = GrowBitmaps(m_ppBitmaps, m_numb, added);
  for (int i = 0; i < added; ++i) {
    // Each source frame is deep-copied, so the source keeps its own bitmaps after the merge.
    auto* copy = new CBitmap32(source->m_ppBitmaps[i]);
    copy->Stretch(m_width, m_height);
    m_ppBitmaps[m_numb + i] = copy;
  }
  m_numb = m_numBitmaps = m_numb + added;
  FreeLocalTPE();
  InitTexture();
  InitLocalTPE();
  ComputeBoundingBox();
  CreateMask();
}

void CSprite::SetAlphaFromSprite(CSprite* source) {
  if (source == nullptr || source->m_numb < 1) return;
  if (!OwnsFrames() || m_numb < 1) {
    QZError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (!source->OwnsFrames()) {
    QZError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  // Source frames are reused in turn by i % count. Five target frames over two source frames take
  // alpha from frames 0, 1, 0, 1, 0.
  for (int i = 0; i < m_numb; ++i) m_ppBitmaps[i]->SetAlphaFromBitmap(source->m_ppBitmaps[i % source->m_numb]);
  // Only the textures and page entries are rebuilt here; the bounding box and mask are left as
  // they were.
  InitTexture();
  InitLocalTPE();
}

void CSprite::Assign(const CSprite* source) {
  // A source marked type 1, which LoadFromQZSFile gives vector sprites, is not copied, and the
  // target is left unchanged.
  if (source == nullptr || source->m_spriteType == 1) return;
  ClearKeepingName();
  m_width = source->m_width;
  m_height = source->m_height;
  m_bbox = source->m_bbox;
  m_transparent = source->m_transparent;
  m_smooth = source->m_smooth;
  m_preload = source->m_preload;
  m_bboxMode = source->m_bboxMode;
  m_preciseCollision = source->m_preciseCollision;
  m_xOrigin = source->m_xOrigin;
  m_yOrigin = source->m_yOrigin;
  m_numb = source->m_numb;
  m_maxRadius = source->m_maxRadius;
  // The source's page entries belong to the data file. The pointer array is copied, but the
  // entries it points at, and the mask base, are shared.
  const bool sharedPages = source->m_ppTPE != nullptr && !source->m_localTPE;
  if (sharedPages) {
    m_ppTPE = new QZTPageEntry*[static_cast<size_t>(std::max(m_numb, 0))];
    std::copy(source->m_ppTPE, source->m_ppTPE + m_numb, m_ppTPE);
    m_pMaskBase = source->m_pMaskBase;
    m_numWADMasks = source->m_numWADMasks;
    m_sepMasks = source->m_sepMasks;
  }
  // Bitmaps are deep-copied, and null slots stay null.
  if (source->m_numBitmaps > 0 && source->m_ppBitmaps != nullptr) {
    m_numBitmaps = source->m_numBitmaps;
    m_ppBitmaps = new CBitmap32*[static_cast<size_t>(m_numBitmaps)];
    for (int i = 0; i < m_numBitmaps; ++i)
      m_ppBitmaps[i] = source->m_ppBitmaps[i] != nullptr ? new CBitmap32(source->m_ppBitmaps[i]) : nullptr;
  }
  InitTexture();
  // Local page entries are built only when the copy does not share the data file's entries.
  if (!sharedPages) InitLocalTPE();
  CreateMask();
  if (source->m_pNineSlice != nullptr) Set_NineSliceData(source->m_pNineSlice->Copy());
}

IBitmap* CSprite::GetBitmap32(int frame) const {
  // Only sprites of type 0 give a bitmap, and frame must be inside both the frame count and the
  // bitmap count.
  if (m_spriteType != 0 || m_ppBitmaps == nullptr || frame < 0 || frame >= m_numb || frame >= m_numBitmaps ||
      m_ppBitmaps[frame] == nullptr)
    return nullptr;
  return m_ppBitmaps[frame]->CreateBitmap32();
}

// ---- The table ---------------------------------------------------------------------------------

int Sprite_Add(const char* file, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
               int xOrigin, int yOrigin) {
  if (file == nullptr) return -1;
  const LoadOptions o{frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin};
  // A web address gets an empty slot straight away. Its index is returned while the download runs,
  // and the download uses that slot.
  if (IsWebAddress(file)) {
    const int index = Sprite_AddEmpty();
    StartDownload(file, index, o);
    return index;
  }
  if (!FileExists(file)) return -1;
  const int index = Sprite_NewSlot(false);
  CSprite* sprite = Sprite_Data(index);
  // Names ending in ".qzs" go to the vector reader. Any other file loads as an image, keeping
  // alpha unless the background is removed.
  const bool ok = HasExtension(file, ".qzs")
                      ? LoadFromQZSFile(sprite, file, xOrigin, yOrigin)
                      : sprite->LoadFromFile(file, frames, precise, removeBackground, smooth, preload, xOrigin,
                                             yOrigin, !removeBackground);
  // A failed load, or one that gives no frames, hands back the slot made just above.
  if (!ok || sprite->m_numb < 1) {
    Sprite_DropLastSlot();
    return -1;
  }
  // The slot is named only after a successful load.
  Sprite_NameSlot(index);
  return index;
}

bool Sprite_Replace(int index, const char* file, int frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int xOrigin, int yOrigin) {
  if (index < 0 || index >= Sprite_Number() || file == nullptr) return false;
  const LoadOptions o{frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin};
  if (IsWebAddress(file)) {
    // The slot is filled now and the download is started. The result is false because no frames
    // have been loaded yet.
    Sprite_FillSlot(index);
    StartDownload(file, index, o);
    return false;
  }
  if (!FileExists(file)) return false;
  CSprite* sprite = Sprite_FillSlot(index);
  const bool ok =
      sprite->LoadFromFile(file, frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin, !removeBackground);
  // The slot is named and the rooms are marked even when the load fails.
  Sprite_NameSlot(index);
  Room_MarkSpriteUsers(index);
  return ok;
}

int Sprite_Add_BIN(const uint32_t* pixels, int width, int height, int frames, bool precise, bool smooth, int xOrigin,
                   int yOrigin) {
  const int index = Sprite_NewSlot(true);
  CSprite* sprite = Sprite_Data(index);
  // Pixels from memory never have their background removed, and they always keep their alpha.
  sprite->LoadFromData(pixels, width, height, frames, precise, false, smooth, xOrigin, yOrigin, true);
  if (sprite->m_numb < 1) {
    // The slot's contents are freed before the slot itself is given back.
    Sprite_EmptySlot(index);
    Sprite_DropLastSlot();
    return -1;
  }
  return index;
}

int Sprite_Add_Alpha(const char* file, int frames, bool precise, bool preload, int xOrigin, int yOrigin) {
  if (file == nullptr || !FileExists(file)) return -1;
  const int index = Sprite_NewSlot(true);
  CSprite* sprite = Sprite_Data(index);
  if (!sprite->LoadFromFile(file, frames, precise, true, false, preload, xOrigin, yOrigin, true) ||
      sprite->m_numb < 1) {
    Sprite_EmptySlot(index);
    Sprite_DropLastSlot();
    return -1;
  }
  return index;
}

bool Sprite_Replace_Alpha(int index, const char* file, int frames, bool precise, bool preload, int xOrigin,
                          int yOrigin) {
  if (index < 0 || index >= Sprite_Number() || file == nullptr || !FileExists(file)) return false;
  CSprite* sprite = Sprite_FillSlot(index);
  const bool ok = sprite->LoadFromFile(file, frames, precise, true, false, preload, xOrigin, yOrigin, true);
  Sprite_NameSlot(index);
  return ok;
}

bool Sprite_Delete(int index) {
  if (Sprite_Data(index) == nullptr) return false;
  Sprite_EmptySlot(index);
  return true;
}

int Sprite_Duplicate(int index) {
  CSprite* source = Sprite_Data(index);
  if (source == nullptr) return -1;
  const int copyIndex = Sprite_AddEmpty();
  CSprite* copy = Sprite_Data(copyIndex);
  // The source is looked up again after a slot has been added, so the pointer taken before the
  // table changed is not used.
  source = Sprite_Data(index);
  copy->Assign(source);
  // Only a copy whose frames are on shared pages, with no bitmaps, is converted, and only when
  // bitmaps can be read back from those pages.
  if (copy->m_numBitmaps == 0 && copy->m_ppTPE != nullptr && copy->GenerateBitmapData()) {
    // The frames now live in bitmaps of their own: textures and full-frame local page entries
    // replace the shared ones, each keeping the drawn size of a page that held it reduced.
    const int n = copy->m_numb;
    QZTPageEntry** shared = copy->m_ppTPE;
    copy->m_ppTPE = nullptr;
    copy->InitTexture();
    copy->InitLocalTPE();
    for (int i = 0; i < n && copy->m_ppTPE != nullptr; ++i) {
      const QZTPageEntry* from = shared[i];
      QZTPageEntry* own = copy->m_ppTPE[i];
      if (from == nullptr || own == nullptr) continue;
      // k is how much a page entry was reduced: its crop width over its stored width. For example,
      // w 32 with CropWidth 64 gives k 2, so a 32x32 local crop becomes 64x64. A w of 0, or a crop
      // narrower than w, gives k 1.
      const int k = std::max(from->w > 0 ? from->CropWidth / from->w : 1, 1);
      own->CropWidth = static_cast<int16_t>(own->CropWidth * k);
      own->CropHeight = static_cast<int16_t>(own->CropHeight * k);
      own->OW = own->CropWidth;
      own->OH = own->CropHeight;
    }
    // Only the copied pointer array is deleted. The entries it pointed at belong to the data
    // file's pages.
    delete[] shared;
    copy->CreateMask();
  }
  return copyIndex;
}

bool Sprite_Assign(int target, int source) {
  CSprite* from = Sprite_Data(source);
  // The source must exist and the target must be an index inside the table. FillSlot gives an
  // empty target slot a sprite.
  if (from == nullptr || target < 0 || target >= Sprite_Number()) return false;
  CSprite* to = Sprite_FillSlot(target);
  to->Assign(from);
  Sprite_NameSlot(target);
  return true;
}
