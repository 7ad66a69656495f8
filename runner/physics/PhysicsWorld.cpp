// The physics world: creation, stepping, bodies and the collision categories; see PhysicsWorld.h.
// Contacts are in PhysicsContacts.cpp.
#include "physics/PhysicsWorld.h"

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <cmath>

#include "core/Error.h"
#include "core/Profiler.h"
#include "physics/PhysicsCheck.h"
#include "physics/PhysicsDebugRender.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"

namespace {

constexpr float kPi = 3.1415927f;

CInstance* InstanceOf(b2Body* body) { return reinterpret_cast<CInstance*>(body->GetUserData().pointer); }

// The 32-bit category and mask sets of a library fixture, kept in its user data.
uint64_t PackBits(uint32_t category, uint32_t mask) { return static_cast<uint64_t>(mask) << 32 | category; }
uint32_t CategoryOf(b2Fixture* f) { return static_cast<uint32_t>(f->GetUserData().pointer); }
uint32_t MaskOf(b2Fixture* f) { return static_cast<uint32_t>(f->GetUserData().pointer >> 32); }

// An object's parent, or -1 for none or a missing object.
int ObjectParent(int object) {
  const CObjectKQ* o = Object_Exists(object) ? Object_Data(object) : nullptr;
  return o != nullptr && Object_Exists(o->m_parentindex) ? static_cast<int>(o->m_parentindex) : -1;
}

// Every collision pair (low, high object index) in the pair list's order.
void ForEachCollisionPair(void (*fn)(int low, int high, void* context), void* context) {
  if (g_col_pairs == nullptr) return;
  for (int32_t i = 0; i < g_col_pairs->m_numBuckets; ++i) {
    const auto& e = g_col_pairs->m_pBuckets[i];
    if (e.hash == 0) continue;
    fn(static_cast<int>(e.k & 0xFFFFFFFFu), static_cast<int>(e.k >> 32), context);
  }
}

// Refiltering makes the library look at the fixture's pairs again at the next step, so it is left
// out when the sets did not change: creating body after body would otherwise touch every fixture
// already in the world each time.
void SetBits(b2Fixture* f, uint32_t category, uint32_t mask) {
  const uintptr_t bits = static_cast<uintptr_t>(PackBits(category, mask));
  if (f->GetUserData().pointer == bits) return;
  f->GetUserData().pointer = bits;
  f->Refilter();
}

// The walks over the bodies wait on memory: a body leads to its instance and the instance to its
// physics object, each apart from the others. A walk asks for the next body's instance and physics
// object ahead, the object only once the instance (asked for a body earlier) has arrived.
void PrefetchInstance(b2Body* body) {
  if (body == nullptr) return;
  const CInstance* instance = InstanceOf(body);
  if (instance == nullptr) return;
  __builtin_prefetch(&instance->i_x, 1);
  __builtin_prefetch(&instance->i_pPhysicsObject, 1);
  __builtin_prefetch(&instance->i_imageangle, 1);
  __builtin_prefetch(&instance->i_flags, 1);
}
void PrefetchObject(b2Body* body) {
  if (body == nullptr) return;
  const CInstance* instance = InstanceOf(body);
  if (instance != nullptr && instance->i_pPhysicsObject != nullptr) __builtin_prefetch(instance->i_pPhysicsObject, 1);
}
// Before handling a body: its successor's physics object and the instance of the one after that.
void PrefetchAhead(b2Body* next) {
  if (next == nullptr) return;
  PrefetchInstance(next->GetNext());
  PrefetchObject(next);
}

// Moves a shape in place by offset (undone with -offset after the library copied it).
void OffsetShape(const b2Shape* shape, b2Vec2 offset);

}  // namespace

// Decides collisions from the 32-bit sets; the library's group rule comes first.
class CPhysicsWorld::Filter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    return (MaskOf(a) & CategoryOf(b)) != 0 && (MaskOf(b) & CategoryOf(a)) != 0;
  }
};

// Records solved contacts, and sensor contacts when they begin.
class CPhysicsWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(CPhysicsWorld* world) : m_world(world) {}
  void BeginContact(b2Contact* contact) override {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->RegisterContactResult(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_world->RegisterContactResult(contact); }

 private:
  CPhysicsWorld* m_world;
};

CPhysicsWorld::CPhysicsWorld(float scale, int updateSpeed)
    : m_updateSpeed(updateSpeed), m_pixelToMetre(scale), m_world(new b2World(b2Vec2(0, 10))) {
  Init();
}

