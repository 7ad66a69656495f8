// Drawing a frame of a vector sprite: the frame's placed objects in order, clipping masks kept in
// the stencil buffer (content shows only where every active mask drew), each mesh transformed once
// into a scratch buffer and its index lists expanded straight into the vertex batch as triangle
// lists. Optional fringes are quads along the outer edges fading from the shape's colour to
// transparent. Nothing is allocated per draw (the mask list only grows); the render and sampler
// states touched are restored. Main thread only: the scratch buffers are shared.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Console.h"
#include "draw/DrawVertex.h"
#include "draw/Function_Display.h"
#include "draw/GraphicsState.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"

namespace {

// Each scratch buffer holds 65536 points, one for every value a 16-bit index can take. A fill mesh
// with more vertices or fringe offsets is skipped with a console line; outline vertices past this
// count are simply not transformed.
constexpr size_t kMaxMeshPoints = 65536;

// Fill vertices placed into world space, reused by every mesh. A mesh's triangles must be written
// before the next mesh overwrites the buffer.
SWF_Point g_SWFvertbuff[kMaxMeshPoints];
// The outer (fringe) point of each fill vertex. Only indices below the mesh's fringe-vector count
// are valid.
SWF_Point g_SWFaavertbuff[kMaxMeshPoints];
// Outline vertices, kept apart from the fill buffers so that a mesh's outline can be placed after
// its fill.
SWF_Point g_SWFlinevertbuff[kMaxMeshPoints];
SWF_Point g_SWFlineaavertbuff[kMaxMeshPoints];

// The masks of the frame being drawn, in placement order. They point into the sprite's timeline,
// so they are valid only during one DrawSWF call, which clears the list at its start and end. The
// list's size is the stencil value that content must match.
std::vector<const SWF_TimelineObject*> g_activeMasks;

// u = x a + y b + c, v = x d + y e + f.
struct Affine2 {
  // Same element order as the header's qzMatrix layout, so AffineOf only picks six entries.
  float a, b, c, d, e, f;
  SWF_Point Apply(SWF_Point p) const { return {p.x * a + p.y * b + c, p.x * d + p.y * e + f}; }
};

// Takes a = m[0], d = m[1], b = m[4], e = m[5], c = m[12], f = m[13]. The z and perspective terms
// are dropped.
Affine2 AffineOf(const qzMatrix& m) { return {m.m[0], m.m[4], m.m[12], m.m[1], m.m[5], m.m[13]}; }

// first, then second.
Affine2 Then(const Affine2& first, const Affine2& second) {
  // Composes the two maps so that the result applies first, then second. Example: first scales by
  // 2 and second offsets u by 3. The result has a = 2 and c = 3, so (1, 0) maps to 5.
  return {first.a * second.a + first.d * second.b, first.b * second.a + first.e * second.b,
          first.c * second.a + first.f * second.b + second.c, first.a * second.d + first.d * second.e,
          first.b * second.d + first.e * second.e, first.c * second.d + first.f * second.e + second.f};
}

// Scale each axis, then offset.
Affine2 ScaleOffset(float sx, float sy, float ox, float oy) { return {sx, 0, ox, 0, sy, oy}; }

uint32_t Clamp255(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); }

// A style colour through the draw colour and the object's colour transform.
uint32_t TransformColour(uint32_t c, const int32_t* draw, const int32_t* mul, const int32_t* add) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int64_t ck = (c >> (8 * k)) & 0xFF;
    // Per channel: the style byte times the draw byte over 256, times the object multiply over
    // 256, plus the add, clamped to 0-255. Example: style 200, draw 255, multiply 256, add 0 gives
    // 51000 >> 8 = 199, then 199.
    out |= Clamp255((((ck * draw[k]) >> 8) * mul[k] >> 8) + add[k]) << (8 * k);
  }
  return out;
}

// The same for textured fills, which have no style colour.
uint32_t TransformPlain(const int32_t* draw, const int32_t* mul, const int32_t* add) {
  uint32_t out = 0;
  // With no style byte the draw byte is the base. Draw 255 with multiply 256 and add 0 gives 255.
  for (int k = 0; k < 4; ++k) out |= Clamp255((int64_t{draw[k]} * mul[k] >> 8) + add[k]) << (8 * k);
  return out;
}

// What a mesh's vertices are made of: transformed inner and outer (fringe) points, the untouched
// shape-space points with their fringe offsets for texture coordinates, and two colours.
struct MeshView {
  // Placed points; the index i of a vertex reads element i of each array.
  const SWF_Point* inner;
  // Valid only where the mesh has fringe offsets. Put reads it only for fringe vertices.
  const SWF_Point* outer;
  // Shape-space points, mapped through uv to texture coordinates.
  const SWF_Point* source;
  const SWF_Point* offsets;
  // Multiplies each offset before use. It is 1 when antialiasing is off, and about one screen
  // pixel's worth of object units otherwise.
  float fringeScale;
  uint32_t colour, fringeColour;
  Affine2 uv;
};

