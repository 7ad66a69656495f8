// The liquid particle system; see PhysicsParticles.h.
#include "physics/PhysicsParticles.h"

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>

#include "physics/PhysicsCheck.h"

namespace {

constexpr float kStride = 0.75f;           // particle spacing in a new group, in diameters
constexpr float kPressureStrength = 0.05f;  // of the critical pressure
constexpr float kMinWeight = 1, kMaxWeight = 5;
constexpr double kMaxGroupCells = 1 << 18;  // grid points a group's shape may cover
// Pairs a particle takes part in as the first of the pair: a clump of particles far closer than
// their diameter (a radius raised after they were made) stays linear in memory and time.
constexpr int kMaxContactsPerParticle = 32;
constexpr int kMaxCandidates = 1024;  // neighbours a particle looks at in a step
constexpr int32_t kMaxCell = 1 << 28;
// A spring's or triangle's pull at strength 1: the share of its deformation it takes back in a step.
constexpr float kBondStrength = 0.25f;
// A particle whose neighbours of its own group weigh less than this lies on the group's surface.
constexpr float kSurfaceWeight = 0.8f;
// Of the speed that would take a particle out of a solid group in one step, per diameter of depth.
constexpr float kEjectionStrength = 0.5f;
constexpr int kMaxDepthSweeps = 64;

int32_t CellOf(float v, float inv) {
  const float c = std::floor(v * inv);
  if (std::isnan(c)) return 0;  // a particle carried off to infinity shares cell 0
  return c >= static_cast<float>(kMaxCell) ? kMaxCell : c <= -static_cast<float>(kMaxCell) ? -kMaxCell : static_cast<int32_t>(c);
}

uint64_t CellKey(int32_t x, int32_t y) {
  return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y);
}

uint32_t CellHash(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
}

b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b) {
  const b2Vec2 e = b - a;
  const float ee = b2Dot(e, e);
  const float t = ee > 0 ? std::clamp(b2Dot(p - a, e) / ee, 0.0f, 1.0f) : 0.0f;
  return a + t * e;
}

// A unit vector from q towards p, or from q towards the previous place when p sits on q.
b2Vec2 Away(b2Vec2 p, b2Vec2 q, b2Vec2 previous) {
  b2Vec2 n = p - q;
  if (n.Normalize() > b2_epsilon) return n;
  n = previous - q;
  if (n.Normalize() > b2_epsilon) return n;
  return b2Vec2(0, -1);
}

// Where a particle of radius r at p (previously at prev), in the shape's frame, must go to be
// clear of a segment; false when it is clear already. A particle that crossed the segment goes
// back to the side it came from.
bool ClearOfSegment(b2Vec2& p, b2Vec2 prev, b2Vec2 a, b2Vec2 b, float r, b2Vec2& normal) {
  const b2Vec2 q = ClosestOnSegment(p, a, b);
  const float sideNow = b2Cross(b - a, p - a), sideBefore = b2Cross(b - a, prev - a);
  const bool crossed = sideNow * sideBefore < 0;
  if (!crossed && b2DistanceSquared(p, q) >= r * r) return false;
  if (crossed) {
    normal = b2Cross(sideBefore > 0 ? 1.0f : -1.0f, b - a);
    normal.Normalize();
  } else {
    normal = Away(p, q, prev);
  }
  p = q + r * normal;
  return true;
}

bool ClearOfPolygon(b2Vec2& p, b2Vec2 prev, const b2PolygonShape& poly, float r, b2Vec2& normal) {
  const int n = poly.m_count;
  const float reach = r + poly.m_radius;
  float most = -b2_maxFloat;
  for (int i = 0; i < n; ++i) most = std::max(most, b2Dot(poly.m_normals[i], p - poly.m_vertices[i]));
  if (most >= reach) return false;
  if (most <= 0) {
    // Inside: out through the edge the particle came in by (where it was furthest out before).
    int k = 0;
    float best = -b2_maxFloat;
    for (int i = 0; i < n; ++i) {
      const float s = b2Dot(poly.m_normals[i], prev - poly.m_vertices[i]);
      if (s > best) {
        best = s;
        k = i;
      }
    }
    normal = poly.m_normals[k];
    p += (reach - b2Dot(normal, p - poly.m_vertices[k])) * normal;
    return true;
  }
  b2Vec2 closest(0, 0);
  float nearest = b2_maxFloat;
  for (int i = 0; i < n; ++i) {
    const b2Vec2 q = ClosestOnSegment(p, poly.m_vertices[i], poly.m_vertices[(i + 1) % n]);
    const float d = b2DistanceSquared(p, q);
    if (d < nearest) {
      nearest = d;
      closest = q;
    }
  }
  if (nearest >= reach * reach) return false;
  normal = Away(p, closest, prev);
  p = closest + reach * normal;
  return true;
}

