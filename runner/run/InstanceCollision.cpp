// The instance collision tests: whether an instance's collision mask meets a point, rectangle,
// ellipse, segment or another instance. Each test runs from cheap to exact: the bounding box, the
// rotated rectangle (rotated-rectangle sprites), then, when allowed, the sprite's per-pixel mask.
//
// Instances with a skeleton animation take their box from the posed skeleton's bounding polygons
// and test against those polygons in place of a mask.
#include "run/InstanceCollision.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/InternalCheck.h"
#include "core/Profiler.h"
#include "run/CollisionView.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Options.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"

namespace {

// Converts degrees to radians for the rotation of the mask rectangle's corners in getPoints.
constexpr double kDegToRad = 3.1415927 / 180.0;

float Nearest(float v) { return std::nearbyint(v); }
// A position that is not a number or lies past the int range (game code can set one) gives
// INT_MIN, the value the processor's conversion gives, without the undefined conversion.
int NearestInt(float v) {
  const float r = std::nearbyint(v);
  // 2147483648.0f is 2^31 exactly, and the largest float below it is 2147483520, so every r that
  // passes the test fits an int; a NaN fails both comparisons and takes the INT_MIN branch.
  return r >= -2147483648.0f && r < 2147483648.0f ? static_cast<int>(r) : INT_MIN;
}
// The same for a box edge truncated toward zero: a box that cannot be ordered (an edge that is not a
// number) or lies past the int range gives INT_MIN.
int TruncatedInt(float v) { return v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : INT_MIN; }

// With a unit axis this is the signed distance of the point along that axis, which is all the
// separating-axis projections need.
float Dot(const s_point& a, const s_point& b) { return a.x * b.x + a.y * b.y; }

// A mask sprite that is null or whose m_numb is not positive counts as no mask, and every test
// then reports no collision.
bool UsableSprite(const CSprite* sprite) { return sprite != nullptr && sprite->m_numb > 0; }

// Rounds each edge on its own and does not reorder them, so callers pass the edges already
// ordered: (0.4, 1.6, 9.5, 10.5) gives (0, 2, 10, 10).
tagQZRECT WholeRect(float x1, float y1, float x2, float y2) {
  return tagQZRECT{Nearest(x1), Nearest(y1), Nearest(x2), Nearest(y2)};
}

// Whether a box and a shape whose extent is (minX, minY) to (maxX, maxY) are apart.
bool Apart(const tagQZRECT& b, float minX, float minY, float maxX, float maxY) {
  // Only the mode-dependent margin from Collision_Margin is added here; the box arithmetic belongs
  // to Collision_BoxApart.
  return Collision_BoxApart(b, minX, minY, maxX, maxY, Collision_Margin());
}

// Steps 2 to 4 shared by the point, rectangle, ellipse and segment tests, for a shape whose extent
// is (minX, minY) to (maxX, maxY): the mask sprite when the box may meet the shape, else null.
CSprite* Preamble(CInstance* self, float minX, float minY, float maxX, float maxY) {
  // Runs first, so that a skeletal instance takes its box from the pose and its dirty bit is
  // cleared before the ordinary box would be recomputed; without a skeleton it returns false and
  // changes nothing.
  self->Compute_SkeletonBox();
  if ((self->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) self->Compute_BoundingBox(true);
  // An instance marked for removal meets no shape.
  if (self->IsMarked()) return nullptr;
  if (Apart(self->i_bbox, minX, minY, maxX, maxY)) return nullptr;
  // The mask index wins over the sprite index; the caller returns false on null.
  CSprite* sprite = Collision_MaskSprite(self);
  return UsableSprite(sprite) ? sprite : nullptr;
}

// Truncates toward zero: an image index of 2.9 tests frame 2.
int ImageOf(const CInstance* self) { return static_cast<int>(self->i_imageindex); }

// Only ever increased, by Collision_SpriteMadeSkeletal, and read back through
// Collision_SpritesMadeSkeletal.
uint64_t s_skeletalSprites = 0;
// The one instance whose shape changes are not passed to the collision views; null means none is
// quiet.
const CInstance* s_quiet = nullptr;

}  // namespace

void Collision_ShapeChanged(const CInstance* instance) {
  // Views are told of a change only while g_CollisionViewsNoting is non-zero, and never for the
  // quiet instance.
  if (instance != s_quiet && g_CollisionViewsNoting != 0) CollisionView_NoteShape(instance);
}

void Collision_SpriteMadeSkeletal() { ++s_skeletalSprites; }

uint64_t Collision_SpritesMadeSkeletal() { return s_skeletalSprites; }

// Replaces any earlier quiet instance; passing null makes no instance quiet.
void Collision_QuietShape(const CInstance* instance) { s_quiet = instance; }

bool CInstance::Compute_SkeletonBox() {
  CSkeletonInstance* skeleton = SkeletonAnimation();
  if (skeleton == nullptr) return false;
  // The hold spans the pose, during which event code may replace this instance's skeleton.
  CSkeletonInstance::Hold hold(skeleton);
  CInstance* previous = CSkeletonSprite::ms_drawInstance;
  // The previous draw instance is restored afterwards, so a pose run from inside another pose
  // gives the outer instance back.
  CSkeletonSprite::ms_drawInstance = this;
  tagQZRECT box;
  const bool ok = skeleton->ComputeBoundingBox(&box, i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle);
  CSkeletonSprite::ms_drawInstance = previous;
  // Event code run by the pose may have replaced the sprite, and with it the skeleton: the old
  // pose's box is then not this instance's, and the box follows the sprite it has now.
  if (!ok || i_pSkeleton != skeleton) return false;
  i_bbox = box;
  // On success the box is current and marked precise; on failure i_bbox and the flags are left as
  // they were.
  i_flags = (i_flags & ~INSTANCE_FLAG_BBOX_DIRTY) | INSTANCE_FLAG_PRECISE;
  return true;
}

// In Collision_Instance a box is apart when its left edge is at or past the other's right plus
// this margin: with the tiny negative margin, boxes that only touch (left 10 against right 10) are
// apart, and in compatibility mode boxes up to a pixel apart still meet.
float Collision_Margin() { return g_Collision_Compatibilty_Mode ? 1.0f : -0.00001f; }

bool Collision_BoxRejects(const CInstance* instance, float minX, float minY, float maxX, float maxY) {
  // The preamble's box test on the box as it stands; then the rarer question of whether the test
  // would pose (or make) a skeleton first, which may move the box and raises events.
  return (instance->i_flags & INSTANCE_FLAG_BBOX_DIRTY) == 0 && Apart(instance->i_bbox, minX, minY, maxX, maxY) &&
         !instance->HasSkeletonAnimation();
}

CSprite* Collision_MaskSprite(const CInstance* instance) {
  // A non-negative mask index is used as the mask; otherwise the instance's own sprite serves.
  return Sprite_Data(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

// ---- Separating axes --------------------------------------------------------------------------

void getPoints(const CInstance* instance, s_points& points) {
  const CSprite* s = Collision_MaskSprite(instance);
  const float xs = instance->i_imagescalex, ys = instance->i_imagescaley;
  // Without a mask sprite every corner stays at zero, a rectangle of no size at the position.
  float l = 0, t = 0, r = 0, b = 0;
  if (s != nullptr && s->m_pNineSlice != nullptr) {
    // A nine-slice sprite gives its box for the scale directly.
    tagQZRECT box = s->GetScaledBoundingBox(xs, ys);
    l = box.left, t = box.top, r = box.right, b = box.bottom;
  } else if (s != nullptr) {
    const float ox = static_cast<float>(s->m_xOrigin), oy = static_cast<float>(s->m_yOrigin);
    l = (std::fmin(s->m_bbox.left, s->m_bbox.right) - ox) * xs;
    // fmin and fmax accept edges in either order, and the +1 takes in the far pixel: left 0, right
    // 31, origin 16 and scale 2 give l = -32 and r = 32.
    r = (std::fmax(s->m_bbox.left, s->m_bbox.right) - ox + 1.0f) * xs;
    t = (std::fmin(s->m_bbox.top, s->m_bbox.bottom) - oy) * ys;
    b = (std::fmax(s->m_bbox.top, s->m_bbox.bottom) - oy + 1.0f) * ys;
  }
  // The angle is negated, so with y growing downward a positive image angle turns the corners
  // counter-clockwise on screen.
  const double theta = -static_cast<double>(instance->i_imageangle) * kDegToRad;
  const float c = static_cast<float>(std::cos(theta)), sn = static_cast<float>(std::sin(theta));
  // The rotation pivots half a pixel up and left of (x, y).
  const float cx = instance->i_x - 0.5f, cy = instance->i_y - 0.5f;
  // The corners run (l,t), (r,t), (r,b), (l,b), so consecutive corners share an edge, which
  // sa_getAxes relies on.
  const float px[4] = {l, r, r, l};
  const float py[4] = {t, t, b, b};
  for (int i = 0; i < 4; ++i) {
    points.p[i].x = cx + px[i] * c - py[i] * sn;
    points.p[i].y = cy + px[i] * sn + py[i] * c;
  }
}

void sa_getAxes(const s_points& points, s_axis& axes) {
  // Edges 0-1 and 1-2 suffice because opposite edges of a rectangle are parallel; each axis is
  // that edge's unit normal.
  for (int i = 0; i < 2; ++i) {
    const float dx = points.p[i + 1].x - points.p[i].x;
    const float dy = points.p[i + 1].y - points.p[i].y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length edge (a zero scale) gives a zero axis; every projection on it is 0, and the
    // tests below then find the projections apart, so the instance meets nothing.
    axes.a[i] = len > 0.0f ? s_point{-dy / len, dx / len} : s_point{0.0f, 0.0f};
  }
}

void sa_getProjection(const s_points& points, const s_point& axis, float& least, float& greatest) {
  // The interval of the four corners on the axis: the smallest and largest projection.
  least = greatest = Dot(points.p[0], axis);
  for (int i = 1; i < 4; ++i) {
    const float p = Dot(points.p[i], axis);
    least = std::fmin(least, p);
    greatest = std::fmax(greatest, p);
  }
}

bool sa_getAxisLine(const s_pointsLine& line, s_point& axis) {
  const float dx = line.p[1].x - line.p[0].x;
  const float dy = line.p[1].y - line.p[0].y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // The negated test also turns away a NaN length; the caller then tries the rectangle's two axes
  // only.
  if (!(len > 0.0f)) return false;
  axis = s_point{-dy / len, dx / len};
  return true;
}

void sa_getProjectionLine(const s_pointsLine& line, const s_point& axis, float& least, float& greatest) {
  const float a = Dot(line.p[0], axis), b = Dot(line.p[1], axis);
  least = std::fmin(a, b);
  greatest = std::fmax(a, b);
}

// Four axes in all; a gap on any one of them separates the shapes.
bool sa_checkCollision(const s_points& a, const s_points& b) {
  s_axis axes[2];
  sa_getAxes(a, axes[0]);
  sa_getAxes(b, axes[1]);
  for (const s_axis& pair : axes) {
    for (const s_point& axis : pair.a) {
      float aLo, aHi, bLo, bHi;
      sa_getProjection(a, axis, aLo, aHi);
      sa_getProjection(b, axis, bLo, bHi);
      // The comparisons are not strict, so projections that only touch count as apart.
      if (bLo >= aHi || aLo >= bHi) return false;
    }
  }
  return true;
}

bool sa_checkCollisionPoint(const s_points& a, const s_point& p) {
  s_axis axes;
  sa_getAxes(a, axes);
  for (const s_point& axis : axes.a) {
    float lo, hi;
    sa_getProjection(a, axis, lo, hi);
    const float pp = Dot(p, axis);
    // The point must lie strictly inside both intervals: a point on an edge is outside.
    if (pp <= lo || pp >= hi) return false;
  }
  return true;
}

bool sa_checkCollisionEllipse(const s_points& a, const s_point& centre, float rx, float ry) {
  // Scaling x by |ry / rx| turns the ellipse into a circle of radius |ry|.
  const float k = std::fabs(ry / rx);
  s_points scaled = a;
  for (s_point& p : scaled.p) p.x *= k;
  const s_point c{centre.x * k, centre.y};
  const float r = std::fabs(ry);
  s_axis axes;
  sa_getAxes(scaled, axes);
  for (const s_point& axis : axes.a) {
    float lo, hi;
    sa_getProjection(scaled, axis, lo, hi);
    const float cc = Dot(c, axis);
    // A circle of radius r centred at cc projects onto a unit axis as [cc - r, cc + r].
    if (cc - r >= hi || lo >= cc + r) return false;
  }
  return true;
}

bool sa_checkCollisionLine(const s_points& a, const s_pointsLine& line) {
  s_point axes[3];
  s_axis rectAxes;
  sa_getAxes(a, rectAxes);
  axes[0] = rectAxes.a[0];
  axes[1] = rectAxes.a[1];
  // The segment's own normal is the third axis; a zero-length segment is tested on the rectangle's
  // two axes only.
  const int count = sa_getAxisLine(line, axes[2]) ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    float aLo, aHi, lLo, lHi;
    sa_getProjection(a, axes[i], aLo, aHi);
    sa_getProjectionLine(line, axes[i], lLo, lHi);
    if (lLo >= aHi || aLo >= lHi) return false;
  }
  return true;
}

bool SeparatingAxisCollision(const CInstance* a, const CInstance* b) {
  s_points pa, pb;
  getPoints(a, pa);
  getPoints(b, pb);
  return sa_checkCollision(pa, pb);
}

bool SeparatingAxisCollisionPoint(const CInstance* instance, float x, float y) {
  s_points pa;
  getPoints(instance, pa);
  return sa_checkCollisionPoint(pa, s_point{x, y});
}

bool SeparatingAxisCollisionLine(const CInstance* instance, float x1, float y1, float x2, float y2) {
  s_points pa;
  getPoints(instance, pa);
  return sa_checkCollisionLine(pa, s_pointsLine{{{x1, y1}, {x2, y2}}});
}

bool SeparatingAxisCollisionEllipse(const CInstance* instance, float x1, float y1, float x2, float y2) {
  s_points pa;
  getPoints(instance, pa);
  // The rectangle's centre and half extents: (0, 0, 10, 4) gives centre (5, 2), rx 5 and ry 2.
  return sa_checkCollisionEllipse(pa, s_point{(x1 + x2) / 2.0f, (y1 + y2) / 2.0f}, std::fabs(x1 - x2) / 2.0f,
                                  std::fabs(y2 - y1) / 2.0f);
}

bool SeparatingAxisCollisionBox(const CInstance* instance, float x1, float y1, float x2, float y2) {
  s_points pa;
  getPoints(instance, pa);
  // The corners in the same order as getPoints, so sa_getAxes finds edges here too.
  const s_points box{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
  return sa_checkCollision(pa, box);
}

bool InEll(const tagQZRECT& rect, int x, int y) {
  const double cx = (static_cast<double>(rect.left) + rect.right) / 2.0;
  const double cy = (static_cast<double>(rect.top) + rect.bottom) / 2.0;
  const double rx = (static_cast<double>(rect.right) - rect.left) / 2.0;
  const double ry = (static_cast<double>(rect.bottom) - rect.top) / 2.0;
  // Normalised offsets from the centre; the point is inside when their squares sum to at most 1:
  // rect (0, 0, 10, 4) and point (5, 0) give 0 + 1 = 1, inside.
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// ---- The tests ----------------------------------------------------------------------------------

bool CInstance::Collision_Point(float x, float y, bool precise) {
  // The point serves as its own extent for the box test.
  CSprite* s = Preamble(this, x, y, x, y);
  if (s == nullptr) return false;
  if (s->m_rotatedRectCollision && !SeparatingAxisCollisionPoint(this, x, y)) return false;
  // Unlike the other shape tests, this one asks the sprite's precise setting rather than the
  // instance's precise flag.
  if (!precise || !s->m_preciseCollision) return true;
  if (i_pSkeleton != nullptr)
    return i_pSkeleton->PointCollision(i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, x, y);
  return s->PreciseCollisionPoint(ImageOf(this), i_bbox, NearestInt(i_x), NearestInt(i_y), i_imagescalex,
                                  i_imagescaley, i_imageangle, NearestInt(x), NearestInt(y));
}

bool CInstance::Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise) {
  // Ordering the corners lets callers pass them either way round.
  const float l = std::fmin(x1, x2), r = std::fmax(x1, x2), t = std::fmin(y1, y2), b = std::fmax(y1, y2);
  CSprite* s = Preamble(this, l, t, r, b);
  if (s == nullptr) return false;
  if (s->m_rotatedRectCollision && !SeparatingAxisCollisionBox(this, l, t, r, b)) return false;
  if (!precise || (i_flags & INSTANCE_FLAG_PRECISE) == 0) return true;
  const tagQZRECT whole = WholeRect(l, t, r, b);
  if (i_pSkeleton != nullptr)
    return i_pSkeleton->RectangleCollision(i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle,
                                           whole.left, whole.top, whole.right, whole.bottom);
  return s->PreciseCollisionRectangle(ImageOf(this), i_bbox, NearestInt(i_x), NearestInt(i_y), i_imagescalex,
                                      i_imagescaley, i_imageangle, whole);
}

bool CInstance::Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise) {
  const float l = std::fmin(x1, x2), r = std::fmax(x1, x2), t = std::fmin(y1, y2), b = std::fmax(y1, y2);
  CSprite* s = Preamble(this, l, t, r, b);
  if (s == nullptr) return false;
  const tagQZRECT whole = WholeRect(l, t, r, b);
  // When rounding collapses the width or height (x1 3.2 and x2 3.4 both give 3), the rectangle
  // test runs with the original arguments.
  if (whole.left == whole.right || whole.top == whole.bottom) return Collision_Rectangle(x1, y1, x2, y2, precise);
  const float cx = (l + r) / 2.0f, cy = (t + b) / 2.0f;
  const tagQZRECT& box = i_bbox;
  // When the centre lies outside both the box's x span and its y span, the ellipse can reach the
  // box only across a corner, so if none of the four truncated corners is inside the ellipse they
  // are apart.
  const bool centreAcross = (cx >= box.left && cx <= box.right) || (cy >= box.top && cy <= box.bottom);
  if (!centreAcross) {
    const int bl = TruncatedInt(box.left), bt = TruncatedInt(box.top);
    const int br = TruncatedInt(box.right), bb = TruncatedInt(box.bottom);
    if (!InEll(whole, bl, bt) && !InEll(whole, bl, bb) && !InEll(whole, br, bb) && !InEll(whole, br, bt)) return false;
  }
  if (s->m_rotatedRectCollision && !SeparatingAxisCollisionEllipse(this, l, t, r, b)) return false;
  if (!precise || (i_flags & INSTANCE_FLAG_PRECISE) == 0) return true;
  if (i_pSkeleton != nullptr) {
    tagQZRECT ellipse = whole;
    // The skeleton gets the position rounded here, while the other skeletal tests pass it
    // unrounded.
    return i_pSkeleton->EllipseCollision(i_imageindex, Nearest(i_x), Nearest(i_y), i_imagescalex, i_imagescaley,
                                         i_imageangle, &ellipse);
  }
  return s->PreciseCollisionEllipse(ImageOf(this), i_bbox, NearestInt(i_x), NearestInt(i_y), i_imagescalex,
                                    i_imagescaley, i_imageangle, whole);
}

bool CInstance::Collision_Line(float x1, float y1, float x2, float y2, bool precise) {
  CSprite* s = Preamble(this, std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2));
  if (s == nullptr) return false;
  float xs = x1, ys = y1, xe = x2, ye = y2;
  // Swapping the ends makes xs <= xe, so the clipping below moves the start right and the end
  // left.
  if (xe < xs) {
    xs = x2, ys = y2, xe = x1, ye = y1;
  }
  const float m = Collision_Margin();
  const tagQZRECT& box = i_bbox;
  if (xs < box.left) {
    // Clips to the box's left edge along the segment: (0, 0) to (10, 10) against a left edge of 4
    // starts at (4, 4).
    ys = ys + (ye - ys) * (box.left - xs) / (xe - xs);
    xs = box.left;
  }
  if (xe > box.right + m) {
    ye = ys + (ye - ys) * (box.right + m - xs) / (xe - xs);
    xe = box.right + m;
  }
  // After clipping, the segment lies within the box's x span and y changes monotonically along it,
  // so it misses only when both ends are above the top or both are below the bottom.
  if ((ys < box.top && ye < box.top) || (ys >= box.bottom + m && ye >= box.bottom + m)) return false;
  if (s->m_rotatedRectCollision) {
    s_points pa;
    getPoints(this, pa);
    // The separating-axis test takes the clipped segment.
    if (!sa_checkCollisionLine(pa, s_pointsLine{{{xs, ys}, {xe, ye}}})) return false;
  }
  if (!precise || (i_flags & INSTANCE_FLAG_PRECISE) == 0) return true;
  if (i_pSkeleton != nullptr)
    return i_pSkeleton->LineCollision(i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, xs, ys, xe,
                                      ye);
  return s->PreciseCollisionLine(ImageOf(this), i_bbox, NearestInt(i_x), NearestInt(i_y), i_imagescalex,
                                 i_imagescaley, i_imageangle, NearestInt(xs), NearestInt(ys), NearestInt(xe),
                                 NearestInt(ye));
}

bool CInstance::Collision_Instance(CInstance* other, bool updateBoxes) {
  ProfileScope profile(TYPE_ENGINE, ePRF_Collision_Instance);
  // An instance never meets itself, and an instance marked for removal meets nothing.
  if (other == this || IsMarked() || other->IsMarked()) return false;
  // A skeletal instance with no mask index of its own goes to the skeleton test; when only the
  // other one is skeletal, the roles swap.
  if (i_maskindex < 0 && SkeletonAnimation() != nullptr) return Collision_Skeleton(other, true);
  if (other->i_maskindex < 0 && other->SkeletonAnimation() != nullptr) return other->Collision_Skeleton(this, true);
  // With updateBoxes false the caller answers for the boxes being current.
  if (updateBoxes) {
    if ((other->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) other->Compute_BoundingBox(true);
    if ((i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
  }
  const float m = Collision_Margin();
  const tagQZRECT& a = i_bbox;
  const tagQZRECT& b = other->i_bbox;
  if (b.left >= a.right + m || a.left >= b.right + m || b.top >= a.bottom + m || a.top >= b.bottom + m) return false;
  CSprite* sa = Collision_MaskSprite(this);
  CSprite* sb = Collision_MaskSprite(other);
  if (!UsableSprite(sa) || !UsableSprite(sb)) return false;
  if ((sa->m_rotatedRectCollision || sb->m_rotatedRectCollision) && !SeparatingAxisCollision(this, other)) return false;
  // The per-pixel stage runs when either sprite asks for it, with the unrounded positions.
  if (sa->m_preciseCollision || sb->m_preciseCollision) {
    if (g_Collision_Compatibilty_Mode)
      return sa->OrigPreciseCollision(ImageOf(this), a, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, sb,
                                      ImageOf(other), b, other->i_x, other->i_y, other->i_imagescalex,
                                      other->i_imagescaley, other->i_imageangle);
    return sa->PreciseCollision(ImageOf(this), a, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, sb,
                                ImageOf(other), b, other->i_x, other->i_y, other->i_imagescalex, other->i_imagescaley,
                                other->i_imageangle);
  }
  return true;
}

bool CInstance::Collision_Skeleton(CInstance* other, bool precise) {
  // A precondition: callers reach here only for an instance that has a skeleton animation.
  QZ_INTERNAL_CHECK(i_pSkeleton != nullptr);
  // Both poses come first, so that a skeletal box is in place before any dirty box is recomputed
  // the ordinary way.
  Compute_SkeletonBox();
  if (other->SkeletonAnimation() != nullptr) other->Compute_SkeletonBox();
  if ((other->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) other->Compute_BoundingBox(true);
  if ((i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
  const float m = Collision_Margin();
  const tagQZRECT& a = i_bbox;
  const tagQZRECT& b = other->i_bbox;
  if (b.left >= a.right + m || a.left >= b.right + 1.0f || b.top >= a.bottom + m || a.top >= b.bottom + 1.0f)
    return false;
  CSprite* otherMask = Collision_MaskSprite(other);
  // The other instance needs a usable mask sprite; this one is tested through its skeleton.
  if (!UsableSprite(otherMask)) return false;
  if (!precise) return true;
  const CSprite* mine = Sprite_Data(i_spriteindex);
  // Whether to go past the boxes is decided by this instance's own sprite, not its mask, and by
  // the other's mask sprite.
  if ((mine == nullptr || !mine->m_preciseCollision) && !otherMask->m_preciseCollision) return true;
  // Posing either skeleton runs event code, which may have changed either sprite: the skeletons
  // are read again, and without one of its own this instance's box answers.
  if (i_pSkeleton == nullptr) return true;
  CSkeletonInstance* theirs = other->i_pSkeleton;
  // When both have skeletons, their poses are tested against each other; otherwise the other's
  // sprite mask answers.
  if (theirs != nullptr)
    return i_pSkeleton->SkeletonCollision(i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, theirs,
                                          other->i_imageindex, other->i_x, other->i_y, other->i_imagescalex,
                                          other->i_imagescaley, other->i_imageangle);
  tagQZRECT otherBox = other->i_bbox;
  return i_pSkeleton->SpriteCollision(i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley, i_imageangle, otherMask,
                                      &otherBox, ImageOf(other), other->i_x, other->i_y, other->i_imagescalex,
                                      other->i_imagescaley, other->i_imageangle);
}
