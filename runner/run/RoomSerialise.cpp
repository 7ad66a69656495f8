// A room in a saved game: CRoom::Serialise and CRoom::DeSerialise with the records of their parts
// (background slots, views, legacy tiles, layers with their background, tile-map, sprite and tile
// elements, then the active and the deactivated instances).
//
// Not stored: the room's name, the view-background and display clear flags, physics, the creation
// code entry and storage, instance, old tile-map, particle-system and sequence elements, element
// ids. Reading checks every count against the bytes left before it makes anything for it.
#include <cstdint>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/Buffer.h"
#include "data/SaveStream.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace {

// The fewest bytes each record can take, for the count checks.
constexpr int kTileBytes = 14 * 4;
// Sixteen 4-byte values (twelve layer fields and the four element counts) plus one byte for the
// name text.
constexpr int kLayerBytes = 16 * 4 + 1;
constexpr int kBackgroundBytes = 13 * 4;
constexpr int kTilemapBytes = 7 * 4 + 1;
constexpr int kSpriteBytes = 10 * 4;
constexpr int kTileElementBytes = 13 * 4;
constexpr int kInstanceBytes = 46 * 4;

// Element names are never owned by their elements: a name read back from a saved game that is not
// the layer's own is kept here for the rest of the run, once per distinct text.
const char* KeptName(const char* text, const CLayer* layer) {
  // An empty text yields no name at all, so an element read back with an empty name gets a null
  // name, not a kept entry.
  if (text[0] == '\0') return nullptr;
  // A name equal to the layer's own reuses the layer's pointer instead of keeping a copy.
  if (layer->m_pName != nullptr && std::strcmp(layer->m_pName, text) == 0) return layer->m_pName;
  // The kept texts live in this function-local array for the whole run; each lookup compares
  // against every kept text in turn.
  static char** s_names = nullptr;
  static int s_count = 0;
  for (int i = 0; i < s_count; ++i)
    if (std::strcmp(s_names[i], text) == 0) return s_names[i];
  // The array grows by exactly one slot per new distinct text.
  s_names = static_cast<char**>(
      MemoryManager::ReAlloc(s_names, sizeof(char*) * static_cast<size_t>(s_count + 1), __FILE__, __LINE__, false));
  // The caller frees the text it read (ReadTilemap does), so a copy is what is kept.
  s_names[s_count] = QZStrDup(text);
  return s_names[s_count++];
}

// A text field replacing an owned text.
void ReadOwnedText(SaveReader& r, char** field) {
  // A missing text leaves the field and its current text untouched.
  char* text = r.Text();
  if (text == nullptr) return;
  // The old text is released only once a replacement has been read, and the field then owns the
  // new one.
  MemoryManager::Free(*field);
  *field = text;
}

// ---- Background slots, views, legacy tiles ------------------------------------------------------

void WriteBackground(SaveWriter& w, const CBackKQ& b) {
  // Thirteen 4-byte values, in the order ReadBackground reads them back; the flags go out as
  // 32-bit integers.
  w.S32(b.visible);
  w.S32(b.foreground);
  w.S32(b.index);
  w.F32(b.x);
  w.F32(b.y);
  w.S32(b.htiled);
  w.S32(b.vtiled);
  w.F32(b.hspeed);
  w.F32(b.vspeed);
  w.F32(b.xscale);
  w.F32(b.yscale);
  w.S32(static_cast<int32_t>(b.blend));
  w.F32(b.alpha);
}

void ReadBackground(SaveReader& r, CBackKQ& b) {
  // Each flag written as S32 is read back through Bool.
  b.visible = r.Bool();
  b.foreground = r.Bool();
  b.index = r.S32();
  b.x = r.F32();
  b.y = r.F32();
  b.htiled = r.Bool();
  b.vtiled = r.Bool();
  b.hspeed = r.F32();
  b.vspeed = r.F32();
  b.xscale = r.F32();
  b.yscale = r.F32();
  // The blend colour travels as signed 32 bits and is cast back, keeping the same bits.
  b.blend = static_cast<uint32_t>(r.S32());
  b.alpha = r.F32();
}

