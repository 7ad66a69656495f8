// The sprite table, the SPRT reader and the sprite's life cycle; see Sprite.h.
#include "sprite/Sprite.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/GarbageCollector.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "data/DataFileBase.h"
#include "draw/Bitmap32.h"
#include "draw/TextureTable.h"
#include "render/ChunkAccess.h"
#include "render/TextureGroupInfo.h"
#include "run/InstanceCollision.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceLoad.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/NineSlice.h"
#include "sprite/SpriteGCProxy.h"
#include "sprite/VectorSprite.h"

// Shared by every sprite; the code below neither reads nor writes it.
bool CSprite::ms_ignoreCull = false;

namespace {

// Slot per sprite index; a null slot is an empty index. g_SpriteNames runs in parallel and owns
// the name copies. The lookup's keys point at those same copies, so a name must leave
// g_spriteLookup before it is freed.
std::vector<CSprite*> g_SpriteItems;
std::vector<char*> g_SpriteNames;
CHashMap<const char*, int, 7> g_spriteLookup;

// Sprite_Load checks this many bytes before it calls LoadFromChunk, and LoadFromChunk checks it
// again on its own.
constexpr size_t kRecordHead = 60;  // every record has at least the fields up to +56
// Frame count given to skeletal sprites, which have no frame list.
constexpr int32_t kSkeletonFrames = 0x7FFFFFFF;

// The atlas textures of a skeletal sprite, for the texture groups.
int SkeletonAtlasOfSprite(int index, int32_t* slots) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr || sprite->m_pSkeletonSprite == nullptr) return 0;
  const int n = sprite->m_pSkeletonSprite->GetNumAtlasTextures();
  if (slots != nullptr)
    for (int i = 0; i < n; ++i) slots[i] = sprite->m_pSkeletonSprite->GetAtlasTextureID(i);
  return n;
}

// The skeleton errors reported since start-up and the last report's text.
int g_skeletonErrors = 0;
char s_error[1024];

// Each call bumps the count and overwrites s_error, so only the last report's text is kept. Longer
// text is cut to fit the 1024-byte buffer.
void ReportSkeletonError(const char* name, CSkeletonSprite* skeleton) {
  ++g_skeletonErrors;
  const char* why = skeleton != nullptr ? skeleton->LoadError() : "";
  std::snprintf(s_error, sizeof s_error, "Skeleton Error Detected: %s - %s\n", name != nullptr ? name : "", why);
  static const char kBar[] =
      "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
  // The message is framed by two bar lines above and two below.
  rel_csol->Output("%s%s%s%s%s", kBar, kBar, s_error, kBar, kBar);
}

}  // namespace

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::Free(CSprite* sprite) { delete sprite; }

// Releases everything the sprite owns and resets the defaults. FreeLocalTPE must run before the
// array delete, because only it deletes and unregisters entries the sprite made itself. A
// file-backed m_ppTPE holds pointers into the data file, so only the array goes. FreeTexture runs
// before m_pTextures is deleted because it walks that array. m_pMaskBase and m_pName are cleared
// but not freed: the masks lie in the file and the name belongs to g_SpriteNames.
void CSprite::Clear() {
  delete m_pSkeletonSprite;
  m_pSkeletonSprite = nullptr;
  FreeSWFData(this);
  FreeLocalTPE();
  delete[] m_ppTPE;
  m_ppTPE = nullptr;
  for (int i = 0; i < m_numBitmaps; ++i) delete m_ppBitmaps[i];
  delete[] m_ppBitmaps;
  m_ppBitmaps = nullptr;
  m_numBitmaps = 0;
  if (m_pSequence != nullptr) RemoveGlobalObject(m_pSequence);
  m_pSequence = nullptr;
  Set_NineSliceData(nullptr);
  FreeTexture();
  delete[] m_pTextures;
  m_pTextures = nullptr;
  m_numTextures = 0;
  FreeMask();
  m_pMaskBase = nullptr;
  m_numWADMasks = 0;
  m_pName = nullptr;
  m_index = 0;
  m_numb = 0;
  m_width = m_height = 1;
  m_xOrigin = m_yOrigin = 0;
  m_maxRadius = 0;
  m_numLocalTPE = 0;
  m_bbox = tagQZRECT{0, 0, 0, 0};
  m_bboxMode = 0;
  m_transparent = true;
  m_smooth = false;
  m_preload = true;
  m_preciseCollision = true;
  m_rotatedRectCollision = false;
  m_sepMasks = true;
  m_localTPE = false;
  m_isVector = false;
  m_maskCreated = false;
  m_spriteType = 0;
  m_playbackSpeed = 30.0f;
  m_playbackSpeedType = 0;
}

