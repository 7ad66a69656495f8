// Nine-sliced drawing of a bitmap sprite frame; see NineSlice.h.
//
// Both paths start from the guide edges of each axis: source edges c0..c3 in frame pixels and
// destination edges d0..d3 at the drawn size, corners kept at their own scale (when the drawn
// size is below the guides the left region keeps up to the whole size and the right region shows
// only its first pixels). All stretch: 54 vertices straight into the batch, no allocation. Any
// other mode: a triangle list built once per change of size, frame, sprite or settings in the
// object's cache, then copied. Trimmed page entries cut every region to the opaque part, mapping
// the cut through that region's own scale.
#include <algorithm>
#include <cmath>

#include "draw/DrawVertex.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

namespace {

// Where a frame sits on its texture: the trimmed part (tx, ty, tw, th) inside the frame, its
// position (px, py) on the page and the page's texel size.
struct FrameSource {
  Texture* texture;
  float tx, ty, tw, th;
  float px, py;
  float texelW, texelH;
};

bool LookupFrame(const CSprite* sprite, int frame, FrameSource& out) {
  if (sprite == nullptr || frame < 0 || frame >= sprite->m_numb) return false;
  TextureEntry* slot = nullptr;
  if (sprite->m_ppTPE != nullptr) {
    const QZTPageEntry* e = sprite->m_ppTPE[frame];
    if (e == nullptr || (slot = GR_Texture_Get(e->tp)) == nullptr) return false;
    out = {slot->m_pTexture, static_cast<float>(e->xoffset), static_cast<float>(e->yoffset),
           static_cast<float>(e->CropWidth), static_cast<float>(e->CropHeight), static_cast<float>(e->x),
           static_cast<float>(e->y), slot->m_TexelW, slot->m_TexelH};
  } else {
    if (sprite->m_pTextures == nullptr || frame >= sprite->m_numTextures) return false;
    if ((slot = GR_Texture_Get(sprite->m_pTextures[frame])) == nullptr) return false;
    out = {slot->m_pTexture,
           0.0f,
           0.0f,
           static_cast<float>(sprite->m_width),
           static_cast<float>(sprite->m_height),
           0.0f,
           0.0f,
           slot->m_TexelW,
           slot->m_TexelH};
  }
  return out.texture != nullptr;
}

// The guide edges of one axis. `scale` is the centre's source-to-destination factor (corners are
// 1); guides that leave no centre draw it with zero width and put the far region at the drawn size
// less its own size, so every value stays finite.
struct Axis {
  float c[4];  // source edges, frame pixels
  float d[4];  // destination edges, unsigned
  float scale;
  float sign;
  float size;  // |drawn size|
};

Axis GuideAxis(float drawn, int32_t frameSize, int32_t nearGuide, int32_t farGuide) {
  Axis a;
  a.size = std::fabs(drawn);
  a.sign = drawn < 0 ? -1.0f : 1.0f;
  const float lo = static_cast<float>(nearGuide), hi = static_cast<float>(farGuide);
  const float centre = static_cast<float>(frameSize) - lo - hi;
  float farSize, centreDrawn = 0.0f;
  a.scale = 0.0f;
  if (lo > a.size) {
    a.c[1] = a.size;
    farSize = 0.0f;
  } else if (lo + hi <= a.size) {
    a.c[1] = lo;
    farSize = hi;
    centreDrawn = a.size - lo - hi;
    if (centre > 0.0f) a.scale = centreDrawn / centre;
  } else {
    a.c[1] = lo;
    farSize = a.size - lo;
  }
  a.c[0] = 0.0f;
  a.c[2] = a.c[1] + centre;
  a.c[3] = a.c[2] + farSize;
  a.d[0] = 0.0f;
  a.d[1] = a.c[1];
  a.d[2] = a.d[1] + centreDrawn;
  a.d[3] = a.d[2] + farSize;
  return a;
}

// The sprite's origin scaled to the drawn size, with the size's sign.
float OriginOffset(const Axis& a, int32_t frameSize, int32_t origin) {
  if (frameSize <= 0) return 0.0f;
  return a.size / static_cast<float>(frameSize) * static_cast<float>(origin) * a.sign;
}

uint32_t ColourWord(uint32_t colour, float alpha) {
  const float f = alpha * 255.0f;
  const uint32_t a = !(f > 0.0f) ? 0u : (f >= 255.0f ? 255u : static_cast<uint32_t>(f));
  return (a << 24) | (colour & 0xFFFFFFu);
}

// Maps positions relative to the drawing position onto the screen: rotated about the position
// when the angle is not 0, with the origin offset taken off first.
struct Placement {
  float m[6];  // x' = x m0 + y m2 + m4, y' = x m1 + y m3 + m5

