// The contacts of a game step: the stack the library's contacts are gathered on, one entry per
// fixture pair, the collision events dispatched from it, and the current contact's queries; see
// PhysicsWorld.h.
#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <utility>

#include "core/Console.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "run/Event.h"
#include "run/Instance.h"

namespace {

CInstance* InstanceOf(b2Fixture* f) {
  return f != nullptr ? reinterpret_cast<CInstance*>(f->GetBody()->GetUserData().pointer) : nullptr;
}

bool SamePair(const PhysicsContactEntry& e, const b2Fixture* a, const b2Fixture* b) {
  return (e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a);
}

// Keeps what the world points and normal are made from: the library's manifold in local terms
// and where the library step left the two bodies.
void CopyManifold(PhysicsContactManifold& m, const b2Contact* contact, const b2Body* a, const b2Body* b) {
  const b2Manifold* local = contact->GetManifold();
  m.localPoints[0] = local->points[0].localPoint;
  m.localPoints[1] = local->points[1].localPoint;
  m.localNormal = local->localNormal;
  m.localPoint = local->localPoint;
  m.transformA = a->GetTransform();
  m.transformB = b->GetTransform();
  m.type = local->type;
  m.pointCount = local->pointCount;
}

// The world normal and points of manifold k of an entry.
b2WorldManifold WorldManifold(const PhysicsContactEntry& e, int k) {
  const PhysicsContactManifold& m = e.manifolds[k];
  b2Manifold local;
  local.points[0].localPoint = m.localPoints[0];
  local.points[1].localPoint = m.localPoints[1];
  local.localNormal = m.localNormal;
  local.localPoint = m.localPoint;
  local.type = static_cast<b2Manifold::Type>(m.type);
  local.pointCount = m.pointCount;
  b2WorldManifold world;
  world.Initialize(&local, m.transformA, e.radiusA, m.transformB, e.radiusB);
  return world;
}

// A hash of the unordered pair.
uint64_t PairHash(const b2Fixture* a, const b2Fixture* b) {
  uint64_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  if (x > y) std::swap(x, y);
  uint64_t h = x * 0x9E3779B97F4A7C15ull;
  h ^= (y + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2)) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

constexpr uint64_t kTagMask = 0xFFFFFFFF00000000ull;

// The dispatch waits on memory: an entry leads to its fixtures, they to their bodies, and those to
// the instances, each apart from the others. Entries still to come are asked for a stage at a time,
// each stage only once the line it reads was asked for an entry earlier.
void PrefetchFixtures(const PhysicsContactEntry& e) {
  if (e.fixtureA != nullptr) __builtin_prefetch(e.fixtureA);
  if (e.fixtureB != nullptr) __builtin_prefetch(e.fixtureB);
}
void PrefetchBodies(const PhysicsContactEntry& e) {
  if (e.fixtureA != nullptr) __builtin_prefetch(&e.fixtureA->GetBody()->GetUserData());
  if (e.fixtureB != nullptr) __builtin_prefetch(&e.fixtureB->GetBody()->GetUserData());
}
void PrefetchInstances(const PhysicsContactEntry& e) {
  for (b2Fixture* f : {e.fixtureA, e.fixtureB})
    if (const CInstance* instance = InstanceOf(f)) __builtin_prefetch(&instance->i_flags);
}

}  // namespace

void CPhysicsWorld::RegisterContactResult(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  const uint64_t hash = PairHash(a, b), tag = hash & kTagMask;
  const size_t mask = m_contactSlots.size() - 1;
  size_t slot = m_contactSlots.empty() ? 0 : static_cast<size_t>(hash) & mask;
  if (!m_contactSlots.empty()) {
    for (uint64_t s; (s = m_contactSlots[slot]) != 0; slot = (slot + 1) & mask) {
      if ((s & kTagMask) != tag) continue;
      PhysicsContactEntry& e = m_contacts[static_cast<size_t>((s & ~kTagMask) - 1)];
      if (!SamePair(e, a, b)) continue;
      if (e.manifoldCount >= PhysicsContactEntry::kMaxManifolds) {
        dbg_csol->Output("WARNING: Too many manifolds in collision\n");
        return;
      }
      CopyManifold(e.manifolds[e.manifoldCount++], contact, a->GetBody(), b->GetBody());
      return;
    }
  }
  if (m_contactCount == static_cast<int>(m_contacts.size())) m_contacts.resize(m_contacts.size() + 10);
  PhysicsContactEntry& e = m_contacts[static_cast<size_t>(m_contactCount++)];
  e.fixtureA = a;
  e.fixtureB = b;
  e.radiusA = a->GetShape()->m_radius;
  e.radiusB = b->GetShape()->m_radius;
  e.manifoldCount = 1;
  CopyManifold(e.manifolds[0], contact, a->GetBody(), b->GetBody());
  // The index stays at most half full: it doubles and takes every entry in again.
  if (static_cast<size_t>(m_contactCount) * 2 > m_contactSlots.size()) {
    m_contactSlots.assign(std::max<size_t>(32, m_contactSlots.size() * 2), 0);
    const size_t m = m_contactSlots.size() - 1;
    for (int i = 0; i < m_contactCount; ++i) {
      const PhysicsContactEntry& x = m_contacts[static_cast<size_t>(i)];
      const uint64_t h = PairHash(x.fixtureA, x.fixtureB);
      size_t at = static_cast<size_t>(h) & m;
      while (m_contactSlots[at] != 0) at = (at + 1) & m;
      m_contactSlots[at] = (h & kTagMask) | static_cast<uint64_t>(i + 1);
    }
  } else {
    m_contactSlots[slot] = tag | static_cast<uint64_t>(m_contactCount);
  }
}

