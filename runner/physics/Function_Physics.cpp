// The physics built-ins; see Function_Physics.h.
#include "physics/Function_Physics.h"

#include <box2d/b2_body.h>

#include <cmath>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"

namespace {

// Converts degree arguments to radians as x * kPi / 180; for example 90 gives about 1.5708.
constexpr float kPi = 3.1415927f;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";

using Args = RValue*;
// Gives every built-in the one signature the registration table stores as TRoutine, whichever
// parameters it reads.
#define PHYS_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, Args a)
// Casts every parameter to void so that handlers ignoring some of them build without
// unused-parameter warnings.
#define PHYS_UNUSED (void)result, (void)self, (void)other, (void)argc, (void)a

// Short readers for argument n as int, float or bool; they keep the long joint argument lists
// below readable.
int I(Args a, int n) { return QZGetInt32(a, n); }
float F(Args a, int n) { return QZGetFloat(a, n); }
bool B(Args a, int n) { return QZGetBool(a, n); }

CPhysicsWorld* World() { return Physics_RoomWorld(); }

// physics_world_create: the current room gets a world at the game's (or the room's) speed; an
// existing world takes the new scale and speed. A scale of 0 or less is refused either way: it
// would turn every length to 0 and every position into a division by zero.
void CreateWorld(float scale) {
  if (Run_Room == nullptr) {
    QZError("No room is available to create a physics world for");
    return;
  }
  // The speed comes from the game timer's frame rate, truncated to int, when g_isVesk is set;
  // otherwise it is the room's own speed.
  const int speed = g_isVesk ? static_cast<int>(g_GameTimer.GetFPS()) : Run_Room->m_speed;
  // Written as !(scale > 0) so that NaN, for which every comparison is false, is refused too;
  // isfinite then drops infinities. A scale of 0.1 passes.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // An existing world is changed in place rather than replaced.
  if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
    world->m_pixelToMetre = scale;
    world->m_updateSpeed = speed;
    return;
  }
  Run_Room->SetPhysicsWorld(new CPhysicsWorld(scale, speed));
}

// Every instance a target names (with-iteration rules, marked and deactivated ones skipped) until fn answers
// false.
void ForEachTarget(int target, CInstance* self, CInstance* other, bool (*fn)(CInstance*, void*), void* context) {
  // The walk ends at the iterator's null; inactive instances are skipped before fn sees them.
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    CInstance* inst = *it;
    if (!inst->IsActive()) continue;
    if (!fn(inst, context)) return;
  }
}

// One instance named by a joint argument: -1 self, -2 other, below 100000 the first instance of
// that object, else the instance of that id; null when none.
CInstance* InstanceArg(int value, CInstance* self, CInstance* other) {
  if (value == -1) return self;
  if (value == -2) return other;
  // For example, 5 gives the first instance of object 5, or null when that object has none. Values
  // of 100000 or more, and negatives other than -1 and -2, go to the id lookup.
  if (value >= 0 && value < 100000) {
    const CObjectKQ* o = Object_Exists(value) ? Object_Data(value) : nullptr;
    return o != nullptr && o->m_Instances.m_pFirst != nullptr ? o->m_Instances.m_pFirst->m_pInstance : nullptr;
  }
  return CInstance::ms_ID2Instance.Find(value);
}

// The world, or null after reporting text.
CPhysicsWorld* WorldOr(const char* text) {
  CPhysicsWorld* w = World();
  // The text goes through "%s" so that a percent sign in it is never read as a format.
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
  CPhysicsObject* o = self != nullptr ? self->i_pPhysicsObject : nullptr;
  if (o == nullptr) QZError("%s", kNoBody);
  return o;
}

PHYS_HANDLER(F_PhysicsCreateWorld) {
  PHYS_UNUSED;
  CreateWorld(F(a, 0));
}

PHYS_HANDLER(F_PhysicsSetGravity) {
  PHYS_UNUSED;
  // The room is checked before the world, each with its own message. Gravity with a non-finite
  // part is dropped silently and leaves the old value.
  if (!(Run_Room != nullptr)) return QZError("No room is available to create a physics world for");
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) {
    const float x = F(a, 0), y = F(a, 1);
    if (std::isfinite(x) && std::isfinite(y)) w->SetGravity(x, y);
  }
}