// Fields are 32-bit words at fixed offsets from the record start, each read only after the
// Contains check that covers it. The word at +44 chooses collision: 1 precise, 2 rotated
// rectangle, anything else neither.
bool CSprite::LoadFromChunk(const uint8_t* record, uint8_t* fileBase, const uint8_t* recordEnd) {
  Clear();
  const ChunkAccess file(fileBase);
  if (!file.Contains(record, kRecordHead)) return false;
  auto word = [record](size_t at) { return ChunkAccess::I32(record + at); };
  m_width = word(4);
  m_height = word(8);
  m_bbox.left = static_cast<float>(word(12));
  m_bbox.right = static_cast<float>(word(16));
  m_bbox.bottom = static_cast<float>(word(20));
  m_bbox.top = static_cast<float>(word(24));
  m_transparent = word(28) != 0;
  m_smooth = word(32) != 0;
  m_preload = word(36) != 0;
  m_bboxMode = word(40);
  m_preciseCollision = word(44) == 1;
  m_rotatedRectCollision = word(44) == 2;
  m_xOrigin = word(48);
  m_yOrigin = word(52);

  int32_t frames = word(56);
  size_t kindAt = 60;  // classic layout: the frame list
  uint32_t sequenceOffset = 0, nineSliceOffset = 0;
  // A count of -1 marks the extended header: version at +60, type at +64, then the playback speed
  // and the optional sequence and nine-slice offsets. The type's data starts at +76, +80 or +84
  // for versions 1, 2 and 3 or later. Without g_isVesk it starts at +68.
  const bool extended = frames == -1;
  if (extended) {
    if (!file.Contains(record, 84)) return false;
    m_spriteType = word(64);
    if (m_spriteType == 2) Collision_SpriteMadeSkeletal();
    if (g_isVesk) {
      const int32_t version = word(60);
      m_playbackSpeed = 0;
      std::memcpy(&m_playbackSpeed, record + 68, 4);
      m_playbackSpeedType = word(72);
      if (version >= 2) sequenceOffset = static_cast<uint32_t>(word(76));
      if (version >= 3) nineSliceOffset = static_cast<uint32_t>(word(80));
      kindAt = version <= 1 ? 76 : version == 2 ? 80 : 84;
    } else {
      kindAt = 68;
    }
    // The extended header holds no count. For bitmap sprites under g_isVesk the real count is read
    // from the first word of the type's data.
    frames = 0;
  } else if (frames == 0 && g_isVesk) {
    // The count moved to +60: the record must reach that far.
    if (!file.Contains(record, 64)) return false;
    frames = word(60);
    kindAt = 64;
  }
  const uint8_t* kind = record + kindAt;

  if (m_spriteType == 0) {
    // Bitmap: [N,] N page-entry offsets, mask count, packed masks.
    if (extended) {
      if (!file.Contains(kind, 4)) return false;
      if (g_isVesk) {
        frames = ChunkAccess::I32(kind);
        kind += 4;
      }
    }
    // Covers the frame offsets plus the mask-count word after them: 3 frames need 16 bytes.
    if (frames < 0 || !file.Contains(kind, static_cast<size_t>(frames) * 4 + 4)) return false;
    m_numb = frames;
    // One extra slot, and every slot starts null.
    m_ppTPE = new QZTPageEntry*[static_cast<size_t>(frames) + 1]();
    for (int i = 0; i < frames; ++i) {
      const uint32_t entry = ChunkAccess::U32(kind + 4 * i);
      m_ppTPE[i] = file.RecordAt<QZTPageEntry>(entry);
      // A zero offset leaves that frame's entry null. A non-zero offset that does not resolve to a
      // page entry fails the whole load.
      if (entry != 0 && m_ppTPE[i] == nullptr) return false;
    }
    kind += 4 * static_cast<size_t>(frames);
    const int32_t masks = ChunkAccess::I32(kind);
    // Each mask row is packed to whole bytes. Width 10 and height 5 give 2 bytes per row, so 10
    // bytes per mask.
    const size_t maskBytes =
        static_cast<size_t>((static_cast<int64_t>(m_width) + 7) / 8) * static_cast<size_t>(m_height > 0 ? m_height : 0);
    // Packed masks are kept only when all of them lie in the file (the product cannot wrap: each
    // factor is below 2^31) and an unpacked mask's byte count fits its int32.
    if (masks > 0 && m_width > 0 && m_height > 0 && static_cast<int64_t>(m_width) * m_height <= INT32_MAX &&
        maskBytes <= (size_t{1} << 40) / static_cast<size_t>(masks) &&
        file.Contains(kind + 4, maskBytes * static_cast<size_t>(masks))) {
      // Points into the data file and is never freed. m_sepMasks is set when there is one mask per
      // frame.
      m_pMaskBase = kind + 4;
      m_numWADMasks = masks;
      m_sepMasks = masks == frames;
    }
    ComputeMaxRadius();
  } else if (m_spriteType == 1) {
    // Vector: block version, from version 8 the page entries, then the vector data, which run at
    // most to the end of the file.
    m_isVector = true;
    if (!file.Contains(kind, 4)) return false;
    const uint8_t* data = kind + 4;
    int pageEntries = 0;
    // Blocks of version 8 or later put a page-entry list before the vector data.
    if (ChunkAccess::I32(kind) > 7) {
      if (!file.Contains(kind, 8)) return false;
      const uint32_t entries = ChunkAccess::U32(kind + 4);
      if (entries > 0x7FFFFFFF || !file.Contains(kind + 8, static_cast<size_t>(entries) * 4)) return false;
      m_ppTPE = new QZTPageEntry*[static_cast<size_t>(entries) + 1]();
      for (uint32_t i = 0; i < entries; ++i)
        m_ppTPE[i] = file.RecordAt<QZTPageEntry>(ChunkAccess::U32(kind + 8 + 4 * i));
      pageEntries = static_cast<int>(entries);
      data = kind + 8 + 4 * static_cast<size_t>(entries);
    }
    // The file's name is lent to BuildSWFData for its duration only. Sprite_Load sets the table's
    // own copy after LoadFromChunk returns.
    m_pName = file.String(ChunkAccess::U32(record));
    // The vector data may run to the end of the file, so that many bytes are passed.
    const bool built = BuildSWFData(this, data, file.Size() - static_cast<size_t>(data - file.Base()), m_xOrigin,
                                    m_yOrigin, pageEntries);
    m_pName = nullptr;
    if (!built) return false;
  } else if (m_spriteType == 2) {
    m_numb = kSkeletonFrames;
    // The payload reaches at most to the end of the chunk the record lies in.
    const uint8_t* end = recordEnd != nullptr ? recordEnd : file.Base() + file.Size();
    // The Contains check with a length of 0 only confirms that kind lies inside the file.
    if (file.Contains(kind, 0) && kind <= end)
      m_pSkeletonSprite = CSkeletonSprite::FromPayload(const_cast<uint8_t*>(kind), static_cast<size_t>(end - kind));
    const bool usable = m_pSkeletonSprite != nullptr && m_pSkeletonSprite->HasData();
    // An unusable skeleton is reported, but the load still succeeds.
    if (!usable) ReportSkeletonError(file.String(ChunkAccess::U32(record)), m_pSkeletonSprite);
  }

  if (g_isVesk) {
    const uint8_t* sequence = file.At(sequenceOffset, 8);
    if (sequence != nullptr) {
      // The sequence body starts 4 bytes into its block. Its origin replaces the origin read from
      // the header.
      m_pSequence = Sequence_LoadForSprite(sequence + 4);
      if (m_pSequence != nullptr) {
        m_xOrigin = static_cast<int32_t>(m_pSequence->m_xorigin);
        m_yOrigin = static_cast<int32_t>(m_pSequence->m_yorigin);
      }
    }
    if (const uint8_t* block = file.At(nineSliceOffset, 40)) {
      // Ownership passes to Set_NineSliceData.
      auto* settings = new CNineSliceData();
      settings->LoadFromBlock(block);
      Set_NineSliceData(settings);
    }
  }
  return true;
}

