// The tile-map element built-ins: creating and destroying maps, their position, tile set, size,
// masks and frame, reading and writing cells by cell or by room position, clearing and resizing;
// see Function_Layer.h. Every cell index is held inside the map before it is used; cell reads by
// position are the game's collision test, so that path does one lookup and no allocation.
#include <climits>
#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/Background.h"
#include "room/Function_Layer.h"
#include "sprite/Function_AssetQuery.h"

// Reallocates the cell array to width by height, keeping the overlapping top-left block of cells.
// Both the tilemap_set_width and tilemap_set_height built-ins come here.
void CLayerTilemapElement::Resize(int width, int height) {
  CLayerTilemapElement* map = this;
  // The same-size test runs before the clamp below. So Resize(0, h) on a map one cell wide still
  // reallocates, to the same size.
  if (width == map->m_mapWidth && height == map->m_mapHeight) return;
  // Sides below 1 become 1, so a resize never leaves a map without cells.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  const int64_t cells = static_cast<int64_t>(width) * height;
  // Keeps the byte count within INT32_MAX. A larger request returns here and leaves the old cells,
  // sizes and ownership untouched. For example, 30000 by 30000 is 900,000,000 cells, above the
  // 536,870,911 limit, so nothing changes.
  if (cells > INT32_MAX / static_cast<int64_t>(sizeof(uint32_t))) return;
  auto* fresh = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(cells) * sizeof(uint32_t), __FILE__, __LINE__, true));
  // Copies row by row because the row stride changes. For example, going from 4×3 to 2×5 gives
  // rows = 3 and columns = 2: each old row r copies its first two words from offset r*4 to offset
  // r*2. New rows 3 and 4 are not copied into.
  if (map->m_pTiledata != nullptr) {
    const int rows = std::min(height, map->m_mapHeight);
    const int columns = std::min(width, map->m_mapWidth);
    for (int r = 0; r < rows && columns > 0; ++r)
      std::memcpy(fresh + static_cast<int64_t>(r) * width, map->m_pTiledata + static_cast<int64_t>(r) * map->m_mapWidth,
                  static_cast<size_t>(columns) * sizeof(uint32_t));
    // Borrowed cell data is only replaced, never freed; only data this element owns is released.
    if (map->m_tiledataOwned) MemoryManager::Free(map->m_pTiledata);
  }
  map->m_pTiledata = fresh;
  // From here on the element owns its cells, so a later Resize or cleanup may free them.
  map->m_tiledataOwned = true;
  map->m_mapWidth = width;
  map->m_mapHeight = height;
}

