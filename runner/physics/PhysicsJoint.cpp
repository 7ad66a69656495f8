// Physics joints, their values and the joint table; see PhysicsJoint.h.
#include "physics/PhysicsJoint.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "physics/PhysicsWorld.h"

namespace {

constexpr float kPi = 3.1415927f;

// The library's own bound on lengths (its b2_huge): a spring's "no upper limit".
constexpr float kNoLimit = 100000.0f;

// Shared by all worlds, so joint ids are unique across worlds.
int ms_LastJointID = 0;
std::unordered_map<int, CPhysicsJoint*> ms_Joints;
int ms_GearCount = 0;  // gear joints in the table: deletions look for gears only when there are any

// The world whose scale converts values read back: the current room's, else the joint's own.
const CPhysicsWorld* ReadingWorld(const CPhysicsWorld* own) {
  // Values are converted with the current room's world when there is one, so they read in that
  // room's pixels.
  const CPhysicsWorld* w = Physics_RoomWorld();
  return w != nullptr ? w : own;
}

// 1 / update speed as the library's inverse step; 0 for a world that never steps.
float InvDt(const CPhysicsWorld* w) { return w->m_updateSpeed > 0 ? 1.0f / static_cast<float>(w->m_updateSpeed) : 0; }

template <typename T>
T* As(b2Joint* j) {
  // Unchecked cast: each caller first tests m_kind so that the cast matches the joint's real
  // library type.
  return static_cast<T*>(j);
}

void WakeBodies(b2Joint* j) {
  // Both bodies are woken so that a change to a motor takes effect on bodies that were asleep.
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
}

}  // namespace

CPhysicsJoint::CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int id, Kind kind)
    : m_pWorld(world), m_pJoint(joint), m_id(id), m_kind(kind) {}

float CPhysicsJoint::GetValue(int code) const {
  b2Joint* j = m_pJoint;
  const CPhysicsWorld* reading = ReadingWorld(m_pWorld);
  // Library metres are turned into room pixels by dividing by the pixel-to-metre scale. With a
  // scale of 0.1, an anchor at x = 3 m reads as 30.
  const float inv = 1.0f / reading->m_pixelToMetre;
  switch (code) {
    case 0:
      return j->GetAnchorA().x * inv;
    case 1:
      return j->GetAnchorA().y * inv;
    case 2:
      return j->GetAnchorB().x * inv;
    case 3:
      return j->GetAnchorB().y * inv;
    case 4:
      // Forces, torques and speeds are returned in library units; only positions and lengths are
      // converted to pixels.
      return j->GetReactionForce(InvDt(reading)).x;
    case 5:
      return j->GetReactionForce(InvDt(reading)).y;
    case 6:
      return j->GetReactionTorque(InvDt(reading));
    case 7:
      if (m_kind == kRevolute) return As<b2RevoluteJoint>(j)->GetMotorSpeed();
      if (m_kind == kPrismatic) return As<b2PrismaticJoint>(j)->GetMotorSpeed();
      if (m_kind == kWheel) return As<b2WheelJoint>(j)->GetMotorSpeed();
      return 0;
    case 8:
      // The joint angle is returned in radians, while the limits under codes 19 and 20 are
      // converted to degrees.
      if (m_kind == kRevolute) return As<b2RevoluteJoint>(j)->GetJointAngle();
      if (m_kind == kWeld) return As<b2WeldJoint>(j)->GetReferenceAngle();
      return 0;
    case 9:
      // The motor torque and motor force use the joint's own world to get the inverse step, not
      // the reading world.
      if (m_kind == kRevolute) return As<b2RevoluteJoint>(j)->GetMotorTorque(InvDt(m_pWorld));
      if (m_kind == kWheel) return As<b2WheelJoint>(j)->GetMotorTorque(InvDt(m_pWorld));
      return 0;
    case 10:
      if (m_kind == kRevolute) return As<b2RevoluteJoint>(j)->GetMaxMotorTorque();
      if (m_kind == kWheel) return As<b2WheelJoint>(j)->GetMaxMotorTorque();
      return 0;
    case 11:
      if (m_kind == kPrismatic) return As<b2PrismaticJoint>(j)->GetJointTranslation() * inv;
      if (m_kind == kWheel) return As<b2WheelJoint>(j)->GetJointTranslation() * inv;
      return 0;
    case 12:
      if (m_kind == kPrismatic) return As<b2PrismaticJoint>(j)->GetJointSpeed();
      if (m_kind == kWheel) return As<b2WheelJoint>(j)->GetJointLinearSpeed();
      return 0;
    case 13:
      return m_kind == kPrismatic ? As<b2PrismaticJoint>(j)->GetMotorForce(InvDt(m_pWorld)) : 0;
    case 14:
      return m_kind == kPrismatic ? As<b2PrismaticJoint>(j)->GetMaxMotorForce() : 0;
    case 15:
      if (m_kind == kDistance) return As<b2DistanceJoint>(j)->GetLength() * inv;
      if (m_kind == kPulley) return As<b2PulleyJoint>(j)->GetLengthA() * inv;
      return 0;
    case 16:
      return m_kind == kPulley ? As<b2PulleyJoint>(j)->GetLengthB() * inv : 0;
    case 17:
      // Codes 17 and 18 return the stored script values, not anything read back from the library.
      return m_kind == kDistance || m_kind == kWeld || m_kind == kWheel ? m_dampingRatio : 0;
    case 18:
      return m_kind == kDistance || m_kind == kWeld || m_kind == kWheel ? m_frequency : 0;
    case 19:
      return m_kind == kRevolute ? As<b2RevoluteJoint>(j)->GetLowerLimit() * 180.0f / kPi : 0;
    case 20:
      return m_kind == kRevolute ? As<b2RevoluteJoint>(j)->GetUpperLimit() * 180.0f / kPi : 0;
    case 21:
      return m_kind == kRevolute && As<b2RevoluteJoint>(j)->IsLimitEnabled() ? 1 : 0;
    case 22:
      // A rope reports its maximum length; code 15 returns 0 for a rope because a rope is not
      // kDistance.
      return m_kind == kRope ? As<b2DistanceJoint>(j)->GetMaxLength() * inv : 0;
    case 23:
      return m_kind == kFriction ? As<b2FrictionJoint>(j)->GetMaxTorque() : 0;
    case 24:
      return m_kind == kFriction ? As<b2FrictionJoint>(j)->GetMaxForce() : 0;
    default:
      return 0;
  }
}

