// The physics built-ins; see Function_Physics.h.
#include "motion/Function_Physics.h"

#include <box2d/b2_body.h>

#include <cmath>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "motion/PhysicsFixture.h"
#include "motion/PhysicsHooks.h"
#include "motion/PhysicsObject.h"
#include "motion/PhysicsWorld.h"

namespace {

// Used only to turn degrees into radians for physics_test_overlap. For example, 90 * kPi / 180 ≈
// 1.5708.
constexpr float kPi = 3.1415927f;
// These texts are always passed as QZError("%s", text), so they are printed as plain text and
// never read as a format.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";

using Args = RValue*;
// Gives every handler the same five-parameter shape, matching the TRoutine field of the
// registration table. PHYS_UNUSED casts all five parameters to void, so handlers that ignore some
// still compile cleanly.
#define PHYS_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, Args a)
#define PHYS_UNUSED (void)result, (void)self, (void)other, (void)argc, (void)a

// Short readers of argument n as int32, float and bool.
int I(Args a, int n) { return QZGetInt32(a, n); }
float F(Args a, int n) { return QZGetFloat(a, n); }
bool B(Args a, int n) { return QZGetBool(a, n); }

// The current room's world from the hooks. The helpers below treat a null answer as "no world".
CPhysicsWorld* World() { return g_PhysicsInstanceHooks.roomWorld(); }

// The world, or null after reporting text.
CPhysicsWorld* WorldOr(const char* text) {
  CPhysicsWorld* w = World();
  if (w == nullptr) QZError("%s", text);
  return w;
}

// The fixture of argument 0, or null after reporting.
CPhysicsFixture* FixtureArg(Args a) {
  CPhysicsFixture* f = CPhysicsFixtureFactory::FindFixture(I(a, 0));
  if (f == nullptr) QZError("%s", kNoFixture);
  return f;
}

// Self's physics object, or null after reporting.
CPhysicsObject* Body(CInstance* self) {
  // A null self skips the hook lookup, but the missing-body error is still reported.
  CPhysicsObject* o = self != nullptr ? g_PhysicsInstanceHooks.physicsObject(self) : nullptr;
  if (o == nullptr) QZError("%s", kNoBody);
  return o;
}

PHYS_HANDLER(F_PhysicsCreateWorld) {
  PHYS_UNUSED;
  // No room or world check is made here: argument 0 goes to createWorld as a float.
  g_PhysicsInstanceHooks.createWorld(F(a, 0));
}

PHYS_HANDLER(F_PhysicsSetGravity) {
  PHYS_UNUSED;
  // The room check comes first and returns with its own message, so a missing room never also
  // reports the missing world.
  if (!g_PhysicsInstanceHooks.roomExists()) return QZError("No room is available to create a physics world for");
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) {
    const float x = F(a, 0), y = F(a, 1);
    // Gravity is applied only when both components are finite. A NaN or infinite component leaves
    // the old gravity in place and reports nothing.
    if (std::isfinite(x) && std::isfinite(y)) w->SetGravity(x, y);
  }
}

PHYS_HANDLER(F_PhysicsSetUpdateSpeed) {
  PHYS_UNUSED;
  if (!g_PhysicsInstanceHooks.roomExists()) return QZError("No room is available to create a physics world for");
  // Update speed and iteration count are stored as ints straight from argument 0, with no range
  // check.
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) w->m_updateSpeed = I(a, 0);
}

PHYS_HANDLER(F_PhysicsSetUpdateIterations) {
  PHYS_UNUSED;
  if (!g_PhysicsInstanceHooks.roomExists()) return QZError("No room is available to create a physics world for");
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) w->m_iterations = I(a, 0);
}

PHYS_HANDLER(F_PhysicsPause) {
  PHYS_UNUSED;
  if (CPhysicsWorld* w = WorldOr("physics_pause_enable() The current room does not have a physics world representation"))
    w->m_paused = B(a, 0);
}

PHYS_HANDLER(F_PhysicsCreateFixture) {
  PHYS_UNUSED;
  // The new fixture's Id is the answer. Fixtures live in the factory, not in a world, so no room
  // is needed.
  Result_Real(result, CPhysicsFixtureFactory::CreateFixture()->Id());
}

