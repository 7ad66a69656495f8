// The legacy tile built-ins: single tiles (tile elements) placed on layers, created, destroyed,
// queried and changed field by field; see Function_Layer.h. Setters on another kind of element
// change nothing; getters answer their missing value.
#include "core/Console.h"
#include "room/Function_Layer.h"

namespace layerfn {

namespace {

// Looks up the element named by args[0] through ElementOfKind with the tile kind. A non-tile
// element gives null, which is why setters on other kinds change nothing.
CLayerTileElement* Tile(RValue* args) { return ElementOfKind<CLayerTileElement>(args, eLayerElementType_Tile); }

// The count messages quote the name: "\"layer_tile_x\"() - wrong number of arguments".
bool QuotedCountIs(int argc, int want, const char* name) {
  // Passes only an exact count. Any other count raises the quoted error and the handler falls
  // back.
  if (argc == want) return true;
  QZError("\"%s\"() - wrong number of arguments", name);
  return false;
}

// The setters also need a target room before they look for the tile. The result stays -1 in every
// case, even after a value is written.
CLayerTileElement* Setter(RValue& result, int argc, RValue* args, const char* name) {
  Result_Real(result, -1.0);
  return QuotedCountIs(argc, 2, name) && TargetRoom() != nullptr ? Tile(args) : nullptr;
}

// A wrong count answers -1. A found count answers `missing` until the caller overwrites it with
// the tile's field.
CLayerTileElement* Getter(RValue& result, int argc, RValue* args, const char* name, double missing) {
  Result_Real(result, -1.0);
  if (!QuotedCountIs(argc, 1, name)) return nullptr;
  Result_Real(result, missing);
  return Tile(args);
}

}  // namespace

// Takes one or two arguments. With one, it asks whether args[0] names any element in the room;
// this branch does not check the kind. With two, args[0] is a layer and the element must be a tile
// on it.
void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (argc != 1 && argc != 2) {
    QZError("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CRoom* room = TargetRoom();
  if (argc == 1) {
    Result_Real(result, ElementArg(room, args, 0) != nullptr ? 1.0 : 0.0);
    return;
  }
  if (CLayer* layer = LayerArg(room, args, 0)) Result_Real(result, LayerElementIs(layer, args, eLayerElementType_Tile));
}

void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  // Arguments are layer, x, y, sprite, then the source region's x offset, y offset, width and
  // height.
  if (!CountIs(argc, 8, "layer_tile_create")) return;
  CRoom* room = TargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    // Unlike the sprite and tilemap creators, a missing layer here is only written to the console
    // and raises no error. The result stays -1.
    dbg_csol->Output("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  CLayerTileElement* tile = CLayerManager::GetNewTileElement();
  tile->m_spriteIndex = QZGetInt32(args, 3);
  tile->m_x = QZGetFloat(args, 1);
  tile->m_y = QZGetFloat(args, 2);
  tile->m_xo = QZGetInt32(args, 4);
  tile->m_yo = QZGetInt32(args, 5);
  tile->m_width = QZGetInt32(args, 6);
  tile->m_height = QZGetInt32(args, 7);
  // New tiles start visible, whatever the other fields say.
  tile->m_tileVisible = 1;
  Result_Real(result, AddElement(room, layer, tile));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, "layer_tile_destroy")) return;
  // Without a target room nothing is removed. The result stays -1 either way.
  if (CRoom* room = TargetRoom()) CLayerManager::RemoveElement(room, QZGetInt32(args, 0), true, false);
}

void F_LayerTileChange(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_change")) t->m_spriteIndex = QZGetInt32(a, 1);
}
void F_LayerTileXScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_xscale")) t->m_xscale = QZGetFloat(a, 1);
}
void F_LayerTileYScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_yscale")) t->m_yscale = QZGetFloat(a, 1);
}
void F_LayerTileBlend(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  // Read as a float and truncated: 255.7 stores 255.
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_blend"))
    t->m_blend = static_cast<uint32_t>(static_cast<int64_t>(QZGetFloat(a, 1)));
}
void F_LayerTileAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_alpha")) t->m_alpha = QZGetFloat(a, 1);
}
void F_LayerTileX(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_x")) t->m_x = QZGetFloat(a, 1);
}
void F_LayerTileY(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_y")) t->m_y = QZGetFloat(a, 1);
}
void F_LayerTileVisible(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  // Any nonzero float counts as visible, so 0.5 stores true and only exactly 0 hides the tile.
  if (CLayerTileElement* t = Setter(r, n, a, "layer_tile_visible")) t->m_tileVisible = QZGetFloat(a, 1) != 0.0f;
}

// Arguments are tile, then x offset, y offset, width and height of the source region. The result
// stays -1 whether or not a tile was found.
void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 5, "layer_tile_region")) return;
  if (CLayerTileElement* t = Tile(args)) {
    t->m_xo = QZGetInt32(args, 1);
    t->m_yo = QZGetInt32(args, 2);
    t->m_width = QZGetInt32(args, 3);
    t->m_height = QZGetInt32(args, 4);
  }
}

void F_LayerTileGetSprite(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_sprite", -1)) Result_Real(r, t->m_spriteIndex);
}
void F_LayerTileGetXScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_xscale", 1)) Result_Real(r, t->m_xscale);
}
void F_LayerTileGetYScale(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_yscale", 1)) Result_Real(r, t->m_yscale);
}
void F_LayerTileGetBlend(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_blend", 0)) Result_Real(r, t->m_blend);
}
void F_LayerTileGetAlpha(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_alpha", 0)) Result_Real(r, t->m_alpha);
}
void F_LayerTileGetX(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_x", 0)) Result_Real(r, t->m_x);
}
void F_LayerTileGetY(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_y", 0)) Result_Real(r, t->m_y);
}
void F_LayerTileGetVisible(RValue& r, CInstance*, CInstance*, int n, RValue* a) {
  // The stored flag is answered as 1 or 0.
  if (CLayerTileElement* t = Getter(r, n, a, "layer_tile_get_visible", 0)) Result_Real(r, t->m_tileVisible ? 1.0 : 0.0);
}

// Answers a four-cell array in the order x offset, y offset, width, height. A missing tile or a
// wrong count leaves the plain -1.
void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 1, "layer_tile_get_region")) return;
  if (CLayerTileElement* t = Tile(args)) {
    RValue* cells = ResultArray(result, 4);
    cells[0].val = t->m_xo;
    cells[1].val = t->m_yo;
    cells[2].val = t->m_width;
    cells[3].val = t->m_height;
  }
}

}  // namespace layerfn