void CPhysicsJoint::SetValue(int code, float value) {
  // NaN and infinite values are dropped before any code is handled, so no code can write them into
  // the library.
  if (!std::isfinite(value)) return;
  b2Joint* j = m_pJoint;
  switch (code) {
    case 7:
      if (m_kind != kRevolute && m_kind != kPrismatic && m_kind != kWheel) return;
      WakeBodies(j);
      if (m_kind == kRevolute) As<b2RevoluteJoint>(j)->SetMotorSpeed(value);
      else if (m_kind == kPrismatic) As<b2PrismaticJoint>(j)->SetMotorSpeed(value);
      else As<b2WheelJoint>(j)->SetMotorSpeed(value);
      return;
    case 10:
      // The maximum motor torque and force are set without waking the bodies, unlike the motor
      // speed.
      if (m_kind == kRevolute) As<b2RevoluteJoint>(j)->SetMaxMotorTorque(value);
      else if (m_kind == kWheel) As<b2WheelJoint>(j)->SetMaxMotorTorque(value);
      return;
    case 14:
      if (m_kind == kPrismatic) As<b2PrismaticJoint>(j)->SetMaxMotorForce(value);
      return;
    case 15:
      if (m_kind != kDistance) return;
      As<b2DistanceJoint>(j)->SetLength(value);
      // A rigid distance joint has its limits pinned to its length, so the limits are pinned again
      // to the new length.
      ApplySpring();
      return;
    case 17:
    case 18:
      if (m_kind != kDistance && m_kind != kWeld && m_kind != kWheel) return;
      (code == 17 ? m_dampingRatio : m_frequency) = value;
      ApplySpring();
      return;
    case 19:
    case 20: {
      if (m_kind != kRevolute) return;
      auto* r = As<b2RevoluteJoint>(j);
      const float angle = value * kPi / 180.0f;
      // Writing lower = 90 while upper is 45 sets the limits to 45 and 90, so the old upper limit
      // becomes the lower one.
      const float other = code == 19 ? r->GetUpperLimit() : r->GetLowerLimit();
      // The library requires lower <= upper: a limit written past the other one swaps with it.
      r->SetLimits(std::min(angle, other), std::max(angle, other));
      return;
    }
    case 21:
      // Any value above 0.5 enables the limit; 0.5 or less disables it.
      if (m_kind == kRevolute) As<b2RevoluteJoint>(j)->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (m_kind != kRope) return;
      // The maximum is raised first, so the new length is never set while an older, smaller
      // maximum is still in place.
      As<b2DistanceJoint>(j)->SetMaxLength(kNoLimit);
      As<b2DistanceJoint>(j)->SetLength(value);
      As<b2DistanceJoint>(j)->SetMaxLength(value);
      return;
    case 23:
      // A negative limit is ignored and the old one stays.
      if (m_kind == kFriction && value >= 0) As<b2FrictionJoint>(j)->SetMaxTorque(value);
      return;
    case 24:
      if (m_kind == kFriction && value >= 0) As<b2FrictionJoint>(j)->SetMaxForce(value);
      return;
    default:
      return;
  }
}