// Vertex without a texture coordinate: position at the global draw depth, colour by inner or
// outer.
inline void Put(SVertexPC& v, const MeshView& m, uint16_t i, bool outer) {
  const SWF_Point p = outer ? m.outer[i] : m.inner[i];
  v = {p.x, p.y, GR_Depth, outer ? m.fringeColour : m.colour};
}

// Textured vertex. The outer vertex's texture coordinate comes from the shape-space point moved by
// the same scaled offset that FringePoints applies after placement. Its texel therefore matches
// its position.
inline void Put(SVertex& v, const MeshView& m, uint16_t i, bool outer) {
  const SWF_Point p = outer ? m.outer[i] : m.inner[i];
  SWF_Point s = m.source[i];
  if (outer) s = {s.x + m.offsets[i].x * m.fringeScale, s.y + m.offsets[i].y * m.fringeScale};
  const SWF_Point uv = m.uv.Apply(s);
  v = {p.x, p.y, GR_Depth, outer ? m.fringeColour : m.colour, uv.x, uv.y};
}

// V is SVertex (textured) or SVertexPC; the vertex format follows from its size.
template <typename V>
void WriteTriangles(const MeshView& m, const std::vector<uint16_t>& indices, Texture* texture) {
  const int format = sizeof(V) == sizeof(SVertex) ? kVertexFormat_PosColourTex : kVertexFormat_PosColour;
  // One allocation takes at most the graphics layer's dynamic vertex count, so triangles go in
  // runs of whole triangles. Example: a limit of 1000 gives runs of 333 triangles (999 vertices);
  // 1000 triangles become 333, 333, 333, 1.
  const size_t perRun = static_cast<size_t>(Graphics::GetMaxDynamicVertexCount() / 3);
  // Trailing indices that do not complete a triangle are not drawn.
  const size_t triangles = indices.size() / 3;
  for (size_t done = 0; done < triangles;) {
    const size_t n = std::min(perRun, triangles - done);
    auto* v = static_cast<V*>(Graphics::AllocVerts(ePrim_TriangleList, texture, format, static_cast<int>(n * 3)));
    const uint16_t* idx = indices.data() + done * 3;
    // Each index becomes a full vertex, since the batch takes plain triangle lists. Triangles
    // always use the inner points.
    for (size_t k = 0; k < n * 3; ++k) Put(v[k], m, idx[k], false);
    done += n;
  }
}

// Each edge (a, b) becomes (inner a, inner b, outer a), (outer a, inner b, outer b).
template <typename V>
void WriteFringes(const MeshView& m, const std::vector<uint16_t>& edges, Texture* texture) {
  const int format = sizeof(V) == sizeof(SVertex) ? kVertexFormat_PosColourTex : kVertexFormat_PosColour;
  // Each edge becomes one quad of six vertices, so a run holds a sixth of the vertex limit.
  const size_t perRun = static_cast<size_t>(Graphics::GetMaxDynamicVertexCount() / 6);
  const size_t quads = edges.size() / 2;
  for (size_t done = 0; done < quads;) {
    const size_t n = std::min(perRun, quads - done);
    auto* v = static_cast<V*>(Graphics::AllocVerts(ePrim_TriangleList, texture, format, static_cast<int>(n * 6)));
    for (size_t q = 0; q < n; ++q, v += 6) {
      // Edges are consecutive index pairs; an odd last index is ignored.
      const uint16_t a = edges[(done + q) * 2], b = edges[(done + q) * 2 + 1];
      Put(v[0], m, a, false);
      Put(v[1], m, b, false);
      Put(v[2], m, a, true);
      Put(v[3], m, a, true);
      Put(v[4], m, b, false);
      Put(v[5], m, b, true);
    }
    done += n;
  }
}

// Fringes (when drawn), then the triangles, textured or not.
void WriteMesh(const MeshView& m, bool fringes, const std::vector<uint16_t>& edges,
               const std::vector<uint16_t>& triangles, Texture* texture, bool textured) {
  // Fringes go into the batch before the triangles. The untextured branch passes no texture,
  // whatever fillTexture holds.
  if (textured) {
    if (fringes) WriteFringes<SVertex>(m, edges, texture);
    WriteTriangles<SVertex>(m, triangles, texture);
  } else {
    if (fringes) WriteFringes<SVertexPC>(m, edges, nullptr);
    WriteTriangles<SVertexPC>(m, triangles, nullptr);
  }
}

void TransformPoints(const std::vector<SWF_Point>& in, SWF_Point* out, const Affine2& p) {
  // At most kMaxMeshPoints points are written; any extra input points are left untransformed.
  const size_t n = std::min(in.size(), kMaxMeshPoints);
  for (size_t i = 0; i < n; ++i) out[i] = p.Apply(in[i]);
}

// Fringe points: each transformed point plus its offset (times the fringe scale) through the
// linear part of the placement.
void FringePoints(const SWF_Point* inner, const std::vector<SWF_Point>& offsets, SWF_Point* out, const Affine2& p,
                  float scale) {
  const size_t n = std::min(offsets.size(), kMaxMeshPoints);
  for (size_t i = 0; i < n; ++i) {
    // The offset is a direction, so only the linear part (a, b, d, e) moves it, with no
    // translation. This keeps the outer point equal to the placement of (source + offset × scale).
    const float fx = offsets[i].x * scale, fy = offsets[i].y * scale;
    out[i] = {inner[i].x + fx * p.a + fy * p.b, inner[i].y + fx * p.d + fy * p.e};
  }
}