// The view rectangle is stored truncated toward zero.
void WriteView(SaveWriter& w, const CViewKQ& v) {
  w.S32(v.visible);
  // Each view value is cast to int, so 10.7 is stored as 10 and -3.9 as -3.
  for (float f : {v.viewX, v.viewY, v.viewW, v.viewH}) w.S32(static_cast<int32_t>(f));
  for (int32_t i : {v.portX, v.portY, v.portW, v.portH}) w.S32(i);
  w.F32(v.angle);
  for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.index, v.surfaceId, v.cameraId}) w.S32(i);
}

// A port whose far edge lies beyond the int range is no layout the runner can draw: the record,
// and with it the whole save, is refused.
void ReadView(SaveReader& r, CViewKQ& v) {
  v.visible = r.Bool();
  // The view rectangle therefore comes back as whole numbers.
  for (float* f : {&v.viewX, &v.viewY, &v.viewW, &v.viewH}) *f = static_cast<float>(r.S32());
  for (int32_t* i : {&v.portX, &v.portY, &v.portW, &v.portH}) *i = r.S32();
  v.angle = r.F32();
  for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.index, &v.surfaceId, &v.cameraId}) *i = r.S32();
  // PortRight and PortBottom are compared as 64-bit values, so an edge past the 32-bit range is
  // caught rather than wrapped.
  const auto outside = [](int64_t edge) { return edge < INT32_MIN || edge > INT32_MAX; };
  // The check runs only when the record itself read, so a short buffer is not reported as a bad
  // port.
  if (r.Ok() && (outside(v.PortRight()) || outside(v.PortBottom()))) {
    dbg_csol->Output("WARNING: Game load failed, a view port of %d,%d size %d,%d reaches past the int range\n",
                     v.portX, v.portY, v.portW, v.portH);
    // Failing the reader makes Ok false, which CRoom::DeSerialise reports at its end.
    r.Fail();
  }
}

void WriteTile(SaveWriter& w, const RTile& t) {
  w.F32(t.x);
  w.F32(t.y);
  for (int32_t i : {t.index, t.xo, t.yo, t.w, t.h}) w.S32(i);
  w.F32(t.depth);
  w.S32(t.id);
  w.F32(t.xscale);
  w.F32(t.yscale);
  w.S32(static_cast<int32_t>(t.blend));
  w.F32(t.alpha);
  w.S32(t.visible);
}

RTile ReadTile(SaveReader& r) {
  // Value-initialised, so any RTile field the record does not hold starts at zero.
  RTile t{};
  t.x = r.F32();
  t.y = r.F32();
  for (int32_t* i : {&t.index, &t.xo, &t.yo, &t.w, &t.h}) *i = r.S32();
  t.depth = r.F32();
  // The stored id is read here but reapplied only after AddTile has placed the tile.
  t.id = r.S32();
  t.xscale = r.F32();
  t.yscale = r.F32();
  t.blend = static_cast<uint32_t>(r.S32());
  t.alpha = r.F32();
  t.visible = r.Bool();
  return t;
}

// ---- Layer elements -----------------------------------------------------------------------------

void WriteBackgroundElement(SaveWriter& w, const CBackKQ2& b) {
  // Thirteen 4-byte values, matching kBackgroundBytes and the order of ReadBackgroundElement.
  w.S32(b.m_visible);
  w.S32(b.m_foreground);
  w.S32(b.m_spriteIndex);
  w.S32(b.m_htiled);
  w.S32(b.m_vtiled);
  w.F32(b.m_xscale);
  w.F32(b.m_yscale);
  w.S32(b.m_stretch);
  w.S32(b.m_blend);
  w.F32(b.m_alpha);
  w.F32(b.m_imageIndex);
  w.F32(b.m_imageSpeed);
  w.S32(b.m_speedType);
}

void ReadBackgroundElement(SaveReader& r, CBackKQ2& b) {
  b.m_visible = r.Bool();
  b.m_foreground = r.Bool();
  b.m_spriteIndex = r.S32();
  b.m_htiled = r.Bool();
  b.m_vtiled = r.Bool();
  b.m_xscale = r.F32();
  b.m_yscale = r.F32();
  b.m_stretch = r.Bool();
  b.m_blend = r.S32();
  b.m_alpha = r.F32();
  b.m_imageIndex = r.F32();
  b.m_imageSpeed = r.F32();
  b.m_speedType = r.S32();
}