// The fixture setters that need no world.
#define FIXTURE_SETTER(name, body)               \
  PHYS_HANDLER(name) {                           \
    PHYS_UNUSED;                                 \
    if (CPhysicsFixture* f = FixtureArg(a)) body; \
  }
// Each setter finds the fixture from argument 0 through FixtureArg, which reports a missing one.
// Values come from argument 1. Friction is clamped at 0, so -0.5 becomes 0, and the collision
// group is cut to int16_t.
FIXTURE_SETTER(F_PhysicsFixtureSetKinematic, f->m_kinematic = true)
FIXTURE_SETTER(F_PhysicsFixtureSetAwake, f->m_awake = B(a, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetDensity, f->m_def.density = F(a, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetRestitution, f->m_def.restitution = F(a, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetFriction, f->m_def.friction = std::fmax(0.0f, F(a, 1)))
FIXTURE_SETTER(F_PhysicsFixtureSetCollisionGroup, f->m_def.filter.groupIndex = static_cast<int16_t>(I(a, 1)))
FIXTURE_SETTER(F_PhysicsFixtureSetSensor, f->m_def.isSensor = B(a, 1))
FIXTURE_SETTER(F_PhysicsFixtureLinearDamping, f->m_linearDamping = F(a, 1))
FIXTURE_SETTER(F_PhysicsFixtureAngularDamping, f->m_angularDamping = F(a, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetPolygonShape, f->SetPolygonShape())
FIXTURE_SETTER(F_PhysicsFixtureSetChainShape, f->SetChainShape(B(a, 1)))
#undef FIXTURE_SETTER

// The fixture shape setters, which convert with the world's scale.
PHYS_HANDLER(F_PhysicsFixtureSetCircleShape) {
  PHYS_UNUSED;
  // The fixture is checked before the world, and the world only if the fixture exists, so at most
  // one error is reported. Pixel sizes become metres: a 32 px radius with a scale of 0.1 becomes
  // 3.2.
  CPhysicsFixture* f = FixtureArg(a);
  CPhysicsWorld* w = f != nullptr ? WorldOr(kNoWorld) : nullptr;
  if (w != nullptr) f->SetCircleShape(F(a, 1) * w->m_pixelToMetre);
}

PHYS_HANDLER(F_PhysicsFixtureSetBoxShape) {
  PHYS_UNUSED;
  CPhysicsFixture* f = FixtureArg(a);
  CPhysicsWorld* w = f != nullptr ? WorldOr(kNoWorld) : nullptr;
  if (w != nullptr) f->SetBoxShape(F(a, 1) * w->m_pixelToMetre, F(a, 2) * w->m_pixelToMetre);
}

PHYS_HANDLER(F_PhysicsFixtureSetEdgeShape) {
  PHYS_UNUSED;
  CPhysicsFixture* f = FixtureArg(a);
  CPhysicsWorld* w = f != nullptr ? WorldOr(kNoWorld) : nullptr;
  if (w == nullptr) return;
  const float s = w->m_pixelToMetre;
  f->SetEdgeShape(F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s);
}

PHYS_HANDLER(F_PhysicsFixtureAddShapePoint) {
  PHYS_UNUSED;
  CPhysicsFixture* f = FixtureArg(a);
  CPhysicsWorld* w = f != nullptr ? WorldOr(kNoWorld) : nullptr;
  if (w == nullptr) return;
  // AddShapePoint reports rejection by returning false. Only then is the message listing the
  // shape's conditions raised.
  if (!f->AddShapePoint(F(a, 1) * w->m_pixelToMetre, F(a, 2) * w->m_pixelToMetre))
    QZError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void Bind(RValue& result, CInstance* self, Args a, float ox, float oy) {
  // The answer is preset to -1, so every early return (missing fixture, missing world) answers -1.
  Result_Real(result, -1);
  CPhysicsFixture* f = FixtureArg(a);
  if (f == nullptr) return;
  CPhysicsWorld* w = WorldOr("Cannot bind a fixture if no physics world exists for the current room");
  if (w == nullptr) return;
  // The lambda captures nothing, so it can be passed as a plain function pointer; it gets its
  // state through the void* context instead. last keeps the most recent CreateBody answer.
  struct Ctx {
    CPhysicsWorld* world;
    CPhysicsFixture* fixture;
    float ox, oy;
    int last;
  } ctx{w, f, ox, oy, -1};
  // Argument 1 selects the targets, with self passed as both self and other. The callback always
  // returns true, so every target gets a body, and the answer is the id from the last one bound.
  g_PhysicsInstanceHooks.forEachTarget(
      I(a, 1), self, self,
      [](CInstance* instance, void* context) {
        auto* c = static_cast<Ctx*>(context);
        c->last = c->world->CreateBody(c->fixture, instance, c->ox, c->oy, false);
        return true;
      },
      &ctx);
  Result_Real(result, ctx.last);
}

PHYS_HANDLER(F_PhysicsBindFixture) {
  PHYS_UNUSED;
  Bind(result, self, a, 0, 0);
}

PHYS_HANDLER(F_PhysicsBindFixtureExt) {
  PHYS_UNUSED;
  // The offsets from arguments 2 and 3 are passed to CreateBody as given, without the
  // pixel-to-metre scale.
  Bind(result, self, a, F(a, 2), F(a, 3));
}

PHYS_HANDLER(F_PhysicsDeleteFixture) {
  PHYS_UNUSED;
  // The id from argument 0 goes straight to the factory, with no world or existence check here.
  CPhysicsFixtureFactory::DestroyFixture(I(a, 0));
}

// The body built-ins that convert a point: self's object and the world, or nothing (reported).
CPhysicsObject* BodyInWorld(CInstance* self, float& scale) {
  // The body is checked before the world, so only the first missing piece is reported. scale is
  // written only on success.
  CPhysicsObject* o = Body(self);
  if (o == nullptr) return nullptr;
  CPhysicsWorld* w = WorldOr(kNoWorld);
  if (w == nullptr) return nullptr;
  scale = w->m_pixelToMetre;
  return o;
}

// Arguments 0 and 1 are scaled from pixels to metres. Arguments 2 and 3 are passed unscaled.
#define POINT_FORCE(name, call)                                        \
  PHYS_HANDLER(name) {                                                 \
    PHYS_UNUSED;                                                       \
    float s = 0;                                                       \
    if (CPhysicsObject* o = BodyInWorld(self, s))                      \
      o->call(F(a, 0) * s, F(a, 1) * s, F(a, 2), F(a, 3));             \
  }
POINT_FORCE(F_PhysicsApplyForce, ApplyForce)
POINT_FORCE(F_PhysicsApplyImpulse, ApplyImpulse)
POINT_FORCE(F_PhysicsApplyLocalForce, ApplyLocalForce)
POINT_FORCE(F_PhysicsApplyLocalImpulse, ApplyLocalImpulse)
#undef POINT_FORCE

PHYS_HANDLER(F_PhysicsApplyAngularImpulse) {
  PHYS_UNUSED;
  float s = 0;
  if (CPhysicsObject* o = BodyInWorld(self, s)) o->ApplyAngularImpulse(F(a, 0));
}

PHYS_HANDLER(F_PhysicsApplyTorque) {
  PHYS_UNUSED;
  // Torque needs only the body, not the world, so it uses Body rather than BodyInWorld.
  if (CPhysicsObject* o = Body(self)) o->ApplyTorque(F(a, 0));
}

PHYS_HANDLER(F_PhysicsSetMass) {
  PHYS_UNUSED;
  float s = 0;
  // Argument 0 is passed as given, arguments 1 and 2 are scaled to metres, and argument 3 is
  // passed as given.
  if (CPhysicsObject* o = BodyInWorld(self, s)) o->SetMass(F(a, 0), F(a, 1) * s, F(a, 2) * s, F(a, 3));
}

PHYS_HANDLER(F_PhysicsTestOverlap) {
  PHYS_UNUSED;
  // The answer is preset to 0, so a missing body or world answers 0.
  Result_Real(result, 0);
  CPhysicsObject* o = Body(self);
  if (o == nullptr) return;
  int target = I(a, 3);
  // A target of -1 stands for self's own id.
  if (target == -1) target = g_PhysicsInstanceHooks.instanceId(self);
  CPhysicsWorld* w = WorldOr(kNoWorld);
  if (w == nullptr) return;
  struct Ctx {
    CPhysicsWorld* world;
    CInstance* self;
    float x, y, angle;
    bool hit;
  } ctx{w, self, F(a, 0) * w->m_pixelToMetre, F(a, 1) * w->m_pixelToMetre, F(a, 2) * kPi / 180.0f, false};
  g_PhysicsInstanceHooks.forEachTarget(
      target, self, other,
      [](CInstance* instance, void* context) {
        auto* c = static_cast<Ctx*>(context);
        c->hit = c->world->TestOverlap(c->self, instance, c->x, c->y, c->angle);
        // Returning !hit stops the walk at the first overlap. hit then holds that result, so the
        // answer is 1 exactly when some target overlapped.
        return !c->hit;
      },
      &ctx);
  Result_Real(result, ctx.hit ? 1 : 0);
}

PHYS_HANDLER(F_PhysicsRemoveFixture) {
  PHYS_UNUSED;
  // The answer is preset to -1, which stays when there is no world or no target has a physics
  // object.
  Result_Real(result, -1);
  if (WorldOr("physics_remove_fixture() The current room does not have a physics world representation") == nullptr)
    return;
  struct Ctx {
    int index;
    int result;
  } ctx{I(a, 1), -1};
  g_PhysicsInstanceHooks.forEachTarget(
      I(a, 0), self, other,
      [](CInstance* instance, void* context) {
        auto* c = static_cast<Ctx*>(context);
        // Targets without a physics object are skipped. When several targets have one, the last
        // one's RemoveFixture result (1 or 0) is the answer.
        if (CPhysicsObject* o = g_PhysicsInstanceHooks.physicsObject(instance)) c->result = o->RemoveFixture(c->index) ? 1 : 0;
        return true;
      },
      &ctx);
  Result_Real(result, ctx.result);
}

// Argument 0 is passed as an int index to the body's getter, and a missing body answers -1. The
// matching setters below write 0 into the result only when the body exists, and clamp friction at
// 0.
#define BODY_GETTER(name, call)                                       \
  PHYS_HANDLER(name) {                                                \
    PHYS_UNUSED;                                                      \
    CPhysicsObject* o = Body(self);                                   \
    Result_Real(result, o != nullptr ? o->call(I(a, 0)) : -1.0f);     \
  }
BODY_GETTER(F_PhysicsGetFriction, GetFriction)
BODY_GETTER(F_PhysicsGetDensity, GetDensity)
BODY_GETTER(F_PhysicsGetRestitution, GetRestitution)
#undef BODY_GETTER

#define BODY_SETTER(name, call, value)                   \
  PHYS_HANDLER(name) {                                   \
    PHYS_UNUSED;                                         \
    if (CPhysicsObject* o = Body(self)) {                \
      o->call(I(a, 0), value);                           \
      Result_Real(result, 0);                            \
    }                                                    \
  }
BODY_SETTER(F_PhysicsSetFriction, SetFriction, std::fmax(0.0f, F(a, 1)))
BODY_SETTER(F_PhysicsSetDensity, SetDensity, F(a, 1))
BODY_SETTER(F_PhysicsSetRestitution, SetRestitution, F(a, 1))
#undef BODY_SETTER

#undef PHYS_HANDLER
#undef PHYS_UNUSED

struct PhysicsEntry {
  // Unlike the particle table, there is no per-row flag: registration passes true for every row.
  const char* name;
  TRoutine handler;
  int argc;
};

// Registration order (the world, fixture and body families; joints, debug drawing and the
// particle world are not part of this runner yet).
constexpr PhysicsEntry kPhysicsFunctions[] = {
    {"physics_world_create", F_PhysicsCreateWorld, 1},
    {"physics_world_gravity", F_PhysicsSetGravity, 2},
    {"physics_world_update_speed", F_PhysicsSetUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsSetUpdateIterations, 1},
    {"physics_pause_enable", F_PhysicsPause, 1},
    {"physics_fixture_create", F_PhysicsCreateFixture, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureLinearDamping, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureAngularDamping, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddShapePoint, 3},
    {"physics_fixture_bind", F_PhysicsBindFixture, 2},
    {"physics_fixture_bind_ext", F_PhysicsBindFixtureExt, 4},
    {"physics_fixture_delete", F_PhysicsDeleteFixture, 1},
    {"physics_apply_force", F_PhysicsApplyForce, 4},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsSetMass, 4},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
};

}  // namespace

void InitPhysicsFunctions() {
  // Registers the rows in table order, each with its own argument count.
  for (const PhysicsEntry& e : kPhysicsFunctions) Function_Add(e.name, e.handler, e.argc, true);
}