// U and V always get the same mode. Callers pass 1 for gradients and odd bitmap modes, and 0 for
// repeating bitmaps.
void SetAddressing(uint32_t mode) {
  g_States.SetSamplerState(0, eSS_AddressU, mode);
  g_States.SetSamplerState(0, eSS_AddressV, mode);
}

// The render states a frame touches, saved at its start and put back at its end.
struct SavedStates {
  // Captured by value so that Restore can return the device to how the caller left it.
  uint32_t addressU, addressV, ref, enable, func, pass, colourWrite, depthWrite;

  static SavedStates Capture() {
    return {g_States.GetSamplerState(0, eSS_AddressU), g_States.GetSamplerState(0, eSS_AddressV),
            g_States.GetRenderState(eRS_StencilRef),     g_States.GetRenderState(eRS_StencilEnable),
            g_States.GetRenderState(eRS_StencilFunc),    g_States.GetRenderState(eRS_StencilPass),
            g_States.GetRenderState(eRS_ColourWriteEnable), g_States.GetRenderState(eRS_ZWriteEnable)};
  }

  void Restore() const {
    g_States.SetSamplerState(0, eSS_AddressU, addressU);
    g_States.SetSamplerState(0, eSS_AddressV, addressV);
    g_States.SetRenderState(eRS_StencilRef, ref);
    g_States.SetRenderState(eRS_StencilEnable, enable);
    g_States.SetRenderState(eRS_StencilFunc, func);
    g_States.SetRenderState(eRS_StencilPass, pass);
    g_States.SetRenderState(eRS_ColourWriteEnable, colourWrite);
    g_States.SetRenderState(eRS_ZWriteEnable, depthWrite);
  }
  // Masks write only the stencil: always pass, counting up (new mask) or down (mask ending).
  void MaskWriting(eStencilOp op) const {
    // Colour and depth writes are off, so masks change only the stencil. Always passing means
    // every mask pixel counts.
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
    g_States.SetRenderState(eRS_StencilPass, op);
    g_States.SetRenderState(eRS_ColourWriteEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
  }
  // Content passes where the stencil counts every active mask.
  void ContentWithin(size_t masks) const {
    // Content passes only where the stencil equals the number of active masks. Example: with two
    // masks, a pixel inside both holds 2 and shows; a pixel inside one holds 1 and is hidden.
    g_States.SetRenderState(eRS_StencilRef, static_cast<uint32_t>(masks));
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Equal);
    g_States.SetRenderState(eRS_StencilPass, eStencilOp_Keep);
    // Colour and depth writes go back to the values captured, not to fixed values.
    g_States.SetRenderState(eRS_ColourWriteEnable, colourWrite);
    g_States.SetRenderState(eRS_ZWriteEnable, depthWrite);
  }
};

// The page entry at an index of the sprite's list, or null.
const QZTPageEntry* PageEntry(const CSprite& sprite, const SWF_VectorData& swf, int32_t index) {
  // Indices at or above m_pageEntryCount, and sprites without a page list, give null.
  return index >= 0 && index < swf.m_pageEntryCount && sprite.m_ppTPE != nullptr ? sprite.m_ppTPE[index] : nullptr;
}