// Finds the distance from the origin to the farthest frame corner, rounded up. For a 10x20 frame
// with origin (0,0) the corners give 0, 10, 20 and sqrt(500) = 22.36, so the radius is 23.
void CSprite::ComputeMaxRadius() {
  // Sizes and origins come from the data file: differences are taken in 64 bits, squares in double,
  // and the radius is held to the int range, so no value a file holds can overflow them.
  const int64_t ox = m_xOrigin, oy = m_yOrigin;
  const int64_t rx = static_cast<int64_t>(m_width) - m_xOrigin, by = static_cast<int64_t>(m_height) - m_yOrigin;
  auto corner = [](int64_t dx, int64_t dy) {
    // Exact in double for every size a sprite can really have; never overflows.
    const double squared = static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy);
    const float r = std::ceil(std::sqrt(static_cast<float>(squared)));
    // 2147483520 is the largest float below 2^31, so the cast stays in range; anything larger
    // becomes INT32_MAX.
    return r < 2147483520.0f ? static_cast<int32_t>(r) : INT32_MAX;
  };
  int32_t r = corner(ox, oy);
  r = std::max(r, corner(rx, oy));
  r = std::max(r, corner(ox, by));
  r = std::max(r, corner(rx, by));
  m_maxRadius = r;
}

