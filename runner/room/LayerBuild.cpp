// The layer records of the room chunk: CLayerManager::ValidateRoomLayers checks a layer list
// against the loaded data file, CLayerManager::BuildRoomLayers turns it into a room's layers and
// elements. Texts stay in the data file except effect names and values, which are copied.
//
// Layer record (words little-endian; offsets from the start of the file, 0 none):
//   0 name, 4 id, 8 type (eLayerType), 12 depth, 16 x offset (f32), 20 y offset, 24 hspeed,
//   28 vspeed, 32 visible, 36 effect enabled, 40 effect type name, 44 n, then n effect parameter
//   records of 12 bytes (file type: 0 float, 1 colour, 2 text; name; value text), then the type's
//   payload:
//   1 background (40 bytes): visible, foreground, sprite, htiled, vtiled, stretch, colour (blend
//     low 24 bits, alpha top 8), image index (f32), image speed (f32), speed type
//   2 instances: count, then count instance ids
//   3 assets (12 bytes): offsets of the legacy tile, sprite and sequence lists (count, then count
//     record offsets); tile records are LayerRecordTile (48 bytes), sprite and sequence records
//     44 bytes: name, index, x, y, xscale, yscale, colour, speed, speed type, image index or head
//     position, rotation
//   4 tile map: tile set, width, height in cells, then width x height u32 cells
//   6 effect: no payload
#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "data/DataFileBase.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomRecords.h"

namespace {

// Each layer record starts with a 48-byte head holding the words at +0 through +44. The effect
// parameter records, 12 bytes each, follow at +48, and the type's payload comes after them.
constexpr uint32_t kLayerHead = 48;
constexpr uint32_t kEffectParamSize = 12;
constexpr uint32_t kAssetRecordSize = 44;

// Offsets count from the start of the loaded data file. None of these readers checks bounds, so
// reads go through them only after CheckLayerRecord has accepted the record.
const uint8_t* At(uint32_t offset) { return g_pWADBaseAddress + offset; }
int32_t I32At(uint32_t offset) { return WAD_I32(At(offset)); }
uint32_t U32At(uint32_t offset) { return WAD_U32(At(offset)); }
// The four bytes are copied rather than cast, so a float at any address is read without alignment
// or aliasing trouble.
float F32At(uint32_t offset) {
  float f;
  std::memcpy(&f, At(offset), 4);
  return f;
}
// Offset 0 means "no text" and gives null. Any other offset gives a pointer into the file, not a
// copy.
const char* TextAt(uint32_t offset) { return offset != 0 ? reinterpret_cast<const char*>(At(offset)) : nullptr; }

// ---- Validation ---------------------------------------------------------------------------------

bool Fits(uint64_t offset, uint64_t size) {
  // Offset 0 is the "none" marker, so it never fits. Callers add sizes in 64 bits, so a sum past 4
  // GiB is rejected here instead of wrapping. The check passes only when WAD_Ref answers a pointer
  // and leaves ok set.
  if (offset == 0 || offset > 0xFFFFFFFFull) return false;
  bool ok = true;
  return WAD_Ref(static_cast<uint32_t>(offset), static_cast<size_t>(size), ok) != nullptr && ok;
}

// An absent text passes. A present one must be accepted by WAD_String.
bool TextFits(uint32_t offset) {
  if (offset == 0) return true;
  bool ok = true;
  return WAD_String(offset, ok) != nullptr && ok;
}

// A list of count record offsets at offset (count word first), each record recordSize bytes with
// a name text at +0 when named.
bool AssetListFits(uint32_t offset, uint32_t recordSize, bool named) {
  // A missing list counts as empty.
  if (offset == 0) return true;
  if (!Fits(offset, 4)) return false;
  int32_t count = I32At(offset);
  // A zero or negative count means no records; BuildAssets's loops do not run for these either.
  if (count <= 0) return true;
  // The word array of record offsets must fit. Its size is computed in 64 bits.
  if (!Fits(offset + 4ull, 4ull * static_cast<uint32_t>(count))) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t record = U32At(offset + 4 + 4 * static_cast<uint32_t>(i));
    // Records are read word by word, so each must be 4-aligned and lie wholly inside the file.
    if ((record & 3) != 0 || !Fits(record, recordSize)) return false;
    // Sprite and sequence records have their name at +0. Tile records have no name.
    if (named && !TextFits(U32At(record))) return false;
  }
  return true;
}

