// Texture-page drawing; see TextureDraw.h. Every drawer computes its corners with float arithmetic
// and writes straight into batch memory; texture coordinates use the slot's stored reciprocals.
#include "draw/TextureDraw.h"

#include <cmath>

#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/OpaqueDraw.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"

namespace {

// A point in screen space; every four-corner array here is ordered top-left, top-right,
// bottom-right, bottom-left, as laid out before any turn.
struct Corner {
  float x, y;
};

// Texture coordinates of the top-left (u0, v0) and bottom-right (u1, v1) corners, made by
// multiplying texel positions by the slot's reciprocals m_TexelW and m_TexelH.
struct UVRect {
  float u0, v0, u1, v1;
};

// The slot of a page entry's page, or null when the entry or its page is unusable.
TextureEntry* PageSlot(const QZTPageEntry* entry) {
  return entry != nullptr ? GR_Texture_Get(entry->tp) : nullptr;
}

// Changes the entry itself, for every later draw: PartUV divides by the crop size, and a zero crop
// would also make a zero-sized quad.
void FixZeroCrop(QZTPageEntry* entry) {
  if (entry->CropWidth == 0) entry->CropWidth = 1;
  if (entry->CropHeight == 0) entry->CropHeight = 1;
}

// The entry's source rectangle on its page, in texture coordinates; x = 32 and w = 16 on a page
// whose m_TexelW is 1/256 give u0 = 0.125 and u1 = 0.1875.
UVRect PageUV(const QZTPageEntry* e, const TextureEntry* slot) {
  return {e->x * slot->m_TexelW, e->y * slot->m_TexelH, (e->x + e->w) * slot->m_TexelW,
          (e->y + e->h) * slot->m_TexelH};
}

// A colour with alpha x 255 rounded to nearest and limited to 0..255 in the top byte.
uint32_t RoundedWord(uint32_t colour, float alpha) {
  // nearbyint follows the current rounding mode, round-half-to-even by default, so alpha 0.5 gives
  // 127.5 and then 128.
  const float b = std::nearbyint(alpha * 255.0f);
  // Written as !(b > 0) so that a NaN or negative alpha gives 0; alpha 2 gives 510, which is
  // limited to 255.
  const uint32_t a = !(b > 0.0f) ? 0u : (b >= 255.0f ? 255u : static_cast<uint32_t>(b));
  return (colour & 0xFFFFFFu) | (a << 24);
}

// A colour with alpha x 255 truncated and limited, the word whole-texture drawers use.
uint32_t TruncatedWord(uint32_t colour, float alpha) { return GR_Color_To_D3DColor(colour, ConvertAlpha(alpha)); }

// Reserves `count` vertices of a triangle list bound to `texture`; each caller writes every vertex
// it asks for, six per quad.
SVertex* Alloc(Texture* texture, int count) {
  return static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, count));
}

// Every vertex of a quad gets the same depth; u and w are the horizontal and vertical texture
// coordinates.
void Put(SVertex& v, Corner p, float z, uint32_t colour, float u, float w) { v = {p.x, p.y, z, colour, u, w}; }

// The transform GR_Texture_SetQuadTransform set: (a, b, c, d, tx, ty).
bool g_HasQuadTransform = false;
// Read only while g_HasQuadTransform is true; the values left from an earlier call are otherwise
// ignored.
float g_QuadTransform[6];

// The corners as written: mapped by the quad transform into `scratch` when one is set.
const Corner* Mapped(const Corner* p, Corner* scratch) {
  // Without a transform the caller's corners are used directly and `scratch` stays unwritten.
  if (!g_HasQuadTransform) return p;
  const float* t = g_QuadTransform;
  // An affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty; (1, 0, 0, 1, 5, 0) moves every corner
  // 5 pixels right.
  for (int i = 0; i < 4; ++i) scratch[i] = {t[0] * p[i].x + t[2] * p[i].y + t[4], t[1] * p[i].x + t[3] * p[i].y + t[5]};
  return scratch;
}