  Placement(float x, float y, float ox, float oy, float angle) {
    if (angle == 0.0f) {
      m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f, m[3] = 1.0f, m[4] = x - ox, m[5] = y - oy;
      return;
    }
    qzMatrix shift, turn, place, full;
    shift.SetIdentity();
    shift.m[12] = -ox;
    shift.m[13] = -oy;
    qzMatrix::SetZRotation(turn, angle);
    place.SetIdentity();
    place.m[12] = x;
    place.m[13] = y;
    qzMatrix::Multiply(full, shift, turn);
    qzMatrix::Multiply(full, full, place);
    m[0] = full.m[0], m[1] = full.m[1], m[2] = full.m[4], m[3] = full.m[5], m[4] = full.m[12], m[5] = full.m[13];
  }
  void Put(SVertex& v, float x, float y, float z, uint32_t colour, float u, float t) const {
    v = {x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5], z, colour, u, t};
  }
};

// One quad: corners top-left, top-right, bottom-left, bottom-right (before mirroring).
struct Quad {
  float x0, y0, x1, y1;  // left, top, right, bottom
  float u0, v0, u1, v1;  // texture coordinates at the left, top, right, bottom edges
};

// Triangles (TL, TR, BL) and (BL, TR, BR); mirrored on exactly one axis the order reverses, so
// the winding on screen stays the same.
constexpr int kCornerOrder[2][6] = {{0, 1, 2, 2, 1, 3}, {2, 1, 0, 3, 1, 2}};

template <typename Emit>
bool EmitQuad(const Quad& q, float sx, float sy, Emit&& emit) {
  const float xs[4] = {q.x0, q.x1, q.x0, q.x1}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
  const float us[4] = {q.u0, q.u1, q.u0, q.u1}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
  const int* order = kCornerOrder[(sx < 0) != (sy < 0) ? 1 : 0];
  for (int i = 0; i < 6; ++i) {
    const int k = order[i];
    if (!emit(xs[k] * sx, ys[k] * sy, us[k], vs[k])) return false;
  }
  return true;
}

// ---- Cache building ----

struct CacheBuilder {
  CNineSliceCacheData& cache;
  const FrameSource& src;
  float sx, sy;
  bool full = false;

  // Whole quads only, so the count stays a multiple of 3 when the cache is full.
  void Add(Quad q) {
    if (cache.m_count > CNineSliceCacheData::kMaxVerts - 6) full = true;
    if (full) return;
    q.u0 = (src.px + q.u0) * src.texelW;
    q.u1 = (src.px + q.u1) * src.texelW;
    q.v0 = (src.py + q.v0) * src.texelH;
    q.v1 = (src.py + q.v1) * src.texelH;
    EmitQuad(q, sx, sy, [this](float x, float y, float u, float v) { return cache.AddVert(x, y, u, v); });
  }
};

// One axis of a stretched cell: source [s0, s1] onto destination [d0, d1], cut to the trimmed
// part [t, t + size]; the source comes back relative to the trimmed part. False when nothing is
// left.
bool StretchSpan(float& s0, float& s1, float& d0, float& d1, float t, float size) {
  if (s0 < t) {
    d0 += (t - s0) / (s1 - s0) * (d1 - d0);
    s0 = t;
    if (!(s1 > s0)) return false;
  }
  s0 -= t;
  s1 -= t;
  if (s0 > size) return false;
  if (s1 > size) {
    d1 -= (s1 - size) / (s1 - s0) * (d1 - d0);
    s1 = size;
    if (!(s1 > s0)) return false;
  }
  return true;
}

void StretchCell(CacheBuilder& b, float sx0, float sx1, float sy0, float sy1, float dx0, float dx1, float dy0,
                 float dy1) {
  if (!StretchSpan(sx0, sx1, dx0, dx1, b.src.tx, b.src.tw)) return;
  if (!StretchSpan(sy0, sy1, dy0, dy1, b.src.ty, b.src.th)) return;
  b.Add({dx0, dy0, dx1, dy1, sx0, sy0, sx1, sy1});
}

// One axis of a tiled cell: the part of a copy inside the trimmed part. `a`..`a2` is where it
// starts and ends inside a copy of size `copy`, s0..s1 its source relative to the trimmed part.
struct TileSpan {
  float a, a2, s0, s1;
};

bool TileAxis(float c0, float c1, float t, float size, TileSpan& out) {
  const float copy = c1 - c0;
  out.a = c0 < t ? t - c0 : 0.0f;
  if (out.a >= copy) return false;
  out.s0 = std::max(c0, t) - t;
  out.s1 = c1 - t;
  if (out.s0 > size) return false;
  out.a2 = copy;
  if (out.s1 > size) {
    out.a2 = out.a + (copy - out.a) * (size - out.s0) / (out.s1 - out.s0);
    out.s1 = size;
    if (!(out.a2 > out.a)) return false;
  }
  return true;
}