// Works for bitmap sprites only. The frame wraps in both directions: frame -1 of 4 gives entry 3.
QZTPageEntry* CSprite::GetFrameEntry(int frame) const {
  if (m_ppTPE == nullptr || m_numb <= 0 || m_spriteType != 0) return nullptr;
  frame %= m_numb;
  if (frame < 0) frame += m_numb;
  return m_ppTPE[frame];
}

// The frame wraps as in GetFrameEntry. A page entry is used when there is one, else the sprite's
// own texture slot; -1 means there is no texture.
int64_t CSprite::GetTexture(int frame) const {
  if (m_isVector || m_numb <= 0) return -1;
  frame %= m_numb;
  if (frame < 0) frame += m_numb;
  if (m_ppTPE != nullptr) return GR_TexturePage_ToHandle(m_ppTPE[frame]);
  return (m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1;
}

// Without garbage collection the sprite owns the settings and deletes the old ones, unless the
// same pointer is passed again. With collection it never deletes them: a proxy is made once and
// offered the settings as a potential root, and passing null detaches and drops the proxy.
void CSprite::Set_NineSliceData(CNineSliceData* settings) {
  if (!g_fGarbageCollection) {
    if (settings != m_pNineSlice) delete m_pNineSlice;
    m_pNineSlice = settings;
    return;
  }
  m_pNineSlice = settings;
  if (settings != nullptr) {
    if (m_pGCProxy == nullptr) m_pGCProxy = new Sprite_GCProxy(this);
    DeterminePotentialRoot(m_pGCProxy, settings);
  } else if (m_pGCProxy != nullptr) {
    m_pGCProxy->Detach();
    m_pGCProxy = nullptr;
  }
}

// Slots are set to -1, so a second call frees nothing twice. The array itself is kept.
void CSprite::FreeTexture() {
  for (int i = 0; i < m_numTextures; ++i) {
    if (m_pTextures[i] >= 0) GR_Texture_Free(m_pTextures[i]);
    m_pTextures[i] = -1;
  }
}

// The array is reused when it is already large enough. Frames past the last bitmap get -1.
void CSprite::InitTexture() {
  FreeTexture();
  // Data-file frames live on their pages; only frames held as bitmaps get textures of their own.
  if ((m_ppTPE != nullptr && !m_localTPE) || m_numBitmaps == 0) return;
  if (m_numTextures < m_numb) {
    delete[] m_pTextures;
    m_pTextures = new int32_t[static_cast<size_t>(m_numb)];
  }
  m_numTextures = m_numb;
  for (int i = 0; i < m_numTextures; ++i) {
    m_pTextures[i] = i < m_numBitmaps ? GR_Texture_Create_Direct(m_ppBitmaps[i]) : -1;
    if (m_preload && m_pTextures[i] >= 0) GR_Texture_Preload(m_pTextures[i]);
  }
}

// The given texture takes slot 0, and FreeTexture will free it like any slot the sprite created.
void CSprite::InitTexture(int frameTexture) {
  FreeTexture();
  if (m_numTextures < 1) {
    delete[] m_pTextures;
    m_pTextures = new int32_t[1];
  }
  m_numTextures = 1;
  m_pTextures[0] = frameTexture;
  if (m_preload) GR_Texture_Preload(frameTexture);
}

// Does nothing unless the entries were made by InitLocalTPE, so page entries backed by the file
// are left for Clear.
void CSprite::FreeLocalTPE() {
  if (!m_localTPE || m_ppTPE == nullptr) return;
  for (int i = 0; i < m_numLocalTPE; ++i) {
    GR_TexturePage_Unregister(m_ppTPE[i]);
    delete m_ppTPE[i];
  }
  delete[] m_ppTPE;
  m_ppTPE = nullptr;
  m_numLocalTPE = 0;
  m_localTPE = false;
}

// Needs InitTexture first, because each entry takes its page from m_pTextures; Sprite_InitTextures
// calls them in that order. The entries are rebuilt on every call, and the sizes and page are
// narrowed to int16.
void CSprite::InitLocalTPE() {
  if (m_ppTPE != nullptr && !m_localTPE) return;
  FreeLocalTPE();
  if (m_numBitmaps == 0) return;
  m_ppTPE = new QZTPageEntry*[static_cast<size_t>(m_numBitmaps)];
  for (int i = 0; i < m_numBitmaps; ++i) {
    const CBitmap32* b = m_ppBitmaps[i];
    const auto w = static_cast<int16_t>(b != nullptr ? b->GetWidth() : 0);
    const auto h = static_cast<int16_t>(b != nullptr ? b->GetHeight() : 0);
    const auto tp = static_cast<int16_t>(i < m_numTextures ? m_pTextures[i] : -1);
    m_ppTPE[i] = new QZTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, tp};
    GR_TexturePage_Register(m_ppTPE[i]);
  }
  m_numLocalTPE = m_numBitmaps;
  m_localTPE = true;
}