void WriteTilemap(SaveWriter& w, const CLayerTilemapElement& e) {
  w.S32(e.m_tilesetIndex);
  w.Text(e.m_pName);
  w.F32(e.m_x);
  w.F32(e.m_y);
  w.S32(e.m_mapWidth);
  w.S32(e.m_mapHeight);
  w.F32(e.m_frame);
  // The cell count is width times height; each cell is one 32-bit word.
  if (e.m_mapWidth > 0 && e.m_mapHeight > 0 && e.m_pTiledata != nullptr) {
    // The product is taken in 64 bits, so 70000 by 70000 cells does not overflow int.
    const int64_t cells = static_cast<int64_t>(e.m_mapWidth) * e.m_mapHeight;
    for (int64_t i = 0; i < cells; ++i) w.U32(e.m_pTiledata[i]);
  } else if (e.m_mapWidth > 0 && e.m_mapHeight > 0) {
    for (int64_t i = 0; i < static_cast<int64_t>(e.m_mapWidth) * e.m_mapHeight; ++i) w.U32(0);
  }
  // The mask follows the cells, so the reader must consume exactly width times height cells before
  // it.
  w.U32(e.m_tiledataMask);
}

bool ReadTilemap(SaveReader& r, CLayerTilemapElement& e, const CLayer* layer) {
  e.m_tilesetIndex = r.S32();
  // The element does not own its name: the text is swapped for a kept one and the read copy freed.
  if (char* name = r.Text()) {
    e.m_pName = KeptName(name, layer);
    MemoryManager::Free(name);
  }
  e.m_x = r.F32();
  e.m_y = r.F32();
  e.m_mapWidth = r.S32();
  e.m_mapHeight = r.S32();
  e.m_frame = r.F32();
  // A header that did not read stops here, before its sizes are trusted for an allocation.
  if (!r.Ok()) return false;
  // A zero or negative dimension reads no cells and leaves the tile data untouched.
  if (e.m_mapWidth > 0 && e.m_mapHeight > 0) {
    const int64_t cells = static_cast<int64_t>(e.m_mapWidth) * e.m_mapHeight;
    // Each cell needs 4 bytes, so a 100 by 50 map (5000 cells) needs at least 20000 bytes left, or
    // the save is refused.
    if (cells > r.BytesLeft() / 4) {
      r.Fail();
      return false;
    }
    e.m_pTiledata = static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(cells) * 4, __FILE__, __LINE__, true));
    // Marked owned because the element now holds storage allocated here.
    e.m_tiledataOwned = true;
    for (int64_t i = 0; i < cells; ++i) e.m_pTiledata[i] = r.U32();
  }
  e.m_tiledataMask = r.U32();
  // Reflects every read, the mask included.
  return r.Ok();
}

void WriteSprite(SaveWriter& w, const CLayerSpriteElement& e) {
  w.S32(e.m_spriteIndex);
  w.F32(e.m_imageSpeed);
  w.S32(e.m_speedType);
  w.F32(e.m_xscale);
  w.F32(e.m_yscale);
  w.F32(e.m_angle);
  w.U32(e.m_blend);
  w.F32(e.m_alpha);
  w.F32(e.m_x);
  w.F32(e.m_y);
}

void ReadSprite(SaveReader& r, CLayerSpriteElement& e) {
  e.m_spriteIndex = r.S32();
  e.m_imageSpeed = r.F32();
  e.m_speedType = r.S32();
  e.m_xscale = r.F32();
  e.m_yscale = r.F32();
  e.m_angle = r.F32();
  // Written as U32 and read as S32, then cast back, which yields the same 32 bits.
  e.m_blend = static_cast<uint32_t>(r.S32());
  e.m_alpha = r.F32();
  e.m_x = r.F32();
  e.m_y = r.F32();
}

void WriteTileElement(SaveWriter& w, const CLayerTileElement& e) {
  w.S32(e.m_tileVisible);
  w.S32(e.m_spriteIndex);
  w.F32(e.m_x);
  w.F32(e.m_y);
  w.S32(e.m_width);
  w.S32(e.m_height);
  w.F32(e.m_xscale);
  w.F32(e.m_yscale);
  w.F32(e.m_angle);
  w.U32(e.m_blend);
  w.F32(e.m_alpha);
  w.S32(e.m_xo);
  w.S32(e.m_yo);
}