PHYS_HANDLER(F_PhysicsSetUpdateSpeed) {
  PHYS_UNUSED;
  if (!(Run_Room != nullptr)) return QZError("No room is available to create a physics world for");
  // The speed is stored as given, with no range check.
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) w->m_updateSpeed = I(a, 0);
}

PHYS_HANDLER(F_PhysicsSetUpdateIterations) {
  PHYS_UNUSED;
  if (!(Run_Room != nullptr)) return QZError("No room is available to create a physics world for");
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) w->m_iterations = I(a, 0);
}

PHYS_HANDLER(F_PhysicsPause) {
  PHYS_UNUSED;
  // Only the world is checked here; the flag is argument 0 read as a bool.
  if (CPhysicsWorld* w = WorldOr("physics_pause_enable() The current room does not have a physics world representation"))
    w->m_paused = B(a, 0);
}

PHYS_HANDLER(F_PhysicsCreateFixture) {
  PHYS_UNUSED;
  // A fixture needs no world; the result is the new fixture's id.
  Result_Real(result, CPhysicsFixtureFactory::CreateFixture()->Id());
}

// The fixture setters that need no world.
#define FIXTURE_SETTER(name, body)               \
  PHYS_HANDLER(name) {                           \
    PHYS_UNUSED;                                 \
    if (CPhysicsFixture* f = FixtureArg(a)) body; \
  }
// Each setter reports and does nothing when argument 0 names no fixture. Friction is raised to at
// least 0 (-0.5 becomes 0), and the collision group is cut to int16_t.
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
  CPhysicsFixture* f = FixtureArg(a);
  // The fixture is checked first, so a missing fixture reports only its own error and the world is
  // never looked up.
  CPhysicsWorld* w = f != nullptr ? WorldOr(kNoWorld) : nullptr;
  // Pixels become metres by multiplying by m_pixelToMetre; a radius of 32 at scale 0.1 gives 3.2.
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
  // All four coordinates are scaled alike, from pixels to metres.
  f->SetEdgeShape(F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s);
}

