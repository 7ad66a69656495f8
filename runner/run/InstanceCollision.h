// The separating-axis helpers of the instance collision tests (the tests themselves are
// CInstance::Collision_* in InstanceCollision.cpp), and the inscribed-ellipse point test.
//
// A rotated rectangle is four corners in perimeter order; its two axes are the unit normals of
// its first two edges. Intervals that only touch count as apart. Main thread only.
#pragma once

#include <cstdint>

#include "sprite/Sprite.h"

class CInstance;

struct s_point {
  float x;
  float y;
};
struct s_points {
  s_point p[4];
};
struct s_pointsLine {
  s_point p[2];
};
struct s_axis {
  s_point a[2];
};

// The rectangle margin of box tests: 1 in collision compatibility mode (inclusive, whole-number
// boxes), else -0.00001, so boxes that merely touch do not meet.
float Collision_Margin();
// Whether a box and a shape whose extent is (minX, minY) to (maxX, maxY) are apart, with the margin
// m of Collision_Margin(). Inline for the walks of long lists, which hold the margin and the extent.
inline bool Collision_BoxApart(const tagQZRECT& b, float minX, float minY, float maxX, float maxY, float m) {
  return minX >= b.right + m || b.left > maxX || minY >= b.bottom + m || b.top > maxY;
}
// The mask sprite of an instance: its mask when i_maskindex >= 0, else its sprite (or null).
CSprite* Collision_MaskSprite(const CInstance* instance);
// Whether the point, rectangle, ellipse and segment tests of the instance against a shape whose
// extent is (minX, minY) to (maxX, maxY) (least to greatest) fail on the instance's box alone and
// leave no trace: it has no skeleton animation to pose, its box is up to date, and the box and the
// extent are apart. A walk may pass over such an instance without running the test. False is no
// answer: the test decides.
bool Collision_BoxRejects(const CInstance* instance, float minX, float minY, float maxX, float maxY);

// Tells the views of long lists (CollisionView.h) that what Collision_BoxRejects reads of the
// instance changed: a box marked out of date, a box written other than by bringing an out-of-date
// one up to date (whoever keeps what it learnt of boxes takes an out-of-date box for unknown), an
// instance's sprite or whole state replaced. CInstance::MarkBoxDirty, Compute_BoundingBox, Assign
// and DeSerialise report their changes; other code that writes i_bbox, sets
// INSTANCE_FLAG_BBOX_DIRTY without MarkBoxDirty, or replaces i_spriteindex or i_pSkeleton calls
// Collision_ShapeChanged. Main thread only.
void Collision_ShapeChanged(const CInstance* instance);
// A sprite made skeletal changes what the tests read of every instance drawn with it: counted
// once for all.
void Collision_SpriteMadeSkeletal();
uint64_t Collision_SpritesMadeSkeletal();
// Leaves the changes to one instance unreported until called again with null: for a mover that
// puts the instance back exactly as it was, with no view used meanwhile (the test placements of
// CollisionQuery.cpp).
void Collision_QuietShape(const CInstance* instance);

// The corners of the instance's mask rectangle, rotated by its image angle about (x - 0.5, y - 0.5).
void getPoints(const CInstance* instance, s_points& points);
void sa_getAxes(const s_points& points, s_axis& axes);
// The least and greatest projection of the corners on the axis.
void sa_getProjection(const s_points& points, const s_point& axis, float& least, float& greatest);
// The unit normal of the segment (false for a segment of zero length).
bool sa_getAxisLine(const s_pointsLine& line, s_point& axis);
void sa_getProjectionLine(const s_pointsLine& line, const s_point& axis, float& least, float& greatest);
bool sa_checkCollision(const s_points& a, const s_points& b);
bool sa_checkCollisionPoint(const s_points& a, const s_point& p);
bool sa_checkCollisionEllipse(const s_points& a, const s_point& centre, float rx, float ry);
bool sa_checkCollisionLine(const s_points& a, const s_pointsLine& line);

bool SeparatingAxisCollision(const CInstance* a, const CInstance* b);
bool SeparatingAxisCollisionPoint(const CInstance* instance, float x, float y);
bool SeparatingAxisCollisionLine(const CInstance* instance, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionEllipse(const CInstance* instance, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionBox(const CInstance* instance, float x1, float y1, float x2, float y2);

// Whether the whole-number point lies in the ellipse inscribed in the rectangle.
bool InEll(const tagQZRECT& rect, int x, int y);