void ReadTileElement(SaveReader& r, CLayerTileElement& e) {
  e.m_tileVisible = r.Bool();
  e.m_spriteIndex = r.S32();
  e.m_x = r.F32();
  e.m_y = r.F32();
  e.m_width = r.S32();
  e.m_height = r.S32();
  e.m_xscale = r.F32();
  e.m_yscale = r.F32();
  e.m_angle = r.F32();
  e.m_blend = r.U32();
  e.m_alpha = r.F32();
  e.m_xo = r.S32();
  e.m_yo = r.S32();
}

// A script value as stored: -1 for a method, else its number.
int32_t SavedScript(const RValue& v) { return RValue_Kind(&v) == VALUE_OBJECT ? -1 : INT32_RValue(&v); }
// An effect as stored: -1 when undefined or an object, else its number.
int32_t SavedEffect(const RValue& v) {
  // An undefined effect and an object effect both go out as -1.
  const uint32_t kind = RValue_Kind(&v);
  return kind == VALUE_UNDEFINED || kind == VALUE_OBJECT ? -1 : INT32_RValue(&v);
}

int CountOfType(const CLayer* layer, int type) {
  int n = 0;
  // The bool comparison adds 1 for each element of the given type.
  for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) n += e->m_type == type;
  return n;
}

template <typename E, typename F>
void ForEachOfType(const CLayer* layer, int type, F write) {
  // The element's type tag is what makes the downcast to E valid.
  for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
    if (e->m_type == type) write(*static_cast<const E*>(e));
}

// ---- Instances ----------------------------------------------------------------------------------

void WriteInstances(SaveWriter& w, SRoomInstanceList& list) {
  // The count comes first, then each instance writes itself straight into the same buffer the
  // writer uses.
  w.S32(list.m_Count);
  for (CInstance* i = list.m_pFirst; i != nullptr; i = i->i_pNext) i->Serialise(w.Buffer());
}

// An instance whose record did not read: it is in no list of the room, so it goes at once (or,
// with the collector on, is left to it).
void DiscardInstance(CInstance* instance) {
  // With the collector on, the instance is only unlinked and freeing is left to the collector.
  if (g_fGarbageCollection) {
    instance->DisconnectFromLists();
  } else {
    delete instance;
  }
}

// Reads count instances into the room's active or deactivated list.
bool ReadInstances(SaveReader& r, CRoom* room, bool isCurrentRoom, bool deactivated) {
  int32_t count = 0;
  // Count rejects a count that would need more than the bytes left at 184 bytes each, so 10
  // instances need at least 1840.
  if (!r.Count(&count, kInstanceBytes)) return false;
  for (int32_t n = 0; n < count; ++n) {
    // A blank instance of the dummy object, which DeSerialise then fills from the record.
    CInstance* instance = CInstance::Alloc(0, 0, 0, g_DummyObjectIndex, false);
    // On a record that does not read, the half-built instance is disposed of before the whole read
    // fails.
    if (!instance->DeSerialise(r.Buffer(), isCurrentRoom)) {
      DiscardInstance(instance);
      r.Fail();
      return false;
    }
    // Registered with the collector so it is reachable while it sits in the room's lists.
    if (g_fGarbageCollection) AddGlobalObject(instance);
    if (deactivated) {
      // A deactivated instance is flagged and appended in read order; an active one is placed by
      // its depth.
      instance->i_flags |= INSTANCE_FLAG_IN_DEACTIVE_LIST;
      room->m_Deactive.Append(instance);
    } else {
      room->m_Active.InsertByDepth(instance);
    }
    // Only the running room's instances enter the id map and the layers; a sleeping room's stay
    // out until the room is entered.
    if (isCurrentRoom) {
      CInstance::ms_ID2Instance.Add(instance->i_id, instance);
      CLayerManager::AddInstance(room, instance);
    }
  }
  return true;
}

}  // namespace

// ---- Layers -------------------------------------------------------------------------------------