// Answers null when the record is usable, else a reason text. It must check every offset
// BuildRoomLayers later reads unchecked, so the two must agree on the record layout.
const char* CheckLayerRecord(uint32_t offset) {
  if ((offset & 3) != 0 || !Fits(offset, kLayerHead)) return "a layer record lies outside the data file";
  // The layer name sits at +0 and the effect type name at +40. Either may be 0.
  if (!TextFits(U32At(offset)) || !TextFits(U32At(offset + 40))) return "a layer name lies outside the data file";
  int32_t n = I32At(offset + 44);
  // The size covers the n parameter records plus one word after them. For example, n = 2 needs 28
  // bytes from offset + 48.
  if (n < 0 || !Fits(offset + kLayerHead, static_cast<uint64_t>(n) * kEffectParamSize + 4))
    return "the effect parameters of a layer run past the data file";
  for (int32_t i = 0; i < n; ++i) {
    uint32_t p = offset + kLayerHead + kEffectParamSize * static_cast<uint32_t>(i);
    // A parameter's name sits at +4 and its value text at +8. The file type word at +0 is a plain
    // number, not an offset.
    if (!TextFits(U32At(p + 4)) || !TextFits(U32At(p + 8))) return "an effect parameter text lies outside the data file";
  }
  // The payload offset is kept in 64 bits so that Fits can reject it if it passes 32 bits.
  uint64_t payload = offset + kLayerHead + kEffectParamSize * static_cast<uint64_t>(n);
  switch (I32At(offset + 8)) {
    case eLayerType_Background:
      // The background payload is ten words, read by BuildBackground.
      if (!Fits(payload, 40)) return "a background layer's payload runs past the data file";
      break;
    case eLayerType_Instance: {
      if (!Fits(payload, 4)) return "an instance layer's payload runs past the data file";
      int32_t count = I32At(static_cast<uint32_t>(payload));
      // Ids are needed only for a positive count.
      if (count > 0 && !Fits(payload + 4, 4ull * static_cast<uint32_t>(count)))
        return "an instance layer's ids run past the data file";
      break;
    }
    case eLayerType_Asset: {
      if (!Fits(payload, 12)) return "an assets layer's payload runs past the data file";
      uint32_t p = static_cast<uint32_t>(payload);
      // Tile records are 48 bytes and unnamed. Sprite and sequence records are 44 bytes and named.
      if (!AssetListFits(U32At(p), sizeof(LayerRecordTile), false) ||
          !AssetListFits(U32At(p + 4), kAssetRecordSize, true) || !AssetListFits(U32At(p + 8), kAssetRecordSize, true))
        return "an assets layer's records lie outside the data file";
      break;
    }
    case eLayerType_Tilemap: {
      if (!Fits(payload, 12)) return "a tile map layer's payload runs past the data file";
      uint32_t p = static_cast<uint32_t>(payload);
      // A negative tile set means BuildRoomLayers makes no map, so its size and cells go
      // unchecked.
      if (I32At(p) < 0) break;
      int32_t w = I32At(p + 4);
      int32_t h = I32At(p + 8);
      if (w < 0 || h < 0) return "a tile map layer has a negative size";
      // The cell count is a 64-bit product, so 65536 x 65536 = 2^32 cells does not wrap. Each cell
      // is 4 bytes.
      uint64_t cells = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
      if (cells > 0 && !Fits(payload + 12, cells * 4)) return "a tile map's cells run past the data file";
      break;
    }
    // Unknown, effect and other types carry no payload to check.
    default:
      break;
  }
  return nullptr;
}

