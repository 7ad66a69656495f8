// An instance's physics body made from its object's physics properties, when it is created in a
// room with a physics world or changes object; see InstancePhysics.h.
#include "run/InstancePhysics.h"

#include <cmath>

#include "core/Console.h"
#include "core/Error.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "sprite/Sprite.h"

// Gives up and makes no body when the object doesn't use physics, the sprite is missing or the
// room has no world.
bool CreatePhysicsBody(CInstance* self, CRoom* room) {
  const CObjectKQ* object = self->i_pObject;
  if (object == nullptr || !object->m_physicsObject || !Sprite_Exists(self->i_spriteindex) || room == nullptr ||
      room->m_pPhysicsWorld == nullptr)
    return false;
  CPhysicsWorld* world = room->m_pPhysicsWorld;
  const int n = object->m_physicsShapePointCount;
  const float* points = object->m_pPhysicsShapePoints;
  if (n <= 0 || points == nullptr) {
    dbg_csol->Output("Physics data with no vertices found, ignoring\n");
    return false;
  }
  // Shape points scale from pixels to metres through the world's factor and by the image scale on
  // each axis.
  const float s = world->m_pixelToMetre, sx = self->i_imagescalex, sy = self->i_imagescaley;
  float ox = 0, oy = 0;
  // The fixture serves only as a template: each return after this point destroys it by id.
  CPhysicsFixture* fixture = CPhysicsFixtureFactory::CreateFixture();
  const int id = fixture->Id();
  switch (object->m_physicsShape) {
    // Shapes 1 and 2 are polygons made from n (x, y) pairs.
    case 1:
    case 2: {
      fixture->SetPolygonShape();
      // A mirrored instance turns the outline round, so the points still run clockwise.
      const bool reversed = sx * sy < 0;
      for (int k = 0; k < n; ++k) {
        // For example, with n = 4 and mirrored, k = 0 reads pair 3 and k = 3 reads pair 0.
        const int i = reversed ? n - 1 - k : k;
        fixture->AddShapePoint(points[2 * i] * s * sx, points[2 * i + 1] * s * sy);
      }
      break;
    }
    // Circle: pair 0 is the centre, and the first value of pair 1 is the radius, so it needs at
    // least two pairs.
    case 0:
      if (n < 2) {
        CPhysicsFixtureFactory::DestroyFixture(id);
        QZError("Corrupt shape data for %s\n", Object_Name(self->i_objindex));
        return false;
      }
      if (std::fabs(sx - sy) >= 0.0001f) {
        CPhysicsFixtureFactory::DestroyFixture(id);
        QZError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                Object_Name(self->i_objindex));
        return false;
      }
      fixture->SetCircleShape(s * points[2] * sx);
      // The body is offset by the negated centre, scaled by sx and left in pixels.
      ox = -points[0] * sx;
      oy = -points[1] * sx;
      break;
    default:
      break;
  }
  fixture->m_linearDamping = object->m_physicsLinearDamping;
  fixture->m_angularDamping = object->m_physicsAngularDamping;
  fixture->m_def.isSensor = object->m_physicsSensor;
  fixture->m_def.filter.groupIndex = static_cast<int16_t>(object->m_physicsGroup);
  fixture->m_def.density = object->m_physicsDensity;
  fixture->m_def.restitution = object->m_physicsRestitution;
  fixture->m_def.friction = object->m_physicsFriction;
  fixture->m_awake = object->m_physicsAwake;
  fixture->m_kinematic = object->m_physicsKinematic;
  // CreateBody returns -1 when it fails.
  const bool made = world->CreateBody(fixture, self, ox, oy, true) != -1;
  CPhysicsFixtureFactory::DestroyFixture(id);
  return made;
}

void RebuildPhysicsBody(CInstance* self, CRoom* room) {
  // The old body goes first, and its pointer is cleared before a new body may replace it.
  delete self->i_pPhysicsObject;
  self->i_pPhysicsObject = nullptr;
  if (self->i_pObject != nullptr && self->i_pObject->m_physicsObject) CreatePhysicsBody(self, room);
}
