// Tile-map drawing; see TilemapDraw.h.
#include "room/TilemapDraw.h"

#include <algorithm>
#include <cmath>

#include "draw/Background.h"
#include "draw/DrawVertex.h"
#include "draw/OpaqueDraw.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/Texture.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "sprite/Sprite.h"

namespace {

// Every tile vertex uses this colour, so tiles draw untinted at full alpha.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// start is the first tile's top-left texture coordinate, tile is one tile's extent, and stride is
// the step between tiles including a border on each side. scale is page pixels per image pixel.
// fast means quads are written straight into the batch.
struct TilesetParams {
  Texture* texture = nullptr;
  float startU = 0, startV = 0, tileU = 0, tileV = 0, strideU = 0, strideV = 0, scaleX = 1, scaleY = 1;
  bool fast = false;
};

TilesetParams ParamsOf(CBackground* tileset) {
  TilesetParams p;
  CalcLayerTilemapParams(tileset, &p.texture, p.startU, p.startV, p.tileU, p.tileV, p.strideU, p.strideV, p.scaleX,
                         p.scaleY, p.fast);
  return p;
}

// The tile set's image on its texture, in texels: its page entry's place, or the whole texture.
struct TexelRect {
  int x, y, w, h;
};
TexelRect ImageOf(CBackground* tileset, const Texture* texture) {
  int slot = -1;
  QZTPageEntry* entry = nullptr;
  if (GR_Texture_Handle(tileset->GetTexture(), &slot, &entry) == eTexHandle_PageEntry && entry != nullptr)
    return {entry->x, entry->y, entry->w, entry->h};
  return {0, 0, texture->m_Width, texture->m_Height};
}

// Corner texture coordinates of a quad by the word's mirror, flip and rotate bits: for the corners
// top-left, top-right, bottom-left, bottom-right, whether u is the right edge and v the bottom one.
// Mirror and flip act on the tile image first, then rotate turns it 90 degrees clockwise.
struct CornerUV {
  uint8_t right, bottom;
};
// The row is Transform(word). Row 4 (rotate only) puts the image's bottom-left at the quad's
// top-left and its top-left at the top-right, which is a clockwise quarter turn.
constexpr CornerUV kCornerUV[8][4] = {
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},  // none
    {{1, 0}, {0, 0}, {1, 1}, {0, 1}},  // mirror
    {{0, 1}, {1, 1}, {0, 0}, {1, 0}},  // flip
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},  // mirror, flip
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},  // rotate
    {{1, 1}, {1, 0}, {0, 1}, {0, 0}},  // mirror, rotate
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},  // flip, rotate
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},  // mirror, flip, rotate
};

// Mirror, flip and rotate (bits 28 to 30) as 0 to 7.
inline int Transform(uint32_t word) { return static_cast<int>((word >> 28) & 7u); }

// A frame number wrapped into [0, frames).
inline int WrapFrame(int frame, int frames) {
  // % keeps the sign of the left operand, so -1 with 4 frames gives -1, then 3. Callers run
  // Drawable first, so frames is positive.
  frame %= frames;
  return frame < 0 ? frame + frames : frame;
}

// The tile a word shows in a frame (0: nothing), from the tile set's frame table. A word or a
// frame-table entry naming a tile outside the set shows nothing.
inline uint32_t ShownTile(const CBackground* tileset, uint32_t word, int frame) {
  const uint32_t index = word & kTileIndexMask;
  const auto count = static_cast<uint32_t>(tileset->m_tileCount);
  if (index == 0 || index >= count) return 0;
  // The table holds m_framesPerTile entries per tile, so index 3 with frame 2 and 4 frames per
  // tile reads entry 14. frame must already be in [0, m_framesPerTile).
  const auto shown = static_cast<uint32_t>(
      tileset->m_pTileIds[index * static_cast<uint32_t>(tileset->m_framesPerTile) + static_cast<uint32_t>(frame)]);
  return shown < count ? shown : 0;
}

bool Drawable(const CBackground* tileset) {
  // These tests keep the later modulo by columns and frames, and the tile-size arithmetic, away
  // from zero.
  return tileset->m_pTileIds != nullptr && tileset->m_tileColumns > 0 && tileset->m_framesPerTile > 0 &&
         tileset->m_tileWidth > 0 && tileset->m_tileHeight > 0;
}