// Writes the triangles of a shape item under the matrix; returns how many.
int DrawDictionaryItem(const CSprite& sprite, const SWF_VectorData& swf, const SWF_DictionaryItem* item,
                       const qzMatrix& matrix, float fringeScale, bool antialias, bool textured,
                       const qzMatrix& gradientSpace, const int32_t* colourMultiply, const int32_t* fringeMultiply,
                       const int32_t* objectMultiply, const int32_t* objectAdd, const int32_t* objectFringeAdd,
                       Texture* fillTexture, float fillU, float fillV) {
  // Bitmap items draw nothing when placed directly; only shapes write triangles.
  if (item == nullptr || item->m_kind != kSWFItem_Shape) return 0;
  const auto* shape = static_cast<const SWF_Shape*>(item);
  const Affine2 place = AffineOf(matrix);
  const Affine2 toGradient = AffineOf(gradientSpace);
  // A constant map: every vertex gets (fillU, fillV), the top-left texel of page entry 0. This
  // lets untextured meshes go through a user shader that expects a texture.
  const Affine2 fillTexel{0, 0, fillU, 0, 0, fillV};
  int written = 0;
  for (const SWF_SubShape& sub : shape->m_subShapes) {
    for (const SWF_ShapeMesh& mesh : sub.m_meshes) {
      if (mesh.m_fillStyle >= 0 && !mesh.m_triangles.empty()) {
        // A mesh too large for the scratch buffers loses its fill but still reaches the outline
        // code below.
        if (mesh.m_vertices.size() > kMaxMeshPoints) {
          dbg_csol->Output("SWF subshape has too many verts!!\n");
          continue;
        }
        TransformPoints(mesh.m_vertices, g_SWFvertbuff, place);
        bool fringes = antialias && !mesh.m_fringeVectors.empty();
        if (fringes) {
          if (mesh.m_fringeVectors.size() > kMaxMeshPoints) {
            dbg_csol->Output("SWF subshape has too many aa verts!!\n");
            continue;
          }
          FringePoints(g_SWFvertbuff, mesh.m_fringeVectors, g_SWFaavertbuff, place, fringeScale);
          // An outer point exists only for vertices with an offset.
          fringes = mesh.m_fringeVectors.size() >= mesh.m_vertices.size();
        }
        // A fill index past the list, or a null entry, leaves style null. Neither branch below
        // then draws the fill, but the outline still can.
        const SWF_FillStyle* style = static_cast<size_t>(mesh.m_fillStyle) < sub.m_fillStyles.size()
                                         ? sub.m_fillStyles[static_cast<size_t>(mesh.m_fillStyle)].get()
                                         : nullptr;
        MeshView view{g_SWFvertbuff, g_SWFaavertbuff, mesh.m_vertices.data(), mesh.m_fringeVectors.data(), fringeScale,
                      0, 0, fillTexel};
        bool subShapeEnds = false;
        if (style != nullptr && style->m_kind == kSWFFill_Solid) {
          const uint32_t c = static_cast<const SWF_SolidFillStyle*>(style)->m_colour;
          view.colour = TransformColour(c, colourMultiply, objectMultiply, objectAdd);
          // The fringe multiply has alpha 0, so the outer vertices get alpha only from the fringe
          // add. This gives the fade to transparent.
          view.fringeColour = TransformColour(c, fringeMultiply, objectMultiply, objectFringeAdd);
          WriteMesh(view, fringes, mesh.m_fringeEdges, mesh.m_triangles, fillTexture, textured);
          written += static_cast<int>(mesh.m_triangles.size() / 3);
        } else if (style != nullptr && (style->m_kind == kSWFFill_Gradient || style->m_kind == kSWFFill_Bitmap)) {
          Texture* texture = nullptr;
          if (style->m_kind == kSWFFill_Gradient) {
            const auto* g = static_cast<const SWF_GradientFillStyleData*>(style);
            // Shape space through the gradient's own matrix, then into the 0-1 square. Example:
            // gradient x of -16384 maps to 0 and 16384 maps to 1.
            const Affine2 square = Then(AffineOf(g->m_matrix), toGradient);
            if (g->m_tpeIndex >= 0) {
              const QZTPageEntry* e = PageEntry(sprite, swf, g->m_tpeIndex);
              const TextureEntry* page = e != nullptr ? GR_Texture_Get(e->tp) : nullptr;
              if (page == nullptr || page->m_pTexture == nullptr) {
                // With no page texture, the break below leaves this sub-shape. This mesh's outline
                // and any later meshes of the sub-shape are not drawn; the next sub-shape
                // continues.
                subShapeEnds = true;
              } else {
                texture = page->m_pTexture;
                // 0-1 is stretched over w - 1 texels from the entry's corner, so 1 lands on the
                // entry's last column. Example: x 10 and w 257 put 1 at 266 texel widths.
                view.uv = Then(square, ScaleOffset(static_cast<float>(e->w - 1) * page->m_TexelW,
                                                   static_cast<float>(e->h - 1) * page->m_TexelH,
                                                   static_cast<float>(e->x) * page->m_TexelW,
                                                   static_cast<float>(e->y) * page->m_TexelH));
              }
            } else {
              // The load-time texture, addressed directly in the square. It is null for gradient
              // kinds without a texture, and then the fill is skipped.
              texture = g->m_pTexture;
              view.uv = square;
            }
            // Addressing is changed even when no texture ends up drawn. DrawSWF's Restore, or
            // DrawShape with id -2, puts it back.
            SetAddressing(1);
          } else {
            const auto* b = static_cast<const SWF_BitmapFillStyle*>(style);
            // A negative index means no bitmap had the style's id.
            const SWF_DictionaryItem* found =
                b->m_itemIndex >= 0 ? swf.m_dictionary[static_cast<size_t>(b->m_itemIndex)].get() : nullptr;
            const auto* bitmap = found != nullptr && found->m_kind == kSWFItem_Bitmap
                                     ? static_cast<const SWF_Bitmap*>(found)
                                     : nullptr;
            if (bitmap != nullptr && bitmap->m_tpeIndex >= 0) {
              const QZTPageEntry* e = PageEntry(sprite, swf, bitmap->m_tpeIndex);
              const TextureEntry* page = e != nullptr ? GR_Texture_Get(e->tp) : nullptr;
              if (page == nullptr || page->m_pTexture == nullptr) {
                subShapeEnds = true;
              } else {
                texture = page->m_pTexture;
                // Page pixels per bitmap pixel, for a bitmap the page holds reduced.
                const float rx =
                    bitmap->m_width > 0 ? static_cast<float>(e->w) / static_cast<float>(bitmap->m_width) : 1.0f;
                const float ry =
                    bitmap->m_height > 0 ? static_cast<float>(e->h) / static_cast<float>(bitmap->m_height) : 1.0f;
                // The bitmap matrix gives bitmap pixels, which are scaled to entry texels and
                // offset to the entry. Example: a 200-pixel bitmap stored in a 100-texel entry
                // gives rx 0.5, so pixel 150 samples texel x + 75.
                view.uv = Then(AffineOf(b->m_matrix),
                               ScaleOffset(rx * page->m_TexelW, ry * page->m_TexelH,
                                           static_cast<float>(e->x) * page->m_TexelW,
                                           static_cast<float>(e->y) * page->m_TexelH));
              }
            } else if (bitmap != nullptr) {
              // A bitmap without a page entry uses its own texture at full size. If it has none,
              // texture stays null and the fill is skipped.
              const TextureEntry* own = GR_Texture_Get(bitmap->m_textureIndex);
              if (own != nullptr && own->m_pTexture != nullptr) {
                texture = own->m_pTexture;
                view.uv = Then(AffineOf(b->m_matrix), ScaleOffset(own->m_TexelW, own->m_TexelH, 0, 0));
              }
            }
            // Odd modes clamp and even modes repeat, as the header states.
            SetAddressing((b->m_mode & 1) != 0 ? 1 : 0);
          }
          if (subShapeEnds) break;
          if (texture != nullptr) {
            // Textured fills have no style colour, so only the draw colour and the object's
            // transform tint them.
            view.colour = TransformPlain(colourMultiply, objectMultiply, objectAdd);
            view.fringeColour = TransformPlain(fringeMultiply, objectMultiply, objectFringeAdd);
            WriteMesh(view, fringes, mesh.m_fringeEdges, mesh.m_triangles, texture, true);
            written += static_cast<int>(mesh.m_triangles.size() / 3);
          }
        }
      }
      // The outline is independent of the fill. It needs a line index that names an existing
      // colour, and it is drawn after the fill of the same mesh.
      if (mesh.m_lineStyle >= 0 && !mesh.m_lineTriangles.empty() &&
          static_cast<size_t>(mesh.m_lineStyle) < sub.m_lineColours.size()) {
        TransformPoints(mesh.m_lineVertices, g_SWFlinevertbuff, place);
        // Outline fringes need an offset for every vertex that was transformed, with the count
        // capped at the buffer size.
        const bool fringes = antialias && !mesh.m_lineFringeVectors.empty() &&
                             mesh.m_lineFringeVectors.size() >= std::min(mesh.m_lineVertices.size(), kMaxMeshPoints);
        if (fringes) FringePoints(g_SWFlinevertbuff, mesh.m_lineFringeVectors, g_SWFlineaavertbuff, place, fringeScale);
        const uint32_t c = sub.m_lineColours[static_cast<size_t>(mesh.m_lineStyle)];
        MeshView view{g_SWFlinevertbuff,
                      g_SWFlineaavertbuff,
                      mesh.m_lineVertices.data(),
                      mesh.m_lineFringeVectors.data(),
                      fringeScale,
                      TransformColour(c, colourMultiply, objectMultiply, objectAdd),
                      TransformColour(c, fringeMultiply, objectMultiply, objectFringeAdd),
                      fillTexel};
        // Outlines take the same constant fill texel as solid fills when a user shader is active.
        WriteMesh(view, fringes, mesh.m_lineFringeEdges, mesh.m_lineTriangles, fillTexture, textured);
        written += static_cast<int>(mesh.m_lineTriangles.size() / 3);
      }
    }
  }
  // The triangles of fills and outlines written. DrawSWFObject does not use this count.
  return written;
}

