// Precise collision: per-pixel answers for sprites whose instance boxes the caller found
// overlapping. Every test maps world sample points into the frame through the instance's
// position, scale and rotation (angles in degrees, counter-clockwise) and reads the frame's mask
// bytes; sample loops walk only the overlap of the boxes, reject columns before rows, and step the
// unrotated mappings incrementally. Main thread only.
#include <algorithm>
#include <cmath>

#include "core/Profiler.h"
#include "core/ValueConversion.h"
#include "sprite/Sprite.h"

namespace {

constexpr float kPi = 3.1415927f;

// Box coordinates are held to this range (a NaN goes to its low end) before they are sampled, so
// that no coordinate a game sets can overflow the integer conversions below.
constexpr float kCoordinateLimit = 1.0e9f;
// A NaN fails v > -limit and so becomes -kCoordinateLimit. For example, 2e9 gives 1e9 and -5 stays
// -5.
inline float Limited(float v) { return v > -kCoordinateLimit ? std::min(v, kCoordinateLimit) : -kCoordinateLimit; }
// floor and ceiling by offsetting into positive numbers (exact between -32768 and 32768).
inline float FloorOffset(float v) { return static_cast<float>(static_cast<int>(Limited(v) + 32768.0f) - 32768); }
// Ceiling as 32768 - trunc(32768 - v). For v = 3.2 this is 32768 - 32764 = 4; for v = -3.2 it is
// 32768 - 32771 = -3.
inline float CeilOffset(float v) { return static_cast<float>(32768 - static_cast<int>(32768.0f - Limited(v))); }
// The number of samples first, first + 1, ... below end; at most 2^24, where floats stop counting.
inline int SampleCount(float first, float end) {
  // The negated comparison also gives 0 when either bound is NaN.
  if (!(first < end)) return 0;
  // For example, first 10.5 and end 14 give ceil(3.5) = 4 samples: 10.5, 11.5, 12.5 and 13.5.
  return static_cast<int>(std::min(std::ceil(end - first), 16777216.0f));
}

// What a test needs of one sprite: its mask, size, origin, box limits and reciprocal scales.
struct Side {
  const uint8_t* mask;  // null when the sprite has no built masks
  int w, h;
  float ox, oy;
  float l, t, r, b;  // box limits: [l, r) x [t, b)
  float i, j;        // 1 / xscale, 1 / yscale
  float s, c;        // rotation, when rotated
  bool precise;
  bool rotated;

  // No range check is made here. Callers first test p against [l, r) and q against [t, b), and
  // those limits lie inside the image only for precise sides.
  bool MaskSet(float p, float q) const {
    return mask[static_cast<int>(q) * w + static_cast<int>(p)] != 0;
  }
  // The point (dx, dy) from the instance position, for a rotated sprite; false when outside.
  bool MapRotated(float dx, float dy, float& p, float& q) const {
    // Undoes the instance's rotation (s and c are of minus the angle), then the scale, then adds
    // the origin. Only the column limit is tested here; the caller tests q.
    p = ox + (c * dx + s * dy) * i;
    q = oy + (c * dy - s * dx) * j;
    return p >= l && p < r;
  }
};

Side MakeSide(const CSprite* sprite, const uint8_t* mask, float xscale, float yscale, float angle) {
  Side side;
  side.mask = mask;
  side.w = sprite->m_width;
  side.h = sprite->m_height;
  side.ox = static_cast<float>(sprite->m_xOrigin);
  side.oy = static_cast<float>(sprite->m_yOrigin);
  side.l = sprite->m_bbox.left;
  side.t = sprite->m_bbox.top;
  // Right and bottom are inclusive pixel edges, so +1 makes them exclusive limits. A box of 0..31
  // gives [0, 32).
  side.r = sprite->m_bbox.right + 1;
  side.b = sprite->m_bbox.bottom + 1;
  side.precise = sprite->m_preciseCollision;
  // Only precise sides read mask bytes, so only they are clamped to the image. A non-precise side
  // keeps its box, which may reach past the image.
  if (side.precise) {
    side.l = std::max(side.l, 0.0f);
    side.t = std::max(side.t, 0.0f);
    side.r = std::min(side.r, static_cast<float>(side.w));
    side.b = std::min(side.b, static_cast<float>(side.h));
  }
  // PreciseCollision rejects zero scales before any side is built, so these reciprocals are
  // finite.
  side.i = 1.0f / xscale;
  side.j = 1.0f / yscale;
  // Angles within the math epsilon count as unrotated and let the axis-aligned path run. s and c
  // are computed either way.
  side.rotated = std::fabs(angle) > static_cast<float>(g_KQLMathEpsilon);
  const float theta = -angle * kPi / 180.0f;
  side.s = std::sin(theta);
  side.c = std::cos(theta);
  return side;
}

// The per-pixel test of a point (p, q) mapped into a frame of size w x h.
inline bool Solid(const uint8_t* mask, int w, int h, float p, float q) {
  // Every comparison fails on NaN, so a point that cannot be mapped reads as empty.
  return p >= 0 && q >= 0 && p < static_cast<float>(w) && q < static_cast<float>(h) &&
         mask[static_cast<int>(q) * w + static_cast<int>(p)] != 0;
}

}  // namespace

