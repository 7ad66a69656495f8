// Tile-map drawing. A tile map is drawn cell by cell from a tile set (a background laid out as a
// grid of equal tiles with borders). When the tile set's image sits untrimmed in a texture, the
// cells visible through the given rectangle are written as textured quads straight into the
// vertex batch, reserving room for many tiles at once and giving back what was not filled;
// otherwise every cell goes through the background's general part drawing. Cell words whose tile
// index lies outside the tile set are not drawn. Main thread only.
#pragma once

#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;
struct Texture;
struct tagQZRECT;

// Tile data word bits (the index is the low 19 bits; 0 is an empty cell).
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;

// The drawing parameters of a tile set: *texture null when it cannot be drawn; texture units of the
// first tile, one tile and the stride from tile to tile; the page entry's scale; whether the fast
// path applies. Nothing happens for a null texture out-parameter.
void CalcLayerTilemapParams(CBackground* tileset, Texture** texture, float& startU, float& startV, float& tileU,
                            float& tileV, float& strideU, float& strideV, float& scaleX, float& scaleY, bool& fast);
// One tile data word (masked with the global tile mask) at (x, y) and depth.
void DrawTile(tagQZRECT* rect, CBackground* tileset, unsigned word, int frame, float x, float y, float depth);
// With a layer: at (m_x + layer x offset, m_y + layer y offset) and the current depth; without,
// at (x, y) with that depth.
void DrawLayerTilemapElement(tagQZRECT* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);
