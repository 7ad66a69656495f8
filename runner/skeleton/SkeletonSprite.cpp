// Skeletal sprite assets: reading the skeletal payload of a sprite record and the file pair, the
// atlas pages' textures (staged from the payload or read from files), the queries and lists of a
// skeletal sprite, and the sprite layer's hooks into it; see SkeletonSprite.h.
#include "skeleton/SkeletonSprite.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/NumberMath.h"
#include "data/DS_Helpers.h"
#include "data/DS_List.h"
#include "data/LoadSave.h"
#include "draw/TextureTable.h"
#include "render/ChunkAccess.h"
#include "render/ImageDecoders.h"
#include "run/Instance.h"
#include "skeleton/Animation.h"
#include "skeleton/Atlas.h"
#include "skeleton/BoneData.h"
#include "skeleton/SkeletonClipping.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/SkeletonScramble.h"
#include "skeleton/Skin.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"
#include "sprite/Sprite.h"

// DrawSprite sets this for the length of one draw and restores it afterwards, so a draw without an
// instance uses the enclosing draw's instance.
CInstance* CSkeletonSprite::ms_drawInstance = nullptr;

namespace {

// Texture staging: the images a payload carries, handed to the atlas pages in page order while
// the atlas is built. A count of 0 makes pages read their image files.
const uint8_t** g_pSkelTextureData = nullptr;
int32_t* g_SkelTextureSize = nullptr;
int32_t* g_SkelTextureWidth = nullptr;
int32_t* g_SkelTextureHeight = nullptr;
// Capacity of the four staging arrays. g_NumSkelTextures is how many images are staged for the
// atlas being built, and g_CurrSkelTexture is the slot the next page takes.
int32_t g_MaxSkelTextures = 0;
int32_t g_NumSkelTextures = 0;
int32_t g_CurrSkelTexture = 0;
// True only while a skeletal sprite's destructor disposes its atlas; page textures are freed only
// then.
bool g_bFreeingSkelSprite = false;

// Grows the four parallel arrays to count entries and never shrinks them; each int32 array takes 4
// bytes per entry.
void GrowStaging(int count) {
  if (count <= g_MaxSkelTextures) return;
  g_MaxSkelTextures = count;
  const size_t n = static_cast<size_t>(count);
  g_pSkelTextureData = static_cast<const uint8_t**>(
      MemoryManager::ReAlloc(g_pSkelTextureData, n * sizeof(uint8_t*), __FILE__, __LINE__, false));
  g_SkelTextureSize = static_cast<int32_t*>(MemoryManager::ReAlloc(g_SkelTextureSize, n * 4, __FILE__, __LINE__, false));
  g_SkelTextureWidth = static_cast<int32_t*>(MemoryManager::ReAlloc(g_SkelTextureWidth, n * 4, __FILE__, __LINE__, false));
  g_SkelTextureHeight =
      static_cast<int32_t*>(MemoryManager::ReAlloc(g_SkelTextureHeight, n * 4, __FILE__, __LINE__, false));
}

void Stage(int i, const uint8_t* image, uint32_t size, uint32_t width, uint32_t height) {
  g_pSkelTextureData[i] = image;
  g_SkelTextureSize[i] = static_cast<int32_t>(size);
  g_SkelTextureWidth[i] = static_cast<int32_t>(width);
  g_SkelTextureHeight[i] = static_cast<int32_t>(height);
}

// A file from the save area, else the bundle; null when in neither.
unsigned char* ReadAreaFile(const char* name, int* size) {
  // The save area is checked first, so a file there is read instead of the bundle's file of the
  // same name.
  if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, size);
  if (LoadSave::BundleFileExists(name)) return LoadSave::ReadBundleFile(name, size);
  return nullptr;
}

void AppendString(CDS_List* list, const char* text) {
  // Each name becomes a string value added to the list; a null name adds an empty string.
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text != nullptr ? text : "");
  list->Add(&v);
  FREE_RValue(&v);
}

// The names of count records, each with a name field, as strings.
template <typename Record>
void AppendNames(CDS_List* list, Record* const* records, int count) {
  for (int i = 0; i < count; ++i) AppendString(list, records[i]->name);
}

// ---- The payload ----

constexpr uint32_t kPayloadHead = 16;
// Payload layout as PayloadFault checks it: word 0 is the version, and words 8 and 12 are the
// skeleton and atlas text lengths. Versions 0 and 1 add the image size, width and height in words
// 16 to 24, and their texts start at 28. Versions 2 and 3 put the texture count in word 16, start
// the texts at 20 and follow them with texture records: width, height and size words, then that
// many bytes.
constexpr uint32_t kSingleHead = 28;
constexpr uint32_t kMultiHead = 20;
constexpr uint32_t kTextureRecordHead = 12;

