// The background table, the BGND reader and background drawing; see Background.h.
#include "draw/Background.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "draw/Bitmap32.h"
#include "draw/TextureDraw.h"
#include "draw/TextureTable.h"
#include "data/DataFileBase.h"
#include "render/ChunkAccess.h"

namespace {

// Table of backgrounds indexed by id; each is owned and deleted here. A slot may be null, either
// from a zero record offset in the BGND chunk or after Background_Delete. Every lookup goes
// through SlotOf, so a null slot reads as "no background".
std::vector<CBackground*> g_backgrounds;
// Owned names (freed with QZStrFree), kept parallel to g_backgrounds by index. Background_Free
// leaves them in place, so this vector can be longer than the table; readers check its size on
// their own.
std::vector<char*> g_backgroundNames;

// Draw angles arrive in degrees; for example, 90 becomes about 1.5708 radians.
constexpr float kDegToRad = 3.1415927f / 180.0f;
// The basic record is five 4-byte words: name offset, transparent, smooth, preload and page-entry
// offset.
constexpr size_t kRecordSize = 20;
// The tile fields end with the 8-byte frame time at offset 56, so the fixed part runs to byte 64,
// where the tile ids begin.
constexpr size_t kTileRecordSize = 64;

// Null for an index outside the table and for an empty slot alike. Exists, Data, Name and Delete
// all rely on this single check.
CBackground* SlotOf(int index) {
  return (index >= 0 && index < Background_Number()) ? g_backgrounds[static_cast<size_t>(index)] : nullptr;
}

// Grows the name vector with nulls up to `index`, frees any name already there, then takes
// ownership of `name`. Passing null simply clears the name.
void SetName(size_t index, char* name) {
  if (g_backgroundNames.size() <= index) g_backgroundNames.resize(index + 1, nullptr);
  QZStrFree(g_backgroundNames[index]);
  g_backgroundNames[index] = name;
}

}  // namespace

CBackground::~CBackground() { Clear(); }

// The texture and any owned page entry are freed before their fields are reset. A page entry from
// the game data is only forgotten, never freed. m_pTileIds points into the data file, so it is
// dropped, not freed.
void CBackground::Clear() {
  FreeTexture();
  FreeLocalTPE();
  delete m_pBitmap;
  m_pBitmap = nullptr;
  m_pTPE = nullptr;
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  m_tileWidth = m_tileHeight = m_tileXBorder = m_tileYBorder = m_tileColumns = 0;
  m_framesPerTile = m_tileCount = 0;
  m_frameTime = 0;
  m_pTileIds = nullptr;
}

bool CBackground::LoadFromChunk(const uint8_t* record, uint8_t* fileBase) {
  Clear();
  const ChunkAccess file(fileBase);
  const size_t size = g_isVesk ? kTileRecordSize : kRecordSize;
  // The older runtime's record is 20 bytes; a newer record needs its tile fields too.
  if (!file.Contains(record, g_isVesk ? 24 : kRecordSize)) return false;
  m_transparent = ChunkAccess::U32(record + 4) != 0;
  m_smooth = ChunkAccess::U32(record + 8) != 0;
  m_preload = ChunkAccess::U32(record + 12) != 0;
  // A page-entry offset of 0 means "no image" and is accepted. A nonzero offset that RecordAt
  // cannot resolve makes the whole load fail.
  m_pTPE = file.RecordAt<QZTPageEntry>(ChunkAccess::U32(record + 16));
  if (m_pTPE == nullptr && ChunkAccess::U32(record + 16) != 0) return false;
  if (m_pTPE != nullptr) {
    // The size comes from the entry's original width and height, not from its cropped area on the
    // page.
    m_width = m_pTPE->OW;
    m_height = m_pTPE->OH;
  }
  // An older file, a version below 2, or a record too short for the tile fields keeps just the
  // basic fields and still succeeds.
  if (!g_isVesk || ChunkAccess::I32(record + 20) < 2 || !file.Contains(record, size)) return true;
  m_tileWidth = ChunkAccess::I32(record + 24);
  m_tileHeight = ChunkAccess::I32(record + 28);
  m_tileXBorder = ChunkAccess::I32(record + 32);
  m_tileYBorder = ChunkAccess::I32(record + 36);
  m_tileColumns = ChunkAccess::I32(record + 40);
  m_framesPerTile = ChunkAccess::I32(record + 44);
  m_tileCount = ChunkAccess::I32(record + 48);
  // memcpy, because the record gives no 8-byte alignment for this field.
  std::memcpy(&m_frameTime, record + 56, 8);
  // The tile ids are read in place as int32s: only when they all lie in the file and the record
  // is aligned for them (as every record written whole is).
  const int64_t ids = static_cast<int64_t>(m_tileCount) * m_framesPerTile;
  // The id count is computed in 64 bits. For example, 1000 tiles x 4 frames gives 4000 ids, or
  // 16000 bytes. The 2^28 cap keeps the byte count below 2^30. When any test fails, m_pTileIds
  // stays null while the tile counts stay set.
  if (ids > 0 && ids < (int64_t{1} << 28) && reinterpret_cast<uintptr_t>(record) % alignof(int32_t) == 0 &&
      file.Contains(record + 64, static_cast<size_t>(ids) * 4))
    m_pTileIds = reinterpret_cast<const int32_t*>(record + 64);
  return true;
}