// ---- Effects ----------------------------------------------------------------------------------

bool AcceptedParam(uint32_t param) {
  // A parameter is kept only when it has a value text containing neither ".png" nor ".jpg".
  // Rejected records are left out of both name counting and values.
  const char* value = TextAt(U32At(param + 8));
  return value != nullptr && std::strstr(value, ".png") == nullptr && std::strstr(value, ".jpg") == nullptr;
}

// The four channel floats of a colour value "#AABBGGRR" (bits 0-7 first); zeros for other texts.
void ColourChannels(const char* text, float out[4]) {
  // Texts not starting with '#' give four zeros. The rest is parsed with a "0x" prefix in a
  // 16-byte buffer, so long texts are cut short. Channel i is byte i. For example, "#80FF0000"
  // gives {0, 0, 1, 128/255}.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (text[0] != '#') return;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%s", text + 1);
  double number = 0.0;
  if (!tryParseDouble(buffer, number)) return;
  uint32_t bits = static_cast<uint32_t>(static_cast<int64_t>(number));
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((bits >> (8 * i)) & 0xFF) / 255.0f;
}

// Works in two passes over the parameter records. The first counts distinct accepted names and the
// second builds one LayerEffectParam per name. Names are matched by offset, so equal texts at
// different offsets stay separate. The caller owns the result.
CLayerEffectInfo* BuildEffectInfo(uint32_t record) {
  auto* info = new CLayerEffectInfo();
  info->m_pName = QZStrDup(TextAt(U32At(record + 40)));
  int32_t n = I32At(record + 44);
  uint32_t params = record + kLayerHead;
  // Distinct parameter names (by name offset) among the accepted records, in order of appearance.
  int32_t numNames = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t p = params + kEffectParamSize * static_cast<uint32_t>(i);
    if (!AcceptedParam(p)) continue;
    bool seen = false;
    // A name counts once: only if no earlier accepted record used the same name offset.
    for (int32_t j = 0; j < i && !seen; ++j) {
      uint32_t q = params + kEffectParamSize * static_cast<uint32_t>(j);
      seen = AcceptedParam(q) && U32At(q + 4) == U32At(p + 4);
    }
    if (!seen) ++numNames;
  }
  info->m_numParams = numNames;
  info->m_pParams = numNames > 0 ? new LayerEffectParam[static_cast<size_t>(numNames)] : nullptr;
  int32_t made = 0;
  // The loop can stop once every distinct name has been made.
  for (int32_t i = 0; i < n && made < numNames; ++i) {
    uint32_t first = params + kEffectParamSize * static_cast<uint32_t>(i);
    if (!AcceptedParam(first)) continue;
    uint32_t nameOffset = U32At(first + 4);
    bool seen = false;
    for (int32_t j = 0; j < i && !seen; ++j) {
      uint32_t q = params + kEffectParamSize * static_cast<uint32_t>(j);
      seen = AcceptedParam(q) && U32At(q + 4) == nameOffset;
    }
    if (seen) continue;
    LayerEffectParam& param = info->m_pParams[made++];
    param.m_pName = QZStrDup(TextAt(nameOffset));
    // The type comes from the first accepted record with this name. File type 2 gives text; every
    // other type gives float.
    param.m_type = ConvertFileEffectParamType(I32At(first), nullptr, nullptr);
    // Count the values first, then fill them.
    int32_t count = 0;
    for (int32_t j = i; j < n; ++j) {
      uint32_t q = params + kEffectParamSize * static_cast<uint32_t>(j);
      if (!AcceptedParam(q) || U32At(q + 4) != nameOffset) continue;
      // Values gather from this record onward, for every accepted record with the same name. Text
      // parameters take one slot per record. Float parameters take four slots for a colour record
      // (file type 1) and one for anything else. For example, a colour then a float under one name
      // gives 5 floats.
      count += (param.m_type == eLayerEffectParam_String || I32At(q) != 1) ? 1 : 4;
    }
    param.m_count = count;
    if (count == 0) continue;
    if (param.m_type == eLayerEffectParam_String) {
      // This is one array of pointers, each to its own copy of a value text.
      auto** texts = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
      int32_t at = 0;
      for (int32_t j = i; j < n; ++j) {
        uint32_t q = params + kEffectParamSize * static_cast<uint32_t>(j);
        if (AcceptedParam(q) && U32At(q + 4) == nameOffset) texts[at++] = QZStrDup(TextAt(U32At(q + 8)));
      }
      param.m_pData = texts;
      continue;
    }
    auto* floats = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    int32_t at = 0;
    for (int32_t j = i; j < n; ++j) {
      uint32_t q = params + kEffectParamSize * static_cast<uint32_t>(j);
      if (!AcceptedParam(q) || U32At(q + 4) != nameOffset) continue;
      const char* text = TextAt(U32At(q + 8));
      if (I32At(q) == 1) {
        ColourChannels(text, floats + at);
        at += 4;
      } else {
        double number = 0.0;
        // A value text that does not parse as a number stores 0.
        if (!tryParseDouble(text, number)) number = 0.0;
        floats[at++] = static_cast<float>(number);
      }
    }
    param.m_pData = floats;
  }
  // Defaults to one layer. Effect layers clear this after building (see the eLayerType_Effect
  // case).
  info->m_bAffectsSingleLayerOnly = 1;
  return info;
}