// Draws one placed object under the sprite matrix.
void DrawSWFObject(const CSprite& sprite, const SWF_VectorData& swf, const SWF_TimelineObject& object,
                   const qzMatrix& matrix, const qzMatrix& gradientSpace, const int32_t* colourMultiply,
                   const int32_t* fringeMultiply, bool antialias) {
  qzMatrix p;
  // In row-vector order, the object's matrix comes first, then the sprite's placement.
  qzMatrix::Multiply(p, object.m_matrix, matrix);
  float fringeScale = 1.0f;
  if (antialias) {
    // Pixels per unit of the object's space on screen, from three projected points.
    qzMatrix pw;
    qzMatrix wvp;
    // The current world-view-projection is copied into a qzMatrix so that the two can be
    // multiplied.
    std::copy(m_CurrentMatrix[eMatrix_WorldViewProjection], m_CurrentMatrix[eMatrix_WorldViewProjection] + 16, wvp.m);
    qzMatrix::Multiply(pw, p, wvp);
    auto project = [&](float x, float y) {
      const float* m = pw.m;
      const float cx = x * m[0] + y * m[4] + GR_Depth * m[8] + m[12];
      const float cy = x * m[1] + y * m[5] + GR_Depth * m[9] + m[13];
      const float cw = x * m[3] + y * m[7] + GR_Depth * m[11] + m[15];
      // Clip coordinates are divided by w and scaled by the viewport size. Normalised coordinates
      // span 2 across the viewport, so this gives twice the pixel distance.
      return SWF_Point{cx / cw * static_cast<float>(g_ViewPortW), cy / cw * static_cast<float>(g_ViewPortH)};
    };
    const SWF_Point o = project(0, 0), px = project(1, 0), py = project(0, 1);
    const float d = std::hypot(px.x - o.x, px.y - o.y), f = std::hypot(py.x - o.x, py.y - o.y);
    // The larger screen length of one object unit, halved to undo the factor of 2. Negative values
    // become 0.
    const float g = std::max({d, f, 0.0f}) * 0.5f;
    // One offset unit becomes about one screen pixel, times g_AA_extrascale. Example: at twipscale
    // 0.05 and no zoom, g = 0.05, so the scale is 20 twips (one pixel) times the extra scale. A
    // degenerate projection (g = 0) falls back to 1.
    fringeScale = (g > 0 ? 1.0f / g : 1.0f) * g_AA_extrascale;
  }
  Texture* fillTexture = nullptr;
  float fillU = 0, fillV = 0;
  // Page entry 0 supplies the texture for meshes that have no texture of their own.
  if (const QZTPageEntry* e = PageEntry(sprite, swf, 0)) {
    if (const TextureEntry* page = GR_Texture_Get(e->tp); page != nullptr && page->m_pTexture != nullptr) {
      fillTexture = page->m_pTexture;
      fillU = static_cast<float>(e->x) * page->m_TexelW;
      fillV = static_cast<float>(e->y) * page->m_TexelH;
    }
  }
  // Textured vertices are written only when a user shader is active and entry 0 has a texture.
  const bool textured = g_ActiveUserShader != nullptr && fillTexture != nullptr;
  // Unplaced objects and indices past the dictionary draw nothing, after the projection and
  // texture lookup above.
  if (object.m_placed == 0 || object.m_itemIndex < 0 ||
      static_cast<size_t>(object.m_itemIndex) >= swf.m_dictionary.size())
    return;
  DrawDictionaryItem(sprite, swf, swf.m_dictionary[static_cast<size_t>(object.m_itemIndex)].get(), p, fringeScale,
                     antialias, textured, gradientSpace, colourMultiply, fringeMultiply, object.m_colourMul,
                     object.m_colourAdd, object.m_fringeColourAdd, fillTexture, fillU, fillV);
}