// Turns the script's frequency and damping ratio into the library's stiffness and damping. A
// distance joint at 0 Hz is rigid (its limits pinned to its length); with a spring it is free
// between the library's slop and any length.
void CPhysicsJoint::ApplySpring() {
  b2Joint* j = m_pJoint;
  float stiffness = 0, damping = 0;
  // At 0 Hz the stiffness and damping stay 0.
  const bool soft = m_frequency > 0;
  if (m_kind == kWeld) {
    // A weld's spring is angular; wheel and distance springs are linear.
    if (soft) b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, j->GetBodyA(), j->GetBodyB());
    As<b2WeldJoint>(j)->SetStiffness(stiffness);
    As<b2WeldJoint>(j)->SetDamping(damping);
    return;
  }
  if (soft) b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, j->GetBodyA(), j->GetBodyB());
  if (m_kind == kWheel) {
    As<b2WheelJoint>(j)->SetStiffness(stiffness);
    As<b2WheelJoint>(j)->SetDamping(damping);
    return;
  }
  auto* d = As<b2DistanceJoint>(j);
  d->SetStiffness(stiffness);
  d->SetDamping(damping);
  // The maximum is lifted before the minimum is written, so a minimum equal to the length is not
  // held below an older, smaller maximum. A rigid joint of length 2 m ends with both its minimum
  // and maximum at 2.
  d->SetMaxLength(kNoLimit);
  d->SetMinLength(soft ? 0 : d->GetLength());
  d->SetMaxLength(soft ? kNoLimit : d->GetLength());
}

void CPhysicsJoint::EnableMotor(bool on) {
  // A record without a library joint is left alone.
  if (m_pJoint == nullptr) return;
  if (m_kind != kRevolute && m_kind != kPrismatic && m_kind != kWheel) return;
  WakeBodies(m_pJoint);
  if (m_kind == kRevolute) As<b2RevoluteJoint>(m_pJoint)->EnableMotor(on);
  else if (m_kind == kPrismatic) As<b2PrismaticJoint>(m_pJoint)->EnableMotor(on);
  else As<b2WheelJoint>(m_pJoint)->EnableMotor(on);
}

namespace CPhysicsJointFactory {

CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, CPhysicsJoint::Kind kind) {
  b2Joint* joint = world->World()->CreateJoint(&def);
  auto* record = new CPhysicsJoint(world, joint, ++ms_LastJointID, kind);
  // The back-link in the user data lets FindJoint(b2Joint*) find the record without a table
  // lookup.
  joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
  ms_Joints[record->m_id] = record;
  // The count lets DestroyJoint skip its scan for gears when no gear exists.
  if (kind == CPhysicsJoint::kGear) ++ms_GearCount;
  return record;
}

CPhysicsJoint* FindJoint(int id) {
  auto it = ms_Joints.find(id);
  return it != ms_Joints.end() ? it->second : nullptr;
}

CPhysicsJoint* FindJoint(b2Joint* joint) {
  return joint != nullptr ? reinterpret_cast<CPhysicsJoint*>(joint->GetUserData().pointer) : nullptr;
}

bool DestroyJoint(int id) {
  auto it = ms_Joints.find(id);
  if (it == ms_Joints.end()) return false;
  CPhysicsJoint* record = it->second;
  // The entry is erased before the recursive gear deletions below, so they never reach this record
  // again.
  ms_Joints.erase(it);
  if (record->m_kind == CPhysicsJoint::kGear) {
    --ms_GearCount;
  } else if (ms_GearCount > 0) {
    // A gear keeps pointers to its two joints: it goes before either of them.
    std::vector<int> gears;
    // Gear ids are collected first because each DestroyJoint call erases from the table while it
    // is being walked.
    for (const auto& [gid, g] : ms_Joints) {
      if (g->m_kind != CPhysicsJoint::kGear) continue;
      auto* gear = static_cast<b2GearJoint*>(g->m_pJoint);
      if (gear->GetJoint1() == record->m_pJoint || gear->GetJoint2() == record->m_pJoint) gears.push_back(gid);
    }
    for (int gid : gears) DestroyJoint(gid);
  }
  // Gears built on this joint are already gone when the library joint is destroyed.
  record->m_pWorld->World()->DestroyJoint(record->m_pJoint);
  delete record;
  return true;
}

void DestroyWorldJoints(CPhysicsWorld* world) {
  for (auto it = ms_Joints.begin(); it != ms_Joints.end();) {
    CPhysicsJoint* record = it->second;
    // Joints of other worlds are skipped. For this world only the records are deleted; the library
    // joints are not destroyed here.
    if (record->m_pWorld != world) {
      ++it;
      continue;
    }
    if (record->m_kind == CPhysicsJoint::kGear) --ms_GearCount;
    delete record;
    // erase returns the next iterator, so the walk carries on safely after removing an entry.
    it = ms_Joints.erase(it);
  }
}

}  // namespace CPhysicsJointFactory