// ---- Elements ---------------------------------------------------------------------------------

void SetColour(uint32_t colour, uint32_t& blend, float& alpha) {
  // The low 24 bits are the blend colour and the top 8 bits the alpha. For example, 0x80FFFFFF
  // gives blend 0xFFFFFF and alpha 128/255, about 0.502.
  blend = colour & 0xFFFFFF;
  alpha = static_cast<float>(colour >> 24) / 255.0f;
}

// Records carry no element id, so each element gets a fresh runtime id before joining the layer.
void AddFromRecord(CRoom* room, CLayer* layer, CLayerElementBase* element) {
  element->m_id = CLayerManager::NewElementID();
  CLayerManager::AddElementToLayer(room, layer, element, false);
}

// Reads the ten payload words in order, taking flags as non-zero. The scales keep their defaults
// of 1, since the record has none. The element shares the layer's name pointer.
void BuildBackground(CRoom* room, CLayer* layer, uint32_t p) {
  CLayerBackgroundElement* element = CLayerManager::GetNewBackgroundElement();
  auto* b = new CBackKQ2();
  b->m_visible = I32At(p) != 0;
  b->m_foreground = I32At(p + 4) != 0;
  b->m_spriteIndex = I32At(p + 8);
  b->m_htiled = I32At(p + 12) != 0;
  b->m_vtiled = I32At(p + 16) != 0;
  b->m_stretch = I32At(p + 20) != 0;
  uint32_t blend;
  SetColour(U32At(p + 24), blend, b->m_alpha);
  b->m_blend = static_cast<int32_t>(blend);
  b->m_imageIndex = F32At(p + 28);
  b->m_imageSpeed = F32At(p + 32);
  b->m_speedType = I32At(p + 36);
  element->m_pBackground = b;
  element->m_pName = layer->m_pName;
  AddFromRecord(room, layer, element);
}