uint32_t Word(const uint8_t* p) { return ChunkAccess::U32(p); }

// Why the payload cannot be read, or null when every field lies inside it.
const char* PayloadFault(const uint8_t* payload, size_t size) {
  if (size < kPayloadHead) return "skeleton data truncated";
  const uint32_t version = Word(payload);
  if (version >= 4) return "unsupported skeleton data version";
  // The sums are done in 64 bits so that lengths near the 32-bit limit cannot wrap past the size
  // check.
  const uint64_t texts = static_cast<uint64_t>(Word(payload + 8)) + Word(payload + 12);
  if (version <= 1) {
    if (size < kSingleHead) return "skeleton data truncated";
    if (kSingleHead + texts + Word(payload + 16) > size) return "skeleton data overruns its sprite record";
    return nullptr;
  }
  if (size < kMultiHead) return "skeleton data truncated";
  uint64_t at = kMultiHead + texts;
  if (at > size) return "skeleton data overruns its sprite record";
  const uint32_t count = Word(payload + 16);
  // Each record's head is checked before its size word is read. Take version 2, size 100, and
  // texts of 30 and 40 bytes: the first record starts at 90, and 90 + 12 passes the end, so the
  // payload is refused.
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kTextureRecordHead > size) return "skeleton texture records overrun the sprite record";
    at += kTextureRecordHead + static_cast<uint64_t>(Word(payload + at + 8));
    if (at > size) return "skeleton texture records overrun the sprite record";
  }
  return nullptr;
}

// The first animation's length in frames of the given rate; 0 without animations.
float FirstAnimationFrames(const CSkeletonSprite* skeleton, float rate) {
  // A 2-second first animation at rate 30 gives 60 frames.
  const spSkeletonData* data = skeleton->m_pSkeletonData;
  return data != nullptr && data->animationsCount > 0 ? data->animations[0]->duration * rate : 0.0f;
}

}  // namespace

// ---- Construction ----

CSkeletonSprite* CSkeletonSprite::FromFile(const char* path) {
  // A path that yields no skeleton data gives null, and the half-built sprite is deleted.
  auto* sprite = new CSkeletonSprite(path);
  if (sprite->HasData()) return sprite;
  delete sprite;
  return nullptr;
}

