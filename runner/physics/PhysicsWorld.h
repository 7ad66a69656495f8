// The physics world of a room over Box2D 2.4: the scale between room pixels and library metres,
// the number of library steps to a second, the solver iterations, a pause switch, the contacts
// gathered during a step (PhysicsContacts.cpp), and 32 collision categories derived from the
// objects' collision events. The library's filters are 16-bit: the 32-bit category and mask sets
// live on the runner's side (each library fixture's user data) and a contact filter of our own
// decides collisions with them, leaving the group index to the library's rule.
//
// Units: pixels x scale = metres; library angle = -image_angle x pi / 180. Owned by its room;
// main thread only (the step's movement stage, collision events, built-ins).
#pragma once

#include <box2d/b2_math.h>

#include "physics/PhysicsParticles.h"

#include <cstdint>
#include <memory>
#include <vector>

class b2Contact;
class b2Fixture;
class b2World;
class CInstance;
class CPhysicsDebugRender;
class CPhysicsFixture;
class CPhysicsJoint;
class IBuffer;
class CPhysicsObject;
struct b2JointDef;
struct b2Manifold;

// One library step's record of a pair: the library's manifold in the fixtures' own frames (its
// points, normal, reference point, kind and point count) and the two bodies' transforms as that
// step left them. The world points and normal are worked out from these only when a game reads
// them (most pairs are never asked), with the library's own computation, so they come out as the
// library would have given them at that step.
struct PhysicsContactManifold {
  b2Vec2 localPoints[2];
  b2Vec2 localNormal;
  b2Vec2 localPoint;
  b2Transform transformA;
  b2Transform transformB;
  int32_t type;  // b2Manifold::Type
  int32_t pointCount;
};

// One pair of library fixtures that touched during a game step, with up to 8 manifolds (one per
// library step it was recorded in). The first manifold sits beside the pair, so recording a new
// pair writes one stretch of memory. The shapes' radii are kept as the points need them after a
// fixture is gone (the first of a pair's two events may remove one).
struct PhysicsContactEntry {
  static constexpr int kMaxManifolds = 8;
  b2Fixture* fixtureA;  // null once the fixture is removed
  b2Fixture* fixtureB;
  float radiusA;
  float radiusB;
  int32_t manifoldCount;
  PhysicsContactManifold manifolds[kMaxManifolds];
};

class CPhysicsWorld {
 public:
  // A world of that scale and update speed: gravity (0, 10), 10 iterations, not paused.
  CPhysicsWorld(float scale, int updateSpeed);
  // The other world's scale, update speed, iterations and gravity; no bodies.
  explicit CPhysicsWorld(CPhysicsWorld* other);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  // Gravity in metres per second squared; any non-zero gravity wakes every sleeping dynamic body.
  void SetGravity(float x, float y);
  b2Vec2 Gravity() const;
  b2World* World() { return m_world.get(); }

  // One game step: the path pass, the pre-step pass, the library steps that make 1 / roomSpeed
  // second, the position transfer and the collision events. Nothing at all for roomSpeed <= 0;
  // only the path pass while paused.
  void Update(int roomSpeed, bool updatePaths);
  // out = offset turned by angle (radians); an offset of exactly (0, 0) stays (0, 0).
  static void ApplyVisualOffset(float angle, b2Vec2 offset, b2Vec2& out);