PHYS_HANDLER(F_PhysicsFixtureAddShapePoint) {
  PHYS_UNUSED;
  CPhysicsFixture* f = FixtureArg(a);
  CPhysicsWorld* w = f != nullptr ? WorldOr(kNoWorld) : nullptr;
  if (w == nullptr) return;
  // The point is scaled before the fixture decides whether to take it, and a false from
  // AddShapePoint is reported.
  if (!f->AddShapePoint(F(a, 1) * w->m_pixelToMetre, F(a, 2) * w->m_pixelToMetre))
    QZError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The result is preset to -1, so it stays -1 when the fixture or the world is missing or when no
// instance matches. The walk passes self as both self and other, so -2 also names self here.
void Bind(RValue& result, CInstance* self, Args a, float ox, float oy) {
  Result_Real(result, -1);
  CPhysicsFixture* f = FixtureArg(a);
  if (f == nullptr) return;
  CPhysicsWorld* w = WorldOr("Cannot bind a fixture if no physics world exists for the current room");
  if (w == nullptr) return;
  struct Ctx {
    CPhysicsWorld* world;
    CPhysicsFixture* fixture;
    float ox, oy;
    int last;
  } ctx{w, f, ox, oy, -1};
  ForEachTarget(
      I(a, 1), self, self,
      [](CInstance* instance, void* context) {
        auto* c = static_cast<Ctx*>(context);
        // Every target gets its own body, and the result is the id of the last one made. The
        // offsets go to CreateBody unscaled.
        c->last = c->world->CreateBody(c->fixture, instance, c->ox, c->oy, false);
        // Answering true lets the walk visit every target.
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
  // Arguments 2 and 3 are the offsets; the plain bind uses 0, 0.
  Bind(result, self, a, F(a, 2), F(a, 3));
}

PHYS_HANDLER(F_PhysicsDeleteFixture) {
  PHYS_UNUSED;
  // This needs no world and no existence check here; the factory is given the id as it stands.
  CPhysicsFixtureFactory::DestroyFixture(I(a, 0));
}

// The body built-ins that convert a point: self's object and the world, or nothing (reported).
CPhysicsObject* BodyInWorld(CInstance* self, float& scale) {
  // The body is checked first, so a missing body gives only that report. scale is written only
  // when both the body and the world exist.
  CPhysicsObject* o = Body(self);
  if (o == nullptr) return nullptr;
  CPhysicsWorld* w = WorldOr(kNoWorld);
  if (w == nullptr) return nullptr;
  scale = w->m_pixelToMetre;
  return o;
}

// The first two arguments are a point in pixels, scaled to metres; the last two go through
// unscaled. For example (100, 50, 0, 10) at scale 0.1 acts at (10, 5).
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
  // The world lookup is used only for its check and report; the scale is not read.
  if (CPhysicsObject* o = BodyInWorld(self, s)) o->ApplyAngularImpulse(F(a, 0));
}

PHYS_HANDLER(F_PhysicsApplyTorque) {
  PHYS_UNUSED;
  // Unlike the impulses, torque needs only the body, with no world check.
  if (CPhysicsObject* o = Body(self)) o->ApplyTorque(F(a, 0));
}

PHYS_HANDLER(F_PhysicsSetMass) {
  PHYS_UNUSED;
  float s = 0;
  // Only the centre (arguments 1 and 2) is scaled; the mass (0) and the inertia (3) are passed as
  // given.
  if (CPhysicsObject* o = BodyInWorld(self, s)) o->SetMass(F(a, 0), F(a, 1) * s, F(a, 2) * s, F(a, 3));
}

PHYS_HANDLER(F_PhysicsTestOverlap) {
  PHYS_UNUSED;
  Result_Real(result, 0);
  CPhysicsObject* o = Body(self);
  if (o == nullptr) return;
  int target = I(a, 3);
  // self cannot be null here because Body returned an object, so its id stands in for -1.
  if (target == -1) target = static_cast<int>(self->i_id);
  CPhysicsWorld* w = WorldOr(kNoWorld);
  if (w == nullptr) return;
  struct Ctx {
    CPhysicsWorld* world;
    CInstance* self;
    float x, y, angle;
    bool hit;
  } ctx{w, self, F(a, 0) * w->m_pixelToMetre, F(a, 1) * w->m_pixelToMetre, F(a, 2) * kPi / 180.0f, false};
  ForEachTarget(
      target, self, other,
      [](CInstance* instance, void* context) {
        auto* c = static_cast<Ctx*>(context);
        c->hit = c->world->TestOverlap(c->self, instance, c->x, c->y, c->angle);
        // Returning the negation stops the walk at the first overlap, so hit stays true and the
        // result is 1.
        return !c->hit;
      },
      &ctx);
  Result_Real(result, ctx.hit ? 1 : 0);
}

PHYS_HANDLER(F_PhysicsRemoveFixture) {
  PHYS_UNUSED;
  Result_Real(result, -1);
  // Without a world the result stays -1 and no instance is visited.
  if (WorldOr("physics_remove_fixture() The current room does not have a physics world representation") == nullptr)
    return;
  struct Ctx {
    int index;
    int result;
  } ctx{I(a, 1), -1};
  ForEachTarget(
      I(a, 0), self, other,
      [](CInstance* instance, void* context) {
        auto* c = static_cast<Ctx*>(context);
        // Instances with no physics object are skipped. The result is the outcome for the last
        // instance that had one, 1 or 0, or -1 when none had one.
        if (CPhysicsObject* o = instance->i_pPhysicsObject) c->result = o->RemoveFixture(c->index) ? 1 : 0;
        return true;
      },
      &ctx);
  Result_Real(result, ctx.result);
}

#define BODY_GETTER(name, call)                                       \
  PHYS_HANDLER(name) {                                                \
    PHYS_UNUSED;                                                      \
    CPhysicsObject* o = Body(self);                                   \
    Result_Real(result, o != nullptr ? o->call(I(a, 0)) : -1.0f);     \
  }
// Argument 0 goes to the getter as its index; with no body the result is -1 after the report.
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

PHYS_HANDLER(F_PhysicsDebugRenderAll) {
  PHYS_UNUSED;
  // Argument 0 is read unsigned and passed on as the debug flags.
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) w->DebugRender(QZGetUint32(a, 0));
}

PHYS_HANDLER(F_PhysicsDebugRender) {
  PHYS_UNUSED;
  // Unlike Body, a missing physics object returns here without a report.
  CPhysicsObject* o = self != nullptr ? self->i_pPhysicsObject : nullptr;
  if (o == nullptr) return;
  // 1 / scale turns metres back into pixels; at scale 0.1 the factor is 10.
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) o->DebugRender(1.0f / w->m_pixelToMetre);
}