// Moves p (and prev, in the same frame) clear of one child of a shape; false when clear.
bool ClearOf(const b2Shape* shape, int child, b2Vec2& p, b2Vec2 prev, float r, b2Vec2& normal) {
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const float reach = c->m_radius + r;
      if (b2DistanceSquared(p, c->m_p) >= reach * reach) return false;
      normal = Away(p, c->m_p, prev);
      p = c->m_p + reach * normal;
      return true;
    }
    case b2Shape::e_polygon:
      return ClearOfPolygon(p, prev, *static_cast<const b2PolygonShape*>(shape), r, normal);
    case b2Shape::e_edge: {
      const auto* e = static_cast<const b2EdgeShape*>(shape);
      return ClearOfSegment(p, prev, e->m_vertex1, e->m_vertex2, r + e->m_radius, normal);
    }
    case b2Shape::e_chain: {
      b2EdgeShape e;
      static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
      return ClearOfSegment(p, prev, e.m_vertex1, e.m_vertex2, r + e.m_radius, normal);
    }
    default:
      return false;
  }
}

// The fixtures whose proxies overlap a box, each once, sensors left out.
class FixtureQuery : public b2QueryCallback {
 public:
  explicit FixtureQuery(std::vector<b2Fixture*>& out) : m_out(out) {}
  bool ReportFixture(b2Fixture* f) override {
    if (!f->IsSensor() && std::find(m_out.begin(), m_out.end(), f) == m_out.end()) m_out.push_back(f);
    return true;
  }

 private:
  std::vector<b2Fixture*>& m_out;
};

template <typename T>
void Rotate(std::vector<T>& v, int first, int middle, int last) {
  std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last);
}

}  // namespace

void CPhysicsParticleSystem::SetRadius(float radius) {
  // The grid divides by the diameter: a radius too small for that to stay finite is refused.
  if (radius > 0 && radius <= kPhysicsMaxCoordinate && std::isfinite(1 / (2 * radius))) m_diameter = 2 * radius;
}

int CPhysicsParticleSystem::Append(const ParticleDef& def) {
  m_flags.push_back(def.flags);
  m_position.push_back(def.position);
  m_velocity.push_back(def.velocity);
  m_colour.push_back(def.colour);
  m_userData.push_back(def.userData);
  m_local.emplace_back(0.0f, 0.0f);
  return Count() - 1;
}

int CPhysicsParticleSystem::CreateParticle(const ParticleDef& def) {
  const float place[] = {def.position.x, def.position.y, def.velocity.x, def.velocity.y};
  if (Full() || !PhysicsCheckCoordinates(place, 4, L"A particle's position and speed must be finite and within range"))
    return -1;
  return Append(def);
}

void CPhysicsParticleSystem::DestroyParticle(int index) {
  if (index >= 0 && index < Count()) m_flags[static_cast<size_t>(index)] |= kZombie;
}

int CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  int marked = 0;
  for (int i = 0; i < Count(); ++i) {
    if ((m_flags[static_cast<size_t>(i)] & kZombie) || !shape.TestPoint(xf, m_position[static_cast<size_t>(i)])) continue;
    m_flags[static_cast<size_t>(i)] |= kZombie;
    ++marked;
  }
  return marked;
}

int CPhysicsParticleSystem::CreateGroup(const GroupDef& def, const b2Shape& shape) {
  const float values[] = {def.position.x, def.position.y, def.angle, def.linearVelocity.x, def.linearVelocity.y,
                          def.angularVelocity};
  if (!PhysicsCheckCoordinates(values, 6, L"A particle group's place and speed must be finite and within range"))
    return -1;
  b2AABB box;
  shape.ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
  const float stride = kStride * m_diameter;
  const double across = (static_cast<double>(box.upperBound.x) - box.lowerBound.x) / stride + 1;
  const double down = (static_cast<double>(box.upperBound.y) - box.lowerBound.y) / stride + 1;
  if (!(across * down <= kMaxGroupCells)) {
    b2relassert(false, L"A particle group's shape is too large for its particle size");
    return -1;
  }
  const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
  const b2Transform xf(def.position, b2Rot(def.angle));
  Group g{m_nextGroupId++, Count(), Count(), def.groupFlags, def.position, def.angle, def.strength, def.userData};
  // Grid cells of the new particles, for the bonds of spring and elastic groups.
  const uint32_t bonded = def.flags & (kSpring | kElastic);
  std::vector<std::pair<int32_t, int32_t>> cells;
  // Whole-number grid steps: adding the stride to a large coordinate could leave it unchanged.
  const int64_t x0 = static_cast<int64_t>(std::floor(box.lowerBound.x / stride));
  const int64_t y0 = static_cast<int64_t>(std::floor(box.lowerBound.y / stride));
  for (int64_t iy = y0; static_cast<double>(iy) * stride < box.upperBound.y && !Full(); ++iy) {
    for (int64_t ix = x0; static_cast<double>(ix) * stride < box.upperBound.x && !Full(); ++ix) {
      const b2Vec2 local(static_cast<float>(static_cast<double>(ix) * stride),
                         static_cast<float>(static_cast<double>(iy) * stride));
      if (!shape.TestPoint(identity, local)) continue;
      ParticleDef p;
      p.flags = def.flags;
      p.position = b2Mul(xf, local);
      p.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p.position - def.position);
      p.colour = def.colour;
      p.userData = def.userData;
      Append(p);
      if (bonded != 0) cells.emplace_back(static_cast<int32_t>(ix - x0), static_cast<int32_t>(iy - y0));
    }
  }
  g.last = Count();
  if (bonded != 0 && !cells.empty()) {
    int columns = 0, rows = 0;
    for (const auto& [cx, cy] : cells) {
      columns = std::max(columns, cx + 1);
      rows = std::max(rows, cy + 1);
    }
    std::vector<int32_t> gridIndex(static_cast<size_t>(columns) * static_cast<size_t>(rows), -1);
    for (size_t k = 0; k < cells.size(); ++k)
      gridIndex[static_cast<size_t>(cells[k].second) * static_cast<size_t>(columns) + static_cast<size_t>(cells[k].first)] =
          static_cast<int32_t>(k);
    AddBonds(g.first, gridIndex, columns, rows, bonded, def.strength);
  }
  m_groups.push_back(g);
  return g.id;
}