  // Binds a fixture to an instance (a new body, or one more fixture on its body); the new
  // fixture's index on the body, or -1 (reported) when the fixture has no usable shape.
  int CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xoffset, float yoffset, bool fromObject);
  // Destroys a physics object's body with its joints (the caller drops the object).
  void DestroyBody(CPhysicsObject* object);

  // Joints (PhysicsJointCreate.cpp). Each wakes both bodies, creates the joint and returns its id;
  // -1 when the two objects share a body or belong to another world, or a value is not finite or
  // out of range (the check hook is told). Anchors, translations and lengths arrive in pixels
  // where marked and are scaled here; angles in radians unless stated.
  int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2, bool collide);
  int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2, float maxLength,
                      bool collide);
  int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                          bool enableLimit, float maxTorque, float speed, bool enableMotor, bool collide);
  int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                           float lower, float upper, bool enableLimit, float maxForce, float speed, bool enableMotor,
                           bool collide);
  // Local anchors in the bodies' frames, unscaled; the ground anchors in pixels.
  int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gx1, float gy1, float gx2, float gy2, float lx1,
                        float ly1, float lx2, float ly2, float ratio, bool collide);
  int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                       bool enableMotor, float maxTorque, float speed, float frequency, float dampingRatio,
                       bool collide);
  // The reference angle in degrees, turned into the library's -angle x pi / 180.
  int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees, float frequency,
                      float dampingRatio, bool collide);
  int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                          bool collide);
  // Only over two revolute or prismatic joints of this world; otherwise -1 and no body is woken.
  int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2, float ratio);
  void DeleteJoint(int id);

  // Debug drawing (PhysicsDebugRender.cpp): the library draws the layers the runner's flags
  // choose (1 shapes, 2 joints, 4 centres of mass, 8 bounding boxes, 64 broad-phase pairs).
  void DebugRender(uint32_t flags);

  // Liquid particles (PhysicsParticleWorld.cpp): positions, speeds and sizes in room pixels,
  // angles in degrees unless stated, colours 0xBBGGRR with a separate alpha 0..1. A group number
  // is a slot of the world's group table; numbers naming no slot, an empty slot or a group the
  // particle system has removed answer as an empty group.
  CPhysicsParticleSystem& Particles() { return m_particles; }
  int CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, int colour, float alpha,
                     int category);
  void DeleteParticle(int index);
  int DeleteParticleCircleRegion(float x, float y, float radius);
  int DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight);
  // points: x0, y0, x1, y1, ... (pointCount pairs); the first 8 make a convex polygon. Fewer than
  // 3 points are reported and delete nothing.
  void DeleteParticlePolyRegion(const float* points, int pointCount);
  void SetParticleFlags(int index, uint32_t flags);
  // Category 0: every particle.
  void SetParticleCategoryFlags(int category, uint32_t flags);
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xSpeed,
                          float ySpeed, float angularSpeed, int colour, float alpha, float strength, int category);
  void ParticleGroupCircle(float radius);
  void ParticleGroupBox(float halfWidth, float halfHeight);
  void ParticleGroupPoly();
  void ParticleGroupAddPoint(float x, float y);
  // The new group's number, or -1 (a polygon of fewer than 3 points, no shape, a shape too large).
  int EndParticleGroup();
  int GetFreeParticleGroupSlot();
  const CPhysicsParticleSystem::Group* GetParticleGroup(int group) const;
  void JoinParticleGroups(int target, int source);
  void DeleteParticleGroup(int group);
  void SetParticleGroupFlags(int group, uint32_t flags);
  uint32_t GetParticleGroupFlags(int group) const;
  int GetParticleGroupCount(int group) const;
  enum class GroupValue { Mass, Inertia, CentreX, CentreY, VelocityX, VelocityY, Omega, X, Y, Angle };
  // Pixels, pixels a second and degrees; 0 for an empty group.
  float GetParticleGroupValue(int group, GroupValue which) const;
  // Records of particles [first, end) written at the buffer's cursor, which is set back after;
  // nothing for a range outside the particles. dataFlags: 1 flags, 2 position, 4 velocity,
  // 8 colour, 16 category.
  void GetParticleData(IBuffer* buffer, uint32_t dataFlags, int first, int end) const;
  void GetParticleDataGroup(int group, IBuffer* buffer, uint32_t dataFlags) const;
  // A quad of the sprite frame per particle whose flags are 0 or meet the type mask and whose
  // category is the one asked (0: any); the extended form with one colour, scale and turn.
  void DrawParticles(uint32_t typeMask, int category, int sprite, int subImage) const;
  void DrawParticlesExt(uint32_t typeMask, int category, int sprite, int subImage, float xScale, float yScale,
                        float angleRadians, int colour, float alpha) const;

  // Library checks: from now on a refused value is reported with the trace message (PhysicsCheck.h).
  static void SetDebugMode();
  // Names the operation in progress for the next reported check (in debug mode only).
  static void SetTraceMsg(const char* text);

  // Collision categories (0 to 31, -1 for none).
  int GetCollisionCategory(int object) const;
  int AssignCollisionCategory(int object);
  int FindBaseObjectForCollisions(int object, int partners) const;
  int BuildCollisionBits(int object);
  void UpdateInstantiatedShapesCollisionBits();
  uint32_t CategoryBits(int category) const;
  uint32_t MaskBits(int category) const;

  // Contacts (PhysicsContacts.cpp).
  void RegisterContactResult(b2Contact* contact);
  void InvalidateFixture(b2Fixture* fixture);
  void DispatchContactEvents();
  int GetCurrentContactPointCount(CInstance* instance) const;
  bool GetCurrentContactPosition(CInstance* instance, int index, float& x, float& y) const;
  bool GetCurrentContactNormal(CInstance* instance, int index, float& x, float& y) const;
  bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) const;
  int PendingContacts() const { return m_contactCount; }

  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_pixelToMetre;
  bool m_paused = false;

 private:
  struct Category {
    int32_t object = -1;
    int64_t category = 0;
    int64_t mask = 0;
  };
  class Listener;
  class Filter;

  void Init();
  void PathPass();
  void PreStep();
  void TransferPositions();
  // The particle system's group of a slot, or null.
  const CPhysicsParticleSystem::Group* SlotGroup(int group) const;
  void DrawParticleQuads(uint32_t typeMask, int category, int sprite, int subImage, bool extended, float xScale,
                         float yScale, float angle, uint32_t word) const;
  // Wakes both bodies and creates the joint; -1 when the objects cannot be joined.
  int MakeJoint(CPhysicsObject* a, CPhysicsObject* b, b2JointDef& def, int kind);
  bool Joinable(const CPhysicsObject* a, const CPhysicsObject* b) const;
  const PhysicsContactEntry* ValidEntry(CInstance* instance) const;
  const PhysicsContactEntry* PointAt(CInstance* instance, int index, int& manifold, int& point) const;

  std::unique_ptr<b2World> m_world;
  std::unique_ptr<Listener> m_listener;
  std::unique_ptr<Filter> m_filter;
  std::unique_ptr<CPhysicsDebugRender> m_debugRender;
  CPhysicsParticleSystem m_particles;
  // The group being built: its definition and shape (up to 8 polygon points, relative to the
  // group's position, in metres), kept from group to group until replaced.
  CPhysicsParticleSystem::GroupDef m_groupDef;
  enum class PendingShape { None, Circle, Polygon } m_groupShape = PendingShape::None;
  float m_groupRadius = 0;
  std::vector<b2Vec2> m_groupPoints;
  std::vector<int32_t> m_groupSlots;  // particle system group ids; -1 for an empty slot
  Category m_categories[32];
  // The contact stack: entries in use first; grows and is reused, never shrinks. Registering
  // finds a pair's entry through an open-addressed index, emptied when the stack is: each slot
  // holds the entry number + 1 (0: free) in its low half and the high half of the pair's hash
  // in its high half, so a probe reads an entry only when the hashes agree.
  std::vector<PhysicsContactEntry> m_contacts;
  int m_contactCount = 0;
  std::vector<uint64_t> m_contactSlots;
  const PhysicsContactEntry* m_currentContact = nullptr;
};

// The current room's world, or null without a room or a world.
CPhysicsWorld* Physics_RoomWorld();