void CLayer::Serialize(IBuffer* buffer) {
  SaveWriter w(buffer);
  // Field order here must match CLayerManager::DeSerializeLayer exactly.
  w.S32(m_id);
  w.Text(m_pName);
  w.S32(m_depth);
  for (float f : {m_xoffset, m_yoffset, m_hspeed, m_vspeed}) w.F32(f);
  w.S32(m_visible);
  w.S32(m_dynamic);
  w.S32(SavedScript(m_beginScript));
  w.S32(SavedScript(m_endScript));
  w.S32(SavedEffect(m_effect));
  w.S32(m_shaderID);
  // Each kind's count from one walk, then its records in list order.
  w.S32(CountOfType(this, eLayerElementType_Background));
  ForEachOfType<CLayerBackgroundElement>(this, eLayerElementType_Background, [&w](const CLayerBackgroundElement& e) {
    // An element with no background still writes a default record, so the count written above
    // stays true.
    WriteBackgroundElement(w, e.m_pBackground != nullptr ? *e.m_pBackground : CBackKQ2());
  });
  w.S32(CountOfType(this, eLayerElementType_Tilemap));
  ForEachOfType<CLayerTilemapElement>(this, eLayerElementType_Tilemap,
                                      [&w](const CLayerTilemapElement& e) { WriteTilemap(w, e); });
  w.S32(CountOfType(this, eLayerElementType_Sprite));
  ForEachOfType<CLayerSpriteElement>(this, eLayerElementType_Sprite,
                                     [&w](const CLayerSpriteElement& e) { WriteSprite(w, e); });
  w.S32(CountOfType(this, eLayerElementType_Tile));
  ForEachOfType<CLayerTileElement>(this, eLayerElementType_Tile,
                                   [&w](const CLayerTileElement& e) { WriteTileElement(w, e); });
}

