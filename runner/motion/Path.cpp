// One path: its points, its internal polyline and the queries along it; see Path.h.
#include "motion/Path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"

namespace {

// Returned by GetPoint for an index out of range: the origin with speed 1.
const PathPoint g_wayPoint = {0.0f, 0.0f, 1.0f};

constexpr float kPi = 3.1415927f;

// Averages position and speed. ComputeCurved uses it for the leg midpoints where each corner's
// curve begins and ends.
PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

// Legs of 4 units or less are not split further.
bool LongLeg(const PathPoint& a, const PathPoint& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy > 16.0f;
}

}  // namespace

void CPath::AddPoint(float x, float y, float speed) {
  // Planners build open straight paths one point at a time; extending the polyline gives the same
  // internal points and lengths as recomputing it, without the quadratic cost.
  if (m_kind != 1 && !m_closed) {
    m_points.push_back({x, y, speed});
    const bool first = m_internal.empty();
    AddInternal(x, y, speed);
    // The first point starts the polyline at length 0.
    if (first) {
      m_internal.back().l = 0.0f;
      m_length = 0.0f;
    } else {
      // Example: a previous point at (0,0) with l 0 and a new point (3,4) make l and m_length 5.
      const PathInternalPoint& p = m_internal[m_internal.size() - 2];
      const float dx = x - p.x, dy = y - p.y;
      m_internal.back().l = p.l + std::sqrt(dx * dx + dy * dy);
      m_length = m_internal.back().l;
    }
    return;
  }
  // Curved or closed paths go through InsertPoint, which rebuilds the whole polyline.
  InsertPoint(GetCount(), x, y, speed);
}

void CPath::InsertPoint(int index, float x, float y, float speed) {
  // index may equal GetCount(), which appends.
  if (index < 0 || index > GetCount()) return;
  m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
  ComputeInternal();
}

void CPath::ChangePoint(int index, float x, float y, float speed) {
  if (index < 0 || index >= GetCount()) return;
  m_points[static_cast<size_t>(index)] = {x, y, speed};
  ComputeInternal();
}

void CPath::DeletePoint(int index) {
  if (index < 0 || index >= GetCount()) return;
  m_points.erase(m_points.begin() + index);
  ComputeInternal();
}

const PathPoint& CPath::GetPoint(int index) const {
  if (index < 0 || index >= GetCount()) return g_wayPoint;
  return m_points[static_cast<size_t>(index)];
}

// Swapping with empty vectors releases their storage; ComputeInternal then leaves the length at 0.
void CPath::Clear() {
  std::vector<PathPoint>().swap(m_points);
  std::vector<PathInternalPoint>().swap(m_internal);
  ComputeInternal();
}

void CPath::SetKind(int kind) {
  // Any kind other than 1 (curved) becomes 0 (straight).
  m_kind = kind == 1 ? 1 : 0;
  ComputeInternal();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  ComputeInternal();
}

void CPath::SetPrecision(int precision) {
  // Precision is the curve's subdivision depth, clamped to 0..8.
  m_precision = std::clamp(precision, 0, 8);
  ComputeInternal();
}

void CPath::Assign(const CPath* source) {
  if (source == nullptr || source == this) return;
  m_kind = source->m_kind;
  m_closed = source->m_closed;
  m_precision = source->m_precision;
  m_points = source->m_points;
  m_points.shrink_to_fit();
  ComputeInternal();
}

void CPath::Append(const CPath* other) {
  if (other == nullptr || other->m_points.empty()) return;
  // Copy first: appending a path to itself reads the points being extended.
  const std::vector<PathPoint> added = other->m_points;
  m_points.insert(m_points.end(), added.begin(), added.end());
  ComputeInternal();
}

void CPath::Reverse() {
  if (m_points.size() < 2) return;
  std::reverse(m_points.begin(), m_points.end());
  ComputeInternal();
}

void CPath::Centre(float& cx, float& cy) const {
  // Centre of the bounding box, not the mean of the points. With no points the sentinels stay in
  // place and the centre comes out as (0, 0).
  float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
  for (const PathPoint& p : m_points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  cx = (minX + maxX) / 2.0f;
  cy = (minY + maxY) / 2.0f;
}

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
  ComputeInternal();
}

void CPath::Mirror() {
  float cx, cy;
  Centre(cx, cy);
  for (PathPoint& p : m_points) p.x = -(p.x - cx) + cx;
  ComputeInternal();
}

