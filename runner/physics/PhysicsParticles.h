// The physics world's liquid particles: the runner's own particle system, stepped with the bodies
// by CPhysicsWorld::Update (no packaged library offers one). Everything here is in library units
// (metres, radians, seconds); CPhysicsWorld converts room units (PhysicsParticleWorld.cpp).
//
// Per particle it keeps flags, position, velocity, colour (bytes r, g, b, a) and user data (the
// script's category), in parallel arrays the step, the records and the drawing walk directly.
// A group is a contiguous range [first, last) of the arrays. Deletion marks a particle (the
// zombie bit); marked particles are compacted away at the start of the next step, keeping order,
// and group ranges follow; a group emptied this way is removed then (its id stops resolving).
//
// Each step: gravity x gravity scale, a speed limit of one diameter a step, pressure and damping
// between neighbours found on a grid of one diameter, the ejection of other groups' particles from
// solid groups, the springs and triangles of spring and elastic groups, the rigid groups' motion,
// the move, then push-out from the world's fixtures (the side a particle came from wins), which
// moves and turns a rigid group as a whole.
//
// Particle flag bits acted on: kZombie (deleted at the next step), kWall (never moves), kSpring
// (a group made with it ties each particle to its row and column neighbours; each tie pulls back
// towards its rest length, so the group resists stretching but may shear and bend) and kElastic
// (a group made with it splits its grid into triangles; each triangle pulls back towards its rest
// shape, turned to fit where its corners are, so the group resists any deformation but may turn).
// Both bits together give both. Group flags acted on: kSolidGroup (particles of other groups, and
// of no group, that get inside the group are pushed out, the harder the deeper they are) and
// kRigidGroup (the particles keep their places relative to each other: the group moves with the
// mean velocity and spin of its particles, pressure between its own particles is left out, and
// a fixture pushes the whole group, turning it about its centre when it meets it off-centre).
// Every other bit is stored and reported unchanged.
//
// Main thread only.
#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <vector>

class b2Fixture;
class b2Shape;
class b2World;
struct b2AABB;

class CPhysicsParticleSystem {
 public:
  static constexpr uint32_t kZombie = 1u << 1;
  static constexpr uint32_t kWall = 1u << 2;
  static constexpr uint32_t kSpring = 1u << 3;
  static constexpr uint32_t kElastic = 1u << 4;
  static constexpr uint32_t kSolidGroup = 1u << 0;
  static constexpr uint32_t kRigidGroup = 1u << 1;

