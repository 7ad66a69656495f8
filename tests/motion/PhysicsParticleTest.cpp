// Liquid particles through their built-ins, in a world of scale 0.1 (10 px to the metre): the
// no-world messages, colours and records written into real buffers, the group slot table, group
// shapes and their particles, flags by category, deletions compacted at the next step with the
// groups following, joins, emptied groups, and the step: a lone particle's fall, a box that
// holds its water, and how rigid, solid, spring and elastic groups behave.
#include <gtest/gtest.h>

#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "physics/PhysicsParticles.h"
#include "physics/PhysicsWorld.h"
#include "support/BuiltinCall.h"
#include "PhysicsCallFixture.h"

namespace {

using builtin_call::Errors;
using builtin_call::Num;

class PhysicsParticleTest : public PhysicsCallFixture {
 protected:
  void SetUp() override {
    PhysicsCallFixture::SetUp();
    m_object = AddObject("wall");
    Link();
    m_self = Add(m_object, 0, 0);
  }
  void TearDown() override {
    for (int b : m_buffers) FreeIBuffer(b);
    PhysicsCallFixture::TearDown();
  }
  CPhysicsWorld* MakeWorld() {
    Run_Room->SetPhysicsWorld(new CPhysicsWorld(0.1f, 60));
    Run_Room->m_speed = 60;
    return Run_Room->m_pPhysicsWorld;
  }
  // A growing buffer of 64 bytes, aligned to 1.
  int Buffer() {
    const int b = CreateBuffer(64, 1, 1);
    m_buffers.push_back(b);
    return b;
  }
  double Create(double x, double y, double category = 0, double flags = 0) {
    return Call("physics_particle_create",
                {Num(flags), Num(x), Num(y), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(category)});
  }
  double Circle(double x, double y, double r, double angle = 0) {
    Call("physics_particle_group_begin", {Num(0), Num(0), Num(x), Num(y), Num(angle), Num(0), Num(0), Num(0), Num(0),
                                          Num(1), Num(1), Num(0)});
    Call("physics_particle_group_circle", {Num(r), Num(0)});
    return Call("physics_particle_group_end");
  }
  double Count(double group) { return Call("physics_particle_group_count", {Num(group)}); }
  // A box group of half size (hw, hh) px at (x, y) with particle and group flags and an angular
  // speed in degrees a second.
  double Box(double x, double y, double hw, double hh, double flags, double groupFlags, double spin = 0) {
    Call("physics_particle_group_begin", {Num(flags), Num(groupFlags), Num(x), Num(y), Num(0), Num(0), Num(0),
                                          Num(spin), Num(0), Num(1), Num(1), Num(0)});
    Call("physics_particle_group_box", {Num(hw), Num(hh)});
    return Call("physics_particle_group_end");
  }
  // A static floor whose top is at y px, 210 px wide about x.
  void Floor(CPhysicsWorld* w, float y, float x = 100) {
    CInstance* inst = Add(m_object, x, y + 5);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(10.5f, 0.5f);
    ASSERT_EQ(w->CreateBody(f, inst, 0, 0, false), 0);
  }
  // A static block of half size (hw, hh) px centred at (x, y).
  void Block(CPhysicsWorld* w, float x, float y, float hw, float hh) {
    CInstance* inst = Add(m_object, x, y);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(hw * 0.1f, hh * 0.1f);
    ASSERT_EQ(w->CreateBody(f, inst, 0, 0, false), 0);
  }
  int m_object = -1;
  std::vector<int> m_buffers;
};

TEST_F(PhysicsParticleTest, WithoutAWorldEachBuiltInSaysWhich) {
  Errors errors;
  EXPECT_EQ(Create(0, 0), -1);
  EXPECT_TRUE(errors.Reported("physics_particle_create() The current room does not have a physics world representation"));
  EXPECT_EQ(Call("physics_particle_count"), -1);
  EXPECT_TRUE(errors.Reported("physics_particle_count() The current room does not have a physics world representation"));
  Call("physics_particle_draw", {Num(0), Num(0), Num(0), Num(0)});
  EXPECT_TRUE(errors.Reported("physics_particles_draw() The current room does not have a physics world representation"));
  EXPECT_TRUE(std::isnan(Call("physics_particle_set_density", {Num(2)})));
  EXPECT_TRUE(
      errors.Reported("physics_particle_set_density() The current room does not have a physics world representation"));
}

TEST_F(PhysicsParticleTest, ColoursAndRecordsInBuffers) {
  MakeWorld();
  Errors errors;
  ASSERT_EQ(Call("physics_particle_create",
                 {Num(0), Num(10), Num(20), Num(30), Num(40), Num(0x0000FF), Num(1), Num(7)}),
            0);
  EXPECT_EQ(Run_Room->m_pPhysicsWorld->Particles().Colours()[0], 0xFF0000FFu);  // r 255, a 255
  Create(50, 60);
  const int b = Buffer();
  IBuffer* buffer = GetIBuffer(b);
  buffer->Seek(eBuffer_Seek_Start, 4);
  EXPECT_EQ(Call("physics_particle_get_data", {Num(b), Num(6)}), -1);
  EXPECT_EQ(buffer->m_Seek, 4);
  float f[8];
  std::memcpy(f, buffer->m_pData + 4, sizeof f);
  const float expect[8] = {10, 20, 30, 40, 50, 60, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(f[i], expect[i], 1e-4) << i;
  // Colour (bit 8) with alpha above red above green above blue, then the category (bit 16).
  EXPECT_EQ(Call("physics_particle_get_data_particle", {Num(0), Num(b), Num(8 | 16)}), -1);
  uint32_t word;
  int32_t category;
  std::memcpy(&word, buffer->m_pData + 4, 4);
  std::memcpy(&category, buffer->m_pData + 8, 4);
  EXPECT_EQ(word, 4294901760u);
  EXPECT_EQ(category, 7);
  Call("physics_particle_get_data", {Num(b + 100), Num(6)});
  EXPECT_TRUE(errors.Reported("Illegal Buffer Index"));
  // Outside the particles nothing is written.
  std::memset(buffer->m_pData, 0xAB, 16);
  Call("physics_particle_get_data_particle", {Num(2), Num(b), Num(31)});
  EXPECT_EQ(buffer->m_pData[4], 0xAB);
}

TEST_F(PhysicsParticleTest, NoParticlesWriteNothing) {
  MakeWorld();
  const int b = Buffer();
  IBuffer* buffer = GetIBuffer(b);
  std::memset(buffer->m_pData, 0xAB, 16);
  EXPECT_EQ(Call("physics_particle_get_data", {Num(b), Num(31)}), -1);
  EXPECT_EQ(buffer->m_pData[0], 0xAB);
  EXPECT_EQ(buffer->m_Seek, 0);
}

TEST_F(PhysicsParticleTest, GroupSlotsShapesAndAngles) {
  CPhysicsWorld* w = MakeWorld();
  EXPECT_EQ(Circle(0, 0, 20), 0);
  EXPECT_EQ(Circle(100, 0, 20), 1);
  EXPECT_EQ(Circle(200, 0, 20), 2);
  Call("physics_particle_group_delete", {Num(1)});
  EXPECT_EQ(Circle(300, 0, 20), 1);
  EXPECT_EQ(Circle(400, 0, 20), 3);  // the table grew from 3 to 6
  // Two ends after one circle: two groups of that circle.
  const double again = Call("physics_particle_group_end");
  EXPECT_EQ(again, 4);
  EXPECT_EQ(Count(again), Count(3));
  EXPECT_GT(Count(3), 0);
  // A group begun at 30 degrees reads -30.
  const double turned = Circle(0, 300, 10, 30);
  EXPECT_NEAR(Call("physics_particle_group_get_angle", {Num(turned)}), -30, 1e-4);
  EXPECT_NEAR(Call("physics_particle_group_get_x", {Num(turned)}), 0, 1e-4);
  EXPECT_NEAR(Call("physics_particle_group_get_y", {Num(turned)}), 300, 1e-3);
  // A box of half extents (0, 10) px is 2 px wide and 20 px high.
  Call("physics_particle_set_radius", {Num(0.5)});
  Call("physics_particle_group_begin", {Num(0), Num(0), Num(0), Num(-500), Num(0), Num(0), Num(0), Num(0), Num(0),
                                        Num(1), Num(1), Num(0)});
  Call("physics_particle_group_box", {Num(0), Num(10), Num(0)});
  const double box = Call("physics_particle_group_end");
  const CPhysicsParticleSystem::Group* g = w->GetParticleGroup(static_cast<int>(box));
  ASSERT_NE(g, nullptr);
  float wide = 0, high = 0;
  for (int i = g->first; i < g->last; ++i) {
    wide = std::max(wide, std::fabs(w->Particles().Positions()[i].x) * 10);
    high = std::max(high, std::fabs(w->Particles().Positions()[i].y * 10 + 500));
  }
  EXPECT_LE(wide, 1.0f);
  EXPECT_GT(high, 9.0f);
  EXPECT_LE(high, 10.0f);
  // A ninth polygon point is ignored: nothing reaches towards it.
  Call("physics_particle_group_polygon", {Num(0)});
  const float octagon[8][2] = {{10, 0}, {7, 7}, {0, 10}, {-7, 7}, {-10, 0}, {-7, -7}, {0, -10}, {7, -7}};
  for (const auto& p : octagon) Call("physics_particle_group_add_point", {Num(p[0]), Num(p[1]), Num(0)});
  Call("physics_particle_group_add_point", {Num(500), Num(0), Num(0)});
  g = w->GetParticleGroup(static_cast<int>(Call("physics_particle_group_end")));
  ASSERT_NE(g, nullptr);
  for (int i = g->first; i < g->last; ++i) EXPECT_LT(w->Particles().Positions()[i].x * 10, 11);
  // Fewer than 3 points make nothing.
  Errors errors;
  Call("physics_particle_group_polygon", {Num(0)});
  Call("physics_particle_group_add_point", {Num(0), Num(0), Num(0)});
  EXPECT_EQ(Call("physics_particle_group_end"), -1);
  EXPECT_TRUE(errors.Any());
}

TEST_F(PhysicsParticleTest, DeletionsCompactAtTheNextStepAndGroupsFollow) {
  CPhysicsWorld* w = MakeWorld();
  w->SetGravity(0, 0);
  Create(-500, 0);  // a loose particle before the groups
  const double a = Circle(0, 0, 20), b = Circle(200, 0, 20);
  const double na = Count(a), nb = Count(b);
  Create(-600, 0, 3);
  Call("physics_particle_delete", {Num(0)});
  EXPECT_EQ(Call("physics_particle_count"), 2 + na + nb);  // marked, not yet gone
  w->Update(60, false);
  EXPECT_EQ(Call("physics_particle_count"), 1 + na + nb);
  EXPECT_EQ(w->GetParticleGroup(static_cast<int>(a))->first, 0);
  // Join moves b's particles next to a's; the slot of b empties.
  Call("physics_particle_group_join", {Num(a), Num(b)});
  EXPECT_EQ(Count(a), na + nb);
  EXPECT_EQ(Count(b), 0);
  // A group emptied by region deletions goes at the next step; its slot answers as empty.
  EXPECT_EQ(w->DeleteParticleCircleRegion(100, 0, 150), na + nb);
  w->Update(60, false);
  EXPECT_EQ(w->GetParticleGroup(static_cast<int>(a)), nullptr);
  EXPECT_EQ(Count(a), 0);
  EXPECT_EQ(Call("physics_particle_group_get_mass", {Num(a)}), 0);
  Call("physics_particle_group_join", {Num(a), Num(a)});
  EXPECT_EQ(Call("physics_particle_count"), 1);
  // Category flags: category 0 sets every particle.
  Create(-700, 0, 4);
  Call("physics_particle_set_category_flags", {Num(3), Num(8)});
  EXPECT_EQ(w->Particles().Flags()[0], 8u);
  EXPECT_EQ(w->Particles().Flags()[1], 0u);
  Call("physics_particle_set_category_flags", {Num(0), Num(16)});
  EXPECT_EQ(w->Particles().Flags()[1], 16u);
}

TEST_F(PhysicsParticleTest, ALoneParticleFallsAtGravityTimesItsScale) {
  CPhysicsWorld* w = MakeWorld();
  Call("physics_particle_set_gravity_scale", {Num(0.5)});
  Create(0, 0);
  w->Update(60, false);
  EXPECT_NEAR(w->Particles().Velocities()[0].y, 10 * 0.5 / 60, 1e-5);
  EXPECT_NEAR(Call("physics_particle_get_radius"), 5, 1e-4);
  EXPECT_EQ(Call("physics_particle_get_max_count"), 0);
  Call("physics_particle_set_max_count", {Num(1)});
  EXPECT_EQ(Create(0, 0), -1);
}

TEST_F(PhysicsParticleTest, ABoxOfStaticFixturesHoldsItsWater) {
  CPhysicsWorld* w = MakeWorld();
  // Walls 1 m thick round a 20 x 20 m box (pixels: 0..200 inside).
  const float walls[4][4] = {{-5, 100, 5, 105}, {205, 100, 5, 105}, {100, -5, 105, 5}, {100, 205, 105, 5}};
  for (const auto& wall : walls) {
    CInstance* inst = Add(m_object, wall[0], wall[1]);
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(wall[2] * 0.1f, wall[3] * 0.1f);
    ASSERT_EQ(w->CreateBody(f, inst, 0, 0, false), 0);
  }
  Call("physics_particle_set_radius", {Num(2)});
  for (int i = 0; i < 500; ++i) Create(10 + (i % 25) * 7, 10 + (i / 25) * 5);
  for (int step = 0; step < 600; ++step) w->Update(60, false);
  const CPhysicsParticleSystem& p = w->Particles();
  ASSERT_EQ(p.Count(), 500);
  int outside = 0;
  for (int i = 0; i < p.Count(); ++i) {
    const b2Vec2 at = p.Positions()[i];
    if (!(at.x > 0 && at.x < 20 && at.y > 0 && at.y < 20)) ++outside;
  }
  EXPECT_EQ(outside, 0);
  // Settled at the bottom.
  float lowest = 0;
  for (int i = 0; i < p.Count(); ++i) lowest = std::max(lowest, p.Positions()[i].y);
  EXPECT_GT(lowest, 19);
}

TEST_F(PhysicsParticleTest, PolygonRegionsFromLists) {
  CPhysicsWorld* w = MakeWorld();
  Create(50, 50);
  Create(150, 50);
  Errors errors;
  Call("physics_particle_delete_region_poly", {Num(1234)});
  EXPECT_TRUE(errors.Reported("Data structure with index does not exist."));
  const int list = FindFreeDsListIndex();
  thelists[list] = new CDS_List();
  // A triangle round the first particle, with an odd value at the end (ignored).
  for (double v : {0.0, 0.0, 100.0, 0.0, 0.0, 100.0, 7.0}) {
    RValue value{};
    value.kind = VALUE_REAL;
    value.val = v;
    DS_GetList(list)->Add(&value);
  }
  Call("physics_particle_delete_region_poly", {Num(list)});
  w->Update(60, false);
  ASSERT_EQ(w->Particles().Count(), 1);
  EXPECT_NEAR(w->Particles().Positions()[0].x, 15, 0.1);
  delete thelists[list];
  thelists[list] = nullptr;
  DS_SlotFreed(listfirstfree, list);
}

// The distances from particle first to each other particle of [first, last), in metres.
std::vector<float> Spans(const CPhysicsParticleSystem& p, int first, int last) {
  std::vector<float> out;
  for (int i = first + 1; i < last; ++i) out.push_back(b2Distance(p.Positions()[first], p.Positions()[i]));
  return out;
}

TEST_F(PhysicsParticleTest, ARigidGroupLandsWholeAndRests) {
  CPhysicsWorld* w = MakeWorld();
  Floor(w, 200);
  const double g = Box(100, 100, 30, 15, 0, CPhysicsParticleSystem::kRigidGroup);
  const CPhysicsParticleSystem& p = w->Particles();
  const int n = p.Count();
  const std::vector<float> before = Spans(p, 0, n);
  for (int step = 0; step < 240; ++step) w->Update(60, false);
  const std::vector<float> after = Spans(p, 0, n);
  for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(after[i], before[i], 1e-3) << i;
  // On the floor (20 m), not through it, and still.
  float lowest = 0;
  for (int i = 0; i < n; ++i) lowest = std::max(lowest, p.Positions()[i].y);
  EXPECT_NEAR(lowest + p.Radius(), 20, 0.05);
  EXPECT_NEAR(Call("physics_particle_group_get_vel_y", {Num(g)}), 0, 0.5);
  EXPECT_NEAR(Call("physics_particle_group_get_angle", {Num(g)}), 0, 1e-3);
  // Deleting one keeps the rest in their places: the distances from the next one stay.
  const std::vector<float> fromSecond = Spans(p, 1, n);
  Call("physics_particle_delete", {Num(0)});
  for (int step = 0; step < 30; ++step) w->Update(60, false);
  ASSERT_EQ(p.Count(), n - 1);
  const std::vector<float> rest = Spans(p, 0, n - 1);
  for (size_t i = 0; i < rest.size(); ++i) ASSERT_NEAR(rest[i], fromSecond[i], 1e-3) << i;
}

TEST(PhysicsParticleSystem, DampingSlowsTwoParticlesClosingOnEachOther) {
  // Two overlapping particles (0.9 diameter apart) closing at 2 m/s, without gravity: the pair
  // must not close faster after a step (pressure is zero at this overlap).
  CPhysicsParticleSystem p;
  CPhysicsParticleSystem::ParticleDef a, b;
  a.position.Set(0, 0);
  a.velocity.Set(1, 0);
  b.position.Set(0.9f, 0);
  b.velocity.Set(-1, 0);
  p.CreateParticle(a);
  p.CreateParticle(b);
  p.Step(1.0f / 60, b2Vec2(0, 0), nullptr);
  const float closing = p.Velocities()[0].x - p.Velocities()[1].x;
  EXPECT_LT(closing, 2.0f);
  EXPECT_GE(closing, 0.0f);
}

TEST(PhysicsParticleSystem, ARadiusWhoseInverseOverflowsIsRefusedAndParticlesStayFinite) {
  CPhysicsParticleSystem p;
  p.SetRadius(2.3e-41f);  // 1 / diameter is infinite: every cell would be NaN
  EXPECT_EQ(p.Radius(), 0.5f);
  CPhysicsParticleSystem::ParticleDef a;
  p.CreateParticle(a);
  a.position.Set(0.5f, 0);
  p.CreateParticle(a);
  p.Step(1.0f / 60, b2Vec2(0, 10), nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::isfinite(p.Positions()[i].x) && std::isfinite(p.Positions()[i].y));
}

TEST_F(PhysicsParticleTest, ARigidGroupTurnsAsOne) {
  CPhysicsWorld* w = MakeWorld();
  w->SetGravity(0, 0);
  // 90 degrees a second for one second.
  const double g = Box(100, 100, 20, 10, 0, CPhysicsParticleSystem::kRigidGroup, 90);
  const CPhysicsParticleSystem& p = w->Particles();
  const std::vector<float> before = Spans(p, 0, p.Count());
  for (int step = 0; step < 60; ++step) w->Update(60, false);
  EXPECT_NEAR(Call("physics_particle_group_get_angle", {Num(g)}), 90, 0.5);
  EXPECT_NEAR(Call("physics_particle_group_get_x", {Num(g)}), 100, 0.1);
  const std::vector<float> after = Spans(p, 0, p.Count());
  for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(after[i], before[i], 1e-3) << i;
}

TEST_F(PhysicsParticleTest, SpringAndElasticGroupsHoldTogetherWhereLiquidSpreads) {
  struct Case {
    const char* what;
    double flags;
    bool keepsShape;
  } cases[] = {{"liquid", 0, false},
               {"spring", CPhysicsParticleSystem::kSpring, true},
               {"elastic", CPhysicsParticleSystem::kElastic, true}};
  // Side by side, far apart, in one world.
  CPhysicsWorld* w = MakeWorld();
  std::vector<std::pair<int, int>> ranges;
  float x = 100;
  for (const Case& c : cases) {
    Floor(w, 200, x);
    const int first = w->Particles().Count();
    Box(x, 170, 30, 15, c.flags, 0);
    ranges.emplace_back(first, w->Particles().Count());
    x += 400;
  }
  const CPhysicsParticleSystem& p = w->Particles();
  auto width = [&p](std::pair<int, int> range) {
    float left = 1e9f, right = -1e9f;
    for (int i = range.first; i < range.second; ++i) {
      left = std::min(left, p.Positions()[i].x);
      right = std::max(right, p.Positions()[i].x);
    }
    return right - left;
  };
  std::vector<float> start;
  for (const auto& r : ranges) start.push_back(width(r));
  for (int step = 0; step < 100; ++step) w->Update(60, false);
  for (size_t k = 0; k < ranges.size(); ++k) {
    const float end = width(ranges[k]);
    if (cases[k].keepsShape)
      EXPECT_LT(end, 1.2f * start[k]) << cases[k].what;
    else
      EXPECT_GT(end, 2.0f * start[k]) << cases[k].what;
  }
}

TEST_F(PhysicsParticleTest, ARigidGroupHitOffCentreTurns) {
  // A bar 80 px long falls 7.5 px onto a block: under its centre it lands level; under its right
  // end it tips, its left end going down. The cases lie side by side, far apart, in one world.
  struct Case {
    const char* what;
    float blockX;
    bool tips;
  } cases[] = {{"centred", 0, false}, {"right end", 35, true}};
  CPhysicsWorld* w = MakeWorld();
  std::vector<std::pair<int, double>> bars;  // first particle, group
  float x = 100;
  for (const Case& c : cases) {
    Block(w, x + c.blockX, 125, 5, 5);
    const int first = w->Particles().Count();
    bars.emplace_back(first, Box(x, 100, 40, 10, 0, CPhysicsParticleSystem::kRigidGroup));
    x += 400;
  }
  for (int step = 0; step < 45; ++step) w->Update(60, false);
  const CPhysicsParticleSystem& p = w->Particles();
  for (size_t k = 0; k < bars.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    const int first = bars[k].first;
    const float drop = p.Positions()[first].y - p.Positions()[first + 10].y;  // left end below the right
    const double angle = Call("physics_particle_group_get_angle", {Num(bars[k].second)});
    if (cases[k].tips) {
      EXPECT_GT(std::fabs(angle), 10);
      EXPECT_GT(drop, 1);
    } else {
      EXPECT_NEAR(angle, 0, 0.01);
      EXPECT_NEAR(drop, 0, 1e-3);
    }
  }
}

TEST_F(PhysicsParticleTest, ASolidGroupPushesOutParticlesOfOtherGroups) {
  // A liquid box made inside a rigid box, without gravity: it stays inside a plain rigid group
  // and is pushed out of a solid one.
  struct Case {
    const char* what;
    uint32_t groupFlags;
    bool keepsOut;
  } cases[] = {{"rigid", CPhysicsParticleSystem::kRigidGroup, false},
               {"rigid and solid", CPhysicsParticleSystem::kRigidGroup | CPhysicsParticleSystem::kSolidGroup, true}};
  CPhysicsWorld* w = MakeWorld();
  w->SetGravity(0, 0);
  struct Ranges {
    int first, solidEnd, last;
  };
  std::vector<Ranges> ranges;
  float x = 100;
  for (const Case& c : cases) {
    Ranges r{w->Particles().Count(), 0, 0};
    Box(x, 100, 40, 40, 0, c.groupFlags);
    r.solidEnd = w->Particles().Count();
    Box(x + 3.75, 103.75, 15, 15, 0, 0);
    r.last = w->Particles().Count();
    ranges.push_back(r);
    x += 400;
  }
  for (int step = 0; step < 120; ++step) w->Update(60, false);
  const CPhysicsParticleSystem& p = w->Particles();
  for (size_t k = 0; k < ranges.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    const Ranges& r = ranges[k];
    b2AABB box;
    box.lowerBound = box.upperBound = p.Positions()[r.first];
    for (int i = r.first; i < r.solidEnd; ++i) {
      box.lowerBound = b2Min(box.lowerBound, p.Positions()[i]);
      box.upperBound = b2Max(box.upperBound, p.Positions()[i]);
    }
    int inside = 0;
    for (int i = r.solidEnd; i < r.last; ++i) {
      const b2Vec2 at = p.Positions()[i];
      inside += at.x > box.lowerBound.x && at.x < box.upperBound.x && at.y > box.lowerBound.y && at.y < box.upperBound.y;
    }
    if (cases[k].keepsOut)
      EXPECT_EQ(inside, 0);
    else
      EXPECT_GT(inside, (r.last - r.solidEnd) / 2);
  }
}

TEST_F(PhysicsParticleTest, SpringGroupsShearWhereElasticGroupsKeepTheirShape) {
  // A box of 11 x 5 particles lies with its left half on a ledge: a spring group's overhang
  // shears down (its square mesh holds lengths, not angles); an elastic group keeps its angles,
  // so its two diagonals stay equal whatever it does as a whole.
  struct Case {
    const char* what;
    uint32_t flags;
    bool keepsShape;
  } cases[] = {{"spring", CPhysicsParticleSystem::kSpring, false},
               {"elastic", CPhysicsParticleSystem::kElastic, true}};
  CPhysicsWorld* w = MakeWorld();
  std::vector<int> firsts;
  float x = 100;
  for (const Case& c : cases) {
    Block(w, x - 40, 130, 40, 5);
    firsts.push_back(w->Particles().Count());
    Box(x, 100, 44, 19, c.flags, 0);
    ASSERT_EQ(w->Particles().Count() - firsts.back(), 55);
    x += 400;
  }
  for (int step = 0; step < 60; ++step) w->Update(60, false);
  const b2Vec2* at = w->Particles().Positions();
  for (size_t k = 0; k < firsts.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    const int f = firsts[k];
    // Corners: top left, bottom right; top right, bottom left.
    const float ratio = b2Distance(at[f], at[f + 54]) / b2Distance(at[f + 10], at[f + 44]);
    if (cases[k].keepsShape)
      EXPECT_NEAR(ratio, 1, 0.1);
    else
      EXPECT_GT(std::fabs(ratio - 1), 0.2);
  }
}

TEST_F(PhysicsParticleTest, GroupKindsSurviveWildStrengthsAndOverlaps) {
  // Every kind of group, with strengths that are not numbers or far out of range, made on top of
  // each other against a floor and stepped, also after the particle radius grows past the
  // groups: no particle leaves the finite plane and none is lost.
  CPhysicsWorld* w = MakeWorld();
  Floor(w, 200);
  const uint32_t kinds[][2] = {{0, CPhysicsParticleSystem::kRigidGroup},
                               {0, CPhysicsParticleSystem::kSolidGroup},
                               {0, CPhysicsParticleSystem::kRigidGroup | CPhysicsParticleSystem::kSolidGroup},
                               {CPhysicsParticleSystem::kSpring, CPhysicsParticleSystem::kSolidGroup},
                               {CPhysicsParticleSystem::kElastic | CPhysicsParticleSystem::kSpring, 0}};
  const double strengths[] = {NAN, 1e30, -1e30, 0, 1};
  for (size_t k = 0; k < std::size(kinds); ++k) {
    Call("physics_particle_group_begin",
         {Num(kinds[k][0]), Num(kinds[k][1]), Num(100 + 3.0 * static_cast<double>(k)), Num(150), Num(37), Num(0),
          Num(0), Num(720), Num(0), Num(1), Num(strengths[k]), Num(0)});
    Call("physics_particle_group_box", {Num(30), Num(20)});
    ASSERT_GE(Call("physics_particle_group_end"), 0);
  }
  const CPhysicsParticleSystem& p = w->Particles();
  const int n = p.Count();
  auto allFinite = [&p] {
    for (int i = 0; i < p.Count(); ++i)
      if (!std::isfinite(p.Positions()[i].x) || !std::isfinite(p.Positions()[i].y)) return false;
    return true;
  };
  for (int step = 0; step < 60; ++step) w->Update(60, false);
  EXPECT_TRUE(allFinite());
  Call("physics_particle_set_radius", {Num(400)});
  for (int step = 0; step < 30; ++step) w->Update(60, false);
  EXPECT_TRUE(allFinite());
  EXPECT_EQ(p.Count(), n);
}

}  // namespace