void CPath::Flip() {
  float cx, cy;
  Centre(cx, cy);
  for (PathPoint& p : m_points) p.y = -(p.y - cy) + cy;
  ComputeInternal();
}

// Rotates around the bounding-box centre. At 90 degrees c is 0 and s is 1, so a point 1 unit right
// of the centre moves to 1 unit toward smaller y.
void CPath::Rotate(float degrees) {
  float cx, cy;
  Centre(cx, cy);
  const float a = degrees * kPi / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  for (PathPoint& p : m_points) {
    const float x = p.x - cx, y = p.y - cy;
    p.x = x * c + y * s + cx;
    p.y = y * c - x * s + cy;
  }
  ComputeInternal();
}

void CPath::Scale(float sx, float sy) {
  float cx, cy;
  Centre(cx, cy);
  for (PathPoint& p : m_points) {
    p.x = (p.x - cx) * sx + cx;
    p.y = (p.y - cy) * sy + cy;
  }
  ComputeInternal();
}

void CPath::AddInternal(float x, float y, float speed) { m_internal.push_back({x, y, speed, 0.0f}); }

// Every edit ends here. The internal polyline is rebuilt from m_points, then its cumulative
// lengths; GetPosition and Draw read only the internal points.
void CPath::ComputeInternal() {
  m_internal.clear();
  if (m_kind == 1) {
    ComputeCurved();
  } else {
    ComputeLinear();
  }
  ComputeLength();
}

void CPath::ComputeLinear() {
  for (const PathPoint& p : m_points) AddInternal(p.x, p.y, p.speed);
  // A closed straight path repeats its first point so the last leg returns to it.
  if (m_closed && !m_points.empty()) AddInternal(m_points[0].x, m_points[0].y, m_points[0].speed);
}

// Each interior corner b becomes a curve from the midpoint of the leg before it to the midpoint of
// the leg after it. Open paths keep their exact first and last points and skip corners at the
// ends, so two points give a straight line. Closed paths treat every point as a corner, wrapping
// indices with i % n.
void CPath::ComputeCurved() {
  const int n = GetCount();
  if (n == 0) return;
  auto at = [this, n](int i) -> const PathPoint& { return m_points[static_cast<size_t>(i % n)]; };
  if (!m_closed) {
    AddInternal(at(0).x, at(0).y, at(0).speed);
    for (int i = 0; i <= n - 3; ++i) HandlePiece(m_precision, Mid(at(i), at(i + 1)), at(i + 1), Mid(at(i + 1), at(i + 2)));
    AddInternal(at(n - 1).x, at(n - 1).y, at(n - 1).speed);
    return;
  }
  for (int i = 0; i < n; ++i) HandlePiece(m_precision, Mid(at(i), at(i + 1)), at(i + 1), Mid(at(i + 1), at(i + 2)));
  // At precision 0 no curve point exists, so there is nothing to close with.
  if (!m_internal.empty()) {
    const PathInternalPoint first = m_internal[0];
    AddInternal(first.x, first.y, first.speed);
  }
}

// Subdivides a quadratic curve from a through control b to c. m = (a + 2b + c) / 4 is its
// midpoint; each half is then subdivided, with the midpoint of its control leg as the new control,
// until depth runs out or the leg is 4 units or less. Example: a (0,0), b (8,0), c (8,8) gives m
// (6,2). Points come out in order along the curve, and depth 0 adds none.
void CPath::HandlePiece(int depth, const PathPoint& a, const PathPoint& b, const PathPoint& c) {
  if (depth == 0) return;
  const PathPoint m = {(b.x + (a.x + b.x) + c.x) * 0.25f, (b.y + (a.y + b.y) + c.y) * 0.25f,
                       (b.speed + (a.speed + b.speed) + c.speed) * 0.25f};
  if (LongLeg(a, b))
    HandlePiece(depth - 1, a, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f}, m);
  AddInternal(m.x, m.y, m.speed);
  if (LongLeg(b, c))
    HandlePiece(depth - 1, m, {(b.x + c.x) * 0.5f, (b.y + c.y) * 0.5f, (b.speed + c.speed) * 0.5f}, c);
}

// Each internal point's l is its distance along the polyline from the first point. These values
// never decrease, which GetPosition's binary search relies on.
void CPath::ComputeLength() {
  m_length = 0.0f;
  if (m_internal.empty()) return;
  m_internal[0].l = 0.0f;
  for (size_t i = 1; i < m_internal.size(); ++i) {
    const float dx = m_internal[i].x - m_internal[i - 1].x, dy = m_internal[i].y - m_internal[i - 1].y;
    m_internal[i].l = m_internal[i - 1].l + std::sqrt(dx * dx + dy * dy);
  }
  m_length = m_internal.back().l;
}