const uint8_t* CSprite::SelectMask(int image) const {
  // Null when masks were never built or unpacked. Every test in this file then counts the frame as
  // solid wherever its range checks pass.
  if (!m_maskCreated || m_numMasks <= 0 || m_pMasks == nullptr) return nullptr;
  // Wraps negative images too. Image -1 with 4 masks gives -1 % 4 = -1, then 3. With one shared
  // mask, every image selects mask 0.
  int frame = image % m_numMasks;
  if (frame < 0) frame += m_numMasks;
  const CMask& mask = m_pMasks[frame];
  // A mask must cover the whole frame to be read by (x, y).
  return mask.m_Size >= m_width * m_height ? mask.m_pMaskData : nullptr;
}

bool CSprite::PreciseCollision(int image1, const tagQZRECT& box1, float x1, float y1, float xscale1, float yscale1,
                               float angle1, CSprite* sprite2, int image2, const tagQZRECT& box2, float x2, float y2,
                               float xscale2, float yscale2, float angle2) {
  ProfileScope profile(TYPE_ENGINE, ePRF_PreciseCollision);
  // A zero scale collapses the instance to nothing, so it can touch nothing.
  if (xscale1 == 0 || yscale1 == 0 || xscale2 == 0 || yscale2 == 0 || sprite2 == nullptr) return false;
  // The data file's packed masks of both frames must be unpacked before SelectMask reads them.
  UnpackWADMask(image1);
  sprite2->UnpackWADMask(image2);
  const Side a = MakeSide(this, SelectMask(image1), xscale1, yscale1, angle1);
  const Side b = MakeSide(sprite2, sprite2->SelectMask(image2), xscale2, yscale2, angle2);

  // Samples lie at pixel centres of the overlap of the two instance boxes. An overlap of x
  // 10.2..13.7 gives firstX 10.5 and end CeilOffset(13.7) = 14, so 4 columns.
  const float firstX = FloorOffset(std::max(box1.left, box2.left)) + 0.5f;
  const float firstY = FloorOffset(std::max(box1.top, box2.top)) + 0.5f;
  const int columns = SampleCount(firstX, CeilOffset(std::min(box1.right, box2.right)));
  const int rows = SampleCount(firstY, CeilOffset(std::min(box1.bottom, box2.bottom)));
  // Boxes that do not overlap yield no samples at all.
  if (columns == 0 || rows == 0) return false;

  // Every range test is written so that a NaN (from a NaN scale or position) fails it.
  if (!a.rotated && !b.rotated) {
    // Neither side is rotated, so a column's frame x depends only on x. Whole columns outside
    // either box are skipped before any row is visited.
    for (int k = 0; k < columns; ++k) {
      const float x = firstX + static_cast<float>(k);
      const float p1 = a.ox + (x - x1) * a.i, p2 = b.ox + (x - x2) * b.i;
      if (!(p1 >= a.l && p1 < a.r && p2 >= b.l && p2 < b.r)) continue;
      // With neither side precise, any column inside both boxes answers true without the rows
      // being looked at.
      if (!a.precise && !b.precise) return true;
      // The masks' columns: a precise sprite's limits lie inside its image.
      const uint8_t* column1 = a.precise && a.mask != nullptr ? a.mask + static_cast<int>(p1) : nullptr;
      const uint8_t* column2 = b.precise && b.mask != nullptr ? b.mask + static_cast<int>(p2) : nullptr;
      for (int row = 0; row < rows; ++row) {
        const float y = firstY + static_cast<float>(row);
        if (a.precise) {
          const float q1 = a.oy + (y - y1) * a.j;
          if (!(q1 >= a.t && q1 < a.b)) continue;
          // column1 already points at the column, so stepping a.w bytes per row reads mask[q * w +
          // p].
          if (column1 != nullptr && column1[static_cast<int>(q1) * a.w] == 0) continue;
        }
        if (!b.precise) return true;
        const float q2 = b.oy + (y - y2) * b.j;
        if (q2 >= b.t && q2 < b.b && (column2 == nullptr || column2[static_cast<int>(q2) * b.w] != 0)) return true;
      }
    }
    return false;
  }

  // At least one side is rotated, so each sample is mapped pixel by pixel. An unrotated side still
  // rejects whole columns through its precomputed p.
  for (int k = 0; k < columns; ++k) {
    const float x = firstX + static_cast<float>(k);
    const float p1Column = a.ox + (x - x1) * a.i, p2Column = b.ox + (x - x2) * b.i;
    if (!a.rotated && !(p1Column >= a.l && p1Column < a.r)) continue;
    if (!b.rotated && !(p2Column >= b.l && p2Column < b.r)) continue;
    for (int row = 0; row < rows; ++row) {
      const float y = firstY + static_cast<float>(row);
      float p1 = p1Column, q1 = a.oy + (y - y1) * a.j;
      // MapRotated overwrites p1 and q1 and rejects columns outside the box. q is tested on the
      // next line for both the rotated and unrotated cases.
      if (a.rotated && !a.MapRotated(x - x1, y - y1, p1, q1)) continue;
      // A precise side without a mask counts as solid across its box.
      if (!(q1 >= a.t && q1 < a.b) || (a.precise && a.mask != nullptr && !a.MaskSet(p1, q1))) continue;
      float p2 = p2Column, q2 = b.oy + (y - y2) * b.j;
      if (b.rotated && !b.MapRotated(x - x2, y - y2, p2, q2)) continue;
      if (!(q2 >= b.t && q2 < b.b) || (b.precise && b.mask != nullptr && !b.MaskSet(p2, q2))) continue;
      return true;
    }
  }
  return false;
}

