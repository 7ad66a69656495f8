// The world's joint creation: one library definition per kind, filled from room units; see
// PhysicsWorld.h and PhysicsJoint.h.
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

#include "physics/PhysicsCheck.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

// Degrees are converted to radians with this value in the weld reference angle below.
constexpr float kPi = 3.1415927f;

template <int N>
bool Coordinates(const float (&v)[N]) {
  // N is taken from the length of the braced list each caller passes.
  return PhysicsCheckCoordinates(v, N, L"Joint anchors and lengths must be finite and within range");
}
template <int N>
bool Values(const float (&v)[N]) {
  return PhysicsCheckValues(v, N, L"Joint values must be finite and within range");
}

void Wake(CPhysicsObject* o) { o->m_pBody->SetAwake(true); }

}  // namespace

bool CPhysicsWorld::Joinable(const CPhysicsObject* a, const CPhysicsObject* b) const {
  // Both objects must belong to this world and own their bodies; otherwise the check hook is told
  // and no joint is made.
  if (a->m_pWorld != this || b->m_pWorld != this || !a->m_ownsBody || !b->m_ownsBody) {
    b2relassert(false, L"A joint needs two bodies of the current room's world");
    return false;
  }
  // Joining a body to itself is refused.
  if (a->m_pBody == b->m_pBody) {
    b2relassert(false, L"A joint needs two different bodies");
    return false;
  }
  return true;
}

// Both bodies are set in the definition here, so each creator only fills in its kind's own fields.
int CPhysicsWorld::MakeJoint(CPhysicsObject* a, CPhysicsObject* b, b2JointDef& def, int kind) {
  def.bodyA = a->m_pBody;
  def.bodyB = b->m_pBody;
  return CPhysicsJointFactory::CreateJoint(this, def, static_cast<CPhysicsJoint::Kind>(kind))->m_id;
}

