// A physics object: one library body and its indexed fixtures; see PhysicsObject.h.
#include "physics/PhysicsObject.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "physics/PhysicsCheck.h"
#include "physics/PhysicsWorld.h"

namespace {
// Pi as a float, used to turn the degrees callers pass into the radians the library takes.
constexpr float kPi = 3.1415927f;
// True only when both values are finite. A NaN or infinity in either makes the setters and
// appliers below return without touching the body.
bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }
}  // namespace

// The object starts out owning the body (m_ownsBody defaults to true), so the destructor hands the
// body back to the world unless that flag has been cleared.
CPhysicsObject::CPhysicsObject(b2Body* body, CPhysicsWorld* world) : m_pBody(body), m_pWorld(world) {}

CPhysicsObject::~CPhysicsObject() {
  // Once m_ownsBody is false the body is already gone, so the pointer is not used again.
  if (m_ownsBody) m_pWorld->DestroyBody(this);
}

int CPhysicsObject::GetFixtureIndex(b2Fixture* fixture) {
  // The index is taken before the search, so each call uses one up. For example, calls for
  // fixtures A, a fixture of another body, then B give 0, 1 and 2, and index 1 stays unmapped.
  const int index = m_nextFixtureIndex++;
  // Walking the body's own fixture list keeps a fixture of another body out of the map, so
  // Fixture() can never return it.
  for (b2Fixture* f = m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    if (f == fixture) {
      m_fixtures[index] = fixture;
      break;
    }
  }
  return index;
}

b2Fixture* CPhysicsObject::Fixture(int index) const {
  auto it = m_fixtures.find(index);
  // An index that was never mapped, or was removed, gives nullptr. Every getter and setter below
  // relies on this to do nothing.
  return it != m_fixtures.end() ? it->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int index) {
  b2Fixture* f = Fixture(index);
  if (f == nullptr) return false;
  // The world is told before the fixture is destroyed, while the pointer is still valid. The map
  // entry goes afterwards, so later lookups of this index return nullptr and the index is never
  // handed out again.
  m_pWorld->InvalidateFixture(f);
  m_pBody->DestroyFixture(f);
  m_fixtures.erase(index);
  return true;
}

float CPhysicsObject::GetFriction(int index) const {
  const b2Fixture* f = Fixture(index);
  return f != nullptr ? f->GetFriction() : 0;
}
float CPhysicsObject::GetDensity(int index) const {
  const b2Fixture* f = Fixture(index);
  return f != nullptr ? f->GetDensity() : 0;
}
float CPhysicsObject::GetRestitution(int index) const {
  const b2Fixture* f = Fixture(index);
  return f != nullptr ? f->GetRestitution() : 0;
}
void CPhysicsObject::SetFriction(int index, float value) {
  if (b2Fixture* f = Fixture(index)) f->SetFriction(value);
}
void CPhysicsObject::SetRestitution(int index, float value) {
  if (b2Fixture* f = Fixture(index)) f->SetRestitution(value);
}
void CPhysicsObject::SetDensity(int index, float value) {
  // The library takes only a finite density of 0 or more.
  if (!(value >= 0 && value <= kPhysicsMaxValue)) return b2relassert(false, L"A density must be 0 or more");
  if (b2Fixture* f = Fixture(index)) {
    f->SetDensity(value);
    // The body's mass is recomputed from its fixtures' densities, so the new density takes effect
    // at once.
    m_pBody->ResetMassData();
  }
}

void CPhysicsObject::SetMass(float mass, float x, float y, float inertia) {
  const float values[] = {mass, inertia, x, y};
  if (!PhysicsCheckValues(values, 4, L"Mass properties must be finite and within range")) return;
  // The library requires a positive inertia about the centre of mass when an inertia is given.
  const float m = mass > 0 ? mass : 1;
  // Example: mass 2, centre (1, 1), inertia 5 gives 5 - 2 x 2 = 1 > 0, which is accepted; inertia
  // 3 gives -1, which is refused. An inertia of 0 or less skips the check.
  if (inertia > 0 && !(inertia - m * (x * x + y * y) > 0))
    return b2relassert(false, L"The inertia must exceed mass x distance squared of the centre");
  b2MassData data;
  data.mass = mass;
  data.center = b2Vec2(x, y);
  data.I = inertia;
  m_pBody->SetMassData(&data);
}

void CPhysicsObject::Wake() { m_pBody->SetAwake(true); }

void CPhysicsObject::SetPosition(float x, float y) {
  if (!Finite(x, y)) return;
  // Only the position changes; the current angle is passed back unchanged.
  m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
  Wake();
}

void CPhysicsObject::SetRotation(float degrees) {
  if (!std::isfinite(degrees)) return;
  // For example, 90 degrees becomes about 1.5708 radians, and the position is kept.
  m_pBody->SetTransform(m_pBody->GetPosition(), degrees * kPi / 180.0f);
  Wake();
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!Finite(vx, vy)) return;
  // A non-zero speed turns a static body kinematic so that it can move. A zero speed leaves a
  // static body exactly as it was.
  if (vx * vx + vy * vy > 0) {
    if (m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    Wake();
    m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
  } else if (m_pBody->GetType() != b2_staticBody) {
    m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
  }
  Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (!std::isfinite(degreesPerSecond)) return;
  if (m_pBody->GetType() != b2_staticBody) {
    // Converted to radians per second, e.g. 180 gives about 3.1416.
    const float w = degreesPerSecond * kPi / 180.0f;
    if (w * w > 0) Wake();
    m_pBody->SetAngularVelocity(w);
  }
  Wake();
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
  // Only dynamic bodies respond to forces. The final true wakes the body.
  if (m_pBody->GetType() != b2_dynamicBody || !Finite(px, py) || !Finite(fx, fy)) return;
  m_pBody->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
  if (m_pBody->GetType() != b2_dynamicBody || !Finite(px, py) || !Finite(ix, iy)) return;
  m_pBody->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
  // The point goes through the body's full transform, but the force direction only through its
  // rotation. The world-frame checks in ApplyForce then apply.
  const b2Vec2 p = m_pBody->GetWorldPoint(b2Vec2(px, py)), f = m_pBody->GetWorldVector(b2Vec2(fx, fy));
  ApplyForce(p.x, p.y, f.x, f.y);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
  const b2Vec2 p = m_pBody->GetWorldPoint(b2Vec2(px, py)), i = m_pBody->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(p.x, p.y, i.x, i.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
  // The torque is passed through as given, with no degree conversion.
  if (m_pBody->GetType() != b2_dynamicBody || !std::isfinite(torque)) return;
  m_pBody->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (m_pBody->GetType() != b2_dynamicBody || !std::isfinite(impulse)) return;
  m_pBody->ApplyAngularImpulse(impulse, true);
}