bool CSprite::OrigPreciseCollision(int image1, const tagQZRECT& box1, float x1, float y1, float xscale1,
                                   float yscale1, float angle1, CSprite* sprite2, int image2, const tagQZRECT& box2,
                                   float x2, float y2, float xscale2, float yscale2, float angle2) {
  if (sprite2 == nullptr || m_numb <= 0 || sprite2->m_numb <= 0) return false;
  if (xscale1 == 0 || yscale1 == 0 || xscale2 == 0 || yscale2 == 0) return false;
  UnpackWADMask(image1);
  sprite2->UnpackWADMask(image2);
  const float eps = static_cast<float>(g_KQLMathEpsilon);
  // If either instance is rotated, both mappings switch to the rotated form.
  const bool rotated = std::fabs(angle1) > eps || std::fabs(angle2) > eps;
  // A scale within the epsilon of 1 counts as unit scale, which selects the integer-offset mapping
  // below.
  auto unit = [eps](float v) { return v >= 1 - eps && v <= 1 + eps; };
  const bool unitScale = unit(xscale1) && unit(yscale1) && unit(xscale2) && unit(yscale2);

  struct Mapping {
    const CSprite* sprite;
    const uint8_t* mask;
    float x, y, X, Y, i, j, s, c;
    int rx, ry;
  };
  auto make = [rotated](const CSprite* sp, const uint8_t* mask, float x, float y, float xs, float ys, float angle) {
    // On a mirrored axis, X and Y are the position moved back one pixel; the rotated and scaled
    // mappings measure from them. The defaults s 0 and c 1 are the identity rotation.
    Mapping m{sp, mask, x, y, xs < 0 ? x - 1 : x, ys < 0 ? y - 1 : y, 1.0f / xs, 1.0f / ys, 0, 1, 0, 0};
    if (rotated) {
      const float theta = -angle * kPi / 180.0f;
      m.s = std::sin(theta);
      m.c = std::cos(theta);
    }
    // The rounded position is used only by the unit-scale mapping.
    m.rx = static_cast<int>(std::nearbyint(x));
    m.ry = static_cast<int>(std::nearbyint(y));
    return m;
  };
  const Mapping m1 = make(this, SelectMask(image1), x1, y1, xscale1, yscale1, angle1);
  const Mapping m2 = make(sprite2, sprite2->SelectMask(image2), x2, y2, xscale2, yscale2, angle2);
  auto passes = [rotated, unitScale](const Mapping& m, int i, int j) {
    const CSprite* sp = m.sprite;
    const float ox = static_cast<float>(sp->m_xOrigin), oy = static_cast<float>(sp->m_yOrigin);
    float p, q;
    if (rotated) {
      const float di = static_cast<float>(i) - m.X, dj = static_cast<float>(j) - m.Y;
      p = (m.s * dj + m.c * di) * m.i + ox;
      q = (m.c * dj - m.s * di) * m.j + oy;
    } else if (unitScale) {
      // Pure integer offset. For example, i 105, rx 100 and origin 16 give p 21.
      p = static_cast<float>(i - m.rx + sp->m_xOrigin);
      q = static_cast<float>(j - m.ry + sp->m_yOrigin);
    } else {
      p = std::trunc(ox + (static_cast<float>(i) - m.X) * m.i);
      q = std::trunc((static_cast<float>(j) - m.Y) * m.j + oy);
    }
    // A pixel outside the image always fails. Inside it, a missing mask counts as solid.
    if (!(p >= 0 && q >= 0 && p < static_cast<float>(sp->m_width) && q < static_cast<float>(sp->m_height))) return false;
    return m.mask == nullptr || m.mask[static_cast<int>(q) * sp->m_width + static_cast<int>(p)] != 0;
  };
  const int iEnd = static_cast<int>(Limited(std::min(box1.right, box2.right)));
  const int jEnd = static_cast<int>(Limited(std::min(box1.bottom, box2.bottom)));
  // Integer pixels of the overlap, with both ends inclusive and truncated. The first pixel that
  // passes both mappings is a hit.
  for (int i = static_cast<int>(Limited(std::max(box1.left, box2.left))); i <= iEnd; ++i)
    for (int j = static_cast<int>(Limited(std::max(box1.top, box2.top))); j <= jEnd; ++j)
      if (passes(m1, i, j) && passes(m2, i, j)) return true;
  return false;
}