int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       bool collide) {
  // Pixel inputs are multiplied by the scale into metres, and the checks run on the metre values.
  // With a scale of 0.1, an anchor at (100, 50) becomes (10, 5).
  const float s = m_pixelToMetre;
  // Each creator returns -1 when a check fails, before it wakes any body.
  if (!Joinable(a, b) || !Coordinates({x1 * s, y1 * s, x2 * s, y2 * s})) return -1;
  Wake(a);
  Wake(b);
  b2DistanceJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x1 * s, y1 * s), b2Vec2(x2 * s, y2 * s));
  // Initialize takes the length from the distance between the two anchors; pinning both limits to
  // it matches the record's stored 0 Hz.
  def.minLength = def.maxLength = def.length;  // rigid: 0 Hz
  def.collideConnected = collide;
  return MakeJoint(a, b, def, CPhysicsJoint::kDistance);
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                   float maxLength, bool collide) {
  const float s = m_pixelToMetre;
  if (!Joinable(a, b) || !Coordinates({x1 * s, y1 * s, x2 * s, y2 * s, maxLength * s})) return -1;
  Wake(a);
  Wake(b);
  b2DistanceJointDef def;
  def.bodyA = a->m_pBody;
  def.bodyB = b->m_pBody;
  def.localAnchorA = a->m_pBody->GetLocalPoint(b2Vec2(x1 * s, y1 * s));
  def.localAnchorB = b->m_pBody->GetLocalPoint(b2Vec2(x2 * s, y2 * s));
  // A rope holds the bodies within its length and lets them come closer freely.
  def.length = def.maxLength = std::max(maxLength * s, b2_linearSlop);
  def.minLength = 0;
  def.collideConnected = collide;
  return MakeJoint(a, b, def, CPhysicsJoint::kRope);
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                       float upper, bool enableLimit, float maxTorque, float speed, bool enableMotor,
                                       bool collide) {
  const float s = m_pixelToMetre;
  // The angles, torque and speed are passed on without any scaling.
  if (!Joinable(a, b) || !Coordinates({x * s, y * s}) || !Values({lower, upper, maxTorque, speed})) return -1;
  Wake(a);
  Wake(b);
  b2RevoluteJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s));
  // The library requires lower <= upper.
  def.lowerAngle = std::min(lower, upper);
  def.upperAngle = std::max(lower, upper);
  def.enableLimit = enableLimit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return MakeJoint(a, b, def, CPhysicsJoint::kRevolute);
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lower, float upper, bool enableLimit, float maxForce,
                                        float speed, bool enableMotor, bool collide) {
  const float s = m_pixelToMetre;
  // Translation limits are lengths, so they are scaled to metres; the axis is only a direction and
  // stays unscaled.
  if (!Joinable(a, b) || !Coordinates({x * s, y * s, lower * s, upper * s}) || !Values({axisX, axisY, maxForce, speed}))
    return -1;
  // An axis of zero length, or one within epsilon of zero, has no direction and is refused.
  if (axisX * axisX + axisY * axisY <= b2_epsilon) {
    b2relassert(false, L"A prismatic joint needs an axis");
    return -1;
  }
  Wake(a);
  Wake(b);
  b2PrismaticJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.lowerTranslation = std::min(lower, upper) * s;
  def.upperTranslation = std::max(lower, upper) * s;
  def.enableLimit = enableLimit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return MakeJoint(a, b, def, CPhysicsJoint::kPrismatic);
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1, float gx2, float gy2,
                                     float lx1, float ly1, float lx2, float ly2, float ratio, bool collide) {
  const float s = m_pixelToMetre;
  // Ground anchors are scaled from pixels, while the body offsets lx1..ly2 are used as metres
  // without scaling.
  if (!Joinable(a, b) || !Coordinates({gx1 * s, gy1 * s, gx2 * s, gy2 * s, lx1, ly1, lx2, ly2}) || !Values({ratio}))
    return -1;
  // A ratio of 0 or NaN fails this test.
  if (!(std::fabs(ratio) > b2_epsilon)) {
    b2relassert(false, L"A pulley joint needs a ratio other than 0");
    return -1;
  }
  Wake(a);
  Wake(b);
  const b2Body* ba = a->m_pBody;
  const b2Body* bb = b->m_pBody;
  // Each offset is rotated by the body's angle and added to its position, giving the world anchor
  // Initialize expects.
  const b2Vec2 anchorA = ba->GetPosition() + b2Mul(b2Rot(ba->GetAngle()), b2Vec2(lx1, ly1));
  const b2Vec2 anchorB = bb->GetPosition() + b2Mul(b2Rot(bb->GetAngle()), b2Vec2(lx2, ly2));
  b2PulleyJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(gx1 * s, gy1 * s), b2Vec2(gx2 * s, gy2 * s), anchorA, anchorB, ratio);
  def.collideConnected = collide;
  return MakeJoint(a, b, def, CPhysicsJoint::kPulley);
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool enableMotor, float maxTorque, float speed, float frequency,
                                    float dampingRatio, bool collide) {
  const float s = m_pixelToMetre;
  if (!Joinable(a, b) || !Coordinates({x * s, y * s}) ||
      !Values({axisX, axisY, maxTorque, speed, frequency, dampingRatio}))
    return -1;
  if (axisX * axisX + axisY * axisY <= b2_epsilon) {
    b2relassert(false, L"A wheel joint needs an axis");
    return -1;
  }
  Wake(a);
  Wake(b);
  b2WheelJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  // The joint is created with no spring first; the spring is set through the record so that
  // frequency and damping are converted like later writes.
  const int id = MakeJoint(a, b, def, CPhysicsJoint::kWheel);
  CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(id);
  // Frequency is written before damping; each write calls ApplySpring, and after the second both
  // values are in place.
  joint->SetValue(18, frequency);
  joint->SetValue(17, dampingRatio);
  return id;
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                                   float frequency, float dampingRatio, bool collide) {
  const float s = m_pixelToMetre;
  if (!Joinable(a, b) || !Coordinates({x * s, y * s}) || !Values({referenceDegrees, frequency, dampingRatio}))
    return -1;
  Wake(a);
  Wake(b);
  b2WeldJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s));
  // The angle is negated and converted to radians: 90 degrees becomes −π/2.
  def.referenceAngle = -referenceDegrees * kPi / 180.0f;
  def.collideConnected = collide;
  const int id = MakeJoint(a, b, def, CPhysicsJoint::kWeld);
  CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(id);
  joint->SetValue(18, frequency);
  joint->SetValue(17, dampingRatio);
  return id;
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide) {
  const float s = m_pixelToMetre;
  if (!Joinable(a, b) || !Coordinates({x * s, y * s}) || !Values({maxForce, maxTorque})) return -1;
  Wake(a);
  Wake(b);
  b2FrictionJointDef def;
  def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s));
  // The library requires limits of 0 or more.
  def.maxForce = std::max(0.0f, maxForce);
  def.maxTorque = std::max(0.0f, maxTorque);
  def.collideConnected = collide;
  return MakeJoint(a, b, def, CPhysicsJoint::kFriction);
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                                   float ratio) {
  auto geared = [this](const CPhysicsJoint* j) {
    return j->m_pWorld == this && (j->m_kind == CPhysicsJoint::kRevolute || j->m_kind == CPhysicsJoint::kPrismatic);
  };
  // Joints that are not revolute or prismatic, or that belong to another world, give -1 without
  // any report.
  if (!geared(joint1) || !geared(joint2)) return -1;
  if (!Joinable(a, b) || !Values({ratio})) return -1;
  Wake(a);
  Wake(b);
  b2GearJointDef def;
  def.joint1 = joint1->m_pJoint;
  def.joint2 = joint2->m_pJoint;
  def.ratio = ratio;
  // The two geared bodies never collide with each other.
  def.collideConnected = false;
  return MakeJoint(a, b, def, CPhysicsJoint::kGear);
}

// An unknown id is ignored.
void CPhysicsWorld::DeleteJoint(int id) { CPhysicsJointFactory::DestroyJoint(id); }
