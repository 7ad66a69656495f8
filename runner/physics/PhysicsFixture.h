// Physics fixtures: reusable templates of a shape and its material (density, friction,
// restitution), collision group, sensor flag and the damping, awake and kinematic settings a new
// body takes from them, kept in a table by id (ids 1, 2, 3, ... never reused). Binding a fixture
// copies its definition into the physics library, so a fixture may change or go afterwards
// without touching the bodies made from it. Lengths are in metres (the built-ins convert from
// pixels). Main thread only.
#pragma once

#include <box2d/b2_fixture.h>

#include <cstdint>
#include <vector>

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int id);
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  // An empty polygon (up to 8 points, convex, clockwise on screen) or chain (any number of points).
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // Appends a point to a polygon or chain; false for other shapes, a ninth polygon point, or a
  // point that makes the polygon concave (reported; the point stays).
  bool AddShapePoint(float x, float y);
  // The convexity test over the whole point list; true for fewer than 3 points.
  bool CheckPolygonIntegrity() const;
  // Turns the point list into the shape just before binding; false (reported, naming the object)
  // when the points cannot make one: a polygon of fewer than 3 points or without area, a chain of
  // fewer than 2 distinct points, or points that are not finite.
  bool Finalise(const char* objectName);
  void DeleteShape();
  // Whether the library can take the finalised shape: finite sizes within range, a circle's radius
  // of 0 or more, a polygon with area; false (told to the check hook) otherwise.
  bool ShapeUsable() const;

  int Id() const { return m_id; }
  bool HasShape() const { return m_def.shape != nullptr; }
  b2Shape::Type ShapeType() const { return m_def.shape != nullptr ? m_def.shape->GetType() : b2Shape::e_typeCount; }
  const std::vector<b2Vec2>& Points() const { return m_points; }

  float m_linearDamping = 0;
  float m_angularDamping = 0;
  bool m_awake = true;
  bool m_kinematic = false;
  bool m_loop = false;
  // The library definition (friction 0.2, restitution 0, density 0, no sensor, group 0); its shape
  // is owned here. The 32-bit category and mask sets live beside it (the library's are 16-bit).
  b2FixtureDef m_def;
  uint32_t m_category = 1;
  uint32_t m_mask = 0xFFFF;

 private:
  void SetShape(b2Shape* shape);
  bool Convex(int count) const;
  int m_id;
  std::vector<b2Vec2> m_points;  // polygon, chain or edge points (metres)
  bool m_hasPointList = false;
};

namespace CPhysicsFixtureFactory {
CPhysicsFixture* CreateFixture();
CPhysicsFixture* FindFixture(int id);
// False for an unknown id.
bool DestroyFixture(int id);
// Deletes every fixture (shut-down); ids keep counting.
void DestroyAll();
}  // namespace CPhysicsFixtureFactory