// Two triangles (TL, TR, BR) and (BR, BL, TL); corners and colours in the order TL, TR, BR, BL.
void WriteQuad(SVertex* v, const Corner* corners, const uint32_t* c, const UVRect& uv) {
  // `scratch` lives on this frame, so the pointer Mapped returns is used only inside this call.
  Corner scratch[4];
  const Corner* p = Mapped(corners, scratch);
  const float z = GR_Depth;
  Put(v[0], p[0], z, c[0], uv.u0, uv.v0);
  Put(v[1], p[1], z, c[1], uv.u1, uv.v0);
  Put(v[2], p[2], z, c[2], uv.u1, uv.v1);
  // In a triangle list the shared corners BR and TL are written twice, which is why each quad
  // takes six vertices.
  Put(v[3], p[2], z, c[2], uv.u1, uv.v1);
  Put(v[4], p[3], z, c[3], uv.u0, uv.v1);
  Put(v[5], p[0], z, c[0], uv.u0, uv.v0);
}

// Two triangles (TL, TR, BL) and (TR, BR, BL): the order of the trimmed part drawers.
void WriteQuadPartOrder(SVertex* v, const Corner* corners, const uint32_t* c, const UVRect& uv) {
  Corner scratch[4];
  const Corner* p = Mapped(corners, scratch);
  const float z = GR_Depth;
  Put(v[0], p[0], z, c[0], uv.u0, uv.v0);
  Put(v[1], p[1], z, c[1], uv.u1, uv.v0);
  // This order splits the quad along the TR-BL diagonal instead of TL-BR; with four different
  // corner colours the choice of diagonal changes how colours blend across the quad.
  Put(v[2], p[3], z, c[3], uv.u0, uv.v1);
  Put(v[3], p[1], z, c[1], uv.u1, uv.v0);
  Put(v[4], p[2], z, c[2], uv.u1, uv.v1);
  Put(v[5], p[3], z, c[3], uv.u0, uv.v1);
}

void Quad(Texture* texture, const Corner* p, const uint32_t* c, const UVRect& uv) {
  // Each quad takes its own six-vertex allocation.
  WriteQuad(Alloc(texture, 6), p, c, uv);
}

// The rectangle (left, top)-(right, bottom) of offsets from (x, y), turned by angle radians
// (counter-clockwise on screen) unless the angle is below the threshold.
void Corners(Corner* p, float x, float y, float left, float top, float right, float bottom, float angle,
             float threshold) {
  // `angle != angle` is true only for NaN, so a NaN angle draws the unturned rectangle. Callers
  // that pass angle 0 with threshold 1 never turn.
  if (std::fabs(angle) < threshold || angle != angle) {
    p[0] = {x + left, y + top};
    p[1] = {x + right, y + top};
    p[2] = {x + right, y + bottom};
    p[3] = {x + left, y + bottom};
    return;
  }
  // With y pointing down, angle pi/2 turns the offset (1, 0) into (x, y - 1), which points up the
  // screen, hence counter-clockwise.
  const float s = std::sin(angle), c = std::cos(angle);
  const auto turn = [&](float ox, float oy) { return Corner{x + ox * c + oy * s, y - ox * s + oy * c}; };
  p[0] = turn(left, top);
  p[1] = turn(right, top);
  p[2] = turn(right, bottom);
  p[3] = turn(left, bottom);
}

void FourOf(uint32_t* out, uint32_t word) { out[0] = out[1] = out[2] = out[3] = word; }

// A slot of size 0 becomes 8 x 8 so the whole-texture drawers have something to show.
void FixEmptySlot(TextureEntry* slot) {
  // Changes the slot itself; the reciprocals 0.125 match the size 8, so width times reciprocal is
  // 1 and the whole texture is mapped.
  if (slot->m_Width != 0 && slot->m_Height != 0) return;
  slot->m_Width = 8;
  slot->m_Height = 8;
  slot->m_TexelW = 0.125f;
  slot->m_TexelH = 0.125f;
}