// Maps the gradient square (-16384 to 16384) onto 0 to 1.
qzMatrix GradientSpace() {
  qzMatrix g;
  g.SetIdentity();
  // Example: -16384 × 1/32768 + 0.5 = 0 and 16384 gives 1, on both axes.
  g.m[0] = g.m[5] = 1.0f / 32768.0f;
  g.m[12] = g.m[13] = 0.5f;
  return g;
}

// The draw colour's multiply vectors: main (red, green, blue, alpha) and fringe (alpha 0).
struct ColourVectors {
  int32_t main[4];
  int32_t fringe[4];

  ColourVectors(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    main[0] = fringe[0] = static_cast<int32_t>(colour & 0xFF);
    main[1] = fringe[1] = static_cast<int32_t>((colour >> 8) & 0xFF);
    main[2] = fringe[2] = static_cast<int32_t>((colour >> 16) & 0xFF);
    // Alpha 0-1 becomes 0-255, clamped. NaN gives 0 and 0.5 gives 127.
    main[3] = !(a > 0) ? 0 : a >= 255 ? 255 : static_cast<int32_t>(a);
    // Fringe alpha starts at 0, so fringe vertices reach alpha only through their add term.
    fringe[3] = 0;
  }
};

// Single shapes drawn across calls: their masks stay listed until a call with id -2.
struct ShapeMask {
  const CSprite* sprite;
  // A copy, because DrawShape builds the object on its stack. The sprite must still have its
  // vector data when the mask is ended.
  SWF_TimelineObject object;
  qzMatrix matrix;
};
// Once 256 masks are listed, a further clip shape is drawn as ordinary content.
constexpr int kMaxShapeMasks = 256;
ShapeMask g_shapeMasks[kMaxShapeMasks];
int g_shapeMaskCount = 0;
// The states a call with id -1 saved (until then the device's defaults).
SavedStates g_shapeStates{0, 0, 0, 0, eCmp_Always, eStencilOp_Keep, 0xF, 1};

// Draws a listed mask once more counting down, clearing its stencil trace.
void EndShapeMask(const ShapeMask& mask) {
  // Ending a mask needs the sprite's data. A sprite whose data is gone leaves its stencil count in
  // place.
  const SWF_VectorData* swf = SWF_Data(mask.sprite);
  if (swf == nullptr) return;
  const ColourVectors white(0xFFFFFF, 1);
  g_shapeStates.MaskWriting(eStencilOp_Decr);
  // Antialiasing is off here as when the mask was listed. The decrement then covers exactly the
  // triangles the increment did. The states are left in mask writing, and callers set them for
  // content next.
  DrawSWFObject(*mask.sprite, *swf, mask.object, mask.matrix, GradientSpace(), white.main, white.fringe, false);
}

// Tile positions along one axis of a tiled draw.
struct TileAxis {
  float first;  // the first tile's drawing position
  float size;
  int count;
};