void CPhysicsParticleSystem::AddBonds(int first, const std::vector<int32_t>& gridIndex, int columns, int rows,
                                      uint32_t flags, float strength) {
  const float k = std::isfinite(strength) ? std::clamp(kBondStrength * strength, 0.0f, 1.0f) : kBondStrength;
  auto at = [&](int x, int y) -> int32_t {
    if (x >= columns || y >= rows) return -1;
    const int32_t i = gridIndex[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
    return i < 0 ? -1 : first + i;
  };
  auto pos = [this](int32_t i) { return m_position[static_cast<size_t>(i)]; };
  auto triad = [&](int32_t a, int32_t b, int32_t c) {
    const b2Vec2 centre = (1.0f / 3) * (pos(a) + pos(b) + pos(c));
    m_triads.push_back(Triad{a, b, c, pos(a) - centre, pos(b) - centre, pos(c) - centre, k});
  };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const int32_t a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
      // Springs to the right and lower neighbours only: a square mesh that holds the spacing
      // but, having no diagonals, not the angles.
      if (flags & kSpring) {
        for (const int32_t other : {b, d})
          if (a >= 0 && other >= 0) m_bonds.push_back(Bond{a, other, b2Distance(pos(a), pos(other)), k});
      }
      // Two triangles for each full square of the grid, one where a corner is missing.
      if (flags & kElastic) {
        if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
          triad(a, b, d);
          triad(b, c, d);
        } else if ((a >= 0) + (b >= 0) + (c >= 0) + (d >= 0) == 3) {
          int32_t corners[3], n = 0;
          for (const int32_t i : {a, b, c, d})
            if (i >= 0) corners[n++] = i;
          triad(corners[0], corners[1], corners[2]);
        }
      }
    }
  }
}

template <typename Map>
void CPhysicsParticleSystem::RemapBonds(Map map) {
  size_t w = 0;
  for (const Bond& b : m_bonds) {
    const int32_t a = map(b.a), c = map(b.b);
    if (a < 0 || c < 0) continue;
    m_bonds[w++] = Bond{a, c, b.rest, b.strength};
  }
  m_bonds.resize(w);
  w = 0;
  for (Triad t : m_triads) {
    t.a = map(t.a);
    t.b = map(t.b);
    t.c = map(t.c);
    if (t.a >= 0 && t.b >= 0 && t.c >= 0) m_triads[w++] = t;
  }
  m_triads.resize(w);
}

const CPhysicsParticleSystem::Group* CPhysicsParticleSystem::FindGroup(int id) const {
  for (const Group& g : m_groups)
    if (g.id == id) return &g;
  return nullptr;
}

void CPhysicsParticleSystem::SetGroupFlags(int id, uint32_t flags) {
  if (Group* g = const_cast<Group*>(FindGroup(id))) {
    // A group that turns rigid takes its shape as it is then.
    if ((g->groupFlags ^ flags) & kRigidGroup) g->rigidReady = false;
    g->groupFlags = flags;
  }
}

void CPhysicsParticleSystem::JoinGroups(int targetId, int sourceId) {
  const Group* target = FindGroup(targetId);
  const Group* source = FindGroup(sourceId);
  if (target == nullptr || source == nullptr || target == source) return;
  const int tf = target->first, tl = target->last, sf = source->first, sl = source->last, n = sl - sf;
  // Rotate the source's block next to the target's; the groups in between shift past it.
  int lo, mid, hi, shift;
  if (sf >= tl) {
    lo = tl, mid = sf, hi = sl, shift = n;
  } else {
    lo = sf, mid = sl, hi = tf, shift = -n;
  }
  Rotate(m_flags, lo, mid, hi);
  Rotate(m_position, lo, mid, hi);
  Rotate(m_velocity, lo, mid, hi);
  Rotate(m_colour, lo, mid, hi);
  Rotate(m_userData, lo, mid, hi);
  Rotate(m_local, lo, mid, hi);
  RemapBonds([=](int32_t i) { return i < lo || i >= hi ? i : i < mid ? i + (hi - mid) : i - (mid - lo); });
  for (Group& g : m_groups) {
    if (g.id == targetId || g.id == sourceId) continue;
    const bool between = shift > 0 ? g.first >= tl && g.last <= sf : g.first >= sl && g.last <= tf;
    if (between) {
      g.first += shift;
      g.last += shift;
    }
  }
  for (Group& g : m_groups) {
    if (g.id != targetId) continue;
    if (shift > 0) g.last += n;
    else g.first -= n;
    g.rigidReady = false;
  }
  m_groups.erase(std::find_if(m_groups.begin(), m_groups.end(), [sourceId](const Group& g) { return g.id == sourceId; }));
  std::stable_sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.first < b.first; });
}