CPhysicsWorld::CPhysicsWorld(CPhysicsWorld* other)
    : m_updateSpeed(other->m_updateSpeed),
      m_iterations(other->m_iterations),
      m_pixelToMetre(other->m_pixelToMetre),
      m_world(new b2World(other->Gravity())) {
  Init();
}

void CPhysicsWorld::Init() {
  m_paused = false;
  m_currentContact = nullptr;
  m_contacts.reserve(10);
  m_listener.reset(new Listener(this));
  m_filter.reset(new Filter());
  m_world->SetContactListener(m_listener.get());
  m_world->SetContactFilter(m_filter.get());
  // Forces applied during a game step act on each of its library steps; Update clears them once.
  m_world->SetAutoClearForces(false);
  for (Category& c : m_categories) c = Category{};
  m_debugRender.reset(new CPhysicsDebugRender(this));
  m_world->SetDebugDraw(m_debugRender.get());
}

CPhysicsWorld::~CPhysicsWorld() {
  m_world->SetContactListener(nullptr);
  // Every body carries its instance: the instances lose their physics objects, whose bodies go
  // with the library world below.
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = InstanceOf(body);
    if (instance == nullptr) continue;
    CPhysicsObject* object = instance->i_pPhysicsObject;
    if (object == nullptr || object->m_pBody != body) continue;
    object->m_ownsBody = false;
    delete object;
    instance->i_pPhysicsObject = nullptr;
  }
  // The library joints go with the library world; their records go now.
  CPhysicsJointFactory::DestroyWorldJoints(this);
}

CPhysicsWorld* Physics_RoomWorld() { return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr; }

b2Vec2 CPhysicsWorld::Gravity() const { return m_world->GetGravity(); }

void CPhysicsWorld::SetGravity(float x, float y) {
  m_world->SetGravity(b2Vec2(x, y));
  if (x == 0 && y == 0) return;
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

void CPhysicsWorld::ApplyVisualOffset(float angle, b2Vec2 offset, b2Vec2& out) {
  if (offset.x == 0 && offset.y == 0) {
    out = offset;
    return;
  }
  const float c = std::cos(angle), s = std::sin(angle);
  out = b2Vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
}

void CPhysicsWorld::PathPass() {
  if (Run_Room == nullptr) return;
  const float s = m_pixelToMetre;
  ForEachInstance(Run_Room->m_Active, [s](CInstance* instance) {
    if (instance->i_pPathState == nullptr || instance->i_pPathState->path_index < 0) return;
    if (instance->Adapt_Path()) Perform_Event(instance, instance, ev_other, ev_end_of_path);
    CPhysicsObject* object = instance->i_pPhysicsObject;
    if (object == nullptr || object->m_pBody->GetType() == b2_dynamicBody) return;
    object->SetPosition(instance->i_x * s, instance->i_y * s);
  });
}

void CPhysicsWorld::PreStep() {
  PrefetchInstance(m_world->GetBodyList());
  for (b2Body* body = m_world->GetBodyList(); body != nullptr;) {
    b2Body* next = body->GetNext();
    PrefetchAhead(next);
    CInstance* instance = InstanceOf(body);
    CPhysicsObject* object = instance != nullptr ? instance->i_pPhysicsObject : nullptr;
    if (object != nullptr) {
      if (instance->IsMarked()) {
        delete object;
        instance->i_pPhysicsObject = nullptr;
      } else {
        object->m_previousPosition = body->GetPosition();
      }
    }
    body = next;
  }
}

void CPhysicsWorld::TransferPositions() {
  const float inv = 1.0f / m_pixelToMetre;
  PrefetchInstance(m_world->GetBodyList());
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    PrefetchAhead(body->GetNext());
    CInstance* instance = InstanceOf(body);
    CPhysicsObject* object = instance != nullptr ? instance->i_pPhysicsObject : nullptr;
    if (object == nullptr) continue;
    const float a = body->GetAngle();
    b2Vec2 offset;
    ApplyVisualOffset(a, b2Vec2(object->m_visualOffsetX, object->m_visualOffsetY), offset);
    const b2Vec2 p = body->GetPosition();
    instance->SetPosition(p.x * inv + offset.x, p.y * inv + offset.y);
    instance->SetImageAngle(a * -180.0f / kPi);
  }
}