void CBackground::FreeTexture() {
  if (m_texture >= 0) GR_Texture_Free(m_texture);
  m_texture = -1;
}

// A page entry, when present, takes priority over the raw texture index. Each draw method below
// picks the same way.
int64_t CBackground::GetTexture() const {
  return m_pTPE != nullptr ? GR_TexturePage_ToHandle(m_pTPE) : static_cast<int64_t>(m_texture);
}

void CBackground::DrawSimple(float x, float y) {
  if (m_pTPE != nullptr)
    GR_Texture_Draw_Simple(m_pTPE, x, y);
  else
    GR_Texture_Draw_Simple(m_texture, x, y);
}

void CBackground::Draw(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  const float a = angle * kDegToRad;
  if (m_pTPE != nullptr)
    GR_Texture_Draw(m_pTPE, 0, 0, x, y, xscale, yscale, a, colour, alpha);
  else
    GR_Texture_Draw(m_texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) {
  // Nothing is drawn for a non-positive target or an image of size 0. With a page entry, the
  // target size is turned into scales: a 64x32 background stretched to 128x16 draws at xscale 2
  // and yscale 0.5.
  if (width <= 0 || height <= 0 || m_width <= 0 || m_height <= 0) return;
  if (m_pTPE != nullptr)
    GR_Texture_Draw(m_pTPE, 0, 0, x, y, width / static_cast<float>(m_width), height / static_cast<float>(m_height), 0,
                    colour, alpha);
  else
    GR_Texture_Draw_Stretched(m_texture, x, y, width, height, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) {
  if (m_pTPE != nullptr)
    GR_Texture_Draw_Part(m_pTPE, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  else
    GR_Texture_Draw_Part(m_texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) {
  const float a = angle * kDegToRad;
  if (m_pTPE != nullptr)
    GR_Texture_Draw_Part_Color(m_pTPE, left, top, width, height, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  else
    GR_Texture_Draw_Part_Color(m_texture, left, top, width, height, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float rleft,
                            float rtop, float rwidth, float rheight, uint32_t colour, float alpha) {
  if (m_pTPE != nullptr)
    GR_Texture_Draw_Tiled(m_pTPE, 0, 0, x, y, xscale, yscale, htiled, vtiled, rleft, rtop, rwidth, rheight, colour,
                          alpha);
  else
    GR_Texture_Draw_Tiled(m_texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, rleft, rtop, rwidth, rheight, colour,
                          alpha);
}

// Background_Free deletes the backgrounds but keeps the names, so the names are freed here.
void Background_Init() {
  Background_Free();
  for (char* name : g_backgroundNames) QZStrFree(name);
  g_backgroundNames.clear();
}

// Table layout: a u32 count, then one u32 record offset per slot from chunk+4. Both vectors start
// as `count` nulls, so skipped slots stay empty.
bool Background_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase) {
  Background_Init();
  const ChunkAccess file(fileBase);
  uint32_t count = 0;
  if (!WAD_ListCount(chunk, size, count)) return false;
  g_backgrounds.assign(count, nullptr);
  g_backgroundNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = ChunkAccess::U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    // At checks that the 20-byte basic record lies inside the file before any field is read.
    const uint8_t* record = file.At(offset, kRecordSize);
    if (record == nullptr) return false;
    // A name offset of 0 gives an empty name. A nonzero offset that cannot be resolved fails the
    // load.
    const char* name = ChunkAccess::U32(record) != 0 ? file.String(ChunkAccess::U32(record)) : "";
    if (name == nullptr) return false;
    // The slot is filled before LoadFromChunk runs. If the load fails, the background is still in
    // the table and is deleted by the next Init or Free. Its name is set only after success, and
    // earlier slots stay loaded.
    auto* background = new CBackground();
    g_backgrounds[i] = background;
    if (!background->LoadFromChunk(record, fileBase)) return false;
    SetName(i, QZStrDup(name));
  }
  return true;
}

void Background_Free() {
  for (CBackground* b : g_backgrounds) delete b;
  g_backgrounds.clear();
}

// InitTexture must run first, because InitLocalTPE stores the new m_texture in the page entry it
// builds.
void Background_InitTextures() {
  for (CBackground* b : g_backgrounds) {
    if (b == nullptr) continue;
    b->InitTexture();
    b->InitLocalTPE();
  }
}

void Background_FreeTextures() {
  for (CBackground* b : g_backgrounds)
    if (b != nullptr) b->FreeTexture();
}

// The count includes empty slots, so it is one past the highest usable index, not a count of live
// backgrounds.
int Background_Number() { return static_cast<int>(g_backgrounds.size()); }

bool Background_Exists(int index) { return SlotOf(index) != nullptr; }

const char* Background_Name(int index) {
  if (SlotOf(index) == nullptr || static_cast<size_t>(index) >= g_backgroundNames.size()) return "<undefined>";
  const char* name = g_backgroundNames[static_cast<size_t>(index)];
  return name != nullptr ? name : "<undefined>";
}

// Linear, case-sensitive search that returns the lowest matching index. Empty slots and missing
// names are skipped.
int Background_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < Background_Number(); ++i)
    if (g_backgrounds[static_cast<size_t>(i)] != nullptr && static_cast<size_t>(i) < g_backgroundNames.size() &&
        g_backgroundNames[static_cast<size_t>(i)] != nullptr &&
        std::strcmp(g_backgroundNames[static_cast<size_t>(i)], name) == 0)
      return i;
  return -1;
}

CBackground* Background_Data(int index) { return SlotOf(index); }

// Unlike Background_Data, this makes an empty background for a null slot. The Replace and Assign
// functions use it so they can write into deleted slots.
CBackground* Background_FillSlot(int index) {
  if (index < 0 || index >= Background_Number()) return nullptr;
  CBackground*& slot = g_backgrounds[static_cast<size_t>(index)];
  if (slot == nullptr) slot = new CBackground();
  return slot;
}

// The name comes from the new index; for example, slot 5 becomes "__newbackground5".
void Background_CreateNew() {
  const size_t index = g_backgrounds.size();
  g_backgrounds.push_back(new CBackground());
  char name[32];
  std::snprintf(name, sizeof name, "__newbackground%d", static_cast<int>(index));
  SetName(index, QZStrDup(name));
}

// The new background is always appended, so its index is the last one.
int Background_AddEmpty() {
  Background_CreateNew();
  return Background_Number() - 1;
}

// The slot becomes null rather than being removed, so every later index keeps its id. SetName with
// null frees the old name.
bool Background_Delete(int index) {
  CBackground* b = SlotOf(index);
  if (b == nullptr) return false;
  delete b;
  g_backgrounds[static_cast<size_t>(index)] = nullptr;
  SetName(static_cast<size_t>(index), nullptr);
  return true;
}

void FINALIZE_Background() { Background_Init(); }