void CPhysicsParticleSystem::DestroyGroupParticles(int id) {
  if (const Group* g = FindGroup(id))
    for (int i = g->first; i < g->last; ++i) m_flags[static_cast<size_t>(i)] |= kZombie;
}

CPhysicsParticleSystem::GroupMotion CPhysicsParticleSystem::Motion(int id) const {
  GroupMotion m;
  const Group* g = FindGroup(id);
  if (g == nullptr || g->last <= g->first) return m;
  const float stride = kStride * m_diameter;
  const float each = m_density * stride * stride;
  const int n = g->last - g->first;
  for (int i = g->first; i < g->last; ++i) {
    m.centre += m_position[static_cast<size_t>(i)];
    m.velocity += m_velocity[static_cast<size_t>(i)];
  }
  m.centre *= 1.0f / static_cast<float>(n);
  m.velocity *= 1.0f / static_cast<float>(n);
  float spin = 0;
  for (int i = g->first; i < g->last; ++i) {
    const b2Vec2 r = m_position[static_cast<size_t>(i)] - m.centre;
    m.inertia += each * b2Dot(r, r);
    spin += each * b2Cross(r, m_velocity[static_cast<size_t>(i)] - m.velocity);
  }
  m.mass = each * static_cast<float>(n);
  m.angularVelocity = m.inertia > 0 ? spin / m.inertia : 0;
  return m;
}

void CPhysicsParticleSystem::Compact() {
  const int n = Count();
  bool any = false;
  for (int i = 0; i < n && !any; ++i) any = (m_flags[static_cast<size_t>(i)] & kZombie) != 0;
  if (!any) return;
  // m_kept[i]: the particles kept before index i.
  m_kept.resize(static_cast<size_t>(n) + 1);
  int w = 0;
  for (int i = 0; i < n; ++i) {
    m_kept[static_cast<size_t>(i)] = w;
    if (m_flags[static_cast<size_t>(i)] & kZombie) continue;
    const size_t from = static_cast<size_t>(i), to = static_cast<size_t>(w++);
    m_flags[to] = m_flags[from];
    m_position[to] = m_position[from];
    m_velocity[to] = m_velocity[from];
    m_colour[to] = m_colour[from];
    m_userData[to] = m_userData[from];
    m_local[to] = m_local[from];
  }
  m_kept[static_cast<size_t>(n)] = w;
  m_flags.resize(static_cast<size_t>(w));
  m_position.resize(static_cast<size_t>(w));
  m_velocity.resize(static_cast<size_t>(w));
  m_colour.resize(static_cast<size_t>(w));
  m_userData.resize(static_cast<size_t>(w));
  m_local.resize(static_cast<size_t>(w));
  RemapBonds([this](int32_t i) {
    const int32_t before = m_kept[static_cast<size_t>(i)];
    return m_kept[static_cast<size_t>(i) + 1] != before ? before : -1;
  });
  // Groups follow; one emptied by these deletions goes.
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    const bool hadParticles = it->last > it->first;
    it->first = m_kept[static_cast<size_t>(it->first)];
    it->last = m_kept[static_cast<size_t>(it->last)];
    if (hadParticles && it->last == it->first) it = m_groups.erase(it);
    else ++it;
  }
}

template <typename Fn>
void CPhysicsParticleSystem::ForEachNear(const b2AABB& box, Fn fn) {
  // Through the grid when the box covers fewer cells than there are particles, else every one.
  const float inv = 1 / m_diameter;
  const int32_t x0 = CellOf(box.lowerBound.x, inv) - 1, x1 = CellOf(box.upperBound.x, inv) + 1;
  const int32_t y0 = CellOf(box.lowerBound.y, inv) - 1, y1 = CellOf(box.upperBound.y, inv) + 1;
  const double cells = (static_cast<double>(x1) - x0 + 1) * (static_cast<double>(y1) - y0 + 1);
  if (cells > Count() || m_cellStart.empty()) {
    for (int i = 0; i < Count(); ++i) fn(i);
    return;
  }
  const uint32_t mask = static_cast<uint32_t>(m_cellStart.size()) - 2;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      const uint32_t bucket = CellHash(x, y) & mask;
      const uint64_t key = CellKey(x, y);
      for (int32_t k = m_cellStart[bucket]; k < m_cellStart[bucket + 1]; ++k)
        if (m_sortedKey[static_cast<size_t>(k)] == key) fn(m_sorted[static_cast<size_t>(k)]);
    }
  }
}