// The visible part of a frame rectangle after trimming (steps shared by both part drawers).
struct Part {
  // left and top are positions inside the cropped image, w and h the visible size, and x and y the
  // screen point moved past the trimmed-off part.
  float left, top, w, h, x, y;
};

// The requested rectangle is in frame pixels, which include the entry's xoffset/yoffset border.
// Example: xoffset 4, left 0, width 10, xscale 2, angle 0 gives d = 4, width 6, left 0 and x + 8;
// with CropWidth 5 the visible width becomes 5.
bool TrimPart(const QZTPageEntry* e, float left, float top, float width, float height, float x, float y, float sx,
              float sy, float angle, Part& out) {
  // The screen shift of a skipped border follows the same sin/cos turn that Corners applies, so a
  // turned part still lines up.
  const float s = std::sin(angle), c = std::cos(angle);
  if (left < e->xoffset) {
    const float d = e->xoffset - left;
    width -= d;
    left = 0;
    x += d * sx * c;
    y -= d * sx * s;
  } else {
    left -= e->xoffset;
  }
  if (top < e->yoffset) {
    const float d = e->yoffset - top;
    height -= d;
    top = 0;
    x += d * sy * s;
    y += d * sy * c;
  } else {
    top -= e->yoffset;
  }
  // Cuts the right and bottom edges at the crop size.
  const float vw = left + width > e->CropWidth ? e->CropWidth - left : width;
  const float vh = top + height > e->CropHeight ? e->CropHeight - top : height;
  // Written so that NaN sizes draw nothing.
  if (!(vw > 0.0f) || !(vh > 0.0f)) return false;
  out = {left, top, vw, vh, x, y};
  return true;
}

UVRect PartUV(const QZTPageEntry* e, const TextureEntry* slot, const Part& p) {
  // Crop pixels become page pixels through w / CropWidth, and the two differ when the stored image
  // is smaller than its crop; w 8 and CropWidth 16 give rx 0.5.
  const float rx = static_cast<float>(e->w) / static_cast<float>(e->CropWidth);
  const float ry = static_cast<float>(e->h) / static_cast<float>(e->CropHeight);
  const float u0 = (e->x + p.left * rx) * slot->m_TexelW;
  const float v0 = (e->y + p.top * ry) * slot->m_TexelH;
  return {u0, v0, u0 + p.w * rx * slot->m_TexelW, v0 + p.h * ry * slot->m_TexelH};
}

// False only when the entry has no usable slot. A part trimmed away to nothing returns true
// without drawing. partOrder picks the diagonal of the quad.
bool PagePart(QZTPageEntry* e, float left, float top, float width, float height, float x, float y, float sx, float sy,
              float angle, const uint32_t* colours, bool partOrder, float threshold) {
  TextureEntry* slot = PageSlot(e);
  if (slot == nullptr) return false;
  FixZeroCrop(e);
  Part p;
  if (!TrimPart(e, left, top, width, height, x, y, sx, sy, angle, p)) return true;
  Corner c[4];
  // The corners start at zero offset, so any turn is about the trimmed position (p.x, p.y).
  Corners(c, p.x, p.y, 0.0f, 0.0f, p.w * sx, p.h * sy, angle, threshold);
  SVertex* v = Alloc(slot->m_pTexture, 6);
  if (partOrder) {
    WriteQuadPartOrder(v, c, colours, PartUV(e, slot, p));
  } else {
    WriteQuad(v, c, colours, PartUV(e, slot, p));
  }
  return true;
}

