// 2D primitives; see Primitives.h. Filled rectangles (and the faces of buttons and health bars) go
// out as two triangles of a triangle list, so thousands of them share one draw call; the pixels
// are those of the five-vertex fan over the same corners.
#include "draw/Primitives.h"

#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"

// With both scales at 1, FixX(10) gives 10.01, and FilledRect grows a far corner of 20 to 21
// before ordering.
float g_CoordFixScaleX = 1.0f, g_CoordFixScaleY = 1.0f;
// Filled by GR_Draw_Circle_Precision, which INITIALIZE_Graphics_Draw calls with 24. Entries 0 to
// g_circle_steps are used, and entry g_circle_steps is the angle 2π, so at the maximum of 64 steps
// 65 of the 68 slots hold values.
int32_t g_circle_steps = 24;
float g_circle_cos[68], g_circle_sin[68];
// Set by GR_Draw_Primitive_Begin and read by GR_Draw_Primitive_End; g_PrimTexture is -1 while the
// construction is untextured.
int32_t g_NumPrims = 0;
int32_t g_PrimType = 0;
int32_t g_PrimTexture = -1;

namespace {

// Vertices of the user-built primitive are held here between Begin and End, because their count is
// known only at End; AddVertex stops filling at kMaxPrimVertices.
SVertex prim_v[kMaxPrimVertices];
// Set only for a page-entry handle, together with the texture size that PageUV divides by; the
// size falls back to 1, so a missing surface cannot cause a division by zero.
QZTPageEntry* g_pPrimTPE = nullptr;
float g_PrimTexturewidth = 1.0f, g_PrimTextureheight = 1.0f;

// Nudges a coordinate off the pixel boundary: x = 10 with scale 1 becomes 10.01.
float FixX(float x) { return x + 0.01f * g_CoordFixScaleX; }
float FixY(float y) { return y + 0.01f * g_CoordFixScaleY; }

// Combines a 0xBBGGRR colour with the current Draw_Alpha into the packed vertex colour.
uint32_t WithAlpha(uint32_t c) { return GR_Color_To_D3DColor(c, static_cast<uint32_t>(Draw_Alpha)); }

// Reserves count position-and-colour vertices in the batch, bound to the solid white texture, and
// the caller must write every one of them; Alloc24 below does the same for vertices that also
// carry texture coordinates.
SVertexPC* Alloc16(ePrimType kind, int count) {
  return static_cast<SVertexPC*>(
      Graphics::AllocVerts(kind, g_SolidWhiteTexturePtr, kVertexFormat_PosColour, count));
}

SVertex* Alloc24(ePrimType kind, int count) {
  return static_cast<SVertex*>(
      Graphics::AllocVerts(kind, g_SolidWhiteTexturePtr, kVertexFormat_PosColourTex, count));
}

// UV (0, 0) samples the solid white texture, so each pixel takes the vertex colour alone.
void Put24(SVertex& v, float x, float y, uint32_t c) { v = {x, y, GR_Depth, c, 0.0f, 0.0f}; }

// 0.01 added to a whole-numbered far edge so the last pixel column or row is covered.
float NudgeWhole(float v) {
  // Only whole values are nudged: 20.0 becomes 20.01 and 20.5 stays as it is. The magnitude test
  // leaves infinities and values too large to have a fraction unchanged, and NaN fails the floor
  // comparison.
  return (std::floor(v) == v && std::fabs(v) < 2147483648.0f) ? v + 0.01f : v;
}

struct Rect {
  float left, top, right, bottom;
};

// The corner ordering of the rectangle rules (the caller has already grown or nudged the corners).
Rect Order(float x1, float y1, float x2, float y2) {
  // Takes the corners in either order: (30, 40, 10, 20) gives left 10, top 20, right 30.01, bottom
  // 40.01.
  return {std::fmin(x1, x2), std::fmin(y1, y2), NudgeWhole(std::fmax(x1, x2)), NudgeWhole(std::fmax(y1, y2))};
}

// A filled rectangle in four corner colours (TL, TR, BR, BL).
void FilledRect(float x1, float y1, float x2, float y2, const uint32_t* c) {
  // The second corner grows by one scale unit so that both edge pixels are covered: (10, 10, 20,
  // 20) gives a right and bottom of 21.01, spanning pixels 10 to 20 inclusive.
  const Rect r = Order(x1, y1, x2 + g_CoordFixScaleX, y2 + g_CoordFixScaleY);
  // Triangles TL-TR-BR and BR-BL-TL share the diagonal, and each vertex takes the colour of the
  // corner it sits on, so a four-colour rectangle still blends across both halves.
  SVertex* v = Alloc24(ePrim_TriangleList, 6);
  Put24(v[0], r.left, r.top, c[0]);
  Put24(v[1], r.right, r.top, c[1]);
  Put24(v[2], r.right, r.bottom, c[2]);
  Put24(v[3], r.right, r.bottom, c[2]);
  Put24(v[4], r.left, r.bottom, c[3]);
  Put24(v[5], r.left, r.top, c[0]);
}

void OutlineRect(float x1, float y1, float x2, float y2, const uint32_t* c) {
  // Unlike the filled form, the outline gets only the 0.01 nudge, and its strip of five vertices
  // returns to the top-left corner to close.
  const Rect r = Order(FixX(x1), FixY(y1), FixX(x2), FixY(y2));
  SVertex* v = Alloc24(ePrim_LineStrip, 5);
  Put24(v[0], r.left, r.top, c[0]);
  Put24(v[1], r.right, r.top, c[1]);
  Put24(v[2], r.right, r.bottom, c[2]);
  Put24(v[3], r.left, r.bottom, c[3]);
  Put24(v[4], r.left, r.top, c[0]);
  // The corner pixels, which line rasterisation may leave out.
  SVertex* p = Alloc24(ePrim_PointList, 4);
  Put24(p[0], r.left, r.top, c[0]);
  Put24(p[1], r.right, r.top, c[1]);
  Put24(p[2], r.right, r.bottom, c[2]);
  Put24(p[3], r.left, r.bottom, c[3]);
}

void Rectangle(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
               bool outline) {
  // Drawing alpha is applied here once, so OutlineRect and FilledRect receive finished vertex
  // colours.
  const uint32_t c[4] = {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4)};
  if (outline) {
    OutlineRect(x1, y1, x2, y2, c);
  } else {
    FilledRect(x1, y1, x2, y2, c);
  }
}