// ---- The table ----

int Sprite_SkeletonErrors(const char** last) {
  if (last != nullptr) *last = s_error;
  return g_skeletonErrors;
}

// The lookup is cleared before the names are freed, since its keys point at them.
void Sprite_Init() {
  g_spriteLookup.Clear();
  Sprite_Free();
  for (char* name : g_SpriteNames) QZStrFree(name);
  g_SpriteNames.clear();
}

// The chunk holds a count and then one record offset per sprite starting at +4. A zero offset
// leaves an empty slot. On failure it returns false at once: earlier sprites stay loaded, and the
// failing sprite stays in its slot without a name.
bool Sprite_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase) {
  Sprite_Init();
  g_pTextureGroupSkeletonAtlas = SkeletonAtlasOfSprite;
  const ChunkAccess file(fileBase);
  uint32_t count = 0;
  if (!WAD_ListCount(chunk, size, count)) return false;
  g_SpriteItems.assign(count, nullptr);
  g_SpriteNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = ChunkAccess::U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    const uint8_t* record = file.At(offset, kRecordHead);
    if (record == nullptr) return false;
    // A record with a zero name offset gets an empty name.
    const char* name = ChunkAccess::U32(record) != 0 ? file.String(ChunkAccess::U32(record)) : "";
    if (name == nullptr) return false;
    auto* sprite = new CSprite();
    g_SpriteItems[i] = sprite;
    if (!sprite->LoadFromChunk(record, fileBase, chunk + size)) return false;
    // The name is copied and entered only after a successful load, and the sprite points at the
    // table's copy.
    char* copy = QZStrDup(name);
    g_spriteLookup.Insert(copy, static_cast<int>(i));
    g_SpriteNames[i] = copy;
    sprite->m_index = static_cast<int32_t>(i);
    sprite->m_pName = copy;
  }
  return true;
}

