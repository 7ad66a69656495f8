// The physics world of a room: its scale, update rate, iterations and gravity.
//
// So far this holds only the settings that rooms give a world and copy from one (least
// behaviour until the physics unit exists: no library world, bodies or contacts yet). Owned by
// its room. Main thread only.
#pragma once

#include <cstdint>

class CPhysicsWorld {
 public:
  // A world with the given pixels-to-metres scale stepping updatesPerSecond times a second;
  // gravity (0, 10), 10 iterations.
  CPhysicsWorld(float pixToMeters, int updatesPerSecond);
  // A copy of another world's scale, update rate, iterations and gravity.
  explicit CPhysicsWorld(CPhysicsWorld* other);
  ~CPhysicsWorld() = default;
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void SetGravity(float x, float y);

  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_pixelToMetre;
  float m_gravityX = 0.0f;
  float m_gravityY = 10.0f;
};