// On a tiled axis: tiles aligned with the position from the one at or before the area's start
// (shifted by the scaled origin, taken within the tile) across the area, at most a million. On an
// untiled axis: the one tile at the position itself.
TileAxis TilesAlong(bool tiled, float position, float scaledOrigin, float areaStart, float areaSize, float size) {
  // An untiled axis, or a size that is not positive (NaN included), gives one tile at the
  // position.
  if (!tiled || !(size > 0)) return {position, size, 1};
  // A negative scaled origin is moved into the tile, so the shift stays between 0 and size.
  const float origin = scaledOrigin < 0 ? scaledOrigin + size : scaledOrigin;
  float d = std::fmod(position - areaStart - origin, size);
  // d is the grid's offset from the area's start, kept in 0 to size.
  if (d < 0) d += size;
  const float n = std::ceil(areaSize / size) + 1;
  // Example: size 100, area 0 to 250, origin 0, position 30. d = 30, first = -70 and count =
  // ceil(2.5) + 1 = 4, giving tiles at -70, 30, 130 and 230. Counts of a million or more, or below
  // 2, become 1.
  return {areaStart + origin + (d > 0 ? d - size : d), size, n > 1 && n < 1e6f ? static_cast<int>(n) : 1};
}

}  // namespace

qzMatrix SWF_PlacementMatrix(float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                             float angle) {
  qzMatrix m, step;
  m.SetIdentity();
  // The origin is in pixels and 20 twips make a pixel, so the origin point lands on (0, 0).
  m.m[12] = -xOrigin * 20.0f;
  m.m[13] = -yOrigin * 20.0f;
  step.SetIdentity();
  // One twip becomes xScale × g_SWF_twipscale world units.
  step.m[0] = xScale * g_SWF_twipscale;
  step.m[5] = yScale * g_SWF_twipscale;
  qzMatrix::Multiply(m, m, step);
  // Rotation comes after scaling, so the sprite turns about its origin. The translation is applied
  // last.
  qzMatrix::SetZRotation(step, angle);
  qzMatrix::Multiply(m, m, step);
  step.SetIdentity();
  step.m[12] = x;
  step.m[13] = y;
  qzMatrix::Multiply(m, m, step);
  return m;
}

void DrawShape(const CSprite* sprite, int id, int depth, int clipDepth, float x, float y, float xScale, float yScale,
               float angle, uint32_t colour, uint32_t addColour, float alpha) {
  // Id -1 records the caller's states for the later restore; nothing is drawn.
  if (id == -1) {
    g_shapeStates = SavedStates::Capture();
    return;
  }
  if (id == -2) {
    // Each listed mask is decremented away before the recorded states come back.
    for (int i = 0; i < g_shapeMaskCount; ++i) EndShapeMask(g_shapeMasks[i]);
    g_shapeMaskCount = 0;
    g_shapeStates.Restore();
    return;
  }
  const SWF_VectorData* swf = SWF_Data(sprite);
  if (swf == nullptr) return;
  SWF_TimelineObject o{};
  o.m_itemIndex = -1;
  // The first shape whose id matches wins; a bitmap with the id is passed over. An unknown id
  // draws nothing.
  for (size_t i = 0; i < swf->m_dictionary.size(); ++i)
    if (swf->m_dictionary[i]->m_id == id && swf->m_dictionary[i]->m_kind == kSWFItem_Shape) {
      o.m_itemIndex = static_cast<int32_t>(i);
      break;
    }
  if (o.m_itemIndex < 0) return;
  o.m_placed = 1;
  o.m_depth = depth;
  o.m_clipDepth = clipDepth;
  for (int k = 0; k < 4; ++k) {
    o.m_colourMul[k] = 256;
    // Bytes of addColour go to red, green, blue and alpha in order. The fringe copy loses its
    // alpha so fringes still fade out.
    o.m_colourAdd[k] = o.m_fringeColourAdd[k] = static_cast<int32_t>((addColour >> (8 * k)) & 0xFF);
  }
  o.m_fringeColourAdd[3] = 0;
  // Identity, since the placement matrix already holds position, scale and angle.
  o.m_matrix.SetIdentity();
  const qzMatrix m = SWF_PlacementMatrix(0, 0, x, y, xScale, yScale, angle);

  int kept = 0;
  for (int i = 0; i < g_shapeMaskCount; ++i) {
    // A mask still covers this depth while its clip depth is at least the new depth.
    if (g_shapeMasks[i].object.m_clipDepth >= depth) {
      g_shapeMasks[kept++] = g_shapeMasks[i];
      continue;
    }
    EndShapeMask(g_shapeMasks[i]);
    // Masks still listed after this one ends: earlier kept ones, the remainder not yet checked,
    // minus this one. Example: three masks with clip depths 5, 2 and 7 and depth 4. The second
    // ends and the reference becomes 3 - 0 - 1 = 2.
    g_shapeStates.ContentWithin(static_cast<size_t>(g_shapeMaskCount - (i - kept) - 1));
  }
  g_shapeMaskCount = kept;
  const bool isMask = clipDepth > 0 && g_shapeMaskCount < kMaxShapeMasks;
  if (isMask) {
    // The placement is stored with the object so the same triangles can be drawn again to count
    // down.
    g_shapeMasks[g_shapeMaskCount++] = {sprite, o, m};
    g_States.SetRenderState(eRS_StencilEnable, 1);
    g_shapeStates.MaskWriting(eStencilOp_Incr);
  }
  // Drawing with no active mask turns the stencil test off.
  if (g_shapeMaskCount == 0) g_States.SetRenderState(eRS_StencilEnable, 0);
  const ColourVectors c(colour, alpha);
  // Masks draw without fringes so their stencil trace matches the decrement in EndShapeMask.
  DrawSWFObject(*sprite, *swf, o, m, GradientSpace(), c.main, c.fringe, g_SWF_AA && !isMask);
  // Later shapes show only where every listed mask drew.
  if (isMask) g_shapeStates.ContentWithin(static_cast<size_t>(g_shapeMaskCount));
}