namespace layerfn {

namespace {

// Looks up the element named by args[0] through ElementOfKind with the tilemap kind. Any other
// kind gives null.
CLayerTilemapElement* Tilemap(RValue* args) { return ElementOfKind<CLayerTilemapElement>(args, eLayerElementType_Tilemap); }

// The map of args[0] for a handler taking `count` arguments; the result holds `fallback` first.
// With report, a missing map writes the built-in's not-found line to the console.
CLayerTilemapElement* Start(RValue& result, double fallback, int argc, int count, const char* name, RValue* args,
                            bool report) {
  // The fallback is written before the count check, so a wrong count also answers the fallback.
  Result_Real(result, fallback);
  if (!CountIs(argc, count, name)) return nullptr;
  CLayerTilemapElement* map = Tilemap(args);
  if (map == nullptr && report) dbg_csol->Output("%s() - couldn't find specified tilemap\n", name);
  return map;
}

// True only when there is cell data and both sides are positive. Every handler that indexes
// m_pTiledata checks this or an equivalent first.
bool HasCells(const CLayerTilemapElement* map) { return map->m_pTiledata != nullptr && map->m_mapWidth > 0 && map->m_mapHeight > 0; }

// True when the masked index of word lies inside the tile set (no tile set: no test).
bool IndexFits(const CLayerTilemapElement* map, uint32_t word, const CBackground* tileset) {
  if (tileset == nullptr) return true;
  // The word is ANDed with the global mask, the map's own mask and a fixed mask, and only what is
  // left is compared with the tile count. For example, with 10 tiles a masked index of 9 fits and
  // 10 does not.
  const uint32_t index = CLayerManager::m_TiledataMask & map->m_tiledataMask & word & 0x7FFFF;
  return static_cast<int64_t>(index) < tileset->m_tileCount;
}

// Maps the room position of args[1], args[2] to a cell of a map on a layer. Answers false
// (result untouched) for a point outside; raises the built-in's error for a map without cells or
// tile set.
bool CellAt(const char* name, const char* tail, CLayerTilemapElement* map, RValue* args, int* column, int* row) {
  // The corrupted-map and missing-tileset cases raise an error. A point outside the map only
  // answers false.
  if (!HasCells(map)) {
    QZError("%s() - tilemap element corrupted%s", name, tail);
    return false;
  }
  const CBackground* tileset = Background_Data(map->m_tilesetIndex);
  // A zero or negative tile side is treated like a missing tile set, which also keeps the
  // divisions below from using it.
  if (tileset == nullptr || tileset->m_tileWidth <= 0 || tileset->m_tileHeight <= 0) {
    QZError("%s() - could not find tileset for this map%s", name, tail);
    return false;
  }
  const float tw = static_cast<float>(tileset->m_tileWidth);
  const float th = static_cast<float>(tileset->m_tileHeight);
  // Positions are taken relative to the map's origin plus its layer's offset. For example, with
  // 16-pixel tiles, map x 32 and layer offset 0, x = 50 gives dx = 18 and column 1. On a map four
  // cells wide, x = 96 gives dx = 64, which is not below 4 × 16, so the point is outside.
  const float dx = QZGetFloat(args, 1) - (map->m_x + map->m_pLayer->m_xoffset);
  const float dy = QZGetFloat(args, 2) - (map->m_y + map->m_pLayer->m_yoffset);
  // Written so that NaN fails every test.
  if (!(dx >= 0.0f) || !(dy < static_cast<float>(map->m_mapHeight) * th) || !(dx < static_cast<float>(map->m_mapWidth) * tw) ||
      !(dy >= 0.0f))
    return false;
  *column = static_cast<int>(std::floor(dx * (1.0f / tw)));
  *row = static_cast<int>(std::floor(dy * (1.0f / th)));
  return true;
}

// A map that sits on a layer, for the position built-ins.
CLayerTilemapElement* PlacedMap(RValue& result, double fallback, int argc, RValue* args, const char* name) {
  // Asks Start not to report so that this function reports once itself, covering both a missing
  // map and a map that is not on a layer.
  CLayerTilemapElement* map = Start(result, fallback, argc, 3, name, args, false);
  if (map == nullptr || map->m_pLayer == nullptr) {
    // The not-found line is written only when the count was right; a wrong count has already
    // raised its own error.
    if (argc == 3) dbg_csol->Output("%s() - couldn't find specified tilemap\n", name);
    return nullptr;
  }
  return map;
}

// Pins v into 0..hi. The at-pixel callers pass width - 1 or height - 1, so multiplying by the
// reciprocal tile size, which can round a point just inside the far edge up to the width, still
// yields a real cell.
int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

// Answers -1 for a wrong count or a missing layer, and stays -1 when the layer has no name. The
// lookup uses the layer's own name with the tilemap kind.
void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, "layer_tilemap_get_id")) return;
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  if (layer == nullptr) {
    dbg_csol->Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  if (layer->m_pName != nullptr) Result_Real(result, NamedElementId(layer, layer->m_pName, eLayerElementType_Tilemap));
}

// Takes a layer and an element. A missing layer is written to the console and answers 0.
void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (!CountIs(argc, 2, "layer_tilemap_exists")) return;
  CLayer* layer = LayerArg(TargetRoom(), args, 0);
  if (layer == nullptr) {
    dbg_csol->Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  Result_Real(result, LayerElementIs(layer, args, eLayerElementType_Tilemap));
}

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  // Arguments are layer, x, y, tile set, width and height.
  if (!CountIs(argc, 6, "layer_tilemap_create")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    QZError("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const int width = QZGetInt32(args, 4);
  const int height = QZGetInt32(args, 5);
  // A negative side, or more cells than an allocation can hold, makes a map without cells.
  const int64_t cells = width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
  // The cell cap matches Resize. For example, 3 by 2 gives 6 cells and 24 bytes, while 0 by 5 or
  // -1 by 5 gives no cells at all.
  const bool fits = cells > 0 && cells <= INT32_MAX / static_cast<int64_t>(sizeof(uint32_t));
  CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
  map->m_tilesetIndex = QZGetInt32(args, 3);
  map->m_x = QZGetFloat(args, 1);
  map->m_y = QZGetFloat(args, 2);
  // When the cells do not fit, both sides become 0, so HasCells rejects the map everywhere below.
  map->m_mapWidth = fits ? width : 0;
  map->m_mapHeight = fits ? height : 0;
  map->m_pName = nullptr;
  map->m_pTiledata =
      fits ? static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(cells) * sizeof(uint32_t), __FILE__, __LINE__, true))
           : nullptr;
  // A map made here owns its cells only when they were allocated; a cell-less map owns nothing.
  map->m_tiledataOwned = fits;
  Result_Real(result, AddElement(room, layer, map));
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  // Answers -1 in every case.
  if (CountIs(argc, 1, "layer_tilemap_destroy")) DestroyElement(args);
}