void BuildAssets(CRoom* room, CLayer* layer, uint32_t p) {
  uint32_t tiles = U32At(p);
  // A list offset of 0 or a non-positive count adds nothing.
  int32_t numTiles = tiles != 0 ? I32At(tiles) : 0;
  for (int32_t i = 0; i < numTiles; ++i) {
    uint32_t r = U32At(tiles + 4 + 4 * static_cast<uint32_t>(i));
    CLayerTileElement* e = CLayerManager::GetNewTileElement();
    e->m_tileVisible = 1;
    e->m_pName = nullptr;
    // Integer positions become floats. The record's depth (+28) and id (+32) are not read, and
    // tiles get no name and angle 0.
    e->m_x = static_cast<float>(I32At(r));
    e->m_y = static_cast<float>(I32At(r + 4));
    e->m_spriteIndex = I32At(r + 8);
    e->m_xo = I32At(r + 12);
    e->m_yo = I32At(r + 16);
    e->m_width = I32At(r + 20);
    e->m_height = I32At(r + 24);
    e->m_xscale = F32At(r + 36);
    e->m_yscale = F32At(r + 40);
    SetColour(U32At(r + 44), e->m_blend, e->m_alpha);
    e->m_angle = 0.0f;
    AddFromRecord(room, layer, e);
  }
  uint32_t sprites = U32At(p + 4);
  int32_t numSprites = sprites != 0 ? I32At(sprites) : 0;
  for (int32_t i = 0; i < numSprites; ++i) {
    uint32_t r = U32At(sprites + 4 + 4 * static_cast<uint32_t>(i));
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_pName = TextAt(U32At(r));
    e->m_spriteIndex = I32At(r + 4);
    e->m_x = static_cast<float>(I32At(r + 8));
    e->m_y = static_cast<float>(I32At(r + 12));
    e->m_xscale = F32At(r + 16);
    e->m_yscale = F32At(r + 20);
    SetColour(U32At(r + 24), e->m_blend, e->m_alpha);
    e->m_imageSpeed = F32At(r + 28);
    e->m_speedType = I32At(r + 32);
    e->m_imageIndex = F32At(r + 36);
    // Sprite playback starts from the stored image index.
    e->m_sequencePos = e->m_imageIndex;
    e->m_angle = F32At(r + 40);
    AddFromRecord(room, layer, e);
  }
  uint32_t sequences = U32At(p + 8);
  int32_t numSequences = sequences != 0 ? I32At(sequences) : 0;
  for (int32_t i = 0; i < numSequences; ++i) {
    uint32_t r = U32At(sequences + 4 + 4 * static_cast<uint32_t>(i));
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_pName = TextAt(U32At(r));
    e->m_sequenceIndex = I32At(r + 4);
    e->m_x = static_cast<float>(I32At(r + 8));
    e->m_y = static_cast<float>(I32At(r + 12));
    e->m_xscale = F32At(r + 16);
    e->m_yscale = F32At(r + 20);
    SetColour(U32At(r + 24), e->m_blend, e->m_alpha);
    e->m_speedScale = F32At(r + 28);
    e->m_speedType = I32At(r + 32);
    e->m_headPosition = F32At(r + 36);
    e->m_angle = F32At(r + 40);
    AddFromRecord(room, layer, e);
  }
}

}  // namespace

// File type 2 (text) maps to a string with an 8-byte slot. Type 1 (colour) fills four floats.
// Others give one float. Size and count are written only when both pointers are given.
int ConvertFileEffectParamType(int fileType, int* size, int* count) {
  if (size != nullptr && count != nullptr) {
    *size = fileType == 2 ? 8 : 4;
    *count = fileType == 1 ? 4 : 1;
  }
  return fileType == 2 ? eLayerEffectParam_String : eLayerEffectParam_Float;
}