// left, top, width and height are texel positions on the whole texture; no offsets are applied and
// nothing is trimmed.
bool IndexPart(int index, float left, float top, float width, float height, float x, float y, float sx, float sy,
               float angle, const uint32_t* colours, float threshold) {
  TextureEntry* slot = GR_Texture_Get(index);
  if (slot == nullptr) return false;
  Corner c[4];
  Corners(c, x, y, 0.0f, 0.0f, width * sx, height * sy, angle, threshold);
  const UVRect uv{left * slot->m_TexelW, top * slot->m_TexelH, (left + width) * slot->m_TexelW,
                  (top + height) * slot->m_TexelH};
  Quad(slot->m_pTexture, c, colours, uv);
  return true;
}

// The four given colours with a rounded alpha, marked with their corners when marking is on.
void PartColours(uint32_t* out, const uint32_t* in, float alpha, bool mark) {
  // Clears bits 0 and 16 of each colour and sets them to the corner's index: top-left none,
  // top-right bit 0, bottom-right bit 16, bottom-left both.
  static constexpr uint32_t kCornerBits[4] = {0x0u, 0x1u, 0x10000u, 0x10001u};
  for (int i = 0; i < 4; ++i) {
    out[i] = RoundedWord(in[i], alpha);
    if (mark) out[i] = (out[i] & ~0x10001u) | kCornerBits[i];
  }
}

// First tile position and count along one axis of the page-entry tiler.
void TileSpan(bool tiled, float pos, float lo, float hi, float size, float& start, int& count) {
  // An untiled axis draws a single tile at the given position.
  if (!tiled) {
    start = pos;
    count = 1;
    return;
  }
  // The first tile starts one tile before where fmod puts it, so it begins at or before `lo`; pos
  // 70, lo 0 and size 32 give fmod 6, so the start is -26.
  start = std::fmod(pos - lo, size) + lo - size;
  // The span is rounded up to whole tiles and then two are added; a span of 100 with size 32 gives
  // 131 / 32 = 4.09, so 6 tiles, from -26 to 166.
  const float n = ((hi - lo) + size - 1.0f) / size;
  // A span the float range cannot count (NaN, infinite) draws nothing.
  count = (n == n && n >= 0.0f && n < 1.0e6f) ? static_cast<int>(n) + 2 : 0;
}

}  // namespace

// Stays in force until the next call and applies to every quad written through WriteQuad or
// WriteQuadPartOrder, but not to the fan vertices of the texture-index tiler. Null turns it off.
void GR_Texture_SetQuadTransform(const float* transform) {
  g_HasQuadTransform = transform != nullptr;
  if (transform != nullptr)
    for (int i = 0; i < 6; ++i) g_QuadTransform[i] = transform[i];
}

bool GR_Texture_Draw_Simple(QZTPageEntry* entry, float x, float y) {
  TextureEntry* slot = PageSlot(entry);
  if (slot == nullptr) return false;
  FixZeroCrop(entry);
  Corner c[4];
  // Placed at the entry's offsets with no scale; with angle 0 and threshold 1 the rectangle is
  // never turned.
  Corners(c, x + entry->xoffset, y + entry->yoffset, 0.0f, 0.0f, entry->CropWidth, entry->CropHeight, 0.0f, 1.0f);
  Quad(slot->m_pTexture, c, Graphics::GetColourArray(0xFFFFFFu, GR_Draw_Get_Alpha()), PageUV(entry, slot));
  return true;
}

bool GR_Texture_Draw_Simple(int index, float x, float y) {
  TextureEntry* slot = GR_Texture_Get(index);
  if (slot == nullptr) return false;
  Corner c[4];
  Corners(c, x, y, 0.0f, 0.0f, slot->m_Width, slot->m_Height, 0.0f, 1.0f);
  uint32_t colours[4];
  FourOf(colours, GR_Color_To_D3DColor(0xFFFFFFu, static_cast<uint32_t>(Draw_Alpha)));
  // The texture coordinates run to width times reciprocal, which is 1 when the reciprocals match
  // the size.
  Quad(slot->m_pTexture, c, colours, {0.0f, 0.0f, slot->m_Width * slot->m_TexelW, slot->m_Height * slot->m_TexelH});
  return true;
}