namespace {

// Maps a world point, given as its offset from (x - 0.5, y - 0.5), into frame pixels.
struct PointMapper {
  float ox, oy, xs, ys, s, c;
  bool rotated;
  PointMapper(const CSprite* sp, float xscale, float yscale, float angle)
      : ox(static_cast<float>(sp->m_xOrigin)), oy(static_cast<float>(sp->m_yOrigin)), xs(xscale), ys(yscale),
        s(0), c(1), rotated(std::fabs(angle) >= 0.0001f) {
    const float theta = -angle * kPi / 180.0f;
    s = std::sin(theta);
    c = std::cos(theta);
  }
  void Map(float dx, float dy, bool rotate, float& p, float& q) const {
    if (rotate) {
      // Divides by the scale and floors, so points left of or above the frame stay negative and
      // fail Solid.
      p = std::floor(ox + (s * dy + c * dx) / xs);
      q = std::floor(oy + (c * dy - s * dx) / ys);
    } else {
      p = std::floor(ox + dx / xs);
      q = std::floor(oy + dy / ys);
    }
  }
};

}  // namespace

bool CSprite::PreciseCollisionPoint(int image, const tagQZRECT&, int x, int y, float xscale, float yscale,
                                    float angle, int px, int py) {
  UnpackWADMask(image);
  const uint8_t* mask = SelectMask(image);
  // With no usable mask (none built, or one smaller than the frame), the point counts as a hit.
  if (mask == nullptr) return true;
  if (m_numb <= 0) return false;
  const PointMapper m(this, xscale, yscale, angle);
  float p, q;
  // Offsets are taken from (x - 0.5, y - 0.5). With px = x = 100, origin 16 and unit scale, dx is
  // 0.5 and p is floor(16.5) = 16.
  m.Map(static_cast<float>(px) - (static_cast<float>(x) - 0.5f), static_cast<float>(py) - (static_cast<float>(y) - 0.5f),
        m.rotated, p, q);
  return Solid(mask, m_width, m_height, p, q);
}