// A null list means a room without layers and is valid. The list's file offset comes from its
// address, so the list must lie in the loaded file. Checking stops at the first bad record, and
// reason is left null on success.
bool CLayerManager::ValidateRoomLayers(const QZRoomLayers* list, const char** reason) {
  const char* why = nullptr;
  if (list == nullptr) return true;
  uint32_t at = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(list) - g_pWADBaseAddress);
  int32_t count = list->count;
  // The layer list is a count word followed by count record offsets.
  if (count > 0 && !Fits(at + 4ull, 4ull * static_cast<uint32_t>(count))) why = "the layer list runs past the data file";
  for (int32_t i = 0; why == nullptr && i < count; ++i) why = CheckLayerRecord(U32At(at + 4 + 4 * static_cast<uint32_t>(i)));
  if (reason != nullptr) *reason = why;
  return why == nullptr;
}

// Validates before reading anything, so every later read stays in the file. On failure no layer is
// built and false is returned.
bool CLayerManager::BuildRoomLayers(CRoom* room, QZRoomLayers* list) {
  if (room == nullptr || list == nullptr) return true;
  if (!m_bInitialised) Init();
  if (!ValidateRoomLayers(list, nullptr)) return false;
  uint32_t at = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(list) - g_pWADBaseAddress);
  for (int32_t i = 0; i < list->count; ++i) {
    uint32_t r = U32At(at + 4 + 4 * static_cast<uint32_t>(i));
    CLayer* layer = GetNewLayer();
    // The name points into the data file and is not copied.
    layer->m_pName = const_cast<char*>(TextAt(U32At(r)));
    layer->m_id = I32At(r + 4);
    layer->m_depth = I32At(r + 12);
    layer->m_xoffset = F32At(r + 16);
    layer->m_yoffset = F32At(r + 20);
    layer->m_hspeed = F32At(r + 24);
    layer->m_vspeed = F32At(r + 28);
    layer->m_visible = I32At(r + 32) != 0;
    // Both effect flags start from the same record word.
    layer->m_effectEnabled = layer->m_effectToBeEnabled = I32At(r + 36) != 0;
    // Effect info is built only when the record names an effect type.
    if (U32At(r + 40) != 0) layer->m_pEffectInfo = BuildEffectInfo(r);

    // Same payload offset as CheckLayerRecord: after the n parameter records.
    uint32_t payload = r + kLayerHead + kEffectParamSize * static_cast<uint32_t>(I32At(r + 44));
    switch (I32At(r + 8)) {
      case eLayerType_Background:
        BuildBackground(room, layer, payload);
        break;
      case eLayerType_Instance: {
        int32_t count = I32At(payload);
        for (int32_t k = 0; k < count; ++k) {
          CLayerInstanceElement* e = GetNewInstanceElement();
          e->m_instanceID = I32At(payload + 4 + 4 * static_cast<uint32_t>(k));
          AddFromRecord(room, layer, e);
        }
        break;
      }
      case eLayerType_Asset:
        BuildAssets(room, layer, payload);
        break;
      case eLayerType_Tilemap: {
        int32_t tileset = I32At(payload);
        // A negative tile set leaves the layer without a map element.
        if (tileset < 0) break;
        CLayerTilemapElement* e = GetNewTilemapElement();
        e->m_tilesetIndex = tileset;
        e->m_mapWidth = I32At(payload + 4);
        e->m_mapHeight = I32At(payload + 8);
        // Cells are read in place from the data file, not copied.
        e->m_pTiledata = reinterpret_cast<uint32_t*>(g_pWADBaseAddress + payload + 12);
        e->m_pName = layer->m_pName;
        AddFromRecord(room, layer, e);
        break;
      }
      case eLayerType_Effect:
        // An effect layer's effect reaches past its own layer, so the single-layer flag is
        // cleared.
        if (layer->m_pEffectInfo != nullptr) layer->m_pEffectInfo->m_bAffectsSingleLayerOnly = 0;
        break;
      default:
        break;
    }
    // The layer joins the room's active list only after its elements have been added.
    InsertLayerIntoActiveList(room, layer);
    // The watermark is raised to the largest layer id read so far.
    if (layer->m_id > m_LayerIDWatermark) m_LayerIDWatermark = layer->m_id;
  }
  return true;
}