// Six vertices (two triangles) of one tile at (x, y).
inline void WriteQuad(SVertex* v, const TilesetParams& p, const CBackground* tileset, uint32_t word, uint32_t tile,
                      float x, float y, float z, float tw, float th) {
  const auto columns = static_cast<uint32_t>(tileset->m_tileColumns);
  // With 8 columns, tile 19 is column 3, row 2, so uL = 3 × strideU + startU.
  const float uL = static_cast<float>(tile % columns) * p.strideU + p.startU;
  const float vT = static_cast<float>(tile / columns) * p.strideV + p.startV;
  const float u[2] = {uL, uL + p.tileU};
  const float vv[2] = {vT, vT + p.tileV};
  const CornerUV* c = kCornerUV[Transform(word)];
  const SVertex tl = {x, y, z, kOpaqueWhite, u[c[0].right], vv[c[0].bottom]};
  const SVertex tr = {x + tw, y, z, kOpaqueWhite, u[c[1].right], vv[c[1].bottom]};
  const SVertex bl = {x, y + th, z, kOpaqueWhite, u[c[2].right], vv[c[2].bottom]};
  const SVertex br = {x + tw, y + th, z, kOpaqueWhite, u[c[3].right], vv[c[3].bottom]};
  // The two triangles tl, tr, bl and bl, tr, br share the tr–bl diagonal.
  v[0] = tl;
  v[1] = tr;
  v[2] = bl;
  v[3] = bl;
  v[4] = tr;
  v[5] = br;
}

// One tile through the background's general drawing (trimmed tile sets).
void DrawGeneralTile(CBackground* tileset, const TilesetParams& p, uint32_t word, uint32_t tile, float x, float y) {
  const auto columns = static_cast<uint32_t>(tileset->m_tileColumns);
  const auto column = static_cast<float>(tile % columns), row = static_cast<float>(tile / columns);
  const auto tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
  const auto bx = static_cast<float>(tileset->m_tileXBorder), by = static_cast<float>(tileset->m_tileYBorder);
  const float m = (word & kTileMirror) != 0 ? 1.0f : 0.0f;
  const float f = (word & kTileFlip) != 0 ? 1.0f : 0.0f;
  const bool rotate = (word & kTileRotate) != 0;
  const float hw = tw / 2, hh = th / 2;
  float px, py;
  if (!rotate) {
    // Mirroring makes the x scale -1, so the pivot moves one tile width right to stay in the cell:
    // width 16 gives px = x + 16. When rotated, px is x plus the height unless flipped, and
    // mirroring moves py down by the width.
    px = x + hw - hw * (1 - 2 * m);
    py = y + hh - hh * (1 - 2 * f);
  } else {
    px = x + hh * (1 - 2 * f) + hh;
    py = y + hw - hw * (1 - 2 * m);
  }
  // Each column step is a tile plus two borders, plus one leading border, all scaled to page
  // pixels. Dividing the draw scale by the page scale lands the tile at its unscaled size.
  tileset->DrawGeneral((2 * bx * p.scaleX + p.scaleX * tw) * column + bx * p.scaleX,
                       (2 * by * p.scaleY + p.scaleY * th) * row + by * p.scaleY, p.scaleX * tw, p.scaleY * th, px, py,
                       (1 - 2 * m) / p.scaleX, (1 - 2 * f) / p.scaleY, rotate ? -90.0f : 0.0f, kOpaqueWhite,
                       kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, 1.0f);
}