bool CSprite::PreciseCollisionRectangle(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                                        float angle, const tagQZRECT& rect) {
  UnpackWADMask(image);
  const uint8_t* mask = SelectMask(image);
  if (mask == nullptr) return true;
  if (m_numb <= 0) return false;
  const PointMapper m(this, xscale, yscale, angle);
  // Only an exact unit scale with no rotation takes the plain offset path.
  const bool transformed = xscale != 1 || yscale != 1 || m.rotated;
  const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
  // Samples the integer pixels of the overlap of the instance box and the rectangle, with both
  // ends inclusive.
  const int iEnd = static_cast<int>(Limited(std::min(box.right, rect.right)));
  const int jEnd = static_cast<int>(Limited(std::min(box.bottom, rect.bottom)));
  for (int i = static_cast<int>(Limited(std::max(box.left, rect.left))); i <= iEnd; ++i)
    for (int j = static_cast<int>(Limited(std::max(box.top, rect.top))); j <= jEnd; ++j) {
      float p, q;
      if (transformed) {
        // rotate is passed as true. At angle 0, s is 0 and c is 1, so this reduces to pure
        // scaling.
        m.Map(static_cast<float>(i) - fx, static_cast<float>(j) - fy, true, p, q);
      } else {
        // For example, i = x = 100 with origin 16 gives trunc(16.5) = 16.
        p = std::trunc(static_cast<float>(i) - fx + m.ox);
        q = std::trunc(static_cast<float>(j) - fy + m.oy);
      }
      if (Solid(mask, m_width, m_height, p, q)) return true;
    }
  return false;
}