// A copy's extent on one axis starting at `base`, mirrored for odd copies, cut at `limit` with
// the far source coordinate interpolated. False when it starts at or past the limit.
bool CopyExtent(const TileSpan& s, float base, float copy, bool mirrored, float limit, float& p0, float& p1,
                float& q0, float& q1) {
  if (mirrored) {
    p0 = base + copy - s.a2, p1 = base + copy - s.a, q0 = s.s1, q1 = s.s0;
  } else {
    p0 = base + s.a, p1 = base + s.a2, q0 = s.s0, q1 = s.s1;
  }
  if (p0 >= limit) return false;
  if (p1 > limit) {
    q1 = q0 + (q1 - q0) * (limit - p0) / (p1 - p0);
    p1 = limit;
  }
  return true;
}

// How many copies of a source span cover a destination span, bounded so the count stays an int
// (the cache's own limit stops the building long before).
int CopyCount(float dest, float copy) {
  const float n = std::ceil(dest / copy);
  return n > 0.0f ? static_cast<int>(std::min(n, static_cast<float>(CNineSliceCacheData::kMaxVerts))) : 0;
}

void TileCell(CacheBuilder& b, float c0, float c1, float r0, float r1, float dx0, float dx1, float dy0, float dy1,
              int nx, int ny, bool mirror) {
  TileSpan h, v;
  if (!TileAxis(c0, c1, b.src.tx, b.src.tw, h) || !TileAxis(r0, r1, b.src.ty, b.src.th, v)) return;
  const float cw = c1 - c0, ch = r1 - r0;
  for (int n = 0; n < ny && !b.full; ++n) {
    Quad q;
    if (!CopyExtent(v, dy0 + static_cast<float>(n) * ch, ch, mirror && (n & 1) != 0, dy1, q.y0, q.y1, q.v0, q.v1))
      break;
    for (int k = 0; k < nx && !b.full; ++k) {
      if (!CopyExtent(h, dx0 + static_cast<float>(k) * cw, cw, mirror && (k & 1) != 0, dx1, q.x0, q.x1, q.u0, q.u1))
        break;
      b.Add(q);
    }
  }
}

// ---- Copying into the batch ----

// Sprite frames in vertices of the 24-byte layout, in batch requests no larger than the batch
// allows.
void CopyCache(const CNineSliceCacheData& cache, Texture* texture, const Placement& place, uint32_t colour) {
  const int perRequest = std::max(3, Graphics::GetMaxDynamicVertexCount() / 3 * 3);
  const float z = GR_Depth;
  for (int done = 0; done < cache.m_count;) {
    const int n = std::min(perRequest, cache.m_count - done);
    auto* out = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, n));
    const float* p = cache.m_pPositions + 2 * done;
    const float* t = cache.m_pUVs + 2 * done;
    for (int i = 0; i < n; ++i) place.Put(out[i], p[2 * i], p[2 * i + 1], z, colour, t[2 * i], t[2 * i + 1]);
    done += n;
  }
}

int WrapFrame(int frame, int count) {
  frame %= count;
  return frame < 0 ? frame + count : frame;
}

}  // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int frame, CSprite* sprite, bool ignoreOrigin) {
  if (sprite == nullptr || sprite->m_spriteType != 0 || sprite->m_numb < 1) return;
  frame = WrapFrame(frame, sprite->m_numb);
  if (AllStretch()) {
    DrawDirect(x, y, width, height, angle, colour, alpha, frame, sprite, ignoreOrigin);
    return;
  }
  if (!CacheMatches(width, height, frame, sprite)) GenerateCacheData(width, height, frame, sprite);
  DrawFromCache(x, y, angle, colour, alpha, sprite, ignoreOrigin);
}

void CNineSliceData::DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour,
                                 float alpha, int frame, CSprite* sprite, bool ignoreOrigin) {
  if (!CacheMatches(width, height, frame, sprite)) GenerateCacheData(width, height, frame, sprite);
  DrawFromCache(x, y, angle, colour, alpha, sprite, ignoreOrigin);
}

bool CNineSliceData::CacheMatches(float width, float height, int frame, const CSprite* sprite) const {
  return !m_cache.m_dirty && m_cache.m_width == width && m_cache.m_height == height && m_cache.m_frame == frame &&
         (sprite == nullptr || m_cache.m_spriteIndex == sprite->m_index);
}