void CPhysicsParticleSystem::FindContacts() {
  const int n = Count();
  const float inv = 1 / m_diameter;
  uint32_t buckets = 16;
  while (buckets < static_cast<uint32_t>(2 * n)) buckets <<= 1;
  const uint32_t mask = buckets - 1;
  m_cellStart.assign(buckets + 1, 0);
  m_cellKey.resize(static_cast<size_t>(n));
  m_cellOf.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const b2Vec2 p = m_position[static_cast<size_t>(i)];
    const int32_t cx = CellOf(p.x, inv), cy = CellOf(p.y, inv);
    m_cellKey[static_cast<size_t>(i)] = CellKey(cx, cy);
    m_cellOf[static_cast<size_t>(i)] = CellHash(cx, cy) & mask;
    ++m_cellStart[m_cellOf[static_cast<size_t>(i)] + 1];
  }
  for (uint32_t b = 0; b < buckets; ++b) m_cellStart[b + 1] += m_cellStart[b];
  // Counting sort, with each particle's cell and position copied beside it so that the search
  // below reads memory in order; m_kept serves as the fill cursor for a moment. A bucket lists
  // its particles in index order.
  m_kept.assign(m_cellStart.begin(), m_cellStart.end() - 1);
  m_sorted.resize(static_cast<size_t>(n));
  m_sortedKey.resize(static_cast<size_t>(n));
  m_sortedPosition.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t slot = static_cast<size_t>(m_kept[m_cellOf[static_cast<size_t>(i)]]++);
    m_sorted[slot] = i;
    m_sortedKey[slot] = m_cellKey[static_cast<size_t>(i)];
    m_sortedPosition[slot] = m_position[static_cast<size_t>(i)];
  }

  // Each pair once: a particle looks at the later particles of its own cell and at the whole of
  // four neighbouring cells (right, and the three below); the other four see it from theirs.
  m_contacts.clear();
  const float d2 = m_diameter * m_diameter;
  constexpr int32_t kNeighbours[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
    const int32_t i = m_sorted[k];
    const b2Vec2 p = m_sortedPosition[k];
    const uint64_t key = m_sortedKey[k];
    const int32_t cx = static_cast<int32_t>(key >> 32), cy = static_cast<int32_t>(key & 0xFFFFFFFFu);
    const size_t before = m_contacts.size();
    int examined = 0;
    auto scan = [&](size_t from, size_t to, uint64_t cell) {
      for (size_t kk = from; kk < to && examined < kMaxCandidates &&
                             m_contacts.size() - before < static_cast<size_t>(kMaxContactsPerParticle);
           ++kk, ++examined) {
        // A bucket can hold other cells: each pair is taken from its own cell only.
        if (m_sortedKey[kk] != cell) continue;
        const b2Vec2 e = m_sortedPosition[kk] - p;
        const float dist2 = b2Dot(e, e);
        if (dist2 >= d2) continue;
        const float dist = std::sqrt(dist2);
        const b2Vec2 normal = dist > b2_epsilon ? (1 / dist) * e : b2Vec2(0, 1);
        m_contacts.push_back(Contact{i, m_sorted[kk], 1 - dist * inv, normal});
      }
    };
    scan(k + 1, static_cast<size_t>(m_cellStart[m_cellOf[static_cast<size_t>(i)] + 1]), key);
    for (const auto& o : kNeighbours) {
      const int32_t x = cx + o[0], y = cy + o[1];
      const uint32_t bucket = CellHash(x, y) & mask;
      scan(static_cast<size_t>(m_cellStart[bucket]), static_cast<size_t>(m_cellStart[bucket + 1]), CellKey(x, y));
    }
  }
}

void CPhysicsParticleSystem::SolveContacts(float dt) {
  const int n = Count();
  m_weight.assign(static_cast<size_t>(n), 0);
  for (const Contact& c : m_contacts) {
    m_weight[static_cast<size_t>(c.a)] += c.weight;
    m_weight[static_cast<size_t>(c.b)] += c.weight;
  }
  // Pressure: a particle pressed by more than its rest weight of neighbours pushes them away.
  const float inv = 1 / dt;
  const float pressurePerWeight = kPressureStrength * m_density * m_diameter * m_diameter * inv * inv;
  for (float& w : m_weight) w = pressurePerWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
  const float velocityPerPressure = dt / (m_density * m_diameter);
  const float damping = m_damping;
  for (const Contact& c : m_contacts) {
    b2Vec2& va = m_velocity[static_cast<size_t>(c.a)];
    b2Vec2& vb = m_velocity[static_cast<size_t>(c.b)];
    const bool wallA = m_flags[static_cast<size_t>(c.a)] & kWall, wallB = m_flags[static_cast<size_t>(c.b)] & kWall;
    const float h = m_weight[static_cast<size_t>(c.a)] + m_weight[static_cast<size_t>(c.b)];
    b2Vec2 f = velocityPerPressure * c.weight * h * c.normal;
    // Damping takes out part of the speed at which the two close on each other (f is taken from
    // a and given to b, so a closing speed vn < 0 enters with its sign reversed); at most half
    // from each side, so that it never turns the approach into a bounce.
    const float vn = b2Dot(vb - va, c.normal);
    if (vn < 0) f -= std::min(0.5f, damping * c.weight * 0.5f) * vn * c.normal;
    if (!wallA) va -= f;
    if (!wallB) vb += f;
  }
}