// The visible cells of the map written straight into the batch, in reservations of at most
// `batch` tiles; the last reservation gives back what it did not fill.
void DrawFastCells(const tagQZRECT& rect, const CLayerTilemapElement* map, CBackground* tileset,
                   const TilesetParams& p, uint32_t mask, int frame, float px, float py, float z) {
  const auto tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
  const float qx = std::trunc(px), qy = std::trunc(py);
  // Visible columns run from the truncated (left - x) / width up to, but not including, (right - x
  // + width) / width, clamped to the map. Left 100, right 300, origin 0 and width 32 give columns
  // 3 to 9.
  const int c0 = std::max(0, static_cast<int>((rect.left - qx) / tw));
  const int r0 = std::max(0, static_cast<int>((rect.top - qy) / th));
  const int c1 = std::min(map->m_mapWidth, static_cast<int>((rect.right - qx + tw) / tw));
  const int r1 = std::min(map->m_mapHeight, static_cast<int>((rect.bottom - qy + th) / th));
  if (r1 <= r0 || c1 <= c0) return;
  // Each reservation holds as many tiles as the dynamic vertex limit fits at six vertices each,
  // and never fewer than 1.
  const int batch = std::max(1, Graphics::GetMaxDynamicVertexCount() / 6);
  // Counts every remaining cell, empty or not, so a reservation can exceed the tiles left. For
  // example, 10 cells left with 3 empty reserves 10, fills 7, and gives back 18 vertices at the
  // end.
  int64_t cellsLeft = static_cast<int64_t>(r1 - r0) * (c1 - c0);
  SVertex* out = nullptr;
  int room = 0;
  for (int r = r0; r < r1; ++r) {
    const uint32_t* row = map->m_pTiledata + static_cast<int64_t>(r) * map->m_mapWidth;
    const float y = static_cast<float>(r) * th + py;
    for (int c = c0; c < c1; ++c, --cellsLeft) {
      const uint32_t word = row[c] & mask;
      const uint32_t tile = ShownTile(tileset, word, frame);
      if (tile == 0) continue;
      if (room == 0) {
        room = static_cast<int>(std::min<int64_t>(cellsLeft, batch));
        out = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, p.texture, kVertexFormat_PosColourTex,
                                                         room * 6));
        // A failed allocation ends drawing of the whole map.
        if (out == nullptr) return;
      }
      WriteQuad(out, p, tileset, word, tile, static_cast<float>(c) * tw + px, y, z, tw, th);
      out += 6;
      --room;
    }
  }
  if (room > 0) Graphics::FreeVerts(room * 6);
}

}  // namespace

void CalcLayerTilemapParams(CBackground* tileset, Texture** texture, float& startU, float& startV, float& tileU,
                            float& tileV, float& strideU, float& strideV, float& scaleX, float& scaleY, bool& fast) {
  // Without a texture out-pointer nothing is written. texture and fast are reset first, so each
  // early return leaves a null texture, while the other outputs keep what the caller passed in.
  if (texture == nullptr) return;
  *texture = nullptr;
  fast = false;
  if (tileset == nullptr) return;
  const auto tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
  const auto bx = static_cast<float>(tileset->m_tileXBorder), by = static_cast<float>(tileset->m_tileYBorder);
  int slot = -1;
  QZTPageEntry* entry = nullptr;
  const eTextureHandle kind = GR_Texture_Handle(tileset->GetTexture(), &slot, &entry);
  TextureEntry* record = slot >= 0 ? GR_Texture_Get(slot) : nullptr;
  if (record == nullptr || record->m_pTexture == nullptr) return;
  if (kind == eTexHandle_Slot) {
    const auto w = static_cast<float>(tileset->GetWidth()), h = static_cast<float>(tileset->GetHeight());
    if (w <= 0 || h <= 0) return;
    *texture = record->m_pTexture;
    // UVs are fractions of the image. 16-wide tiles with 1-pixel borders in a 180-wide image give
    // tileU 16/180, startU 1/180 and strideU 18/180.
    tileU = tw / w;
    tileV = th / h;
    startU = bx / w;
    startV = by / h;
    strideU = 2 * startU + tileU;
    strideV = 2 * startV + tileV;
    scaleX = scaleY = 1.0f;
    fast = true;
    return;
  }
  if (kind != eTexHandle_PageEntry || entry == nullptr) return;
  *texture = record->m_pTexture;
  const float rw = record->m_TexelW, rh = record->m_TexelH;
  // Untrimmed means the page holds the whole image with no offset or crop, so the tile grid maps
  // straight onto the entry.
  const bool untrimmed =
      entry->xoffset == 0 && entry->yoffset == 0 && entry->CropWidth == entry->OW && entry->CropHeight == entry->OH;
  if (untrimmed && entry->CropWidth > 0 && entry->CropHeight > 0) {
    // An image 256 wide stored 128 wide on the page gives scaleX 0.5.
    scaleX = static_cast<float>(entry->w) / static_cast<float>(entry->CropWidth);
    scaleY = static_cast<float>(entry->h) / static_cast<float>(entry->CropHeight);
    tileU = tw * rw * scaleX;
    tileV = th * rh * scaleY;
    const float bu = bx * rw * scaleX, bv = by * rh * scaleY;
    startU = static_cast<float>(entry->x) * rw + bu;
    startV = static_cast<float>(entry->y) * rh + bv;
    strideU = 2 * bu + tileU;
    strideV = 2 * bv + tileV;
    fast = true;
    return;
  }
  // A trimmed image cannot be addressed by the grid, so fast stays false and only the scales are
  // set, for DrawGeneralTile.
  scaleX = entry->OW > 0 ? static_cast<float>(entry->w) / static_cast<float>(entry->OW) : 1.0f;
  scaleY = entry->OH > 0 ? static_cast<float>(entry->h) / static_cast<float>(entry->OH) : 1.0f;
}

