// The phy_* instance variables; see VariablePhysics.h.
#include "run/VariablePhysics.h"

#include <box2d/b2_body.h>

#include <cmath>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace {

// Used only to turn the body's radians into degrees.
constexpr float kPi = 3.1415927f;

// Null whenever the instance has no physics object, so every getter must check it before touching
// the body.
b2Body* BodyOf(CInstance* self) { return self->i_pPhysicsObject != nullptr ? self->i_pPhysicsObject->m_pBody : nullptr; }
// Null without a running room, or when the room has no physics world.
CPhysicsWorld* RoomWorld() { return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr; }
// The frame rate of the speed rows: the game clock's (newer data files) or the room's speed.
float FrameRate() {
  // Under g_isVesk the game timer's frames per second are used. Otherwise the room's speed is
  // used, and 0 without a room.
  if (g_isVesk) return static_cast<float>(g_GameTimer.GetFPS());
  return Run_Room != nullptr ? static_cast<float>(Run_Room->m_speed) : 0.0f;
}
// Real payloads are read directly. Other kinds are converted by REAL_RValue_Ex.
double V(RValue* v) { return (v->kind & MASK_KIND_RVALUE) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

// Callers compute the value behind their own body check, because the argument is evaluated before
// this call. A missing body then gives undefined instead of that placeholder 0.
bool Value(RValue* out, b2Body* body, double value) {
  if (body == nullptr) RValue_SetUndefined(out);
  else Result_Real(*out, value);
  return true;
}
// Rows that also need the world: the value over the scale.
bool Scaled(CInstance* self, RValue* out, double (*read)(b2Body*, CPhysicsObject*)) {
  CPhysicsWorld* w = RoomWorld();
  b2Body* body = BodyOf(self);
  if (w == nullptr || body == nullptr) {
    RValue_SetUndefined(out);
    return true;
  }
  Result_Real(*out, read(body, self->i_pPhysicsObject) / w->m_pixelToMetre);
  return true;
}

// Mass and inertia are returned in the body's own units, with no world scale applied.
bool GV_Mass(CInstance* s, int, RValue* o) { return Value(o, BodyOf(s), BodyOf(s) ? BodyOf(s)->GetMass() : 0); }
bool GV_Inertia(CInstance* s, int, RValue* o) { return Value(o, BodyOf(s), BodyOf(s) ? BodyOf(s)->GetInertia() : 0); }
// Radians to degrees in float: π rad/s reads as 180.
bool GV_AngularVelocity(CInstance* s, int, RValue* o) {
  b2Body* b = BodyOf(s);
  return Value(o, b, b ? b->GetAngularVelocity() * 180.0f / kPi : 0);
}
bool GV_Angle(CInstance* s, int, RValue* o) {
  b2Body* b = BodyOf(s);
  return Value(o, b, b ? b->GetAngle() * 180.0f / kPi : 0);
}
bool GV_PositionX(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return static_cast<double>(b->GetPosition().x); });
}
bool GV_PositionY(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return static_cast<double>(b->GetPosition().y); });
}
bool GV_PreviousX(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body*, CPhysicsObject* p) { return static_cast<double>(p->m_previousPosition.x); });
}
bool GV_PreviousY(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body*, CPhysicsObject* p) { return static_cast<double>(p->m_previousPosition.y); });
}
bool GV_VelocityX(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return static_cast<double>(b->GetLinearVelocity().x); });
}
bool GV_VelocityY(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return static_cast<double>(b->GetLinearVelocity().y); });
}
// Per-frame speed. Example: 6 m/s at 60 frames per second is 0.1 metres per frame, and at a scale
// of 0.1 that is 1 pixel per frame.
bool GV_SpeedX(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return b->GetLinearVelocity().x / static_cast<double>(FrameRate()); });
}
bool GV_SpeedY(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return b->GetLinearVelocity().y / static_cast<double>(FrameRate()); });
}
// The magnitude of the per-frame velocity in pixels, computed in float. Example: a velocity of (3,
// 4) m/s, scale 0.1 and 50 frames per second gives components 0.6 and 0.8, so the speed is 1.
bool GV_Speed(CInstance* s, int, RValue* o) {
  CPhysicsWorld* w = RoomWorld();
  b2Body* b = BodyOf(s);
  if (w == nullptr || b == nullptr) {
    RValue_SetUndefined(o);
    return true;
  }
  const float f = FrameRate(), sc = w->m_pixelToMetre;
  const float vx = b->GetLinearVelocity().x / sc / f, vy = b->GetLinearVelocity().y / sc / f;
  Result_Real(*o, std::sqrt(vx * vx + vy * vy));
  return true;
}
bool GV_ComX(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return static_cast<double>(b->GetWorldCenter().x); });
}
bool GV_ComY(CInstance* s, int, RValue* o) {
  return Scaled(s, o, [](b2Body* b, CPhysicsObject*) { return static_cast<double>(b->GetWorldCenter().y); });
}
bool GV_AngularDamping(CInstance* s, int, RValue* o) {
  return Value(o, BodyOf(s), BodyOf(s) ? BodyOf(s)->GetAngularDamping() : 0);
}
bool GV_LinearDamping(CInstance* s, int, RValue* o) {
  return Value(o, BodyOf(s), BodyOf(s) ? BodyOf(s)->GetLinearDamping() : 0);
}
// The flag rows give 1 or 0 with a body and undefined without one.
bool GV_Dynamic(CInstance* s, int, RValue* o) {
  return Value(o, BodyOf(s), BodyOf(s) && BodyOf(s)->GetType() == b2_dynamicBody ? 1 : 0);
}
bool GV_Kinematic(CInstance* s, int, RValue* o) {
  return Value(o, BodyOf(s), BodyOf(s) && BodyOf(s)->GetType() == b2_kinematicBody ? 1 : 0);
}
bool GV_Bullet(CInstance* s, int, RValue* o) { return Value(o, BodyOf(s), BodyOf(s) && BodyOf(s)->IsBullet() ? 1 : 0); }
// Sleeping is the inverse of IsAwake: an awake body reads 0.
bool GV_Sleeping(CInstance* s, int, RValue* o) { return Value(o, BodyOf(s), BodyOf(s) && !BodyOf(s)->IsAwake() ? 1 : 0); }
bool GV_FixedRotation(CInstance* s, int, RValue* o) {
  return Value(o, BodyOf(s), BodyOf(s) && BodyOf(s)->IsFixedRotation() ? 1 : 0);
}
bool GV_Active(CInstance* s, int, RValue* o) { return Value(o, BodyOf(s), BodyOf(s) && BodyOf(s)->IsEnabled() ? 1 : 0); }