// Joint creation: the two instance arguments resolved and checked, then the world's operation for
// the kind with the remaining arguments. The result stays -1 on every failure.
using JointMaker = int (*)(CPhysicsWorld* w, CPhysicsObject* a, CPhysicsObject* b, Args args);

// Both instance arguments are resolved and reported on their own, so two bad arguments give two
// reports. When a physics object is missing, the message depends on whether a world exists.
void CreateJoint(RValue& result, CInstance* self, CInstance* other, Args a, const char* name, JointMaker make) {
  Result_Real(result, -1);
  CInstance* instances[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    instances[k] = InstanceArg(I(a, k), self, other);
    if (instances[k] == nullptr) QZError("Unable to find instance: %d", I(a, k));
  }
  CPhysicsObject* pa = instances[0] != nullptr ? instances[0]->i_pPhysicsObject : nullptr;
  CPhysicsObject* pb = instances[1] != nullptr ? instances[1]->i_pPhysicsObject : nullptr;
  CPhysicsWorld* w = World();
  if (pa == nullptr || pb == nullptr) {
    if (w != nullptr) QZError("%s: An instance does not have an associated physics representation", name);
    else QZError("%s", kNoWorld);
    return;
  }
  // The world is checked last, for the case where both instances have bodies.
  if (w == nullptr) return QZError("%s", kNoWorld);
  // The trace message is set just before the world's operation so that anything that operation
  // reports carries the built-in's name.
  CPhysicsWorld::SetTraceMsg(name);
  Result_Real(result, make(w, pa, pb, a));
}

// The lambdas capture nothing, so they convert to JointMaker. Arguments 0 and 1 are the instances,
// and the joint's own values start at 2.
#define JOINT_HANDLER(handler, name, call)                                                   \
  PHYS_HANDLER(handler) {                                                                    \
    PHYS_UNUSED;                                                                             \
    CreateJoint(result, self, other, a, name,                                                \
                [](CPhysicsWorld* w, CPhysicsObject* pa, CPhysicsObject* pb, Args args) { return call; }); \
  }
JOINT_HANDLER(F_PhysicsCreateDistanceJoint, "physics_joint_distance_create",
              w->CreateDistanceJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)))
JOINT_HANDLER(F_PhysicsCreateRopeJoint, "physics_rope_distance_create",
              w->CreateRopeJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), B(args, 7)))
JOINT_HANDLER(F_PhysicsCreateRevoluteJoint, "physics_joint_revolute_create",
              w->CreateRevoluteJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4) * kPi / 180.0f, F(args, 5) * kPi / 180.0f, B(args, 6),
                                     F(args, 7), F(args, 8), B(args, 9), B(args, 10)))
JOINT_HANDLER(F_PhysicsCreatePrismaticJoint, "physics_joint_prismatic_create",
              w->CreatePrismaticJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), B(args, 8), F(args, 9),
                                      F(args, 10), B(args, 11), B(args, 12)))
JOINT_HANDLER(F_PhysicsCreatePulleyJoint, "physics_joint_pulley_create",
              w->CreatePulleyJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9),
                                   F(args, 10), B(args, 11)))
JOINT_HANDLER(F_PhysicsCreateWheelJoint, "physics_joint_wheel_create",
              w->CreateWheelJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6), F(args, 7), F(args, 8), F(args, 9),
                                  F(args, 10), B(args, 11)))
JOINT_HANDLER(F_PhysicsCreateWeldJoint, "physics_joint_weld_create",
              w->CreateWeldJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), B(args, 7)))
JOINT_HANDLER(F_PhysicsCreateFrictionJoint, "physics_joint_friction_create",
              w->CreateFrictionJoint(pa, pb, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)))