void CNineSliceData::DrawDirect(float x, float y, float width, float height, float angle, uint32_t colour,
                                float alpha, int frame, CSprite* sprite, bool ignoreOrigin) {
  FrameSource src;
  if (!LookupFrame(sprite, frame, src)) return;
  const Axis ax = GuideAxis(width, sprite->m_width, m_left, m_right);
  const Axis ay = GuideAxis(height, sprite->m_height, m_top, m_bottom);
  const float ox = ignoreOrigin ? 0.0f : OriginOffset(ax, sprite->m_width, sprite->m_xOrigin);
  const float oy = ignoreOrigin ? 0.0f : OriginOffset(ay, sprite->m_height, sprite->m_yOrigin);

  // Each region of an axis cut to the trimmed part, placed through its own scale.
  struct Span {
    float p0, p1, t0, t1;
  };
  auto spans = [](const Axis& a, float t, float size, float texel, float page, Span* out) {
    for (int i = 0; i < 3; ++i) {
      const float scale = i == 1 ? a.scale : 1.0f;
      const float s0 = std::clamp(a.c[i], t, t + size);
      const float s1 = std::max(s0, std::clamp(a.c[i + 1], t, t + size));
      out[i] = {a.d[i] + scale * (s0 - a.c[i]), a.d[i] + scale * (s1 - a.c[i]), (page + s0 - t) * texel,
                (page + s1 - t) * texel};
    }
  };
  Span cols[3], rows[3];
  spans(ax, src.tx, src.tw, src.texelW, src.px, cols);
  spans(ay, src.ty, src.th, src.texelH, src.py, rows);

  const Placement place(x, y, ox, oy, angle);
  const uint32_t word = ColourWord(colour, alpha);
  const float z = GR_Depth;
  auto* out = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, src.texture, kVertexFormat_PosColourTex, 54));
  for (const Span& r : rows)
    for (const Span& c : cols)
      EmitQuad({c.p0, r.p0, c.p1, r.p1, c.t0, r.t0, c.t1, r.t1}, ax.sign, ay.sign,
               [&](float px, float py, float u, float v) {
                 place.Put(*out++, px, py, z, word, u, v);
                 return true;
               });
}

void CNineSliceData::GenerateCacheData(float width, float height, int frame, CSprite* sprite) {
  m_cache.Reset(width, height, sprite != nullptr ? sprite->m_index : -1, frame);
  FrameSource src;
  if (!LookupFrame(sprite, frame, src)) return;
  const Axis ax = GuideAxis(width, sprite->m_width, m_left, m_right);
  const Axis ay = GuideAxis(height, sprite->m_height, m_top, m_bottom);
  m_cache.m_originX = OriginOffset(ax, sprite->m_width, sprite->m_xOrigin);
  m_cache.m_originY = OriginOffset(ay, sprite->m_height, sprite->m_yOrigin);

  const int32_t modes[3][3] = {{NINESLICE_STRETCH, m_tileMode[NINESLICE_TOP], NINESLICE_STRETCH},
                               {m_tileMode[NINESLICE_LEFT], m_tileMode[NINESLICE_CENTRE], m_tileMode[NINESLICE_RIGHT]},
                               {NINESLICE_STRETCH, m_tileMode[NINESLICE_BOTTOM], NINESLICE_STRETCH}};
  CacheBuilder b{m_cache, src, ax.sign, ay.sign};
  for (int j = 0; j < 3 && !b.full; ++j) {
    for (int i = 0; i < 3 && !b.full; ++i) {
      const int32_t mode = modes[j][i];
      const float c0 = ax.c[i], c1 = ax.c[i + 1], r0 = ay.c[j], r1 = ay.c[j + 1];
      const float dx0 = ax.d[i], dx1 = ax.d[i + 1], dy0 = ay.d[j], dy1 = ay.d[j + 1];
      if (mode == NINESLICE_HIDE || c1 < src.tx || r1 < src.ty || c1 <= c0 || r1 <= r0) continue;
      if (mode == NINESLICE_STRETCH)
        StretchCell(b, c0, c1, r0, r1, dx0, dx1, dy0, dy1);
      else if (mode == NINESLICE_REPEAT || mode == NINESLICE_MIRROR)
        TileCell(b, c0, c1, r0, r1, dx0, dx1, dy0, dy1, CopyCount(dx1 - dx0, c1 - c0), CopyCount(dy1 - dy0, r1 - r0),
                 mode == NINESLICE_MIRROR);
      else
        TileCell(b, c0, c1, r0, r1, dx0, dx1, dy0, dy1, 1, 1, false);
    }
  }
}

void CNineSliceData::DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                                   bool ignoreOrigin) {
  FrameSource src;
  if (!LookupFrame(sprite, m_cache.m_frame, src) || m_cache.m_count < 3) return;
  const float ox = ignoreOrigin ? 0.0f : m_cache.m_originX;
  const float oy = ignoreOrigin ? 0.0f : m_cache.m_originY;
  CopyCache(m_cache, src.texture, Placement(x, y, ox, oy, angle), ColourWord(colour, alpha));
}