void CPhysicsParticleSystem::PushOutOfFixtures(b2World* world) {
  const int n = Count();
  if (world == nullptr || n == 0) return;
  b2AABB all;
  all.lowerBound = all.upperBound = m_position[0];
  for (int i = 0; i < n; ++i) {
    all.lowerBound = b2Min(all.lowerBound, b2Min(m_position[static_cast<size_t>(i)], m_previous[static_cast<size_t>(i)]));
    all.upperBound = b2Max(all.upperBound, b2Max(m_position[static_cast<size_t>(i)], m_previous[static_cast<size_t>(i)]));
  }
  const float r = m_diameter / 2;
  all.lowerBound -= b2Vec2(r, r);
  all.upperBound += b2Vec2(r, r);
  m_fixtures.clear();
  FixtureQuery query(m_fixtures);
  world->QueryAABB(&query, all);
  for (b2Fixture* fixture : m_fixtures) {
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    for (int child = 0; child < shape->GetChildCount(); ++child) {
      b2AABB box = fixture->GetAABB(child);
      box.lowerBound -= b2Vec2(r + m_diameter, r + m_diameter);
      box.upperBound += b2Vec2(r + m_diameter, r + m_diameter);
      ForEachNear(box, [&](int i) {
        if (m_flags[static_cast<size_t>(i)] & kWall) return;
        b2Vec2& p = m_position[static_cast<size_t>(i)];
        b2Vec2 local = b2MulT(xf, p), normal(0, 0);
        if (!ClearOf(shape, child, local, b2MulT(xf, m_previous[static_cast<size_t>(i)]), r, normal)) return;
        p = b2Mul(xf, local);
        const b2Vec2 nw = b2Mul(xf.q, normal);
        b2Vec2& v = m_velocity[static_cast<size_t>(i)];
        const float vn = b2Dot(v, nw);
        if (vn < 0) v -= vn * nw;
      });
    }
  }
}

void CPhysicsParticleSystem::SolveBonds(float dt) {
  const float inv = 1 / dt;
  for (const Bond& bond : m_bonds) {
    const size_t a = static_cast<size_t>(bond.a), b = static_cast<size_t>(bond.b);
    if (((m_flags[a] | m_flags[b]) & kSpring) == 0) continue;
    const float wa = (m_flags[a] & kWall) ? 0.0f : 1.0f, wb = (m_flags[b] & kWall) ? 0.0f : 1.0f;
    if (wa + wb == 0) continue;
    // Where the two would be after this step, and the speed that takes back part of the stretch.
    b2Vec2 d = (m_position[b] + dt * m_velocity[b]) - (m_position[a] + dt * m_velocity[a]);
    const float length = d.Normalize();
    if (!(length > b2_epsilon) || !std::isfinite(length)) continue;
    const float pull = bond.strength * (length - bond.rest) * inv / (wa + wb);
    m_velocity[a] += (wa * pull) * d;
    m_velocity[b] -= (wb * pull) * d;
  }
}

void CPhysicsParticleSystem::SolveTriads(float dt) {
  const float inv = 1 / dt;
  for (const Triad& t : m_triads) {
    const size_t a = static_cast<size_t>(t.a), b = static_cast<size_t>(t.b), c = static_cast<size_t>(t.c);
    if (((m_flags[a] | m_flags[b] | m_flags[c]) & kElastic) == 0) continue;
    // Where the corners would be after this step, about their centre.
    const b2Vec2 pa = m_position[a] + dt * m_velocity[a];
    const b2Vec2 pb = m_position[b] + dt * m_velocity[b];
    const b2Vec2 pc = m_position[c] + dt * m_velocity[c];
    const b2Vec2 centre = (1.0f / 3) * (pa + pb + pc);
    const b2Vec2 qa = pa - centre, qb = pb - centre, qc = pc - centre;
    // The turn that best fits the rest shape onto them.
    float sine = b2Cross(t.pa, qa) + b2Cross(t.pb, qb) + b2Cross(t.pc, qc);
    float cosine = b2Dot(t.pa, qa) + b2Dot(t.pb, qb) + b2Dot(t.pc, qc);
    const float norm = std::sqrt(sine * sine + cosine * cosine);
    if (!(norm > b2_epsilon) || !std::isfinite(norm)) continue;
    sine /= norm;
    cosine /= norm;
    b2Rot turn;
    turn.s = sine;
    turn.c = cosine;
    const float pull = t.strength * inv;
    if (!(m_flags[a] & kWall)) m_velocity[a] += pull * (b2Mul(turn, t.pa) - qa);
    if (!(m_flags[b] & kWall)) m_velocity[b] += pull * (b2Mul(turn, t.pb) - qb);
    if (!(m_flags[c] & kWall)) m_velocity[c] += pull * (b2Mul(turn, t.pc) - qc);
  }
}

CPhysicsParticleSystem::GroupKinds CPhysicsParticleSystem::MarkGroups() {
  GroupKinds kinds;
  for (const Group& g : m_groups) {
    if (g.last <= g.first) continue;
    kinds.rigid = kinds.rigid || (g.groupFlags & kRigidGroup);
    kinds.solid = kinds.solid || (g.groupFlags & kSolidGroup);
  }
  if (!kinds.rigid && !kinds.solid) return kinds;
  m_groupOf.assign(static_cast<size_t>(Count()), -1);
  for (size_t gi = 0; gi < m_groups.size(); ++gi)
    for (int32_t i = m_groups[gi].first; i < m_groups[gi].last; ++i)
      m_groupOf[static_cast<size_t>(i)] = static_cast<int32_t>(gi);
  return kinds;
}