void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The position and tile-set setters here answer -1 whatever happens. The new tile set is not
  // checked against existing cells.
  if (CLayerTilemapElement* m = Start(result, -1, argc, 2, "tilemap_tileset", args, false)) m->m_tilesetIndex = QZGetInt32(args, 1);
}
void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 2, "tilemap_x", args, false)) m->m_x = QZGetFloat(args, 1);
}
void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 2, "tilemap_y", args, false)) m->m_y = QZGetFloat(args, 1);
}

// Arguments are map, tile word, column and row. The result stays false until a cell is written,
// and every failure below logs to the console except an out-of-range cell.
void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Bool(result, false);
  if (argc != 4) {
    QZError("tilemap_set() - wrong number of arguments\n");
    return;
  }
  CLayerTilemapElement* map = Tilemap(args);
  if (map == nullptr) {
    dbg_csol->Output("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (!HasCells(map)) {
    dbg_csol->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const int column = QZGetInt32(args, 2);
  const int row = QZGetInt32(args, 3);
  // A cell outside the map answers false with no message.
  if (column < 0 || column >= map->m_mapWidth || row < 0 || row >= map->m_mapHeight) return;
  const uint32_t word = static_cast<uint32_t>(QZGetInt32(args, 1));
  // The tile word is checked against the map's current tile set. A map whose tile set is missing
  // accepts any word.
  if (!IndexFits(map, word, Background_Data(map->m_tilesetIndex))) {
    dbg_csol->Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  // Cells are stored row-major, so cell (column, row) sits at row × width + column. For example,
  // (2, 1) on a 4-wide map is word 6.
  map->m_pTiledata[static_cast<int64_t>(row) * map->m_mapWidth + column] = word;
  Result_Bool(result, true);
}

// Arguments are map, tile word, room x and room y. The map must sit on a layer because CellAt
// reads the layer's offset.
void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Bool(result, false);
  if (!CountIs(argc, 4, "tilemap_set_at_pixel")) return;
  CLayerTilemapElement* map = Tilemap(args);
  if (map == nullptr || map->m_pLayer == nullptr) {
    dbg_csol->Output("tilemap_set_at_pixel() - couldn't find specified tilemap\n");
    return;
  }
  // The point is in arguments 3 and 4: read them through a shifted view.
  int column = 0;
  int row = 0;
  // Through the shifted view, CellAt's args[1] and args[2] are the caller's args[2] and args[3].
  // The "\n" tail ends the error lines this built-in raises.
  if (!CellAt("tilemap_set_at_pixel", "\n", map, args + 1, &column, &row)) return;
  column = Clamp(column, map->m_mapWidth - 1);
  row = Clamp(row, map->m_mapHeight - 1);
  const uint32_t word = static_cast<uint32_t>(QZGetInt32(args, 1));
  if (!IndexFits(map, word, Background_Data(map->m_tilesetIndex))) {
    dbg_csol->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  map->m_pTiledata[static_cast<int64_t>(row) * map->m_mapWidth + column] = word;
  Result_Bool(result, true);
}

// The tile-set texture and its coordinates are the graphics built-ins' answers, registered here.
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  ::F_TilesetGetTexture(result, self, other, argc, args);
}
void F_TilesetGetUVs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  F_TilesetGetBaseUV(result, self, other, argc, args);
}
// A wrong count answers -1. Otherwise the answer is a new string built from the tile set's name.
void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc == 1) QZCreateString(&result, Background_Name(QZGetInt32(args, 0)));
}

void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_tileset", args, false)) Result_Real(result, m->m_tilesetIndex);
}

void F_TilemapGetTileWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_tile_width", args, false);
  if (m == nullptr) return;
  // A missing tile set raises an error, and the result keeps its -1.
  if (const CBackground* set = Background_Data(m->m_tilesetIndex)) Result_Real(result, set->m_tileWidth);
  else QZError("tilemap_get_tile_width() - could not find tileset for this map");
}

