// Physics fixtures and their table; see PhysicsFixture.h.
#include "physics/PhysicsFixture.h"

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <cmath>
#include <unordered_map>

#include "core/Error.h"
#include "physics/PhysicsCheck.h"

namespace {

// The cap is checked in AddShapePoint before a point is appended, so a polygon's point list stops
// at eight points.
constexpr int kMaxPolygonPoints = 8;  // the library's polygon limit
// Each polygon and chain is given this radius, both when its point list starts and again when
// Finalise builds the final shape.
constexpr float kSkin = 0.01f;

bool Finite(const b2Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Twice the signed area of a polygon (positive when counter-clockwise in library axes).
float DoubleArea(const std::vector<b2Vec2>& p) {
  float a = 0;
  // Shoelace sum: the last point wraps round to the first. For the unit square
  // (0,0),(1,0),(1,1),(0,1) each cross term is 0 or 1, and the sum is 2.
  for (size_t i = 0; i < p.size(); ++i) a += b2Cross(p[i], p[(i + 1) % p.size()]);
  return a;
}

}  // namespace

CPhysicsFixture::CPhysicsFixture(int id) : m_id(id) {
  m_def.friction = 0.2f;
  m_def.restitution = 0;
  m_def.density = 0;
  m_def.isSensor = false;
  m_def.filter.groupIndex = 0;
}

// The fixture owns its shape, so destroying the fixture frees the shape too.
CPhysicsFixture::~CPhysicsFixture() { DeleteShape(); }

void CPhysicsFixture::SetShape(b2Shape* shape) {
  // The old shape and its point list go first, so each Set*Shape call starts from an empty list.
  DeleteShape();
  m_def.shape = shape;
}

void CPhysicsFixture::DeleteShape() {
  delete m_def.shape;
  m_def.shape = nullptr;
  // m_loop is not reset here; only SetChainShape writes it.
  m_points.clear();
  m_hasPointList = false;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  auto* c = new b2CircleShape();
  c->m_radius = radius;
  SetShape(c);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  auto* p = new b2PolygonShape();
  // The library's box asserts nothing but needs finite extents to stay sane.
  p->SetAsBox(std::isfinite(halfWidth) ? halfWidth : 0, std::isfinite(halfHeight) ? halfHeight : 0);
  SetShape(p);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  auto* e = new b2EdgeShape();
  e->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  SetShape(e);
  // The two ends are also kept as a point list, so Finalise checks that they are finite and
  // ShapeUsable checks their range.
  m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  m_hasPointList = true;
}

void CPhysicsFixture::SetPolygonShape() {
  auto* p = new b2PolygonShape();
  p->m_radius = kSkin;
  SetShape(p);
  // The shape holds no vertices yet; AddShapePoint fills m_points and Finalise builds the shape
  // from them.
  m_points.reserve(kMaxPolygonPoints);
  m_hasPointList = true;
}

void CPhysicsFixture::SetChainShape(bool loop) {
  auto* c = new b2ChainShape();
  c->m_radius = kSkin;
  SetShape(c);
  m_loop = loop;
  // Reserving space does not cap a chain; AddShapePoint appends chain points without limit.
  m_points.reserve(kMaxPolygonPoints);
  m_hasPointList = true;
}

bool CPhysicsFixture::Convex(int n) const {
  for (int i = 0; i < n; ++i) {
    // This is the edge from point i to the next point, wrapping from the last point back to the
    // first.
    const b2Vec2 e = m_points[static_cast<size_t>((i + 1) % n)] - m_points[static_cast<size_t>(i)];
    for (int j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const b2Vec2 v = m_points[static_cast<size_t>(j)] - m_points[static_cast<size_t>(i)];
      // Every other point must lie left of the edge or on it, with a small tolerance. For the
      // square (0,0),(1,0),(1,1),(0,1), edge (1,0) and point (1,1) give 1·1 − 0·1 = 1, which
      // passes; the same points in the reverse order give negative values and fail.
      if (e.x * v.y - e.y * v.x <= -0.00001f) {
        QZError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::CheckPolygonIntegrity() const {
  const int n = static_cast<int>(m_points.size());
  return n < 3 || Convex(n);
}

bool CPhysicsFixture::AddShapePoint(float x, float y) {
  if (m_def.shape == nullptr) {
    QZError("physics_fixture_add_point called without shape having been set");
    return false;
  }
  switch (m_def.shape->GetType()) {
    case b2Shape::e_chain:
      m_points.emplace_back(x, y);
      return true;
    case b2Shape::e_polygon:
      // A ninth polygon point, or a polygon with no point list, is refused before the point is
      // stored.
      if (!m_hasPointList || m_points.size() >= kMaxPolygonPoints) return false;
      m_points.emplace_back(x, y);
      // A point that breaks convexity has already been appended, so the list keeps it after false
      // is returned.
      return m_points.size() < 3 || Convex(static_cast<int>(m_points.size()));
    default:
      return false;
  }
}

bool CPhysicsFixture::Finalise(const char* objectName) {
  // Circles and boxes have no point list and need no finalising.
  if (!m_hasPointList || m_def.shape == nullptr) return true;
  for (const b2Vec2& p : m_points) {
    if (!Finite(p)) {
      QZError("Shape points of fixture %d for %s are not finite numbers", m_id, objectName);
      return false;
    }
  }
  const b2Shape::Type type = m_def.shape->GetType();
  if (type == b2Shape::e_chain) {
    // The library needs two or more points with no two neighbours closer than its linear slop.
    std::vector<b2Vec2> distinct;
    // Only a point farther than the slop from the last kept point is kept, so runs of
    // near-duplicate points shrink to their first point.
    for (const b2Vec2& p : m_points)
      if (distinct.empty() || b2DistanceSquared(distinct.back(), p) > b2_linearSlop * b2_linearSlop)
        distinct.push_back(p);
    // A loop closes itself, so a last point that lies on the first point is dropped.
    if (m_loop && distinct.size() > 1 &&
        b2DistanceSquared(distinct.front(), distinct.back()) <= b2_linearSlop * b2_linearSlop)
      distinct.pop_back();
    if (distinct.size() < (m_loop ? 3u : 2u)) {
      QZError("Too few vertices in chain shape fixture for %s", objectName);
      return false;
    }
    auto* chain = new b2ChainShape();
    chain->m_radius = kSkin;
    const int n = static_cast<int>(distinct.size());
    if (m_loop) chain->CreateLoop(distinct.data(), n);
    else chain->CreateChain(distinct.data(), n, distinct.front(), distinct.back());
    // A fresh chain replaces the placeholder set up by SetChainShape; the point list is kept.
    delete m_def.shape;
    m_def.shape = chain;
    return true;
  }
  if (type == b2Shape::e_polygon) {
    if (m_points.size() < 3) {
      QZError("Too few vertices in polygon shape fixture for %s", objectName);
      return false;
    }
    // The library's hull needs three points that are not collinear and not closer than its slop.
    if (!PhysicsPolygonBuildable(m_points.data(), static_cast<int>(m_points.size()))) {
      QZError("Too few vertices in polygon shape fixture for %s", objectName);
      return false;
    }
    // The definition holds its shape as const, so a cast is needed to rebuild the owned polygon in
    // place.
    auto* poly = static_cast<b2PolygonShape*>(const_cast<b2Shape*>(m_def.shape));
    poly->Set(m_points.data(), static_cast<int32>(m_points.size()));
    poly->m_radius = kSkin;
    return true;
  }
  return true;
}

bool CPhysicsFixture::ShapeUsable() const {
  const b2Shape* shape = m_def.shape;
  if (shape == nullptr) return false;
  std::vector<float> values;
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      values = {c->m_radius, c->m_p.x, c->m_p.y};
      // A negative or NaN radius becomes NaN in the list, so the coordinate check below rejects
      // it.
      if (!(c->m_radius >= 0)) values[0] = NAN;
      break;
    }
    case b2Shape::e_polygon: {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      std::vector<b2Vec2> points(p->m_vertices, p->m_vertices + p->m_count);
      for (const b2Vec2& v : points) values.insert(values.end(), {v.x, v.y});
      // The library's mass and centroid need an area above its epsilon.
      if (!(std::fabs(DoubleArea(points)) > 4 * b2_epsilon)) {
        b2relassert(false, L"A polygon shape needs an area");
        return false;
      }
      break;
    }
    default:
      // Edges and chains are checked through the stored point list, not the library shape's own
      // vertices.
      for (const b2Vec2& v : m_points) values.insert(values.end(), {v.x, v.y});
      break;
  }
  return PhysicsCheckCoordinates(values.data(), static_cast<int>(values.size()),
                                 L"Shape sizes must be finite and within range");
}

namespace {
// Ids start at 1 because CreateFixture increments this before use. The table owns each fixture it
// holds.
int ms_LastFixtureID = 0;
std::unordered_map<int, CPhysicsFixture*> ms_Fixtures;
}  // namespace

namespace CPhysicsFixtureFactory {

CPhysicsFixture* CreateFixture() {
  auto* f = new CPhysicsFixture(++ms_LastFixtureID);
  ms_Fixtures[f->Id()] = f;
  return f;
}

CPhysicsFixture* FindFixture(int id) {
  auto it = ms_Fixtures.find(id);
  // An unknown id gives null.
  return it != ms_Fixtures.end() ? it->second : nullptr;
}

bool DestroyFixture(int id) {
  auto it = ms_Fixtures.find(id);
  if (it == ms_Fixtures.end()) return false;
  // The fixture is deleted before its entry is erased, and its destructor frees its shape.
  delete it->second;
  ms_Fixtures.erase(it);
  return true;
}

void DestroyAll() {
  for (auto& [id, f] : ms_Fixtures) delete f;
  ms_Fixtures.clear();
}

}  // namespace CPhysicsFixtureFactory