// Needs only the world, not a body. The count comes from the world for this instance.
bool GV_CollisionPoints(CInstance* s, int, RValue* o) {
  CPhysicsWorld* w = RoomWorld();
  if (w == nullptr) RValue_SetUndefined(o);
  else Result_Real(*o, w->GetCurrentContactPointCount(s));
  return true;
}

// The contact arrays: point index of the current collision.
bool ContactValue(CInstance* s, int index, RValue* o, const char* name, bool normal, bool wantY) {
  if (index < 0) {
    QZError("Invalid index passed to %s %d", name, index);
    return false;
  }
  CPhysicsWorld* w = RoomWorld();
  if (w == nullptr) {
    RValue_SetUndefined(o);
    return true;
  }
  float x = 0, y = 0;
  const bool found = normal ? w->GetCurrentContactNormal(s, index, x, y) : w->GetCurrentContactPosition(s, index, x, y);
  if (found) Result_Real(*o, wantY ? y : x);
  return true;
}
bool GV_CollisionX(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_collision_x", false, false); }
bool GV_CollisionY(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_collision_y", false, true); }
bool GV_NormalX(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_col_normal_x", true, false); }
bool GV_NormalY(CInstance* s, int i, RValue* o) { return ContactValue(s, i, o, "phy_col_normal_y", true, true); }

// The setters' checks, in order: the room (none: nothing, true), the world, the body.
enum class Need { Body, WorldAndBody };
// Three outcomes: a null return with result true means there is no room and nothing to do. A null
// return with result false follows an error. Otherwise the physics object is returned with result
// true. Need::Body skips the room and world checks.
CPhysicsObject* Checked(CInstance* self, Need need, bool& result) {
  result = false;
  if (need == Need::WorldAndBody) {
    if (Run_Room == nullptr) {
      result = true;
      return nullptr;
    }
    if (Run_Room->m_pPhysicsWorld == nullptr) {
      QZError("Can not set any physics properties as physics has not been in this room.");
      return nullptr;
    }
  }
  if (self->i_pPhysicsObject == nullptr) {
    QZError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            Object_Name(self->i_objindex));
    return nullptr;
  }
  result = true;
  return self->i_pPhysicsObject;
}

// The value is converted before any check, so conversion errors can occur even when the setter
// then does nothing. b is unused by some bodies, hence the void cast.
#define PHYS_SETTER(name, need, body)                    \
  bool name(CInstance* self, int, RValue* value) {       \
    const float v = static_cast<float>(V(value));        \
    bool result = false;                                 \
    CPhysicsObject* p = Checked(self, need, result);     \
    if (p == nullptr) return result;                     \
    b2Body* b = p->m_pBody;                              \
    (void)b;                                             \
    body;                                                \
    return true;                                         \
  }
// Dereferences the room's world without checks. It is used only in Need::WorldAndBody setters,
// after Checked has confirmed the room and world exist.
float Scale() { return Run_Room->m_pPhysicsWorld->m_pixelToMetre; }
// Flags are set above 0.5, so 0.5 clears and 0.51 sets, unlike the instance rows' rounding. Speed
// setters invert the getters: 1 pixel per frame × 0.1 scale × 60 frames per second gives 6 m/s.
// Angle is passed to SetRotation as given.
PHYS_SETTER(SV_Angle, Need::Body, p->SetRotation(v))
PHYS_SETTER(SV_AngularVelocity, Need::Body, p->SetAngularVelocity(v))
PHYS_SETTER(SV_PositionX, Need::WorldAndBody, p->SetPosition(v * Scale(), b->GetPosition().y))
PHYS_SETTER(SV_PositionY, Need::WorldAndBody, p->SetPosition(b->GetPosition().x, v * Scale()))
PHYS_SETTER(SV_VelocityX, Need::WorldAndBody, p->SetLinearVelocity(v * Scale(), b->GetLinearVelocity().y))
PHYS_SETTER(SV_VelocityY, Need::WorldAndBody, p->SetLinearVelocity(b->GetLinearVelocity().x, v * Scale()))
PHYS_SETTER(SV_SpeedX, Need::WorldAndBody, p->SetLinearVelocity(v * Scale() * FrameRate(), b->GetLinearVelocity().y))
PHYS_SETTER(SV_SpeedY, Need::WorldAndBody, p->SetLinearVelocity(b->GetLinearVelocity().x, v * Scale() * FrameRate()))
PHYS_SETTER(SV_AngularDamping, Need::Body, b->SetAngularDamping(v))
PHYS_SETTER(SV_LinearDamping, Need::Body, b->SetLinearDamping(v))
PHYS_SETTER(SV_Bullet, Need::Body, b->SetBullet(v > 0.5f))
PHYS_SETTER(SV_FixedRotation, Need::Body, b->SetFixedRotation(v > 0.5f))
PHYS_SETTER(SV_Active, Need::Body, b->SetEnabled(v > 0.5f))
#undef PHYS_SETTER

}  // namespace

// Rows are registered in this order between the instance tables, so their ids follow this order.
// The 13 writable rows come first, then the read-only ones.
const PhysicsVariableRow kPhysicsVariableRows[28] = {
    {"phy_rotation", GV_Angle, SV_Angle},
    {"phy_position_x", GV_PositionX, SV_PositionX},
    {"phy_position_y", GV_PositionY, SV_PositionY},
    {"phy_angular_velocity", GV_AngularVelocity, SV_AngularVelocity},
    {"phy_linear_velocity_x", GV_VelocityX, SV_VelocityX},
    {"phy_linear_velocity_y", GV_VelocityY, SV_VelocityY},
    {"phy_speed_x", GV_SpeedX, SV_SpeedX},
    {"phy_speed_y", GV_SpeedY, SV_SpeedY},
    {"phy_angular_damping", GV_AngularDamping, SV_AngularDamping},
    {"phy_linear_damping", GV_LinearDamping, SV_LinearDamping},
    {"phy_bullet", GV_Bullet, SV_Bullet},
    {"phy_fixed_rotation", GV_FixedRotation, SV_FixedRotation},
    {"phy_active", GV_Active, SV_Active},
    {"phy_mass", GV_Mass, nullptr},
    {"phy_inertia", GV_Inertia, nullptr},
    {"phy_com_x", GV_ComX, nullptr},
    {"phy_com_y", GV_ComY, nullptr},
    {"phy_speed", GV_Speed, nullptr},
    {"phy_dynamic", GV_Dynamic, nullptr},
    {"phy_kinematic", GV_Kinematic, nullptr},
    {"phy_sleeping", GV_Sleeping, nullptr},
    {"phy_position_xprevious", GV_PreviousX, nullptr},
    {"phy_position_yprevious", GV_PreviousY, nullptr},
    {"phy_collision_points", GV_CollisionPoints, nullptr},
    {"phy_collision_x", GV_CollisionX, nullptr},
    {"phy_collision_y", GV_CollisionY, nullptr},
    {"phy_col_normal_x", GV_NormalX, nullptr},
    {"phy_col_normal_y", GV_NormalY, nullptr},
};
