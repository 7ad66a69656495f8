// The geometry test built-ins: a point or a rectangle against a rectangle, a triangle or a circle,
// in single precision and without touching any instance. Point tests give 0 or 1; rectangle
// tests 0 (apart), 1 (the first wholly inside the second) or 2 (overlapping, touching included
// unless said otherwise).
#include <cmath>

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/Geometry.h"
#include "run/Function_Game.h"

namespace {

// A 2D point or direction, used for corners, triangle vertices and projection axes.
struct Vec {
  float x;
  float y;
};

// fmin and fmax skip a NaN operand rather than return it.
float Min4(float a, float b, float c, float d) { return std::fmin(std::fmin(a, b), std::fmin(c, d)); }
float Max4(float a, float b, float c, float d) { return std::fmax(std::fmax(a, b), std::fmax(c, d)); }

// Both ends count, so a value on an edge is inside.
bool InClosed(float v, float lo, float hi) { return v >= lo && v <= hi; }

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float px = QZGetFloat(args, 0), py = QZGetFloat(args, 1);
  const float x1 = QZGetFloat(args, 2), y1 = QZGetFloat(args, 3), x2 = QZGetFloat(args, 4), y2 = QZGetFloat(args, 5);
  // Corners are not reordered, so the test needs x1 <= x2 and y1 <= y2; points on the edges count
  // as inside.
  Result_Real(result, (x1 <= px && px <= x2 && y1 <= py && py <= y2) ? 1.0 : 0.0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  float a[8];
  for (int i = 0; i < 8; ++i) a[i] = QZGetFloat(args, i);
  Result_Real(result, Point_In_Triangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]) ? 1.0 : 0.0);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float px = QZGetFloat(args, 0), py = QZGetFloat(args, 1);
  const float cx = QZGetFloat(args, 2), cy = QZGetFloat(args, 3), r = QZGetFloat(args, 4);
  const float dx = px - cx, dy = py - cy;
  // A distance equal to r counts: (3, 4) against a circle at the origin of radius 5 gives 1; a
  // negative radius never passes.
  Result_Real(result, r >= std::sqrt(dx * dx + dy * dy) ? 1.0 : 0.0);
}

int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
  // Corners are sorted first, so either corner order describes the same rectangle.
  const float sl = std::fmin(sx1, sx2), sr = std::fmax(sx1, sx2), st = std::fmin(sy1, sy2), sb = std::fmax(sy1, sy2);
  const float dl = std::fmin(dx1, dx2), dr = std::fmax(dx1, dx2), dt = std::fmin(dy1, dy2), db = std::fmax(dy1, dy2);
  auto inDest = [&](float x, float y) { return InClosed(x, dl, dr) && InClosed(y, dt, db); };
  auto inSource = [&](float x, float y) { return InClosed(x, sl, sr) && InClosed(y, st, sb); };
  const int inside = inDest(sl, st) + inDest(sr, st) + inDest(sr, sb) + inDest(sl, sb);
  // 1 needs all four source corners inside; a destination wholly inside the source gives 2 from
  // the next test, not 1.
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  if (inSource(dl, dt) || inSource(dr, dt) || inSource(dr, db) || inSource(dl, db)) return 2;
  // Crossing edges with no corner of either inside the other.
  const bool destVerticalCrossesSource = (InClosed(dl, sl, sr) || InClosed(dr, sl, sr)) &&
                                         (InClosed(st, dt, db) || InClosed(sb, dt, db));
  const bool sourceVerticalCrossesDest = (InClosed(sl, dl, dr) || InClosed(sr, dl, dr)) &&
                                         (InClosed(dt, st, sb) || InClosed(db, st, sb));
  // A cross shape is caught here: source (0,4)-(10,6) and destination (4,0)-(6,10) share no
  // corner, yet dl = 4 lies in [0, 10] and st = 4 in [0, 10], giving 2.
  return destVerticalCrossesSource || sourceVerticalCrossesDest ? 2 : 0;
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  float a[8];
  for (int i = 0; i < 8; ++i) a[i] = QZGetFloat(args, i);
  Result_Real(result, RectangleInRectangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]));
}

int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, const Vec t[3]) {
  // Corners go round the rectangle in order, and their values are used as given.
  const Vec c[4] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
  int inside = 0;
  // Point_In_Triangle's result counts 1 for each corner inside.
  for (const Vec& p : c) inside += Point_In_Triangle(p.x, p.y, t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y);
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  // With no corner inside, a separating-axis test runs on the two coordinate axes and on the
  // normal of each triangle edge.
  const Vec axes[5] = {{0.0f, 1.0f},
                       {1.0f, 0.0f},
                       {-(t[1].y - t[0].y), t[1].x - t[0].x},
                       {-(t[2].y - t[1].y), t[2].x - t[1].x},
                       {-(t[0].y - t[2].y), t[0].x - t[2].x}};
  for (const Vec& ax : axes) {
    float r[4], s[3];
    for (int i = 0; i < 4; ++i) r[i] = c[i].x * ax.x + c[i].y * ax.y;
    for (int i = 0; i < 3; ++i) s[i] = t[i].x * ax.x + t[i].y * ax.y;
    const float rMin = Min4(r[0], r[1], r[2], r[3]), rMax = Max4(r[0], r[1], r[2], r[3]);
    const float tMin = std::fmin(s[0], std::fmin(s[1], s[2])), tMax = std::fmax(s[0], std::fmax(s[1], s[2]));
    // Once no corner is inside, touching ranges count as a gap, so a rectangle that meets the
    // triangle only along an edge gives 0.
    if (tMax <= rMin || tMin >= rMax) return 0;
  }
  // No axis separates them, so they overlap.
  return 2;
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  float a[10];
  for (int i = 0; i < 10; ++i) a[i] = QZGetFloat(args, i);
  const Vec t[3] = {{a[4], a[5]}, {a[6], a[7]}, {a[8], a[9]}};
  Result_Real(result, RectangleInTriangle(a[0], a[1], a[2], a[3], t));
}

int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
  // Clamping the centre into the rectangle gives its nearest point, which needs sx1 <= sx2 and sy1
  // <= sy2.
  const float nx = std::fmin(sx2, std::fmax(sx1, cx));
  const float ny = std::fmin(sy2, std::fmax(sy1, cy));
  // Squared distances are compared, so no square root is taken.
  const float r2 = r * r;
  auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  // A nearest point beyond r means the shapes are apart; a circle at (15, 5) of radius 5 against
  // (0,0)-(10,10) reaches (10, 5) at d2 = 25, so it counts as touching and gives 2.
  if (d2(nx, ny) > r2) return 0;
  // 1 only when every corner is within r, e.g. centre (5, 5) with r 8, where each corner has d2 =
  // 50 <= 64; a circle inside the rectangle gives 2.
  if (d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx2, sy2) <= r2 && d2(sx1, sy2) <= r2) return 1;
  return 2;
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  float a[7];
  for (int i = 0; i < 7; ++i) a[i] = QZGetFloat(args, i);
  Result_Real(result, RectangleInCircle(a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
}

struct GameEntry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Each row holds the script name, the handler and the number of arguments it reads.
const GameEntry kGeometryFunctions[] = {
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

}  // namespace

void InitGameGeometryFunctions() {
  for (const GameEntry& e : kGeometryFunctions) Function_Add(e.name, e.handler, e.argc, true);
}