bool CSprite::PreciseCollisionEllipse(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                                      float angle, const tagQZRECT& rect) {
  UnpackWADMask(image);
  const uint8_t* mask = SelectMask(image);
  if (mask == nullptr) return true;
  if (m_numb <= 0) return false;
  const PointMapper m(this, xscale, yscale, angle);
  const bool transformed = xscale != 1 || yscale != 1 || m.rotated;
  // The centre and radii come from the rectangle. A rect of 0..10 by 0..4 gives centre (5, 2) and
  // radii (5, 2).
  const float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const float rx = (rect.right - rect.left) / 2, ry = (rect.bottom - rect.top) / 2;
  const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
  const int iEnd = static_cast<int>(Limited(std::min(box.right, rect.right)));
  const int jEnd = static_cast<int>(Limited(std::min(box.bottom, rect.bottom)));
  for (int i = static_cast<int>(Limited(std::max(box.left, rect.left))); i <= iEnd; ++i)
    for (int j = static_cast<int>(Limited(std::max(box.top, rect.top))); j <= jEnd; ++j) {
      const float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
      // Pixels outside the ellipse are skipped before they are mapped, which bounds the pixels
      // mapped to those of the ellipse within the box.
      if (ex * ex + ey * ey > 1) continue;
      float p, q;
      if (transformed) {
        m.Map(static_cast<float>(i) - fx, static_cast<float>(j) - fy, true, p, q);
      } else {
        // The unscaled path is a plain integer offset: i = x maps to the origin column.
        p = static_cast<float>(m_xOrigin + (i - x));
        q = static_cast<float>(m_yOrigin + (j - y));
      }
      if (Solid(mask, m_width, m_height, p, q)) return true;
    }
  return false;
}

bool CSprite::PreciseCollisionLine(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, int x1, int y1, int x2, int y2) {
  UnpackWADMask(image);
  const uint8_t* mask = SelectMask(image);
  if (mask == nullptr) return true;
  if (m_numb <= 0) return false;
  // A horizontal or vertical line is tested as a rectangle one pixel thick, which also keeps the
  // divisions below away from zero.
  if (x1 == x2 || y1 == y2) {
    const tagQZRECT rect{static_cast<float>(std::min(x1, x2)), static_cast<float>(std::min(y1, y2)),
                         static_cast<float>(std::max(x1, x2)), static_cast<float>(std::max(y1, y2))};
    return PreciseCollisionRectangle(image, box, x, y, xscale, yscale, angle, rect);
  }
  const PointMapper m(this, xscale, yscale, angle);
  const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
  auto hit = [&](float px, float py) {
    float p, q;
    m.Map(px - fx, py - fy, true, p, q);
    return Solid(mask, m_width, m_height, p, q);
  };
  // For a line steeper than 45 degrees, one sample is taken per row and x is solved from y;
  // otherwise one per column. This way no pixel step along the line is skipped.
  if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
    // The ends are ordered so the loop runs from the smaller y upward.
    const bool swap = y1 > y2;
    const float xa = static_cast<float>(swap ? x2 : x1), ya = static_cast<float>(swap ? y2 : y1);
    const float xb = static_cast<float>(swap ? x1 : x2), yb = static_cast<float>(swap ? y1 : y2);
    // Rows are clipped to the instance box, inclusive. For the line (0,0)-(2,10), row 5 gives x =
    // 0 + 5 * 2 / 10 = 1.
    const float last = Limited(std::min(box.bottom, yb));
    for (int j = static_cast<int>(Limited(std::max(box.top, ya))); static_cast<float>(j) <= last; ++j) {
      const float lx = xa + (static_cast<float>(j) - ya) * (xb - xa) / (yb - ya);
      if (hit(lx, static_cast<float>(j))) return true;
    }
  } else {
    const bool swap = x1 > x2;
    const float xa = static_cast<float>(swap ? x2 : x1), ya = static_cast<float>(swap ? y2 : y1);
    const float xb = static_cast<float>(swap ? x1 : x2), yb = static_cast<float>(swap ? y1 : y2);
    // Columns are clipped to the instance box, inclusive, as the rows are in the steep case. For
    // the line (0,0)-(10,2), column 5 gives y = 1.
    const float last = Limited(std::min(box.right, xb));
    for (int i = static_cast<int>(Limited(std::max(box.left, xa))); static_cast<float>(i) <= last; ++i) {
      const float ly = ya + (static_cast<float>(i) - xa) * (yb - ya) / (xb - xa);
      if (hit(static_cast<float>(i), ly)) return true;
    }
  }
  return false;
}