#undef JOINT_HANDLER

// The joint of argument 0, or null after reporting.
CPhysicsJoint* JointArg(Args a, int n = 0) {
  // The joint id comes from argument n, which is 0 unless a caller names another.
  CPhysicsJoint* j = CPhysicsJointFactory::FindJoint(I(a, n));
  if (j == nullptr) QZError("A joint does not exist");
  return j;
}

PHYS_HANDLER(F_PhysicsCreateGearJoint) {
  PHYS_UNUSED;
  CreateJoint(result, self, other, a, "physics_joint_gear_create",
              [](CPhysicsWorld* w, CPhysicsObject* pa, CPhysicsObject* pb, Args args) {
                CPhysicsJoint* j1 = JointArg(args, 2);
                // The second joint is looked up only when the first exists, so one failure gives
                // one report; either one missing gives -1.
                CPhysicsJoint* j2 = j1 != nullptr ? JointArg(args, 3) : nullptr;
                return j2 != nullptr ? w->CreateGearJoint(pa, pb, j1, j2, F(args, 4)) : -1;
              });
}

PHYS_HANDLER(F_PhysicsJointEnableMotor) {
  PHYS_UNUSED;
  // The motor, get and set calls need only the joint and no world.
  if (CPhysicsJoint* j = JointArg(a)) j->EnableMotor(B(a, 1));
}

PHYS_HANDLER(F_PhysicsJointGetValue) {
  PHYS_UNUSED;
  if (CPhysicsJoint* j = JointArg(a)) Result_Real(result, j->GetValue(I(a, 1)));
}

PHYS_HANDLER(F_PhysicsJointSetValue) {
  PHYS_UNUSED;
  if (CPhysicsJoint* j = JointArg(a)) j->SetValue(I(a, 1), F(a, 2));
}

PHYS_HANDLER(F_PhysicsDeleteJoint) {
  PHYS_UNUSED;
  // Deleting needs the world, which removes the joint by its id.
  if (CPhysicsWorld* w = WorldOr(kNoWorld)) w->DeleteJoint(I(a, 0));
}

#undef PHYS_HANDLER
#undef PHYS_UNUSED

// A built-in's name, its handler and the argument count that Function_Add is told.
struct PhysicsEntry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Registration order: the world, fixture, body and joint families; the particle family follows
// (InitPhysicsParticleFunctions).
constexpr PhysicsEntry kPhysicsFunctions[] = {
    {"physics_world_create", F_PhysicsCreateWorld, 1},
    {"physics_world_gravity", F_PhysicsSetGravity, 2},
    {"physics_world_update_speed", F_PhysicsSetUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsSetUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsDebugRenderAll, 1},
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
    {"physics_draw_debug", F_PhysicsDebugRender, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetFriction, 1},
    {"physics_get_density", F_PhysicsGetDensity, 1},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1},
    {"physics_set_friction", F_PhysicsSetFriction, 2},
    {"physics_set_density", F_PhysicsSetDensity, 2},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2},
    {"physics_joint_distance_create", F_PhysicsCreateDistanceJoint, 7},
    {"physics_joint_rope_create", F_PhysicsCreateRopeJoint, 8},
    {"physics_joint_revolute_create", F_PhysicsCreateRevoluteJoint, 11},
    {"physics_joint_prismatic_create", F_PhysicsCreatePrismaticJoint, 13},
    {"physics_joint_pulley_create", F_PhysicsCreatePulleyJoint, 12},
    {"physics_joint_wheel_create", F_PhysicsCreateWheelJoint, 12},
    {"physics_joint_gear_create", F_PhysicsCreateGearJoint, 5},
    {"physics_joint_weld_create", F_PhysicsCreateWeldJoint, 8},
    {"physics_joint_friction_create", F_PhysicsCreateFrictionJoint, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsDeleteJoint, 1},
};

}  // namespace

void InitPhysicsFunctions() {
  // Every entry is added in table order, and then the particle family is registered.
  for (const PhysicsEntry& e : kPhysicsFunctions) Function_Add(e.name, e.handler, e.argc, true);
  InitPhysicsParticleFunctions();
}
