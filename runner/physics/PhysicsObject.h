// The runner's handle on one library body of an instance: forces, impulses, mass, position,
// rotation and velocities go through it, and it keeps the body's fixtures addressable by a
// per-body index (0, 1, 2, ... never reused on that body). Positions in metres, angles in degrees
// unless stated. Owned by its instance; the body's user data is the instance. Main thread only.
#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <unordered_map>

class b2Body;
class b2Fixture;
class CPhysicsWorld;

class CPhysicsObject {
 public:
  CPhysicsObject(b2Body* body, CPhysicsWorld* world);
  // Destroys the body (with its joints) unless its world already has.
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  // Takes the next index for a fixture of the body (the index is used up whether or not the
  // fixture is found on the body).
  int GetFixtureIndex(b2Fixture* fixture);
  b2Fixture* Fixture(int index) const;
  // Destroys the fixture of that index; false for an unknown index.
  bool RemoveFixture(int index);
  // 0 for an unknown index.
  float GetFriction(int index) const;
  float GetDensity(int index) const;
  float GetRestitution(int index) const;
  void SetFriction(int index, float value);
  void SetRestitution(int index, float value);
  // Writes the density and recomputes the body's mass.
  void SetDensity(int index, float value);
  void SetMass(float mass, float x, float y, float inertia);
  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(float px, float py, float fx, float fy);
  void ApplyImpulse(float px, float py, float ix, float iy);
  void ApplyLocalForce(float px, float py, float fx, float fy);
  void ApplyLocalImpulse(float px, float py, float ix, float iy);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  void Wake();

  // Draws the body in the current colour, f = 1 / scale (PhysicsDebugRender.cpp): polygon
  // outlines, circles around the body origin, then the joints (a cross at a revolute anchor, a
  // line for prismatic, distance and pulley joints).
  void DebugRender(float f) const;
  void DebugRenderShapes(float f) const;
  void DebugRenderJoints(float f) const;

  b2Body* m_pBody;
  CPhysicsWorld* m_pWorld;  // the world holding the body
  float m_visualOffsetX = 0, m_visualOffsetY = 0;  // pixels
  b2Vec2 m_previousPosition{0, 0};                // metres
  int32_t m_collisionCategory = -1;
  bool m_ownsBody = true;  // false once the body is destroyed (its world going first)

 private:
  int32_t m_nextFixtureIndex = 0;
  std::unordered_map<int, b2Fixture*> m_fixtures;
};
