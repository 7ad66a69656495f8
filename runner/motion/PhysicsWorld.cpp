// The physics world's settings; see PhysicsWorld.h.
#include "motion/PhysicsWorld.h"

CPhysicsWorld::CPhysicsWorld(float pixToMeters, int updatesPerSecond)
    : m_updateSpeed(updatesPerSecond), m_pixelToMetre(pixToMeters) {}

// Reads other's fields directly, so other must not be null; the copy keeps plain values and does
// not refer back to other.
CPhysicsWorld::CPhysicsWorld(CPhysicsWorld* other)
    : m_updateSpeed(other->m_updateSpeed),
      m_iterations(other->m_iterations),
      m_pixelToMetre(other->m_pixelToMetre),
      m_gravityX(other->m_gravityX),
      m_gravityY(other->m_gravityY) {}

// Stores both components as given, without scaling or range checks.
void CPhysicsWorld::SetGravity(float x, float y) {
  m_gravityX = x;
  m_gravityY = y;
}