bool GR_Texture_Draw_Pos(QZTPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha) {
  TextureEntry* slot = PageSlot(entry);
  if (slot == nullptr) return false;
  // The corners are used as given, in the order TL, TR, BR, BL, with no offsets or crop fix.
  const Corner c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  Quad(slot->m_pTexture, c, Graphics::GetColourArray(colour, alpha), PageUV(entry, slot));
  return true;
}

// Maps the whole texture onto the w x h rectangle; the colour takes alpha truncated, not rounded.
bool GR_Texture_Draw_Stretched(int index, float x, float y, float w, float h, uint32_t colour, float alpha) {
  TextureEntry* slot = GR_Texture_Get(index);
  if (slot == nullptr) return false;
  Corner c[4];
  Corners(c, x, y, 0.0f, 0.0f, w, h, 0.0f, 1.0f);
  uint32_t colours[4];
  FourOf(colours, TruncatedWord(colour, alpha));
  Quad(slot->m_pTexture, c, colours, {0.0f, 0.0f, slot->m_Width * slot->m_TexelW, slot->m_Height * slot->m_TexelH});
  return true;
}

bool GR_Texture_Draw(QZTPageEntry* entry, float ox, float oy, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha) {
  TextureEntry* slot = PageSlot(entry);
  if (slot == nullptr) return false;
  FixZeroCrop(entry);
  // With xoffset 2, ox 16 and xscale 2, left is -28, so the image spans x - 28 to x - 28 +
  // CropWidth * 2 and turns about (x, y).
  const float left = (entry->xoffset - ox) * xscale;
  const float top = (entry->yoffset - oy) * yscale;
  Corner c[4];
  Corners(c, x, y, left, top, left + entry->CropWidth * xscale, top + entry->CropHeight * yscale, angle, 0.001f);
  Quad(slot->m_pTexture, c, Graphics::GetColourArray(colour, alpha), PageUV(entry, slot));
  return true;
}

bool GR_Texture_Draw(int index, float ox, float oy, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha) {
  TextureEntry* slot = GR_Texture_Get(index);
  if (slot == nullptr) return false;
  // A zero-sized slot is drawn as 8 x 8 from here on.
  FixEmptySlot(slot);
  const float left = -ox * xscale, top = -oy * yscale;
  Corner c[4];
  Corners(c, x, y, left, top, left + slot->m_Width * xscale, top + slot->m_Height * yscale, angle, 0.001f);
  uint32_t colours[4];
  FourOf(colours, TruncatedWord(colour, alpha));
  Quad(slot->m_pTexture, c, colours, {0.0f, 0.0f, slot->m_Width * slot->m_TexelW, slot->m_Height * slot->m_TexelH});
  return true;
}

bool GR_Texture_Draw_Part(QZTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  // Part-drawer triangle order with a 0.001 turn threshold.
  return PagePart(entry, left, top, width, height, x, y, xscale, yscale, angle, Graphics::GetColourArray(colour, alpha),
                  true, 0.001f);
}

bool GR_Texture_Draw_Part(int index, float left, float top, float width, float height, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha) {
  uint32_t colours[4];
  FourOf(colours, TruncatedWord(colour, alpha));
  return IndexPart(index, left, top, width, height, x, y, xscale, yscale, angle, colours, 0.001f);
}

bool GR_Texture_Draw_Part_Color(QZTPageEntry* entry, float left, float top, float width, float height, float x,
                                float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha) {
  const uint32_t in[4] = {c1, c2, c3, c4};
  uint32_t colours[4];
  // Alpha is rounded, not truncated; corner marking follows g_MarkVerts, and the quad uses the
  // TL-BR diagonal with a 0.0001 threshold.
  PartColours(colours, in, alpha, g_MarkVerts);
  return PagePart(entry, left, top, width, height, x, y, xscale, yscale, angle, colours, false, 0.0001f);
}