// Deletes the sprites but leaves the names and the lookup; Sprite_Init and FINALIZE_Sprite_Main
// clear those.
void Sprite_Free() {
  for (CSprite* sprite : g_SpriteItems) delete sprite;
  g_SpriteItems.clear();
}

void Sprite_InitTextures() {
  for (CSprite* sprite : g_SpriteItems) {
    if (sprite == nullptr) continue;
    sprite->InitTexture();
    sprite->InitLocalTPE();
  }
}

void Sprite_FreeTextures() {
  for (CSprite* sprite : g_SpriteItems)
    if (sprite != nullptr) sprite->FreeTexture();
}

// Counts slots, empty ones included; CountSprites counts only the filled ones.
int Sprite_Number() { return static_cast<int>(g_SpriteItems.size()); }

int CountSprites() {
  int n = 0;
  for (CSprite* sprite : g_SpriteItems) n += sprite != nullptr ? 1 : 0;
  return n;
}

CSprite* Sprite_Data(int index) {
  if (index < 0 || index >= Sprite_Number()) return nullptr;
  return g_SpriteItems[static_cast<size_t>(index)];
}

bool Sprite_Exists(int index) { return Sprite_Data(index) != nullptr; }

const char* Sprite_Name(int index) {
  CSprite* sprite = Sprite_Data(index);
  return sprite != nullptr && sprite->m_pName != nullptr ? sprite->m_pName : "<undefined>";
}

int Sprite_Find(const char* name) {
  if (name == nullptr) return -1;
  const int* index = g_spriteLookup.Find(name);
  // The stored index is checked again, so an index whose slot is empty still gives -1.
  return index != nullptr && Sprite_Exists(*index) ? *index : -1;
}

int Sprite_AddEmpty() { return Sprite_NewSlot(true); }

// Each new slot is named "__newsprite" followed by its index. When enterName is false the sprite
// has no m_pName and is not in the lookup until Sprite_NameSlot runs.
int Sprite_NewSlot(bool enterName) {
  const int index = Sprite_Number();
  char name[32];
  std::snprintf(name, sizeof name, "__newsprite%d", index);
  g_SpriteNames.push_back(QZStrDup(name));
  g_SpriteItems.push_back(new CSprite());
  g_SpriteItems.back()->m_index = index;
  if (enterName) Sprite_NameSlot(index);
  return index;
}

void Sprite_DropLastSlot() {
  if (g_SpriteItems.empty()) return;
  delete g_SpriteItems.back();
  g_SpriteItems.pop_back();
  QZStrFree(g_SpriteNames.back());
  g_SpriteNames.pop_back();
}

void Sprite_NameSlot(int index) {
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) return;
  char* name = g_SpriteNames[static_cast<size_t>(index)];
  sprite->m_index = index;
  sprite->m_pName = name;
  g_spriteLookup.Insert(name, index);
}

// Creates a sprite in an empty slot but does not name it or enter it in the lookup.
CSprite* Sprite_FillSlot(int index) {
  if (index < 0 || index >= Sprite_Number()) return nullptr;
  CSprite*& slot = g_SpriteItems[static_cast<size_t>(index)];
  if (slot == nullptr) {
    slot = new CSprite();
    slot->m_index = index;
  }
  return slot;
}

void Sprite_EmptySlot(int index) {
  if (Sprite_Data(index) == nullptr) return;
  delete g_SpriteItems[static_cast<size_t>(index)];
  g_SpriteItems[static_cast<size_t>(index)] = nullptr;
  char*& name = g_SpriteNames[static_cast<size_t>(index)];
  if (name != nullptr) {
    const int* found = g_spriteLookup.Find(name);
    // The entry is removed only if it maps to this index, because the name may belong to another
    // slot.
    if (found != nullptr && *found == index) g_spriteLookup.Remove(name);
    QZStrFree(name);
    name = nullptr;
  }
}

// Textures are freed before the sprites are deleted, and the lookup is cleared before its keys are
// freed.
void FINALIZE_Sprite_Main() {
  g_spriteLookup.Clear();
  for (char* name : g_SpriteNames) QZStrFree(name);
  g_SpriteNames.clear();
  Sprite_FreeTextures();
  Sprite_Free();
}