void WideLine(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  // The offset (dx, dy) is perpendicular to the line and w/2 long: from (0, 0) to (10, 0) with w =
  // 4, dx = 0 and dy = 2, which gives corners (0, 2), (10, 2), (10, -2), (0, -2) before the nudge.
  // The length is taken before FixX, which moves both ends equally and so leaves the length
  // unchanged.
  const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // Coincident ends have no direction to widen across; NaN ends draw nothing either.
  if (!(len > 0.0f)) return;
  x1 = FixX(x1);
  y1 = FixY(y1);
  x2 = FixX(x2);
  y2 = FixY(y2);
  const float h = w / 2;
  const float dx = (y2 - y1) * h / len, dy = (x2 - x1) * h / len;
  SVertexPC* v = Alloc16(ePrim_TriangleFan, 4);
  v[0] = {x1 - dx, y1 + dy, GR_Depth, c1};
  v[1] = {x2 - dx, y2 + dy, GR_Depth, c2};
  v[2] = {x2 + dx, y2 - dy, GR_Depth, c2};
  v[3] = {x1 + dx, y1 - dy, GR_Depth, c1};
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
  // An outline is a closed line strip whose fourth vertex repeats the first.
  SVertex* v = Alloc24(outline ? ePrim_LineStrip : ePrim_TriangleList, outline ? 4 : 3);
  Put24(v[0], FixX(x1), FixY(y1), c1);
  Put24(v[1], FixX(x2), FixY(y2), c2);
  Put24(v[2], FixX(x3), FixY(y3), c3);
  if (outline) v[3] = v[0];
}

void _Draw_Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  // The ellipse fills the box spanned by the two corners, given in either order.
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  const int steps = g_circle_steps;
  if (outline) {
    // steps + 1 rim points are written; the last sits at angle 2π, which closes the ring on the
    // first.
    SVertexPC* v = Alloc16(ePrim_LineStrip, steps + 1);
    for (int i = 0; i <= steps; ++i) v[i] = {cx + g_circle_cos[i] * rx, cy + g_circle_sin[i] * ry, GR_Depth, edge};
    return;
  }
  // One triangle per step, with the centre colour at the centre and the edge colour on the rim, so
  // the colour blends outward; 24 steps need 72 vertices.
  SVertexPC* v = Alloc16(ePrim_TriangleList, 3 * steps);
  for (int i = 0; i < steps; ++i, v += 3) {
    v[0] = {cx, cy, GR_Depth, centre};
    v[1] = {cx + g_circle_cos[i] * rx, cy + g_circle_sin[i] * ry, GR_Depth, edge};
    v[2] = {cx + g_circle_cos[i + 1] * rx, cy + g_circle_sin[i + 1] * ry, GR_Depth, edge};
  }
}