void CSkeletonSprite::DrawSprite(CSprite* sprite, CInstance* instance, float image, float x, float y, float xscale,
                                 float yscale, float angle, uint32_t colour, float alpha) {
  CSkeletonSprite* skeleton = sprite->m_pSkeletonSprite;
  if (skeleton == nullptr) return;
  CInstance* drawn = instance != nullptr ? instance : ms_drawInstance;
  CSkeletonInstance* state = drawn != nullptr ? drawn->SkeletonAnimation() : nullptr;
  // With an animation state, the frame count comes from it. Without one, the image goes through
  // fwrap with the first animation's frame count at the sprite's rate (the game's rate when the
  // speed type is 1), then is rescaled to the game's rate: image 15 at sprite rate 30 and game
  // rate 60 becomes 30.
  if (state != nullptr) {
    const float n = state->FrameCount(sprite, 0);
    if (n > 0) image = fwrap(image, n);
  } else {
    // A frame of the sprite's own animation speed becomes a frame of the game's rate, which a
    // skeleton without an instance is posed at.
    const float game = SkeletonRateC();
    const float rate = sprite->m_playbackSpeedType == 1 ? game : sprite->m_playbackSpeed;
    const float n = FirstAnimationFrames(skeleton, rate);
    if (n > 0) image = fwrap(image, n);
    if (rate > 0) image = image * game / rate;
  }
  // Without an instance, the current draw instance is left as it is. With one, it is set for this
  // draw and put back after, so a nested draw sees the outer instance again.
  if (instance == nullptr) {
    skeleton->Draw(image, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  CInstance* previous = ms_drawInstance;
  ms_drawInstance = instance;
  skeleton->Draw(image, x, y, xscale, yscale, angle, colour, alpha);
  ms_drawInstance = previous;
}

// For version 0 and 1 payloads: one image right after the two texts, staged as the only texture
// before the atlas is built.
CSkeletonSprite::CSkeletonSprite(char* data, unsigned jsonLength, unsigned atlasLength, unsigned imageSize,
                                 unsigned pageWidth, unsigned pageHeight) {
  GrowStaging(1);
  Stage(0, reinterpret_cast<const uint8_t*>(data) + jsonLength + atlasLength, imageSize, pageWidth, pageHeight);
  g_NumSkelTextures = 1;
  g_CurrSkelTexture = 0;
  Build(data, jsonLength, atlasLength);
}

// For version 2 and 3 payloads: the texture records after the texts are staged in order, each read
// as width, height and size words followed by its image bytes. FromPayload has already checked
// that they stay inside the payload.
CSkeletonSprite::CSkeletonSprite(char* data, unsigned jsonLength, unsigned atlasLength, unsigned textureCount) {
  GrowStaging(static_cast<int>(textureCount));
  g_NumSkelTextures = static_cast<int32_t>(textureCount);
  g_CurrSkelTexture = 0;
  const uint8_t* record = reinterpret_cast<const uint8_t*>(data) + jsonLength + atlasLength;
  for (unsigned i = 0; i < textureCount; ++i) {
    const uint32_t size = Word(record + 8);
    Stage(static_cast<int>(i), record + kTextureRecordHead, size, Word(record), Word(record + 4));
    record += kTextureRecordHead + size;
  }
  Build(data, jsonLength, atlasLength);
}

// The path names a skeleton pair by its stem: "sprites/hero.tar.json" gives directory "sprites/"
// and name "hero.tar", and the ".atlas" and ".json" files beside it are loaded.
CSkeletonSprite::CSkeletonSprite(const char* path) {
  if (path == nullptr) return;
  // From the end: the first '.' before any separator ends the name; the first separator ends it
  // at the front, and the directory is everything up to and including it.
  const size_t length = std::strlen(path);
  size_t nameEnd = length;
  size_t separator = length;
  for (size_t i = length; i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') {
      separator = i;
      break;
    }
    if (path[i] == '.' && nameEnd == length) nameEnd = i;
  }
  if (separator == length) return;  // no directory: nothing to load
  char* dir = static_cast<char*>(MemoryManager::Alloc(separator + 2, __FILE__, __LINE__, false));
  std::memcpy(dir, path, separator + 1);
  dir[separator + 1] = '\0';
  const size_t nameLength = nameEnd - separator - 1;
  char* name = static_cast<char*>(MemoryManager::Alloc(nameLength + 1, __FILE__, __LINE__, false));
  std::memcpy(name, path + separator + 1, nameLength);
  name[nameLength] = '\0';
  // No images are staged, so each atlas page reads its image file through the page hook.
  g_NumSkelTextures = 0;
  LoadFromFile(name, dir);
  MemoryManager::Free(name);
  MemoryManager::Free(dir);
}

CSkeletonSprite* CSkeletonSprite::FromPayload(uint8_t* payload, size_t size) {
  // A payload that fails the checks still yields a sprite, empty and carrying the message as its
  // load error, rather than null.
  if (const char* fault = PayloadFault(payload, size)) {
    auto* empty = new CSkeletonSprite();
    empty->m_pLoadError = fault;
    return empty;
  }
  const uint32_t version = Word(payload);
  char* texts = reinterpret_cast<char*>(payload + (version <= 1 ? kSingleHead : kMultiHead));
  if (version <= 1)
    return new CSkeletonSprite(texts, Word(payload + 8), Word(payload + 12), Word(payload + 16), Word(payload + 20),
                               Word(payload + 24));
  return new CSkeletonSprite(texts, Word(payload + 8), Word(payload + 12), Word(payload + 16));
}

void CSkeletonSprite::SimpleDecode(unsigned char* buffer, int length, uint8_t seed) {
  if (length > 0) SkeletonScramble(buffer, static_cast<size_t>(length), seed, true);
}

void CSkeletonSprite::Build(char* data, unsigned jsonLength, unsigned atlasLength) {
  auto* json = reinterpret_cast<unsigned char*>(data);
  // Files scrambled with another seed still decode: the skeleton text starts with '{'.
  uint8_t seed = kSkeletonScrambleSeed;
  // 0x7B is '{'. When the standard seed would not turn the first byte into '{', the seed is taken
  // as the value that does. Both texts are then decoded with that seed, each from its start.
  if (jsonLength > 0 && static_cast<uint8_t>(json[0] - seed) != '{') seed = static_cast<uint8_t>(json[0] - 0x7B);
  SimpleDecode(json, static_cast<int>(jsonLength), seed);
  SimpleDecode(json + jsonLength, static_cast<int>(atlasLength), seed);
  // Building the atlas creates its pages, which take the staged images in page order through
  // _spAtlasPage_createTexture. The reader reads against this atlas, which must outlive it.
  m_pAtlas = spAtlas_create(data + jsonLength, static_cast<int>(atlasLength), "", nullptr);
  m_pSkeletonJson = spSkeletonJson_create(m_pAtlas);
  ReadSkeletonData(data, jsonLength);
}

void CSkeletonSprite::ReadSkeletonData(const char* json, size_t length) {
  m_pSkeletonData = spSkeletonJson_readSkeletonData(m_pSkeletonJson, json, length);
  // Data with no bones is disposed and treated as a failed read with its own message.
  if (m_pSkeletonData != nullptr && m_pSkeletonData->bonesCount == 0) {
    spSkeletonData_dispose(m_pSkeletonData);
    m_pSkeletonData = nullptr;
    m_pLoadError = "skeleton data without bones";
  }
}

// Both files must be found. The atlas is built with dir so that page files are found beside it.
// The file buffers are freed on every path, and true means skeleton data was read.
bool CSkeletonSprite::LoadFromFile(const char* name, const char* dir) {
  char path[1024];
  int atlasLength = 0, jsonLength = 0;
  std::snprintf(path, sizeof path, "%s%s.atlas", dir, name);
  unsigned char* atlas = ReadAreaFile(path, &atlasLength);
  std::snprintf(path, sizeof path, "%s%s.json", dir, name);
  unsigned char* json = ReadAreaFile(path, &jsonLength);
  bool ok = false;
  if (atlas != nullptr && json != nullptr) {
    m_pAtlas = spAtlas_create(reinterpret_cast<char*>(atlas), atlasLength, dir, nullptr);
    if (m_pAtlas->regions != nullptr)
      dbg_csol->Output("First region name: %s, x: %d, y: %d\n", m_pAtlas->regions->name, m_pAtlas->regions->x,
                       m_pAtlas->regions->y);
    if (m_pAtlas->pages != nullptr)
      dbg_csol->Output("First page name: %s, size: %d, %d\n", m_pAtlas->pages->name, m_pAtlas->pages->width,
                       m_pAtlas->pages->height);
    m_pSkeletonJson = spSkeletonJson_create(m_pAtlas);
    ReadSkeletonData(reinterpret_cast<char*>(json), static_cast<size_t>(jsonLength));
    if (m_pSkeletonData != nullptr) {
      const spSkin* skin = m_pSkeletonData->defaultSkin;
      dbg_csol->Output("Default skin name: %s\n", skin != nullptr && skin->name != nullptr ? skin->name : "");
      ok = true;
    } else {
      dbg_csol->Output("Error: %s\n", LoadError());
    }
  }
  if (atlas != nullptr) MemoryManager::Free(atlas);
  if (json != nullptr) MemoryManager::Free(json);
  return ok;
}

// The skeleton data is disposed before its reader, and both before the atlas. The flag lets the
// page hook free the textures only during this disposal.
CSkeletonSprite::~CSkeletonSprite() {
  if (m_pSkeletonData != nullptr) spSkeletonData_dispose(m_pSkeletonData);
  if (m_pSkeletonJson != nullptr) spSkeletonJson_dispose(m_pSkeletonJson);
  if (m_pClipping != nullptr) spSkeletonClipping_dispose(m_pClipping);
  if (m_pAtlas != nullptr) {
    g_bFreeingSkelSprite = true;
    spAtlas_dispose(m_pAtlas);
    g_bFreeingSkelSprite = false;
  }
}

// Returns the sprite's own message first, then the reader's error, else an empty string; never
// null.
const char* CSkeletonSprite::LoadError() const {
  if (m_pLoadError != nullptr) return m_pLoadError;
  if (m_pSkeletonJson != nullptr && m_pSkeletonJson->error != nullptr) return m_pSkeletonJson->error;
  return "";
}

// ---- Queries ----

int CSkeletonSprite::GetNumAtlasTextures() const {
  int n = 0;
  if (m_pAtlas != nullptr)
    for (const spAtlasPage* page = m_pAtlas->pages; page != nullptr; page = page->next) ++n;
  return n;
}

// An index out of range gives the first page's texture. The result is -1 when there are no pages
// or the page has no texture.
int CSkeletonSprite::GetAtlasTextureID(int i) const {
  if (m_pAtlas == nullptr || m_pAtlas->pages == nullptr) return -1;
  const spAtlasPage* page = m_pAtlas->pages;
  for (int k = 0; k < i && page->next != nullptr; ++k) page = page->next;
  if (i < 0 || i >= GetNumAtlasTextures()) page = m_pAtlas->pages;
  return PageTexture(page);
}

float CSkeletonSprite::DefaultAnimationFrames(const CSprite* sprite) const {
  return FirstAnimationFrames(this, SkeletonRateA(sprite));
}

// Texture 0 is stored as 1, and a null renderer object reads as -1.
int CSkeletonSprite::PageTexture(const spAtlasPage* page) {
  // The renderer object holds the id plus one, so that a page without a texture (null) is told
  // from texture 0.
  return static_cast<int>(reinterpret_cast<intptr_t>(page->rendererObject)) - 1;
}

void CSkeletonSprite::SetPageTexture(spAtlasPage* page, int texture) {
  page->rendererObject = reinterpret_cast<void*>(static_cast<intptr_t>(texture) + 1);
}

void CSkeletonSprite::GetAnimationList(CDS_List* list) const {
  if (list != nullptr && m_pSkeletonData != nullptr)
    AppendNames(list, m_pSkeletonData->animations, m_pSkeletonData->animationsCount);
}

void CSkeletonSprite::GetSkinList(CDS_List* list) const {
  if (list != nullptr && m_pSkeletonData != nullptr)
    AppendNames(list, m_pSkeletonData->skins, m_pSkeletonData->skinsCount);
}

void CSkeletonSprite::GetBoneList(CDS_List* list) const {
  if (list != nullptr && m_pSkeletonData != nullptr)
    AppendNames(list, m_pSkeletonData->bones, m_pSkeletonData->bonesCount);
}

void CSkeletonSprite::GetSlotList(CDS_List* list) const {
  if (list != nullptr && m_pSkeletonData != nullptr)
    AppendNames(list, m_pSkeletonData->slots, m_pSkeletonData->slotsCount);
}

void CSkeletonSprite::GetSlotData(CDS_List* list) const {
  if (list == nullptr || m_pSkeletonData == nullptr) return;
  for (int i = 0; i < m_pSkeletonData->slotsCount; ++i) {
    const spSlotData* slot = m_pSkeletonData->slots[i];
    AppendSlotMap(list, slot->name, slot->boneData->name, slot->attachmentName);
  }
}

// Builds a map with three string entries, showing a null attachment name as "(none)"; the map's id
// goes into the list as a real.
void CSkeletonSprite::AppendSlotMap(CDS_List* list, const char* name, const char* bone, const char* attachment) {
  const int map = CreateDsMap(3, "name", 0.0, name != nullptr ? name : "", "bone", 0.0, bone != nullptr ? bone : "",
                              "attachment", 0.0, attachment != nullptr ? attachment : "(none)");
  RValue v;
  RValue_SetReal(&v, map);
  list->Add(&v);
}

// ---- The library's page and file hooks ----

void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
  // With staged images, the page takes the current slot's size, and an image of size 0 leaves the
  // page without a texture. The slot advances but stops at the last, so any extra pages reuse the
  // last image. Otherwise the page's PNG file is read from the save area or the bundle and
  // uploaded at 4 bytes per pixel.
  if (g_NumSkelTextures != 0) {
    const int i = g_CurrSkelTexture;
    page->width = g_SkelTextureWidth[i];
    page->height = g_SkelTextureHeight[i];
    if (g_SkelTextureSize[i] > 0) {
      const int texture = GR_Texture_Create_And_Fill(0, 0, g_pSkelTextureData[i], static_cast<uint32_t>(g_SkelTextureSize[i]));
      if (texture >= 0) CSkeletonSprite::SetPageTexture(page, texture);
    }
    if (g_CurrSkelTexture < g_NumSkelTextures - 1) ++g_CurrSkelTexture;
    return;
  }
  int size = 0;
  unsigned char* bytes = ReadAreaFile(path, &size);
  if (bytes == nullptr) return;
  int width = 0, height = 0;
  const uint32_t* pixels = ReadPNGFile(bytes, size, &width, &height, false);
  if (pixels != nullptr && width > 0 && height > 0) {
    page->width = width;
    page->height = height;
    const int texture = GR_Texture_Create_And_Fill(width, height, reinterpret_cast<const uint8_t*>(pixels),
                                                   static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u);
    if (texture >= 0) CSkeletonSprite::SetPageTexture(page, texture);
  }
  FreePNGFile();
  MemoryManager::Free(bytes);
}

void _spAtlasPage_disposeTexture(spAtlasPage* page) {
  const int texture = CSkeletonSprite::PageTexture(page);
  // Textures are freed only while a skeletal sprite is being destroyed, and never for a page
  // without a texture (-1).
  if (texture >= 0 && g_bFreeingSkelSprite) GR_Texture_Free(texture);
}

char* _spUtil_readFile(const char* path, int* length) { return _spReadFile(path, length); }