bool GR_Texture_Draw_Part_Color(int index, float left, float top, float width, float height, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  // Alpha is truncated, and no corner marking is applied.
  const uint32_t colours[4] = {TruncatedWord(c1, alpha), TruncatedWord(c2, alpha), TruncatedWord(c3, alpha),
                               TruncatedWord(c4, alpha)};
  return IndexPart(index, left, top, width, height, x, y, xscale, yscale, angle, colours, 0.0001f);
}

// The four unnamed floats are not used; tiles cover g_roomExtents instead.
bool GR_Texture_Draw_Tiled(QZTPageEntry* entry, float ox, float oy, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float, float, float, float, uint32_t colour, float alpha) {
  TextureEntry* slot = PageSlot(entry);
  // Scales below 0.0001, or NaN, refuse the draw.
  if (slot == nullptr || !(xscale >= 0.0001f) || !(yscale >= 0.0001f)) return false;
  // Under a camera with depth the view's extents do not bound what is seen: the newer runtime
  // draws the one image rather than tiles over a rectangle that would not cover the view.
  if (g_isVesk) {
    const CCamera* camera = g_CM.GetActiveCamera();
    if (camera != nullptr && !camera->Is2D()) htiled = vtiled = false;
  }
  if (!htiled && !vtiled) return GR_Texture_Draw(entry, ox, oy, x, y, xscale, yscale, 0.0f, colour, alpha);
  FixZeroCrop(entry);
  // The tile step is the entry's OW/OH, its full frame size, so the trimmed borders become gaps
  // between tiles; each tile draws only its crop, moved by the scaled offsets dx and dy.
  const float A = entry->OW * xscale, B = entry->OH * yscale;
  if (!(A > 0.0f) || !(B > 0.0f)) return false;
  float sx, sy;
  int cols, rows;
  TileSpan(htiled, x, g_roomExtents[0], g_roomExtents[2], A, sx, cols);
  TileSpan(vtiled, y, g_roomExtents[1], g_roomExtents[3], B, sy, rows);
  const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
  const uint32_t cw[4] = {colours[0], colours[1], colours[2], colours[3]};
  const UVRect uv = PageUV(entry, slot);
  const float ow = entry->CropWidth * xscale, oh = entry->CropHeight * yscale;
  const float dx = entry->xoffset * xscale, dy = entry->yoffset * yscale;
  // Tiles are written in batches of as many six-vertex quads as one dynamic allocation holds.
  const int perAlloc = Graphics::GetMaxDynamicVertexCount() / 6;
  const long total = static_cast<long>(cols) * rows;
  const OpaqueDraw opaque(slot->m_pTexture, entry->x, entry->y, entry->w, entry->h, cw);
  long done = 0;
  while (done < total) {
    const int n = static_cast<int>(total - done < perAlloc ? total - done : perAlloc);
    SVertex* v = Alloc(slot->m_pTexture, n * 6);
    for (int i = 0; i < n; ++i, ++done) {
      // `done` counts tiles row by row: column done % cols, row done / cols.
      const float tx = sx + static_cast<float>(done % cols) * A + dx;
      const float ty = sy + static_cast<float>(done / cols) * B + dy;
      const Corner c[4] = {{tx, ty}, {tx + ow, ty}, {tx + ow, ty + oh}, {tx, ty + oh}};
      WriteQuad(v + 6 * i, c, cw, uv);
    }
  }
  return true;
}