  struct ParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    uint32_t colour = 0;  // bytes r, g, b, a from the low byte up
    int32_t userData = 0;
  };
  struct GroupDef {
    uint32_t flags = 0;  // the particles' flags
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    uint32_t colour = 0;
    float strength = 1;
    int32_t userData = 0;
  };
  struct Group {
    int32_t id;
    int32_t first, last;  // the particle range
    uint32_t groupFlags;
    b2Vec2 position;  // the transform it was made with (a rigid group's moves with it)
    float angle;
    float strength;
    int32_t userData;
    // A rigid group's frame: the particles' places are centre + rotation(angle) x their local
    // offsets, taken when the group is first solved as rigid (again after a join or a flag change).
    bool rigidReady = false;
    b2Vec2 rigidCentre{0, 0};
    float rigidAngle = 0;
    b2Vec2 rigidVelocity{0, 0};
    float rigidOmega = 0;
  };

  CPhysicsParticleSystem() = default;
  CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
  CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

  // The new particle's index, or -1 at the maximum count or for a position or speed out of range.
  int CreateParticle(const ParticleDef& def);
  // Marks the particle for deletion; out-of-range indices are ignored.
  void DestroyParticle(int index);
  // Marks every particle inside the shape placed at the transform; the number marked.
  int DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
  // A group filled with particles on a grid of 0.75 diameter inside the shape, placed at the
  // definition's position and angle, each moving with the group's velocity and spin. Its id, or
  // -1 when the shape would need more particles than the limit allows (nothing is made).
  int CreateGroup(const GroupDef& def, const b2Shape& shape);
  // The group of that id, or null once it is removed.
  const Group* FindGroup(int id) const;
  void SetGroupFlags(int id, uint32_t flags);
  // Moves the source's particles next to the target's (the arrays rotate; other groups follow)
  // and removes the source. Unknown or equal ids change nothing.
  void JoinGroups(int target, int source);
  // Marks every particle of the group; the group goes when the step compacts them.
  void DestroyGroupParticles(int id);
  // Mass, inertia about the centre, centre, linear and angular velocity of a group's particles.
  struct GroupMotion {
    float mass = 0, inertia = 0;
    b2Vec2 centre{0, 0}, velocity{0, 0};
    float angularVelocity = 0;
  };
  GroupMotion Motion(int id) const;

  // One step of dt seconds under the gravity, against the world's fixtures.
  void Step(float dt, b2Vec2 gravity, b2World* world);

  int Count() const { return static_cast<int>(m_flags.size()); }
  const uint32_t* Flags() const { return m_flags.data(); }
  uint32_t* Flags() { return m_flags.data(); }
  const b2Vec2* Positions() const { return m_position.data(); }
  const b2Vec2* Velocities() const { return m_velocity.data(); }
  const uint32_t* Colours() const { return m_colour.data(); }
  const int32_t* UserData() const { return m_userData.data(); }

  // Settings (the library's defaults): radius 0.5 m, density 1, gravity scale 1, damping 1,
  // maximum count 0 (no limit). Setters ignore values that are not finite, and radii and
  // densities of 0 or less.
  float Radius() const { return m_diameter / 2; }
  void SetRadius(float radius);
  float m_density = 1;
  float m_gravityScale = 1;
  float m_damping = 1;
  int32_t m_maxCount = 0;

 private:
  struct Contact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;
  };
  // A spring between two neighbours of a spring group.
  struct Bond {
    int32_t a, b;
    float rest;
    float strength;
  };
  // A triangle of an elastic group with its corners' rest offsets from its centre.
  struct Triad {
    int32_t a, b, c;
    b2Vec2 pa, pb, pc;
    float strength;
  };
  bool Full() const { return m_maxCount > 0 && Count() >= m_maxCount; }
  int Append(const ParticleDef& def);
  void Compact();
  void FindContacts();
  void SolveContacts(float dt);
  void PushOutOfFixtures(b2World* world);
  // The springs and triangles of a new group from its particles' grid cells (gridIndex: the
  // particle of each cell from first, or -1).
  void AddBonds(int first, const std::vector<int32_t>& gridIndex, int columns, int rows, uint32_t flags,
                float strength);
  void SolveBonds(float dt);
  void SolveTriads(float dt);
  // Marks each particle's group (m_groupOf) when a rigid or solid group exists; which kinds do.
  struct GroupKinds {
    bool rigid = false, solid = false;
  };
  GroupKinds MarkGroups();
  bool RigidAt(size_t i) const {
    const int32_t g = m_groupOf[i];
    return g >= 0 && (m_groups[static_cast<size_t>(g)].groupFlags & kRigidGroup);
  }
  // Each solid-group particle's distance in from its group's surface (m_depth, 0 elsewhere).
  void ComputeDepth();
  // Pushes apart touching particles of different groups where one lies inside a solid group
  // (by the depths of ComputeDepth).
  void SolveSolid(float dt);
  // Gives the particles of each rigid group the group's motion for this step.
  void SolveRigid(float dt);
  // Moves each rigid group by the push-out its particles received, back into its shape, and
  // gives it the impulse that stops it going further into what pushed it (which turns it when
  // the push is off its centre).
  void SettleRigid();
  // Index remapping after a compaction or a rotation of the arrays.
  template <typename Map>
  void RemapBonds(Map map);
  template <typename Fn>
  void ForEachNear(const b2AABB& box, Fn fn);

  float m_diameter = 1;
  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_position, m_velocity;
  std::vector<uint32_t> m_colour;
  std::vector<int32_t> m_userData;
  std::vector<b2Vec2> m_local;  // offsets in a rigid group's frame (unused elsewhere)
  std::vector<Bond> m_bonds;
  std::vector<Triad> m_triads;
  std::vector<Group> m_groups;  // in the order of their ranges
  int32_t m_nextGroupId = 0;

  // Scratch space of the step, grown once and reused.
  std::vector<b2Vec2> m_previous;
  std::vector<float> m_weight;
  std::vector<int32_t> m_kept;
  std::vector<Contact> m_contacts;
  std::vector<uint32_t> m_cellOf;     // each particle's hashed cell
  std::vector<uint64_t> m_cellKey;    // each particle's cell, x and y packed
  std::vector<int32_t> m_cellStart;   // counting sort of particles by hashed cell
  std::vector<int32_t> m_sorted;
  std::vector<uint64_t> m_sortedKey;  // the cells and positions of m_sorted's particles
  std::vector<b2Vec2> m_sortedPosition;
  std::vector<b2Fixture*> m_fixtures;  // the fixtures near the particles
  std::vector<int32_t> m_groupOf;      // a particle's group (index into m_groups) or -1
  std::vector<float> m_depth;          // distance in from a solid group's surface
  std::vector<Contact> m_inner;        // contacts within solid groups
};
