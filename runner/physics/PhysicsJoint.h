// Physics joints: the runner's record of one library joint (its world, kind and id) and the joint
// table that hands out ids 1, 2, 3, ... across all worlds, never reused. Game code reads and
// writes joint values by a value code (GetValue/SetValue) and switches motors.
//
// Box2D 2.4 differs from what scripts expect in two ways the record absorbs: a rope is a distance
// joint limited to [0, maximum length], so the record keeps the kind (a rope answers code 22, not
// 15); and soft joints take stiffness and damping, so the record keeps the script-visible
// frequency and damping ratio and converts them whenever either changes.
//
// A record never outlives its library joint: deleting a joint first deletes the gear joints
// built on it (the library would keep dangling pointers), and a body's destruction deletes its
// joints through the table (CPhysicsWorld::DestroyBody). Main thread only.
#pragma once

#include <cstdint>

class b2Joint;
class CPhysicsWorld;
struct b2JointDef;

class CPhysicsJoint {
 public:
  // The library's joint types, with the rope (a distance joint here) under its own number.
  enum Kind : int32_t {
    kRevolute = 1,
    kPrismatic = 2,
    kDistance = 3,
    kPulley = 4,
    kGear = 6,
    kWheel = 7,
    kWeld = 8,
    kFriction = 9,
    kRope = 10,
  };

  CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int id, Kind kind);

  // The value of a code 0..24; 0 for other codes and for codes that do not apply to the kind.
  float GetValue(int code) const;
  // Writes a code's value; other codes, kinds and non-finite values are ignored.
  void SetValue(int code, float value);
  // Revolute, prismatic and wheel joints: wakes both bodies and switches the motor.
  void EnableMotor(bool on);

  CPhysicsWorld* m_pWorld;  // not owned
  b2Joint* m_pJoint;        // owned by the library world
  int32_t m_id;
  Kind m_kind;
  // Distance, weld and wheel joints: the script-visible spring (0 Hz: rigid).
  float m_frequency = 0;
  float m_dampingRatio = 0;

 private:
  void ApplySpring();
};

namespace CPhysicsJointFactory {
// Creates the library joint in the world, takes the next id and enters the record.
CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, CPhysicsJoint::Kind kind);
// False for an unknown id; otherwise deletes the gear joints built on it, then the joint.
bool DestroyJoint(int id);
CPhysicsJoint* FindJoint(int id);
// The record of a library joint (kept in the joint's user data), or null.
CPhysicsJoint* FindJoint(b2Joint* joint);
// Deletes every joint of a world (before the world goes).
void DestroyWorldJoints(CPhysicsWorld* world);
}  // namespace CPhysicsJointFactory