void CPhysicsWorld::Update(int roomSpeed, bool updatePaths) {
  ProfileScope profile(TYPE_ENGINE, ePRF_PhysicsWorldUpdate);
  if (roomSpeed <= 0) return;
  if (updatePaths) PathPass();
  if (m_paused) return;
  PreStep();
  const float u = static_cast<float>(m_updateSpeed);
  float d = u / static_cast<float>(roomSpeed);
  const float dt = 1.0f / u;
  // At most a second of steps a game step: a huge update speed cannot stall the step.
  for (int guard = 0; d > 0 && guard < 10000; ++guard, d -= 1) {
    const float h = d > 1 ? dt : dt * d;
    m_world->Step(h, m_iterations, m_iterations);
    m_particles.Step(h, m_world->GetGravity(), m_world.get());
  }
  m_world->ClearForces();
  TransferPositions();
  DispatchContactEvents();
}

int CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float ox, float oy, bool fromObject) {
  const int objectIndex = static_cast<int>(instance->i_objindex);
  const char* name = Object_Name(objectIndex);
  if (!fixture->Finalise(name)) return -1;
  if (!fixture->HasShape()) {
    QZError("No fixture shape data present for %s\n", name);
    return -1;
  }
  if (!fixture->ShapeUsable()) return -1;
  const int c = BuildCollisionBits(objectIndex);
  const uint32_t category = c >= 0 ? CategoryBits(c) : 0, mask = c >= 0 ? MaskBits(c) : 0;
  b2FixtureDef def = fixture->m_def;
  def.userData.pointer = static_cast<uintptr_t>(PackBits(category, mask));
  // Material values the library cannot use (not finite, out of range, a negative density) become 0.
  for (float* v : {&def.density, &def.friction, &def.restitution})
    if (!(std::fabs(*v) <= kPhysicsMaxValue)) *v = 0;
  if (def.density < 0) def.density = 0;
  const b2BodyType type = def.density > 0 ? b2_dynamicBody : fixture->m_kinematic ? b2_kinematicBody : b2_staticBody;
  const float s = m_pixelToMetre;
  const float theta = -instance->i_imageangle * kPi / 180.0f;
  b2Vec2 shapeOffset(0, 0);
  ApplyVisualOffset(theta, b2Vec2(ox * s, oy * s), shapeOffset);
  const float offsets[] = {shapeOffset.x, shapeOffset.y, theta};
  if (!PhysicsCheckCoordinates(offsets, 3, L"A fixture's offset and angle must be finite and within range")) return -1;

  if (CPhysicsObject* object = instance->i_pPhysicsObject) {
    if (object->m_pBody->GetFixtureList() == nullptr) object->m_pBody->SetType(type);
    OffsetShape(def.shape, shapeOffset);
    b2Fixture* f = object->m_pBody->CreateFixture(&def);
    OffsetShape(def.shape, -shapeOffset);
    return object->GetFixtureIndex(f);
  }

  b2BodyDef bd;
  bd.type = type;
  bd.angle = theta;
  // The library takes only finite damping of 0 or more.
  bd.linearDamping = fixture->m_linearDamping >= 0 && std::isfinite(fixture->m_linearDamping) ? fixture->m_linearDamping : 0;
  bd.angularDamping =
      fixture->m_angularDamping >= 0 && std::isfinite(fixture->m_angularDamping) ? fixture->m_angularDamping : 0;
  bd.allowSleep = true;
  bd.awake = fixture->m_awake;
  bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  const float ix = instance->i_x, iy = instance->i_y;
  if (fromObject) {
    b2Vec2 rot;
    ApplyVisualOffset(theta, b2Vec2(ox, oy), rot);
    bd.position = b2Vec2((ix - rot.x) * s, (iy - rot.y) * s);
    shapeOffset.SetZero();
  } else {
    bd.position = b2Vec2(ix * s, iy * s);
  }
  const float place[] = {bd.position.x, bd.position.y, bd.angle};
  if (!PhysicsCheckCoordinates(place, 3, L"A body's position must be finite and within range")) return -1;
  b2Body* body = m_world->CreateBody(&bd);
  OffsetShape(def.shape, shapeOffset);
  b2Fixture* f = body->CreateFixture(&def);
  OffsetShape(def.shape, -shapeOffset);
  auto* object = new CPhysicsObject(body, this);
  if (fromObject) {
    object->m_visualOffsetX = ox;
    object->m_visualOffsetY = oy;
  }
  object->m_previousPosition = body->GetPosition();
  object->m_collisionCategory = c;
  instance->i_pPhysicsObject = object;
  const int index = object->GetFixtureIndex(f);
  UpdateInstantiatedShapesCollisionBits();
  return index;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (object == nullptr || !object->m_ownsBody) return;
  // The body's joints leave the table first (with the gears built on them); one the table does
  // not know goes directly.
  b2Body* body = object->m_pBody;
  while (b2JointEdge* edge = body->GetJointList()) {
    if (const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(edge->joint)) CPhysicsJointFactory::DestroyJoint(joint->m_id);
    else m_world->DestroyJoint(edge->joint);
  }
  for (b2Fixture* f = object->m_pBody->GetFixtureList(); f != nullptr; f = f->GetNext()) InvalidateFixture(f);
  m_world->DestroyBody(object->m_pBody);
  object->m_ownsBody = false;
}