void _Draw_RoundRect(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                     uint32_t edge, bool outline) {
  // Each corner is a quarter arc of q = steps/4 segments, which divides exactly because steps is a
  // multiple of 4. The corner size (ax, ay) is capped at the width and height, each arc has half
  // that as its radius, and its centre sits (ox, oy) from the middle: a 100 x 50 box with rx = ry
  // = 20 has arcs of radius 10 about centres 40 and 15 away.
  const int steps = g_circle_steps, q = steps / 4;
  const float w = std::fabs(right - left), h = std::fabs(bottom - top);
  const float ax = std::fmin(w, rx), ay = std::fmin(h, ry);
  const float ox = w / 2 - ax / 2, oy = h / 2 - ay / 2;
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  // One centre vertex, four arcs of q + 1 points (steps + 4 in all) and one closing vertex make
  // steps + 6.
  SVertex* v = Alloc24(outline ? ePrim_LineStrip : ePrim_TriangleFan, steps + 6);
  Put24(v[0], cx, cy, centre);
  int n = 1;
  // Quadrant k runs its arc from angle index k*q to (k+1)*q about its own corner centre.
  const float sx[4] = {ox, -ox, -ox, ox}, sy[4] = {oy, oy, -oy, -oy};
  // Angle index (k+1)*q ends arc k and starts arc k + 1 about the next corner centre, so the
  // straight side between two corners is the segment between those two vertices. Quadrant 0 has
  // positive cosine and sine, which puts it at the corner with the larger x and y.
  for (int k = 0; k < 4; ++k) {
    const int last = k == 3 ? steps : (k + 1) * q;
    for (int i = k * q; i <= last; ++i)
      Put24(v[n++], cx + sx[k] + g_circle_cos[i] * ax / 2, cy + sy[k] + g_circle_sin[i] * ay / 2, edge);
  }
  // Repeats the first rim point so that the fan or strip closes.
  v[n] = v[1];
  // A line strip must not start at the centre, so the centre vertex is replaced by the first rim
  // point, which makes the first segment zero-length.
  if (outline) v[0] = v[1];
}

void RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
               bool outline) {
  // Rounded rectangles get the whole-value nudge on their far edge but not the one-unit growth of
  // filled rectangles.
  const Rect r = Order(x1, y1, x2, y2);
  _Draw_RoundRect(r.left, r.top, r.right, r.bottom, rx, ry, centre, edge, outline);
}

void AddVertex(float x, float y, uint32_t colour, float u, float v) {
  // Vertices past the capacity are dropped without any report.
  if (g_NumPrims >= kMaxPrimVertices) return;
  prim_v[g_NumPrims++] = {x, y, GR_Depth, colour, u, v};
}

// Maps u and v given over the page entry's cropped image onto the whole texture: entry x = 64,
// CropWidth 32, texture width 256 and u = 0.5 give (64 + 16) / 256 = 0.3125. With no page entry
// the coordinates pass through unchanged.
void PageUV(float& u, float& v) {
  if (g_pPrimTPE == nullptr) return;
  u = (g_pPrimTPE->x + g_pPrimTPE->CropWidth * u) / g_PrimTexturewidth;
  v = (g_pPrimTPE->y + g_pPrimTPE->CropHeight * v) / g_PrimTextureheight;
}

// The filled-bar rules of the health bar: a filled rectangle, then a black outline when asked.
void Bar(float x1, float y1, float x2, float y2, uint32_t colour, bool border) {
  // The fill goes first, so the black outline, drawn with colour 0 and the drawing alpha, lies on
  // top of it.
  const uint32_t c[4] = {WithAlpha(colour), WithAlpha(colour), WithAlpha(colour), WithAlpha(colour)};
  FilledRect(x1, y1, x2, y2, c);
  if (border) GR_Draw_Rectangle_Ext(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

}  // namespace

void INITIALIZE_Graphics_Draw() { GR_Draw_Circle_Precision(24); }

void QZKQL_draw_point(float x, float y) {
  SVertexPC* v = Alloc16(ePrim_PointList, 1);
  // Draw_Color goes into the vertex as it stands, whereas the _ext form below combines its colour
  // with Draw_Alpha.
  v[0] = {FixX(x), FixY(y), GR_Depth, Draw_Color};
}

void QZKQL_draw_point_ext(float x, float y, uint32_t c) {
  SVertexPC* v = Alloc16(ePrim_PointList, 1);
  v[0] = {FixX(x), FixY(y), GR_Depth, WithAlpha(c)};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  // The drawing colour passes through WithAlpha inside GR_Draw_Line_Ext.
  GR_Draw_Line_Ext(x1, y1, x2, y2, Draw_Color, Draw_Color);
}

void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  SVertexPC* v = Alloc16(ePrim_LineList, 2);
  v[0] = {FixX(x1), FixY(y1), GR_Depth, WithAlpha(c1)};
  v[1] = {FixX(x2), FixY(y2), GR_Depth, WithAlpha(c2)};
}