// t runs from 0 to 1 over the path's length, and x, y and speed are interpolated linearly along
// the polyline. An empty path gives (0,0) with speed 100; a single point or zero length gives the
// first point.
void CPath::GetPosition(float t, float& x, float& y, float& speed) const {
  x = 0.0f;
  y = 0.0f;
  speed = 100.0f;
  if (m_internal.empty()) return;
  const PathInternalPoint* first = &m_internal.front();
  const PathInternalPoint* last = &m_internal.back();
  const PathInternalPoint* answer = nullptr;
  if (m_internal.size() == 1 || m_length == 0.0f) {
    answer = first;
  } else {
    t = std::clamp(t, 0.0f, 1.0f);
    if (t == 0.0f) answer = first;
    else if (t == 1.0f) answer = last;
  }
  if (answer != nullptr) {
    x = answer->x;
    y = answer->y;
    speed = answer->speed;
    return;
  }
  // Example: with lengths 0, 5 and 15 and t 0.5, d is 7.5, far is the third point (15 > 7.5) and f
  // = (7.5 - 5) / 10 = 0.25.
  const float d = t * m_length;
  // The first segment whose far end lies beyond d (the lengths never decrease), else the last.
  auto far = std::upper_bound(m_internal.begin() + 1, m_internal.end(), d,
                              [](float v, const PathInternalPoint& p) { return v < p.l; });
  if (far == m_internal.end()) --far;
  const PathInternalPoint& a = *(far - 1);
  const PathInternalPoint& b = *far;
  const float segment = b.l - a.l;
  // Repeated points make a zero-length segment; its start is used instead of dividing by zero.
  if (segment == 0.0f) {
    x = a.x;
    y = a.y;
    speed = a.speed;
    return;
  }
  const float f = (d - a.l) / segment;
  x = a.x + (b.x - a.x) * f;
  y = a.y + (b.y - a.y) * f;
  speed = a.speed + (b.speed - a.speed) * f;
}

float CPath::XPosition(float t) const {
  float x, y, s;
  GetPosition(t, x, y, s);
  return x;
}

float CPath::YPosition(float t) const {
  float x, y, s;
  GetPosition(t, x, y, s);
  return y;
}

float CPath::Speed(float t) const {
  float x, y, s;
  GetPosition(t, x, y, s);
  return s;
}

void CPath::Draw(float x, float y, bool absolute) const {
  float x0, y0, s;
  GetPosition(0.0f, x0, y0, s);
  // With absolute set, the path is drawn at its own coordinates offset by (x, y); otherwise it is
  // moved so its start lies at (x, y).
  const float ox = absolute ? x : x - x0, oy = absolute ? y : y - y0;
  // A strip of a million points is already far finer than any screen; longer (or non-finite)
  // lengths are held to it rather than asking the batch for unbounded room.
  const float quarter = m_length * 0.25f;
  // Lengths under 2, and NaN, which fails the comparison, draw nothing.
  if (!(quarter >= 0.5f)) return;
  // About one vertex per 4 units of length: a length of 100 gives 25 vertices, sampled at t = k /
  // 25.
  const int n = quarter > 1e6f ? 1000000 : static_cast<int>(std::lround(quarter));
  const int count = n + (m_closed ? 1 : 0);
  const uint32_t colour = GR_Color_To_D3DColor(Draw_Color, static_cast<uint32_t>(Draw_Alpha));
  auto* v = static_cast<SVertexPC*>(
      Graphics::AllocVerts(ePrim_LineStrip, g_SolidWhiteTexturePtr, kVertexFormat_PosColour, count));
  for (int k = 0; k < count; ++k) {
    float px, py;
    GetPosition(static_cast<float>(k) / static_cast<float>(count), px, py, s);
    v[k] = {px + ox, py + oy, GR_Depth, colour};
  }
}

// points holds count records of 12 bytes, each three floats: x, y, speed. memcpy reads them
// without needing alignment.
void CPath::LoadFromRecord(int32_t kind, bool closed, int32_t precision, const uint8_t* points, int32_t count) {
  m_kind = kind;
  m_closed = closed;
  m_precision = precision;
  m_points.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    float f[3];
    std::memcpy(f, points + 12 * static_cast<size_t>(i), sizeof f);
    m_points[static_cast<size_t>(i)] = {f[0], f[1], f[2]};
  }
  ComputeInternal();
}