void CPhysicsParticleSystem::ComputeDepth() {
  // The weight of each solid-group particle's neighbours within its group: surface particles
  // start at depth 0, the others far in; the depths then spread in over the contacts (each a
  // step of the two particles' distance) until they settle.
  const float far = b2_maxFloat;
  m_depth.assign(static_cast<size_t>(Count()), 0);
  m_inner.clear();
  auto solid = [this](int32_t i) {
    const int32_t g = m_groupOf[static_cast<size_t>(i)];
    return g >= 0 && (m_groups[static_cast<size_t>(g)].groupFlags & kSolidGroup);
  };
  for (const Contact& c : m_contacts) {
    if (m_groupOf[static_cast<size_t>(c.a)] != m_groupOf[static_cast<size_t>(c.b)] || !solid(c.a)) continue;
    m_inner.push_back(c);
    m_depth[static_cast<size_t>(c.a)] += c.weight;
    m_depth[static_cast<size_t>(c.b)] += c.weight;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    float& d = m_depth[static_cast<size_t>(i)];
    d = solid(i) && d >= kSurfaceWeight ? far : 0;
  }
  bool changed = true;
  for (int sweep = 0; sweep < kMaxDepthSweeps && changed; ++sweep) {
    changed = false;
    const size_t n = m_inner.size();
    for (size_t k = 0; k < n; ++k) {
      // Alternate directions: a grid's rows are in index order, so both ways spread quickly.
      const Contact& c = m_inner[sweep % 2 == 0 ? k : n - 1 - k];
      float& da = m_depth[static_cast<size_t>(c.a)];
      float& db = m_depth[static_cast<size_t>(c.b)];
      const float step = (1 - c.weight) * m_diameter;
      if (db + step < da) {
        da = db + step;
        changed = true;
      } else if (da + step < db) {
        db = da + step;
        changed = true;
      }
    }
  }
  for (float& d : m_depth)
    if (d == far) d = 0;  // cut off from the surface: no depth to go by
}

void CPhysicsParticleSystem::SolveSolid(float dt) {
  const float perDepth = kEjectionStrength / dt;
  for (const Contact& c : m_contacts) {
    const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
    if (m_groupOf[a] == m_groupOf[b] && m_groupOf[a] >= 0) continue;
    const float h = m_depth[a] + m_depth[b];
    if (h == 0) continue;
    // The deeper of a particle's solid neighbours push harder, so the net push points out.
    const b2Vec2 f = (perDepth * h * c.weight) * c.normal;
    if (!(m_flags[a] & kWall)) m_velocity[a] -= f;
    if (!(m_flags[b] & kWall)) m_velocity[b] += f;
  }
}

void CPhysicsParticleSystem::SolveRigid(float dt) {
  const float limit = m_diameter / dt;
  for (Group& g : m_groups) {
    if (!(g.groupFlags & kRigidGroup) || g.last <= g.first) continue;
    const size_t first = static_cast<size_t>(g.first), last = static_cast<size_t>(g.last);
    const float share = 1.0f / static_cast<float>(last - first);
    if (!g.rigidReady) {
      b2Vec2 c(0, 0);
      for (size_t i = first; i < last; ++i) c += m_position[i];
      c *= share;
      for (size_t i = first; i < last; ++i) m_local[i] = m_position[i] - c;
      g.rigidCentre = c;
      g.rigidAngle = 0;
      g.rigidReady = true;
    }
    // The group's motion: the mean velocity and the spin of the particles' velocities about it.
    const b2Rot q(g.rigidAngle);
    b2Vec2 v(0, 0);
    for (size_t i = first; i < last; ++i) v += m_velocity[i];
    v *= share;
    float spin = 0, inertia = 0, reach = 0;
    for (size_t i = first; i < last; ++i) {
      const b2Vec2 r = b2Mul(q, m_local[i]);
      spin += b2Cross(r, m_velocity[i] - v);
      inertia += b2Dot(r, r);
      reach = std::max(reach, b2Dot(r, r));
    }
    float w = inertia > 0 ? spin / inertia : 0;
    // At most a diameter a step, as for single particles.
    const float speed2 = b2Dot(v, v);
    if (!(speed2 <= limit * limit)) v = speed2 > 0 && std::isfinite(speed2) ? (limit / std::sqrt(speed2)) * v : b2Vec2(0, 0);
    reach = std::sqrt(reach);
    if (!std::isfinite(w)) w = 0;
    if (reach * std::fabs(w) > limit) w = std::copysign(limit / reach, w);
    g.rigidVelocity = v;
    g.rigidOmega = w;
    // The frame moves on; each particle gets the speed that lands it on its place in it.
    const b2Vec2 centre = g.rigidCentre + dt * v;
    const float angle = g.rigidAngle + dt * w;
    const b2Rot q2(angle);
    const float inv = 1 / dt;
    for (size_t i = first; i < last; ++i) m_velocity[i] = inv * (centre + b2Mul(q2, m_local[i]) - m_position[i]);
    const b2Rot turn(dt * w);
    g.position = centre + b2Mul(turn, g.position - g.rigidCentre);
    g.angle += dt * w;
    g.rigidCentre = centre;
    g.rigidAngle = angle;
  }
}

