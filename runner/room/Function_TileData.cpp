// The tile data word built-ins (building and taking apart the word of one tile-map cell), the
// global tile mask and the drawing of single tiles and whole maps at will; see Function_Layer.h.
// Words are read as int32 and answered as the signed 32-bit number, so a word with bit 31 set
// comes back negative, and a word that tilemap_get answered above 0x7FFFFFFF goes back in whole.
#include "core/Console.h"
#include "draw/Background.h"
#include "draw/GraphicsState.h"
#include "draw/Transform3D.h"
#include "room/Function_Layer.h"
#include "room/TilemapDraw.h"
#include "run/Instance.h"
#include "sprite/Sprite.h"

namespace layerfn {

namespace {

constexpr uint32_t kIndexBits = 0x7FFFF;
constexpr uint32_t kMirror = 0x10000000;
constexpr uint32_t kFlip = 0x20000000;
constexpr uint32_t kRotate = 0x40000000;

void ResultWord(RValue& result, uint32_t word) { Result_Real(result, static_cast<int32_t>(word)); }

// An instance draws at its depth; code run outside an instance at the current drawing depth.
float DrawDepth(CInstance* self) { return self != nullptr ? self->i_depth : GR_Depth; }

// The room rectangle visible through the current camera, view or GUI view.
tagQZRECT RoomExtents() { return {g_roomExtents[0], g_roomExtents[1], g_roomExtents[2], g_roomExtents[3]}; }

// word with bit set when the flag argument is above 0.5, cleared otherwise.
void SetBit(RValue& result, int argc, RValue* args, const char* name, uint32_t bit) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 2, name)) return;
  const uint32_t word = static_cast<uint32_t>(QZGetInt32(args, 0));
  ResultWord(result, QZGetFloat(args, 1) > 0.5f ? word | bit : word & ~bit);
}

// 1 when the word has any of bits, else 0.
void GetBits(RValue& result, int argc, RValue* args, const char* name, uint32_t bits, bool whenSet) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, name)) return;
  const bool set = (static_cast<uint32_t>(QZGetInt32(args, 0)) & bits) != 0;
  Result_Real(result, set == whenSet ? 1.0 : 0.0);
}

}  // namespace

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (CountIs(argc, 1, "tile_set_empty")) ResultWord(result, static_cast<uint32_t>(QZGetInt32(args, 0)) & ~kIndexBits);
}

// The index is not masked: its bits above bit 18 land in the word's upper bits.
void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 2, "tile_set_index")) return;
  const uint32_t word = static_cast<uint32_t>(QZGetInt32(args, 0));
  ResultWord(result, (word & ~kIndexBits) | static_cast<uint32_t>(QZGetInt32(args, 1)));
}

void F_TileSetFlip(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBit(r, n, a, "tile_set_flip", kFlip); }
void F_TileSetMirror(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBit(r, n, a, "tile_set_mirror", kMirror); }
void F_TileSetRotate(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetBit(r, n, a, "tile_set_rotate", kRotate); }

void F_TileGetEmpty(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  GetBits(r, n, a, "tilemap_tile_get_empty", kIndexBits, false);
}
void F_TileGetFlip(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetBits(r, n, a, "tilemap_tile_get_flip", kFlip, true); }
void F_TileGetMirror(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  GetBits(r, n, a, "tilemap_tile_get_mirror", kMirror, true);
}
void F_TileGetRotate(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  GetBits(r, n, a, "tilemap_tile_get_rotate", kRotate, true);
}

void F_TileGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (CountIs(argc, 1, "tilemap_tile_get_index")) Result_Real(result, static_cast<uint32_t>(QZGetInt32(args, 0)) & kIndexBits);
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (CountIs(argc, 1, "tilemap_set_global_mask")) CLayerManager::m_TiledataMask = QZGetUint32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, CLayerManager::m_TiledataMask);
}

// ---- Drawing at will ---------------------------------------------------------------------------

// The tile index is tested against the tile set unmasked; drawing masks the word with the global
// mask and draws nothing for index 0.
void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 5, "draw_tile")) return;
  CBackground* tileset = Background_Data(QZGetInt32(args, 0));
  if (tileset == nullptr) {
    dbg_csol->Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t word = static_cast<uint32_t>(QZGetInt32(args, 1));
  if (static_cast<int64_t>(word & kIndexBits) >= tileset->m_tileCount) {
    dbg_csol->Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  const int frame = QZGetInt32(args, 2);
  const float x = QZGetFloat(args, 3);
  const float y = QZGetFloat(args, 4);
  tagQZRECT extents = RoomExtents();
  DrawTile(&extents, tileset, word, frame, x, y, DrawDepth(self));
}

// The map's top-left corner goes to (x, y): its own position and its layer's offset are ignored,
// and it need not be on a layer.
void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 3, "draw_tilemap")) return;
  auto* map = ElementOfKind<CLayerTilemapElement>(args, eLayerElementType_Tilemap);
  if (map == nullptr) {
    dbg_csol->Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (map->m_pTiledata == nullptr) {
    QZError("draw_tilemap() - tilemap element corrupted");
    return;
  }
  const float x = QZGetFloat(args, 1);
  const float y = QZGetFloat(args, 2);
  tagQZRECT extents = RoomExtents();
  DrawLayerTilemapElement(&extents, nullptr, map, x, y, DrawDepth(self));
}

}  // namespace layerfn