void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float w) {
  WideLine(x1, y1, x2, y2, w, Draw_Color, Draw_Color);
}

void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  WideLine(x1, y1, x2, y2, w, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, Draw_Color, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), outline);
}

void QZKQL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline) {
  Rectangle(x1, y1, x2, y2, Draw_Color, Draw_Color, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           bool outline) {
  Rectangle(x1, y1, x2, y2, c1, c2, c3, c4, outline);
}

void GR_Draw_Circle_Precision(int n) {
  // Clamped to 4..64 and rounded down to a multiple of 4: 3 gives 4, 30 gives 28 and 100 gives 64.
  int steps = n < 5 ? 4 : (n < 64 ? n : 64);
  steps &= ~3;
  g_circle_steps = steps;
  // steps + 1 entries are filled so that index i + 1 is valid for the last segment of an ellipse.
  for (int i = 0; i <= steps; ++i) {
    const float a = static_cast<float>(2 * i) * 3.14159265f / static_cast<float>(steps);
    g_circle_cos[i] = std::cos(a);
    g_circle_sin[i] = std::sin(a);
  }
}

int GR_Draw_Get_Circle_Precision() { return g_circle_steps; }

void GR_Draw_Circle(float x, float y, float r, bool outline) {
  // A circle is drawn as the ellipse of its bounding square.
  _Draw_Ellipse(x - r, y - r, x + r, y + r, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Circle_Ext(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline) {
  _Draw_Ellipse(x - r, y - r, x + r, y + r, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  _Draw_Ellipse(x1, y1, x2, y2, Draw_Color, Draw_Color, outline);
}

void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
  _Draw_Ellipse(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  RoundRect(x1, y1, x2, y2, rx, ry, Draw_Color, Draw_Color, outline);
}

void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                           bool outline) {
  RoundRect(x1, y1, x2, y2, rx, ry, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_Primitive_Begin(int kind, int64_t texture) {
  // Every call discards the previous construction's vertices and texture before it classifies the
  // new handle. kind is stored unchecked, and End ignores kinds it does not know.
  g_NumPrims = 0;
  g_PrimType = kind;
  g_pPrimTPE = nullptr;
  g_PrimTexture = -1;
  int slot = -1;
  QZTPageEntry* entry = nullptr;
  switch (GR_Texture_Handle(texture, &slot, &entry)) {
    case eTexHandle_Slot:
      g_PrimTexture = slot;
      break;
    // Remembers the entry for PageUV and the texture's pixel size as its divisor; a missing
    // surface leaves the size at 1.
    case eTexHandle_PageEntry: {
      g_pPrimTPE = entry;
      g_PrimTexture = slot;
      const Texture* t = GR_Texture_Get_Surface(slot);
      g_PrimTexturewidth = t != nullptr ? static_cast<float>(t->m_Width) : 1.0f;
      g_PrimTextureheight = t != nullptr ? static_cast<float>(t->m_Height) : 1.0f;
      break;
    }
    case eTexHandle_Illegal:
      // g_PrimTexture stays -1, so the primitive is drawn untextured.
      QZError("Illegal texture supplied.");
      break;
    case eTexHandle_None:
      break;
  }
}

void GR_Draw_Vertex(float x, float y) { AddVertex(x, y, Draw_Color, 0.0f, 0.0f); }

void GR_Draw_Vertex_Color(float x, float y, uint32_t c, float alpha) {
  AddVertex(x, y, GR_Color_To_D3DColor(c, ConvertAlpha(alpha)), 0.0f, 0.0f);
}

void GR_Draw_Vertex_Texture(float x, float y, float u, float v) {
  PageUV(u, v);
  AddVertex(x, y, Draw_Color, u, v);
}

void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t c, float alpha) {
  PageUV(u, v);
  AddVertex(x, y, GR_Color_To_D3DColor(c, ConvertAlpha(alpha)), u, v);
}

void GR_Draw_Primitive_End() {
  const int n = g_NumPrims;
  int primitives;
  // The primitive count decides only whether anything is drawn: two vertices of a triangle list
  // give 0, so nothing is sent, and a kind outside the six listed is dropped.
  switch (g_PrimType) {
    case ePrim_PointList: primitives = n; break;
    case ePrim_LineList: primitives = n / 2; break;
    case ePrim_LineStrip: primitives = n - 1; break;
    case ePrim_TriangleList: primitives = n / 3; break;
    case ePrim_TriangleStrip:
    case ePrim_TriangleFan: primitives = n - 2; break;
    default: return;
  }
  if (primitives <= 0) return;
  // A slot freed since Begin gives a null texture.
  Texture* texture = GR_Texture_Exists(g_PrimTexture) ? GR_Texture_Get_Surface(g_PrimTexture) : nullptr;
  // All stored vertices go into one batch allocation of the construction's kind. The buffer is
  // kept, and the next Begin resets the count.
  void* out = Graphics::AllocVerts(static_cast<ePrimType>(g_PrimType), texture, kVertexFormat_PosColourTex, n);
  std::memcpy(out, prim_v, sizeof(SVertex) * static_cast<size_t>(n));
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // Zero-length or NaN arrows draw nothing, as wide lines do.
  if (!(len > 0.0f)) return;
  GR_Draw_Line(x1, y1, x2, y2);
  // Head length s is the smaller of the line length and size, and the two base corners sit s back
  // from the tip and s/3 to each side: (0, 0) to (100, 0) with size 10 gives (90, 3.33), (100, 0),
  // (90, -3.33).
  const float s = std::fmin(len, size);
  const float dx = (x2 - x1) * s / len, dy = (y2 - y1) * s / len;
  SVertex* v = Alloc24(ePrim_TriangleList, 3);
  Put24(v[0], FixX(x2 - dx - dy / 3), FixY(y2 - dy + dx / 3), Draw_Color);
  Put24(v[1], FixX(x2), FixY(y2), Draw_Color);
  Put24(v[2], FixX(x2 - dx + dy / 3), FixY(y2 - dy - dx / 3), Draw_Color);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  // A raised button has light upper-left and dark lower-right triangles; a pressed one swaps them.
  const uint32_t a = WithAlpha(up ? 0xFFFFFFu : 0x808080u), b = WithAlpha(up ? 0x808080u : 0xFFFFFFu);
  SVertex* v = Alloc24(ePrim_TriangleList, 6);
  Put24(v[0], FixX(x1), FixY(y1), a);
  Put24(v[1], FixX(x2), FixY(y1), a);
  Put24(v[2], FixX(x1), FixY(y2), a);
  Put24(v[3], FixX(x1), FixY(y2), b);
  Put24(v[4], FixX(x2), FixY(y1), b);
  Put24(v[5], FixX(x2), FixY(y2), b);
  // The face is drawn after the bevel and inset 2 pixels on each side, so it covers all of the
  // bevel except a 2-pixel border.
  const uint32_t face[4] = {Draw_Color, Draw_Color, Draw_Color, Draw_Color};
  FilledRect(x1 + 2, y1 + 2, x2 - 2, y2 - 2, face);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min, uint32_t mid,
                       uint32_t max, int direction, bool showback, bool showborder) {
  // The background is drawn even when amount is 0; a NaN or non-positive amount stops right after
  // it.
  if (showback) Bar(x1, y1, x2, y2, back, showborder);
  amount = amount < 0.0f ? 0.0f : (amount > 100.0f ? 100.0f : amount);
  if (!(amount > 0.0f)) return;
  const float t = amount / 100.0f;
  // direction 1 fills from the right, 2 from the top, 3 from the bottom, and any other value from
  // the left: amount 25 with x1 = 0, x2 = 200 and direction 0 gives x2 = 50.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * t; break;
    case 2: y2 = y1 + (y2 - y1) * t; break;
    case 3: y1 = y2 - (y2 - y1) * t; break;
    default: x2 = x1 + (x2 - x1) * t; break;
  }
  // Up to 50 the colour moves from min to mid, and above 50 from mid to max: amount 75 blends mid
  // and max half and half.
  const uint32_t colour = amount > 50.0f ? GR_Color_Merge(mid, max, (amount - 50.0f) / 50.0f)
                                         : GR_Color_Merge(min, mid, amount / 50.0f);
  Bar(x1, y1, x2, y2, colour, showborder);
}