void CPhysicsParticleSystem::SettleRigid() {
  const float tiny = 1e-4f * m_diameter;
  for (Group& g : m_groups) {
    if (!(g.groupFlags & kRigidGroup) || g.last <= g.first || !g.rigidReady) continue;
    const size_t first = static_cast<size_t>(g.first), last = static_cast<size_t>(g.last);
    const b2Rot q(g.rigidAngle);
    // The largest push along each axis moves the whole group clear. Each pushed particle still
    // moving into what pushed it adds its closing speed to a weighted contact: where the group
    // is hit (the centre of the closing speeds) and along which normal.
    b2Vec2 push(0, 0), normalSum(0, 0), pointSum(0, 0);
    float closingSum = 0, inertia = 0;
    for (size_t i = first; i < last; ++i) {
      const b2Vec2 r = b2Mul(q, m_local[i]);
      inertia += b2Dot(r, r);
      b2Vec2 d = m_position[i] - (g.rigidCentre + r);
      if (std::fabs(d.x) > std::fabs(push.x)) push.x = d.x;
      if (std::fabs(d.y) > std::fabs(push.y)) push.y = d.y;
      if (d.Normalize() <= tiny) continue;
      const float vn = b2Dot(g.rigidVelocity + b2Cross(g.rigidOmega, r), d);
      if (!(vn < 0)) continue;
      normalSum += -vn * d;
      pointSum += -vn * r;
      closingSum += -vn;
    }
    if (push.Length() > tiny) {
      g.rigidCentre += push;
      g.position += push;
    }
    // One impulse at the contact stops it closing (unit masses: the group's mass is its count).
    // Pushes from opposite sides that cancel leave only the stop along the push.
    b2Vec2 n = normalSum;
    const float coherence = n.Normalize();
    const float mass = static_cast<float>(last - first);
    if (closingSum > 0 && coherence > 0.1f * closingSum && std::isfinite(closingSum)) {
      const b2Vec2 rc = (1 / closingSum) * pointSum;
      const float vn = b2Dot(g.rigidVelocity + b2Cross(g.rigidOmega, rc), n);
      const float rn = b2Cross(rc, n);
      if (vn < 0) {
        const float j = -vn / (1 / mass + (inertia > 0 ? rn * rn / inertia : 0));
        g.rigidVelocity += (j / mass) * n;
        if (inertia > 0) g.rigidOmega += j * rn / inertia;
      }
    } else if (push.Length() > tiny) {
      n = push;
      n.Normalize();
      const float vn = b2Dot(g.rigidVelocity, n);
      if (vn < 0) g.rigidVelocity -= vn * n;
    }
    for (size_t i = first; i < last; ++i) {
      const b2Vec2 r = b2Mul(q, m_local[i]);
      m_position[i] = g.rigidCentre + r;
      m_velocity[i] = g.rigidVelocity + b2Cross(g.rigidOmega, r);
    }
  }
}

void CPhysicsParticleSystem::Step(float dt, b2Vec2 gravity, b2World* world) {
  Compact();
  const int n = Count();
  if (n == 0 || !(dt > 0)) return;
  const b2Vec2 g = dt * m_gravityScale * gravity;
  const float limit = m_diameter / dt;
  for (int i = 0; i < n; ++i)
    if (!(m_flags[static_cast<size_t>(i)] & kWall)) m_velocity[static_cast<size_t>(i)] += g;
  FindContacts();
  // Particles of one rigid group do not press on each other.
  const GroupKinds kinds = MarkGroups();
  if (kinds.solid) ComputeDepth();  // before a rigid group's inner contacts go
  if (kinds.rigid) {
    auto sameRigid = [this](const Contact& c) {
      return RigidAt(static_cast<size_t>(c.a)) &&
             m_groupOf[static_cast<size_t>(c.a)] == m_groupOf[static_cast<size_t>(c.b)];
    };
    m_contacts.erase(std::remove_if(m_contacts.begin(), m_contacts.end(), sameRigid), m_contacts.end());
  }
  SolveContacts(dt);
  if (kinds.solid) SolveSolid(dt);
  SolveBonds(dt);
  SolveTriads(dt);
  if (kinds.rigid) SolveRigid(dt);
  m_previous.assign(m_position.begin(), m_position.end());
  for (int i = 0; i < n; ++i) {
    if (m_flags[static_cast<size_t>(i)] & kWall) {
      m_velocity[static_cast<size_t>(i)].SetZero();
      continue;
    }
    b2Vec2& v = m_velocity[static_cast<size_t>(i)];
    if (kinds.rigid && RigidAt(static_cast<size_t>(i))) {
      m_position[static_cast<size_t>(i)] += dt * v;  // the group's speed is limited as a whole
      continue;
    }
    // At most a diameter a step: nothing passes through a wall or another particle.
    const float speed2 = b2Dot(v, v);
    if (!(speed2 <= limit * limit)) v = speed2 > 0 && std::isfinite(speed2) ? (limit / std::sqrt(speed2)) * v : b2Vec2(0, 0);
    m_position[static_cast<size_t>(i)] += dt * v;
  }
  PushOutOfFixtures(world);
  if (kinds.rigid) SettleRigid();
}