void DrawSWF(const CSprite* sprite, int frame, float xOrigin, float yOrigin, float x, float y, float xScale,
             float yScale, float angle, uint32_t colour, float alpha) {
  const SWF_VectorData* data = SWF_Data(sprite);
  if (data == nullptr || data->m_timeline.m_frames.empty()) return;
  const SWF_VectorData& swf = *data;
  const int count = static_cast<int>(swf.m_timeline.m_frames.size());
  // Frames wrap both ways. With 5 frames, frame 7 draws 2 and frame -1 draws 4.
  frame %= count;
  if (frame < 0) frame += count;
  const SavedStates saved = SavedStates::Capture();
  const qzMatrix m = SWF_PlacementMatrix(xOrigin, yOrigin, x, y, xScale, yScale, angle);
  const qzMatrix g = GradientSpace();
  const ColourVectors colours(colour, alpha);
  const int32_t* main = colours.main;
  const int32_t* fringe = colours.fringe;
  const bool aa = g_SWF_AA;

  g_activeMasks.clear();
  for (const SWF_TimelineObject& o : swf.m_timeline.m_frames[static_cast<size_t>(frame)].m_objects) {
    for (size_t i = 0; i < g_activeMasks.size();) {
      // Objects are visited in placement order. A mask ends once an object lies above its clip
      // depth.
      if (g_activeMasks[i]->m_clipDepth >= o.m_depth) {
        ++i;
        continue;
      }
      saved.MaskWriting(eStencilOp_Decr);
      // The ending mask is drawn again counting down, removing its count from the stencil before
      // the list shrinks.
      DrawSWFObject(*sprite, swf, *g_activeMasks[i], m, g, main, fringe, false);
      g_activeMasks.erase(g_activeMasks.begin() + static_cast<std::ptrdiff_t>(i));
      saved.ContentWithin(g_activeMasks.size());
    }
    const bool isMask = o.m_clipDepth > 0;
    if (isMask) {
      // Points into the frame's own object list, which stays unchanged through the call.
      g_activeMasks.push_back(&o);
      g_States.SetRenderState(eRS_StencilEnable, 1);
      saved.MaskWriting(eStencilOp_Incr);
    }
    if (g_activeMasks.empty()) g_States.SetRenderState(eRS_StencilEnable, 0);
    // Masks skip fringes so their increment and later decrement cover the same triangles.
    DrawSWFObject(*sprite, swf, o, m, g, main, fringe, aa && !isMask);
    if (isMask) saved.ContentWithin(g_activeMasks.size());
  }
  // Masks that last to the frame's end are counted down too, leaving the stencil as the frame
  // found it.
  for (const SWF_TimelineObject* mask : g_activeMasks) {
    saved.MaskWriting(eStencilOp_Decr);
    DrawSWFObject(*sprite, swf, *mask, m, g, main, fringe, false);
  }
  g_activeMasks.clear();
  saved.Restore();
}

void DrawSWFTiled(const CSprite* sprite, int frame, float x, float y, float xScale, float yScale,
                  bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                  float areaHeight, uint32_t colour, float alpha) {
  // A zero scale on either axis draws nothing.
  if (xScale == 0 || yScale == 0) return;
  const float originX = static_cast<float>(sprite->m_xOrigin), originY = static_cast<float>(sprite->m_yOrigin);
  // A tile measures the sprite's pixel size times the absolute scale, so mirrored draws tile with
  // positive steps.
  const TileAxis columns = TilesAlong(tileHorizontally, x, originX * xScale, areaLeft, areaWidth,
                                      std::fabs(xScale) * static_cast<float>(sprite->m_width));
  const TileAxis rows = TilesAlong(tileVertically, y, originY * yScale, areaTop, areaHeight,
                                   std::fabs(yScale) * static_cast<float>(sprite->m_height));
  // Each tile is a full DrawSWF call with angle 0 and the sprite's own origin.
  for (int r = 0; r < rows.count; ++r)
    for (int c = 0; c < columns.count; ++c)
      DrawSWF(sprite, frame, originX, originY, columns.first + static_cast<float>(c) * columns.size,
              rows.first + static_cast<float>(r) * rows.size, xScale, yScale, 0, colour, alpha);
}