bool GR_Texture_Draw_Tiled(int index, float ox, float oy, float x, float y, float xscale, float yscale, bool htiled,
                           bool vtiled, float rleft, float rtop, float rwidth, float rheight, uint32_t colour,
                           float alpha) {
  TextureEntry* slot = GR_Texture_Get(index);
  if (slot == nullptr) return false;
  // Tile sizes are truncated to whole pixels; tiles of zero, NaN or 1e9 or more return true and
  // draw nothing.
  const float fw = std::trunc(slot->m_Width * xscale), fh = std::trunc(slot->m_Height * yscale);
  if (!(fw > 0.0f) || !(fh > 0.0f) || !(fw < 1.0e9f) || !(fh < 1.0e9f)) return true;
  const auto wt = static_cast<long>(fw), ht = static_cast<long>(fh);
  // Positions are rounded to whole pixels so that tiles step by whole-pixel amounts.
  const float rx = std::nearbyint(x), ry = std::nearbyint(y);
  if (!(std::fabs(rx) < 1.0e15f) || !(std::fabs(ry) < 1.0e15f)) return true;
  const auto xi = static_cast<long>(rx), yi = static_cast<long>(ry);
  // In C++, p % size keeps p's sign; a positive remainder is moved back one tile, so p 70 and size
  // 32 give -26, and p -10 stays -10.
  const auto firstOf = [](long p, long size, float lo) {
    long first = p % size;
    if (first > 0) first -= size;
    // Whole tile steps until the right edge reaches the region's left, taken in one go.
    if (static_cast<float>(first + size) < lo) {
      // With lo 100, first -26 and size 32: ceil(94 / 32) = 3 steps move first to 70, whose right
      // edge at 102 reaches the region.
      const double steps = std::ceil((static_cast<double>(lo) - static_cast<double>(first + size)) / size);
      if (steps < 1.0e12) first += static_cast<long>(steps) * size;
    }
    return first;
  };
  const long x0 = htiled ? firstOf(xi, wt, rleft) : xi;
  const long y0 = vtiled ? firstOf(yi, ht, rtop) : yi;
  const float rright = rleft + rwidth, rbottom = rtop + rheight;
  // An untiled row whose top lies at or below the region's bottom draws nothing.
  if (!vtiled && !(static_cast<float>(yi) < rbottom)) return true;
  const uint32_t word = RoundedWord(colour, alpha);
  const uint32_t words[4] = {word, word, word, word};
  const OpaqueDraw opaque(slot->m_pTexture, 0, 0, slot->m_Width, slot->m_Height, words);
  const float w = slot->m_Width * xscale, h = slot->m_Height * yscale;
  const float u1 = slot->m_Width * slot->m_TexelW, v1 = slot->m_Height * slot->m_TexelH;
  // A tiled axis repeats until the region's far edge; an untiled axis runs exactly once.
  for (long cy = y0; vtiled ? static_cast<float>(cy) < rbottom : cy == y0; cy += ht) {
    for (long cx = x0; htiled ? static_cast<float>(cx) < rright : cx == x0; cx += wt) {
      const float l = static_cast<float>(cx) - ox * xscale, t = static_cast<float>(cy) - oy * yscale;
      // Each tile is a four-vertex fan in its own allocation, written directly, so the quad
      // transform does not apply here.
      auto* v = static_cast<SVertex*>(
          Graphics::AllocVerts(ePrim_TriangleFan, slot->m_pTexture, kVertexFormat_PosColourTex, 4));
      v[0] = {l, t, GR_Depth, word, 0.0f, 0.0f};
      v[1] = {l + w, t, GR_Depth, word, u1, 0.0f};
      v[2] = {l + w, t + h, GR_Depth, word, u1, v1};
      v[3] = {l, t + h, GR_Depth, word, 0.0f, v1};
    }
  }
  return true;
}

// Corners and colours in the order TL, TR, BR, BL; the colours are used as given, with no alpha
// added, and the quad transform applies through Quad.
void DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float uMin, float vMin, float uMax, float vMax, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  const Corner c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  const uint32_t colours[4] = {c1, c2, c3, c4};
  Quad(texture, c, colours, {uMin, vMin, uMax, vMax});
}