void F_TilemapGetTileHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_tile_height", args, false);
  if (m == nullptr) return;
  if (const CBackground* set = Background_Data(m->m_tilesetIndex)) Result_Real(result, set->m_tileHeight);
  else QZError("tilemap_get_tile_height() - could not find tileset for this map");
}

void F_TilemapGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_width", args, false)) Result_Real(result, m->m_mapWidth);
}
void F_TilemapGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_height", args, false)) Result_Real(result, m->m_mapHeight);
}
void F_TilemapSetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A width below 1 becomes 1 in Resize. A width so large the cells do not fit leaves the map as
  // it was.
  if (CLayerTilemapElement* m = Start(result, -1, argc, 2, "tilemap_set_width", args, false))
    m->Resize(QZGetInt32(args, 1), m->m_mapHeight);
}
void F_TilemapSetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 2, "tilemap_set_height", args, false))
    m->Resize(m->m_mapWidth, QZGetInt32(args, 1));
}
void F_TilemapGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_x", args, false)) Result_Real(result, m->m_x);
}
void F_TilemapGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_y", args, false)) Result_Real(result, m->m_y);
}

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Reports a missing map on the console. An out-of-range cell answers -1 silently.
  CLayerTilemapElement* map = Start(result, -1, argc, 3, "tilemap_get", args, true);
  if (map == nullptr) return;
  if (!HasCells(map)) {
    QZError("tilemap_get() - tilemap element corrupted");
    return;
  }
  const int column = QZGetInt32(args, 1);
  const int row = QZGetInt32(args, 2);
  if (column < 0 || column >= map->m_mapWidth || row < 0 || row >= map->m_mapHeight) return;
  // The raw stored word is answered, with no mask applied.
  Result_Real(result, map->m_pTiledata[static_cast<int64_t>(row) * map->m_mapWidth + column]);
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Arguments are map, room x and room y. A point outside the map leaves the -1 fallback.
  CLayerTilemapElement* map = PlacedMap(result, -1, argc, args, "tilemap_get_at_pixel");
  int column = 0;
  int row = 0;
  if (map == nullptr || !CellAt("tilemap_get_at_pixel", "", map, args, &column, &row)) return;
  column = Clamp(column, map->m_mapWidth - 1);
  row = Clamp(row, map->m_mapHeight - 1);
  Result_Real(result, map->m_pTiledata[static_cast<int64_t>(row) * map->m_mapWidth + column]);
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayerTilemapElement* map = PlacedMap(result, -1, argc, args, "tilemap_get_cell_x_at_pixel");
  int column = 0;
  int row = 0;
  // Answers the column CellAt computes, without the clamp that the cell read applies.
  if (map != nullptr && CellAt("tilemap_get_cell_x_at_pixel", "", map, args, &column, &row)) Result_Real(result, column);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CLayerTilemapElement* map = PlacedMap(result, -1, argc, args, "tilemap_get_cell_y_at_pixel");
  int column = 0;
  int row = 0;
  // Answers the row CellAt computes, without the clamp that the cell read applies.
  if (map != nullptr && CellAt("tilemap_get_cell_y_at_pixel", "", map, args, &column, &row)) Result_Real(result, row);
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Does nothing for a map that is not on a layer. The result stays -1 in every case.
  CLayerTilemapElement* map = Start(result, -1, argc, 2, "tilemap_clear", args, false);
  if (map == nullptr || map->m_pLayer == nullptr) return;
  if (!HasCells(map)) {
    QZError("tilemap_clear() - tilemap element corrupted");
    return;
  }
  const uint32_t word = static_cast<uint32_t>(QZGetInt32(args, 1));
  // Counted in 64 bits like the other cell offsets. The fill writes the word as given, with no
  // tile-set check.
  const int64_t cells = static_cast<int64_t>(map->m_mapWidth) * map->m_mapHeight;
  for (int64_t i = 0; i < cells; ++i) map->m_pTiledata[i] = word;
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Replaces the map's own mask, which IndexFits ANDs into every later index check.
  if (CLayerTilemapElement* m = Start(result, -1, argc, 2, "tilemap_set_mask", args, true)) m->m_tiledataMask = QZGetUint32(args, 1);
}
void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_mask", args, true)) Result_Real(result, m->m_tiledataMask);
}
void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Answers the stored frame as it is.
  if (CLayerTilemapElement* m = Start(result, -1, argc, 1, "tilemap_get_frame", args, true)) Result_Real(result, m->m_frame);
}

}  // namespace layerfn