bool CLayerManager::DeSerializeLayer(CRoom* room, IBuffer* buffer) {
  SaveReader r(buffer);
  // The layer is taken from the pool and freed back to it if its header does not read.
  CLayer* layer = m_LayerPool.GetFromPool();
  layer->m_id = r.S32();
  char* name = r.Text();
  // The name read here is owned by the layer, unlike element names.
  layer->m_pName = name;
  layer->m_nameOwned = true;
  layer->m_depth = r.S32();
  for (float* f : {&layer->m_xoffset, &layer->m_yoffset, &layer->m_hspeed, &layer->m_vspeed}) *f = r.F32();
  layer->m_visible = r.Bool();
  layer->m_dynamic = r.Bool();
  // Both scripts are restored as real numbers, so a method saved as -1 comes back as -1.
  RValue script;
  script.flags = 0;
  script.kind = VALUE_REAL;
  script.val = r.S32();
  layer->SetBeginScript(&script);
  script.val = r.S32();
  layer->SetEndScript(&script);
  RValue effect;
  effect.flags = 0;
  effect.kind = VALUE_INT32;
  // The full 64 bits are zeroed before the 32-bit effect is set, so no stale upper bits remain.
  effect.v64 = 0;
  effect.v32 = r.S32();
  layer->SetEffect(&effect);
  EnsureScriptInstance(&layer->m_beginScript);
  EnsureScriptInstance(&layer->m_endScript);
  layer->m_shaderID = r.S32();
  // Nothing has been added to the room yet, so a failed header leaves the room unchanged.
  if (!r.Ok()) {
    FreeLayer(layer);
    return false;
  }
  // The layer joins the room before its elements, so AddNewElement finds it; a later failure
  // returns with the layer and the elements read so far still in the room.
  InsertLayerIntoActiveList(room, layer);
  // Elements are brought to life only for the running room.
  const bool running = room == Run_Room;

  int32_t count = 0;
  if (!r.Count(&count, kBackgroundBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CLayerBackgroundElement* e = GetNewBackgroundElement();
    // Each background element gets a new CBackKQ2 of its own to read into.
    e->m_pBackground = new CBackKQ2();
    ReadBackgroundElement(r, *e->m_pBackground);
    AddNewElement(room, layer, e, running);
  }
  if (!r.Count(&count, kTilemapBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CLayerTilemapElement* e = GetNewTilemapElement();
    const bool whole = ReadTilemap(r, *e, layer);
    // An incomplete tile map is still added, so the layer holds it, but it is never made live.
    AddNewElement(room, layer, e, running && whole);
    if (!whole) return false;
  }
  if (!r.Count(&count, kSpriteBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CLayerSpriteElement* e = GetNewSpriteElement();
    ReadSprite(r, *e);
    AddNewElement(room, layer, e, running);
  }
  if (!r.Count(&count, kTileElementBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CLayerTileElement* e = GetNewTileElement();
    ReadTileElement(r, *e);
    // Tile elements are added with the flag false whatever room this is.
    AddElementToLayer(room, layer, e, false);
  }
  return r.Ok();
}

// ---- The room -----------------------------------------------------------------------------------

void CRoom::Serialise(IBuffer* buffer) {
  // Rooms using physics cannot be saved; physics state is not part of the record.
  if (m_physicsWorld || m_pPhysicsWorld != nullptr) QZError("ERROR: game_save unavailable for rooms using physics");
  SaveWriter w(buffer);
  w.Text(m_caption);
  w.S32(m_width);
  w.S32(m_height);
  w.S32(m_speed);
  w.S32(m_persistent);
  w.U32(m_colour);
  w.S32(m_showColour);
  w.Text(m_code);
  // No count is written: the reader walks its own slots, so both rooms must have the same number
  // of slots.
  for (const CBackKQ* b : m_pBackgrounds) WriteBackground(w, *b);
  w.S32(m_enableViews);
  for (const CViewKQ* v : m_pViews) WriteView(w, *v);
  w.S32(m_tileCount);
  // Legacy tiles are written as a count followed by that many records.
  for (int i = 0; i < m_tileCount; ++i) WriteTile(w, m_pTiles[i]);
  w.S32(m_Layers.m_Count);
  // Each layer writes through its own writer into the same buffer, in list order.
  for (CLayer* layer = m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) layer->Serialize(buffer);
  // Active instances are written first, then deactivated ones, the order ReadInstances reads them
  // back.
  WriteInstances(w, m_Active);
  WriteInstances(w, m_Deactive);
}

bool CRoom::DeSerialise(IBuffer* buffer, bool isCurrentRoom) {
  SaveReader r(buffer);
  // A missing caption leaves the current one; the same holds for the code text below.
  ReadOwnedText(r, &m_caption);
  m_width = r.S32();
  m_height = r.S32();
  m_speed = r.S32();
  m_persistent = r.Bool();
  m_colour = r.U32();
  m_showColour = r.Bool();
  ReadOwnedText(r, &m_code);
  // Reads one record per existing slot, matching how Serialise wrote them.
  for (CBackKQ* b : m_pBackgrounds) ReadBackground(r, *b);
  m_enableViews = r.Bool();
  for (CViewKQ* v : m_pViews) ReadView(r, *v);

  int32_t count = 0;
  // Fails when count tiles could not fit in the bytes left at 56 bytes each.
  if (!r.Count(&count, kTileBytes)) return false;
  // An empty tile list in the save clears the room's tiles instead of keeping the old ones.
  if (count == 0) {
    ClearTiles();
  } else {
    // Storage is sized for exactly count tiles before AddTile fills it.
    m_tileCapacity = count;
    m_pTiles = static_cast<RTile*>(
        MemoryManager::ReAlloc(m_pTiles, sizeof(RTile) * static_cast<size_t>(count), __FILE__, __LINE__, false));
    for (int32_t i = 0; i < count; ++i) {
      RTile tile = ReadTile(r);
      const int index = AddTile(&tile);
      // The stored id stands, and the id counter ends where it started.
      m_pTiles[index].id = tile.id;
      --room_maxtileid;
    }
  }
  // Each layer reads its own header and elements from the same buffer.
  if (!r.Count(&count, kLayerBytes)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!CLayerManager::DeSerializeLayer(this, buffer)) return false;
  // Short-circuits: deactivated instances are read only if the active ones read, and the reader
  // must still be sound at the end.
  return ReadInstances(r, this, isCurrentRoom, false) && ReadInstances(r, this, isCurrentRoom, true) && r.Ok();
}