void DrawTile(tagQZRECT* rect, CBackground* tileset, unsigned word, int frame, float x, float y, float depth) {
  if (rect == nullptr || tileset == nullptr || !Drawable(tileset)) return;
  const TilesetParams p = ParamsOf(tileset);
  if (p.texture == nullptr) return;
  word &= CLayerManager::m_TiledataMask;
  frame = WrapFrame(frame, tileset->m_framesPerTile);
  const uint32_t tile = ShownTile(tileset, word, frame);
  if (tile == 0) return;
  if (p.fast) {
    auto* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, p.texture, kVertexFormat_PosColourTex, 6));
    if (v != nullptr)
      WriteQuad(v, p, tileset, word, tile, x, y, depth, static_cast<float>(tileset->m_tileWidth),
                static_cast<float>(tileset->m_tileHeight));
  } else {
    DrawGeneralTile(tileset, p, word, tile, x, y);
  }
}

void DrawLayerTilemapElement(tagQZRECT* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth) {
  if (element == nullptr || element->m_pTiledata == nullptr || !Background_Exists(element->m_tilesetIndex)) return;
  CBackground* tileset = Background_Data(element->m_tilesetIndex);
  if (!Drawable(tileset)) return;
  const TilesetParams p = ParamsOf(tileset);
  if (p.texture == nullptr) return;
  float px = x, py = y, z = depth;
  // On a layer, the element's position plus the layer offset, and the current GR_Depth, replace
  // the x, y and depth passed in.
  if (layer != nullptr) {
    px = element->m_x + layer->m_xoffset;
    py = element->m_y + layer->m_yoffset;
    z = GR_Depth;
  }
  // A bit survives only if both the element's mask and the global mask keep it.
  const uint32_t mask = element->m_tiledataMask & CLayerManager::m_TiledataMask;
  const int frame = WrapFrame(static_cast<int>(element->m_frame), tileset->m_framesPerTile);
  if (p.fast) {
    // Every vertex is opaque white: a tile set whose image is opaque throughout, around its edges
    // too, draws the same pixels without blending (a screen border of such tiles covers a large
    // part of the window).
    static constexpr uint32_t kWhites[4] = {kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite};
    const TexelRect image = ImageOf(tileset, p.texture);
    // The object lives until the return, so it spans the whole cell drawing. It is given the tile
    // set's image rectangle on its texture.
    const OpaqueDraw opaque(p.texture, image.x, image.y, image.w, image.h, kWhites);
    // The fast path draws only the cells under rect, and draws nothing when rect is null.
    if (rect != nullptr) DrawFastCells(*rect, element, tileset, p, mask, frame, px, py, z);
    return;
  }
  const auto tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
  // The general path draws every non-empty cell of the map without testing it against rect.
  for (int r = 0; r < element->m_mapHeight; ++r) {
    for (int c = 0; c < element->m_mapWidth; ++c) {
      const uint32_t word = element->m_pTiledata[static_cast<int64_t>(r) * element->m_mapWidth + c] & mask;
      const uint32_t tile = ShownTile(tileset, word, frame);
      if (tile != 0) DrawGeneralTile(tileset, p, word, tile, static_cast<float>(c) * tw + px, static_cast<float>(r) * th + py);
    }
  }
}