int CPhysicsWorld::GetCollisionCategory(int object) const {
  for (int i = 0; i < 32; ++i)
    if (m_categories[i].object == object) return i;
  return -1;
}

int CPhysicsWorld::AssignCollisionCategory(int object) {
  const int existing = GetCollisionCategory(object);
  if (existing != -1) return existing;
  for (int k = 0; k < 32; ++k) {
    if (m_categories[k].object != -1) continue;
    m_categories[k].object = object;
    m_categories[k].category = static_cast<int64_t>(static_cast<int32_t>(1u << k));
    m_categories[k].mask = 0;
    return k;
  }
  QZError(
      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision overheads "
      "where possible.",
      Object_Name(object));
  return -1;
}

namespace {
struct PartnerScan {
  int object;
  std::vector<int> partners;
  int count;
};
// The partner of o in a pair, or -1 when the pair does not name o.
int Partner(int low, int high, int o) {
  if (low == o) return high;
  if (high == o) return low;
  return -1;
}
}  // namespace

int CPhysicsWorld::FindBaseObjectForCollisions(int object, int partners) const {
  int result = object;
  for (int parent = ObjectParent(result); parent >= 0;
       parent = ObjectParent(result)) {
    PartnerScan scan{parent, {}, 0};
    ForEachCollisionPair(
        [](int low, int high, void* context) {
          auto* s = static_cast<PartnerScan*>(context);
          if (Partner(low, high, s->object) != -1) ++s->count;
        },
        &scan);
    if (scan.count != partners) break;
    result = parent;
  }
  return result;
}

int CPhysicsWorld::BuildCollisionBits(int object) {
  PartnerScan scan{object, {}, 0};
  ForEachCollisionPair(
      [](int low, int high, void* context) {
        auto* s = static_cast<PartnerScan*>(context);
        const int p = Partner(low, high, s->object);
        if (p != -1) s->partners.push_back(p);
      },
      &scan);
  if (scan.partners.empty()) return -1;
  const int base = FindBaseObjectForCollisions(object, static_cast<int>(scan.partners.size()));
  const int c = AssignCollisionCategory(base);
  if (c == -1) return -1;
  for (int p : scan.partners) {
    for (int k = 0; k < 32; ++k) {
      if (m_categories[k].object != p) continue;
      m_categories[c].mask |= m_categories[k].category;
      m_categories[k].mask |= m_categories[c].category;
    }
  }
  return c;
}

uint32_t CPhysicsWorld::CategoryBits(int c) const { return static_cast<uint32_t>(m_categories[c].category); }
uint32_t CPhysicsWorld::MaskBits(int c) const { return static_cast<uint32_t>(m_categories[c].mask); }

void CPhysicsWorld::UpdateInstantiatedShapesCollisionBits() {
  for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
    CInstance* instance = InstanceOf(body);
    CPhysicsObject* object = instance != nullptr ? instance->i_pPhysicsObject : nullptr;
    if (object == nullptr || object->m_collisionCategory == -1) continue;
    const int c = object->m_collisionCategory;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) SetBits(f, CategoryBits(c), MaskBits(c));
  }
}

namespace {

void OffsetShape(const b2Shape* constShape, b2Vec2 offset) {
  if (constShape == nullptr || (offset.x == 0 && offset.y == 0)) return;
  b2Shape* shape = const_cast<b2Shape*>(constShape);
  switch (shape->GetType()) {
    case b2Shape::e_circle:
      static_cast<b2CircleShape*>(shape)->m_p += offset;
      break;
    case b2Shape::e_edge: {
      auto* e = static_cast<b2EdgeShape*>(shape);
      e->m_vertex0 += offset;
      e->m_vertex1 += offset;
      e->m_vertex2 += offset;
      e->m_vertex3 += offset;
      break;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<b2PolygonShape*>(shape);
      for (int i = 0; i < p->m_count; ++i) p->m_vertices[i] += offset;
      p->m_centroid += offset;
      break;
    }
    case b2Shape::e_chain: {
      auto* c = static_cast<b2ChainShape*>(shape);
      for (int i = 0; i < c->m_count; ++i) c->m_vertices[i] += offset;
      c->m_prevVertex += offset;
      c->m_nextVertex += offset;
      break;
    }
    default:
      break;
  }
}

}  // namespace