void CPhysicsWorld::InvalidateFixture(b2Fixture* fixture) {
  for (int i = 0; i < m_contactCount; ++i) {
    PhysicsContactEntry& e = m_contacts[static_cast<size_t>(i)];
    if (e.fixtureA == fixture) e.fixtureA = nullptr;
    if (e.fixtureB == fixture) e.fixtureB = nullptr;
  }
}

void CPhysicsWorld::DispatchContactEvents() {
  if (m_contactCount > 0) std::fill(m_contactSlots.begin(), m_contactSlots.end(), 0);
  while (m_contactCount > 0) {
    const size_t n = static_cast<size_t>(--m_contactCount);
    if (n >= 3) PrefetchFixtures(m_contacts[n - 3]);
    if (n >= 2) PrefetchBodies(m_contacts[n - 2]);
    if (n >= 1) PrefetchInstances(m_contacts[n - 1]);
    const PhysicsContactEntry& e = m_contacts[n];
    if (e.fixtureA == nullptr || e.fixtureB == nullptr) continue;
    CInstance* a = InstanceOf(e.fixtureA);
    CInstance* b = InstanceOf(e.fixtureB);
    if (a == nullptr || b == nullptr || a->IsMarked() || b->IsMarked()) continue;
    m_currentContact = &e;
    Perform_Event(a, b, ev_collision, b->i_objindex);
    // The first event may have removed a fixture of this pair (its entry is then cleared) or
    // marked an instance; the second runs all the same, as the pair was recorded.
    Perform_Event(b, a, ev_collision, a->i_objindex);
    m_currentContact = nullptr;
  }
}

const PhysicsContactEntry* CPhysicsWorld::ValidEntry(CInstance* instance) const {
  const PhysicsContactEntry* e = m_currentContact;
  if (e == nullptr) return nullptr;
  if (InstanceOf(e->fixtureA) == instance || InstanceOf(e->fixtureB) == instance) return e;
  return nullptr;
}

int CPhysicsWorld::GetCurrentContactPointCount(CInstance* instance) const {
  const PhysicsContactEntry* e = ValidEntry(instance);
  if (e == nullptr) return 0;
  int n = 0;
  for (int k = 0; k < e->manifoldCount; ++k) n += e->manifolds[k].pointCount;
  return n;
}

const PhysicsContactEntry* CPhysicsWorld::PointAt(CInstance* instance, int index, int& manifold, int& point) const {
  const PhysicsContactEntry* e = ValidEntry(instance);
  if (e == nullptr || index < 0) return nullptr;
  int before = 0;
  for (int k = 0; k < e->manifoldCount; ++k) {
    if (before + e->manifolds[k].pointCount > index) {
      manifold = k;
      point = index - before;
      return e;
    }
    before += e->manifolds[k].pointCount;
  }
  return nullptr;
}

bool CPhysicsWorld::GetCurrentContactPosition(CInstance* instance, int index, float& x, float& y) const {
  int k = 0, j = 0;
  const PhysicsContactEntry* e = PointAt(instance, index, k, j);
  if (e == nullptr) return false;
  const b2Vec2 p = WorldManifold(*e, k).points[j];
  x = p.x * (1.0f / m_pixelToMetre);
  y = p.y * (1.0f / m_pixelToMetre);
  return true;
}

bool CPhysicsWorld::GetCurrentContactNormal(CInstance* instance, int index, float& x, float& y) const {
  int k = 0, j = 0;
  const PhysicsContactEntry* e = PointAt(instance, index, k, j);
  if (e == nullptr) return false;
  const b2Vec2 n = WorldManifold(*e, k).normal;
  x = n.x;
  y = n.y;
  return true;
}

bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) const {
  const CPhysicsObject* p = instance->i_pPhysicsObject;
  const CPhysicsObject* q = other->i_pPhysicsObject;
  if (p == nullptr || q == nullptr || p->m_pBody->GetFixtureList() == nullptr || q->m_pBody->GetFixtureList() == nullptr)
    return false;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return false;
  const b2Transform at(b2Vec2(x, y), b2Rot(angle));
  const b2Transform& qt = q->m_pBody->GetTransform();
  for (const b2Fixture* f = p->m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext())
    for (const b2Fixture* g = q->m_pBody->GetFixtureList(); g != nullptr; g = g->GetNext())
      if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, at, qt)) return true;
  return false;
}
