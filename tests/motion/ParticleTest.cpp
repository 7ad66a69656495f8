// Particle types, systems, emitters and the per-step update, on the seeded generator: the picks
// and colour rules of a type, the emitter regions and bursts, spawning on death and step, and bad
// numbers and values that must be ignored without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Colour.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/Random.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleSystem.h"
#include "support/ConsoleCapture.h"

namespace {

// Each test starts from a fresh particle state with the generator seeded at 1234, so the counted
// spreads and bounds below come out the same on every run.
class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITIALIZE_Particle_Main();
    InitRandom(1234);
    // The old flag is saved before it is overwritten so TearDown can put it back; swapping these
    // two steps would lose the value.
    m_noWindow = g_fNoErrorWindow;
    g_fNoErrorWindow = true;
  }
  void TearDown() override {
    // Resetting again on teardown leaves no types, systems or emitters behind for the next test.
    INITIALIZE_Particle_Main();
    g_fNoErrorWindow = m_noWindow;
  }
  // A fresh system with one particle of type t at (x, y).
  static int SystemWith(int t, float x = 0, float y = 0) {
    const int ps = ParticleSystem_Create(-1, true);
    ParticleSystem_Particles_Create(ps, t, x, y, 1);
    return ps;
  }
  // Reads particle i straight from the system's particle storage, so a test sees colour, age and
  // position exactly as the last create or update left them.
  static const RParticle& P(int ps, int i) { return ParticleSystem_Get(ps)->particles[static_cast<size_t>(i)]; }
  bool m_noWindow = false;
};

TEST_F(ParticleTest, TypeDefaultsClearAndAlphaRules) {
  const int t = ParticleType_Create();
  const int ps = SystemWith(t);
  const RParticle& p = P(ps, 0);
  // A new type's defaults are read off a spawned particle: white, full alpha, size 1, life 100 and
  // no speed.
  EXPECT_EQ(p.colour, 0xFFFFFFu);
  EXPECT_EQ(p.alpha, 1);
  EXPECT_EQ(p.size, 1);
  EXPECT_EQ(p.life, 100);
  EXPECT_EQ(p.speed, 0);
  EXPECT_EQ(ParticleType_Get(t)->shape, 0);

  // Alpha2 fills the middle alpha with the mean of its two ends, (1 + 0) / 2 = 0.5, and alpha3
  // takes the second end.
  ParticleType_Alpha2(t, 1, 0);
  const RParticleType* type = ParticleType_Get(t);
  EXPECT_EQ(type->alpha1, 1);
  EXPECT_EQ(type->alpha2, 0.5f);
  EXPECT_EQ(type->alpha3, 0);
  // Clearing keeps only the additive flag.
  ParticleType_Blend(t, true);
  // Blend and size are set before Clear so the test can tell what survives: additive stays, while
  // size and alpha return to 1.
  ParticleType_Size(t, 3, 4, 0, 0);
  ParticleType_Clear(t);
  EXPECT_TRUE(type->additive);
  EXPECT_EQ(type->sizeMin, 1);
  EXPECT_EQ(type->alpha2, 1);
  // A destroyed type's number is reused; counts follow the slots.
  const int u = ParticleType_Create();
  ParticleType_Destroy(t);
  EXPECT_EQ(CountParticleTypes(), 1);
  EXPECT_EQ(ParticleType_Create(), t);
  EXPECT_NE(u, t);
}

TEST_F(ParticleTest, PicksTakeTheMinimumOfAnEmptyRangeAndTruncateLives) {
  const int t = ParticleType_Create();
  // The size range 0.4 to 0.3 is empty, so every particle must take the minimum 0.4; lives 10 to
  // 12 must give only 10 or 11, never the upper bound.
  ParticleType_Size(t, 0.4f, 0.3f, 0, 0);
  ParticleType_Life(t, 10, 12);
  const int ps = ParticleSystem_Create(-1, true);
  ParticleSystem_Particles_Create(ps, t, 0, 0, 200);
  // With 200 particles both 10 and 11 should turn up; seeing only one would mean the life is not
  // spread over the range.
  bool saw10 = false, saw11 = false;
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(P(ps, i).size, 0.4f);
    ASSERT_TRUE(P(ps, i).life == 10 || P(ps, i).life == 11) << P(ps, i).life;
    saw10 |= P(ps, i).life == 10;
    saw11 |= P(ps, i).life == 11;
  }
  EXPECT_TRUE(saw10 && saw11);
  // An empty range draws nothing, whatever the distribution.
  for (int d : {0, 1, 2}) {
    // For each distribution, the generator is reseeded to 99 before MyRandom and again before a
    // reference draw; equal next numbers show that MyRandom(5, 5, d) returned 5 without taking a
    // number.
    const uint32_t before = QZRandom();
    InitRandom(99);
    EXPECT_EQ(MyRandom(5, 5, d), 5);
    const uint32_t next = QZRandom();
    InitRandom(99);
    EXPECT_EQ(next, QZRandom()) << "distribution " << d << " drew a number";
    (void)before;
  }
}

TEST_F(ParticleTest, ThreeColoursOverALifeOfTen) {
  const uint32_t c1 = 0x0000FF, c2 = 0x00FF00, c3 = 0xFF0000;
  const int t = ParticleType_Create();
  ParticleType_Life(t, 10, 10);
  ParticleType_Color3(t, c1, c2, c3);
  const int ps = SystemWith(t);
  const struct {
    int age;
    uint32_t colour;
  } cases[] = {{0, c1}, {3, Color_Merge(c1, c2, 0.6f)}, {5, c2}, {8, Color_Merge(c2, c3, 0.6f)}};
  int age = 0;
  for (const auto& c : cases) {
    // The cases are in rising age, so updates only ever move forward and no case needs a rewind.
    while (age < c.age) {
      ParticleSystem_Update(ps);
      ++age;
    }
    EXPECT_EQ(P(ps, 0).age, c.age);
    EXPECT_EQ(P(ps, 0).colour, c.colour) << "age " << c.age;
  }
  // A colour given at creation lasts for a one-colour type, and only until the first update for a
  // two-colour one.
  const int one = ParticleType_Create(), two = ParticleType_Create();
  // Color2 is given the same colour twice, so the change seen after the update comes from the type
  // now having two colours, not from a new value.
  ParticleType_Color2(two, c1, c1);
  const int ps2 = ParticleSystem_Create(-1, true);
  ParticleSystem_Particles_Create_Color(ps2, one, 0, 0, 0x123456, 1);
  ParticleSystem_Particles_Create_Color(ps2, two, 0, 0, 0x123456, 1);
  ParticleSystem_Update(ps2);
  EXPECT_EQ(P(ps2, 0).colour, 0x123456u);
  EXPECT_EQ(P(ps2, 1).colour, c1);
}

TEST_F(ParticleTest, BurstsAndRegions) {
  const int t = ParticleType_Create();
  const int ps = ParticleSystem_Create(-1, true);
  const int em = ParticleSystem_Emitter_Create(ps);
  // A rectangle of 0 to 100 on both axes with a linear spread, used only for the burst-rate check.
  ParticleSystem_Emitter_Region(ps, em, 0, 100, 0, 100, eEmitter_Rectangle, eEmitter_Linear);
  // -4: one particle about one call in four, never more.
  int total = 0;
  for (int i = 0; i < 4000; ++i) {
    const int before = ParticleSystem_Particles_Count(ps);
    // A negative count of -4 makes one particle with chance 1/4; over 4000 calls about 1000 are
    // expected, and the 850 to 1150 window leaves room for chance.
    ParticleSystem_Emitter_Burst(ps, em, t, -4);
    const int made = ParticleSystem_Particles_Count(ps) - before;
    ASSERT_LE(made, 1);
    total += made;
  }
  EXPECT_GT(total, 850);
  EXPECT_LT(total, 1150);

  const struct {
    int shape, distribution;
  } regions[] = {{eEmitter_Ellipse, eEmitter_Linear},   {eEmitter_Ellipse, eEmitter_InvGaussian},
                 {eEmitter_Diamond, eEmitter_Gaussian}, {eEmitter_Line, eEmitter_Linear},
                 {eEmitter_Line, eEmitter_InvGaussian}};
  for (const auto& r : regions) {
    ParticleSystem_Particles_Clear(ps);
    // The region spans x 100 to 200 and y 50 to 250; u and v map each particle into the unit
    // square, so every shape test is in fractions of the box.
    ParticleSystem_Emitter_Region(ps, em, 100, 200, 50, 250, r.shape, r.distribution);
    ParticleSystem_Emitter_Burst(ps, em, t, 2000);
    ASSERT_EQ(ParticleSystem_Particles_Count(ps), 2000);
    for (int i = 0; i < 2000; ++i) {
      const float u = (P(ps, i).x - 100) / 100, v = (P(ps, i).y - 50) / 200;
      ASSERT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1) << u << " " << v;
      if (r.shape == eEmitter_Ellipse) {
        // Ellipse: inside the circle of radius 0.5 round (0.5, 0.5) in box fractions, with 1e-5
        // slack for float rounding.
        ASSERT_LE((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f), 0.25f + 1e-5f);
      } else if (r.shape == eEmitter_Diamond) {
        // Diamond: the sum of the distances from the middle along each axis is at most 0.5.
        ASSERT_LE(std::fabs(u - 0.5f) + std::fabs(v - 0.5f), 0.5f + 1e-5f);
      } else {
        // Line: the particles lie on the diagonal from (100, 50) to (200, 250), so u equals v
        // whatever the distribution along it.
        ASSERT_NEAR(u, v, 1e-5f) << "distribution " << r.distribution;
      }
    }
  }
  // A stream bursts every update; an emitter not in use does nothing.
  ParticleSystem_Particles_Clear(ps);
  // Three per update for two updates gives 6, and none die because the default life is 100.
  ParticleSystem_Emitter_Stream(ps, em, t, 3);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps), 6);
  ParticleSystem_Emitter_Destroy(ps, em);
  EXPECT_FALSE(ParticleSystem_Emitter_Exists(ps, em));
  // This was the only emitter, so the count of emitters in use falls to 0.
  EXPECT_EQ(activeParticleEmitters, 0);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps), 6);
  EXPECT_EQ(ParticleSystem_Emitter_Create(ps), em);  // the free slot is reused
}

TEST_F(ParticleTest, DeathAndStepSpawning) {
  const int d = ParticleType_Create(), t = ParticleType_Create();
  // d lives long enough to survive the checks; t lives 2 updates and moves 10 per update along x.
  ParticleType_Life(d, 50, 50);
  ParticleType_Life(t, 2, 2);
  ParticleType_Death(t, 3, d);
  ParticleType_Speed(t, 10, 10, 0, 0);
  const int ps = SystemWith(t, 5, 7);
  ParticleSystem_Update(ps);  // t moves to (15, 7)
  ParticleSystem_Update(ps);  // t dies there: three of d, aged in the same update
  ASSERT_EQ(ParticleSystem_Particles_Count(ps), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(P(ps, i).type, d);
    EXPECT_EQ(P(ps, i).age, 1);
    // Checking xprevious shows the newborns started at t's death place; they were aged in the same
    // update and stayed there with no speed.
    EXPECT_FLOAT_EQ(P(ps, i).xprevious, 15);
    EXPECT_FLOAT_EQ(P(ps, i).y, 7);
  }
  // A negative death number: one particle with chance 1/n.
  ParticleType_Death(t, -2, d);
  const int ps2 = ParticleSystem_Create(-1, true);
  ParticleSystem_Particles_Create(ps2, t, 0, 0, 1000);
  ParticleSystem_Update(ps2);
  ParticleSystem_Update(ps2);
  EXPECT_GT(ParticleSystem_Particles_Count(ps2), 400);
  EXPECT_LT(ParticleSystem_Particles_Count(ps2), 600);

  // A step type equal to its own type reports and spawns nothing.
  const int self = ParticleType_Create();
  // A type whose step type is itself reports an error through Display_Error_Message, and the
  // update leaves the single particle alone.
  ParticleType_Step(self, 1, self);
  const int ps3 = SystemWith(self);
  ParticleSystem_Update(ps3);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps3), 1);
  ASSERT_NE(Display_Error_Message, nullptr);
  EXPECT_STREQ(Display_Error_Message->m_thing, "Error: a particle cannot spawn another of the same type");

}

TEST_F(ParticleTest, NewbornsSpawnInTheUpdateThatMadeThem) {
  // A (life 2) dies into one B of life 1, which dies at once into two C.
  const int a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
  ParticleType_Life(a, 2, 2);
  ParticleType_Death(a, 1, b);
  ParticleType_Life(b, 1, 1);
  ParticleType_Death(b, 2, c);
  const int deaths = SystemWith(a);
  // After two updates a dies into b. b has life 1 and dies within the same update into two c, so
  // the count is 2 rather than 1.
  ParticleSystem_Update(deaths);
  ParticleSystem_Update(deaths);
  ASSERT_EQ(ParticleSystem_Particles_Count(deaths), 2);
  EXPECT_EQ(P(deaths, 0).type, c);
  EXPECT_EQ(P(deaths, 1).type, c);

  // A step chain: A makes a B, which makes a C, all in one update.
  const int sa = ParticleType_Create(), sb = ParticleType_Create(), sc = ParticleType_Create();
  ParticleType_Step(sa, 1, sb);
  ParticleType_Step(sb, 1, sc);
  const int steps = SystemWith(sa);
  ParticleSystem_Update(steps);
  ASSERT_EQ(ParticleSystem_Particles_Count(steps), 3);
  // Index 2 is the last made, sc. Its age of 1 shows that a newborn is aged in the update that
  // made it.
  EXPECT_EQ(P(steps, 2).type, sc);
  EXPECT_EQ(P(steps, 2).age, 1);
}

TEST_F(ParticleTest, TypesSpawningEachOtherFillTheSystemAndTheUpdateEnds) {
  // On step the living fill the system; on death (life 1) every particle dies and the chain of
  // newborns would never end.
  struct Case {
    bool onDeath;
    int remaining;
  };
  // Step spawning ends with the system at kMaxParticlesPerSystem; death spawning ends with 0,
  // since each newborn of life 1 dies too. Either chain stops at the system's limit with one "is
  // full" message.
  for (const Case& k : {Case{false, kMaxParticlesPerSystem}, Case{true, 0}}) {
    // Reinitialised per case so the second case starts with no types or systems from the first.
    INITIALIZE_Particle_Main();
    const int a = ParticleType_Create(), b = ParticleType_Create();
    if (k.onDeath) {
      ParticleType_Life(a, 1, 1);
      ParticleType_Life(b, 1, 1);
      ParticleType_Death(a, 1, b);
      ParticleType_Death(b, 1, a);
    } else {
      ParticleType_Step(a, 1, b);
      ParticleType_Step(b, 1, a);
    }
    const int ps = SystemWith(a);
    // The capture collects everything printed from here on, so the later count covers both
    // updates.
    ConsoleCapture console;
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), k.remaining) << k.onDeath;
    EXPECT_EQ(console.Count("is full"), 1) << k.onDeath;
    // The next update walks the whole system again, every particle aged once more.
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), k.remaining) << k.onDeath;
    // The second update refills the full step system and reports once more; the empty death system
    // spawns nothing and adds no message.
    EXPECT_EQ(console.Count("is full"), k.onDeath ? 1 : 2);
    if (k.remaining > 0) {
      // The last slot of the full system has age 2, so the second update reached even the
      // particles made last.
      EXPECT_EQ(P(ps, k.remaining - 1).age, 2);
    }
  }
}

TEST_F(ParticleTest, MotionGravityAndTheFallingAlpha) {
  const int t = ParticleType_Create();
  ParticleType_Speed(t, 2, 2, 0, 0);
  ParticleType_Direction(t, 0, 0, 0, 0);
  // Gravity of 1 at 270 degrees points down on screen, adding 1 to y per update.
  ParticleType_Gravity(t, 1, 270);
  ParticleType_Life(t, 10, 10);
  ParticleType_Alpha3(t, 1, 0.5f, 0);
  const int ps = SystemWith(t, 100, 100);
  ParticleSystem_Update(ps);
  const RParticle& p = P(ps, 0);
  // Velocity (2, 0) plus gravity (0, 1 down): heading atan(1/2) below the x axis.
  EXPECT_NEAR(p.speed, std::sqrt(5.0f), 1e-5);
  EXPECT_NEAR(ParticleDirection(p), 360 - std::atan2(1.0, 2.0) * 180 / M_PI, 1e-3);
  // One update moves the particle by the summed velocity (2, 1), from (100, 100) to (102, 101).
  EXPECT_NEAR(p.x, 102, 1e-4);
  EXPECT_NEAR(p.y, 101, 1e-4);
  EXPECT_FLOAT_EQ(p.alpha, 0.8f * 1 + 0.2f * 0.5f);  // a = 0.2
  // Six more updates bring the age to 7, past the middle, so alpha is 0.4 of the way from 0.5 to
  // 0: 0.6 * 0.5 + 0.4 * 0 = 0.3.
  for (int i = 0; i < 6; ++i) ParticleSystem_Update(ps);
  EXPECT_NEAR(P(ps, 0).alpha, 0.6f * 0.5f, 1e-6);  // age 7: a = 1.4
  float dir = 0, len = 0;
  // With y down, (0, 3) points straight down and gives 270; (-1, 0) gives 180, checked within a
  // tolerance rather than exactly.
  Vector_To_Direction(0, 3, dir, len);
  EXPECT_EQ(dir, 270);
  Vector_To_Direction(-1, 0, dir, len);
  EXPECT_NEAR(dir, 180, 1e-4);
}

TEST_F(ParticleTest, ASteadyStreamReusesItsArray) {
  const int t = ParticleType_Create();
  ParticleType_Life(t, 10, 10);
  const int ps = ParticleSystem_Create(-1, true);
  const int em = ParticleSystem_Emitter_Create(ps);
  // 30 per update with life 10 levels off at 30 * 10 = 300 living particles after the 20 warm-up
  // updates.
  ParticleSystem_Emitter_Stream(ps, em, t, 30);
  for (int i = 0; i < 20; ++i) ParticleSystem_Update(ps);
  const RParticleSystem* s = ParticleSystem_Get(ps);
  const RParticle* array = s->particles.data();
  const size_t capacity = s->particles.size();
  for (int i = 0; i < 200; ++i) {
    ParticleSystem_Update(ps);
    // Over 200 more updates the storage pointer and size must not change, so dead slots are reused
    // and the array does not grow.
    ASSERT_EQ(s->particles.data(), array);
  }
  EXPECT_EQ(s->particles.size(), capacity);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps), 300);
}

TEST_F(ParticleTest, BadNumbersAndValuesAreIgnored) {
  const int ps = ParticleSystem_Create(-1, true);
  // Only system ps exists and no types, so -1, 7 and 1 << 30 name nothing. Each call must give its
  // empty result (false, 0 or -1) or do nothing.
  for (int bad : {-1, 7, 1 << 30}) {
    ParticleType_Size(bad, 1, 2, 3, 4);
    EXPECT_FALSE(ParticleType_Exists(bad));
    EXPECT_FALSE(ParticleSystem_Exists(bad));
    EXPECT_EQ(ParticleSystem_Particles_Count(bad), 0);
    EXPECT_EQ(ParticleSystem_Emitter_Create(bad), -1);
    EXPECT_FALSE(ParticleSystem_Emitter_Exists(ps, bad));
    ParticleSystem_Emitter_Burst(ps, bad, 0, 10);
    ParticleSystem_Emitter_Region(ps, bad, 0, 1, 0, 1, 0, 0);
    ParticleSystem_Update(bad);
    ParticleSystem_Draw(bad);
  }
  {
    ConsoleCapture console;
    // A missing system (9), type (3) or emitter (4) each print one message naming the built-in,
    // and no particles are added.
    ParticleSystem_Particles_Create(9, 0, 0, 0, 5);
    ParticleSystem_Particles_Create(ps, 3, 0, 0, 5);
    ParticleSystem_Emitter_Stream(9, 0, 0, 1);
    ParticleSystem_Emitter_Stream(ps, 4, 0, 1);
    EXPECT_EQ(console.Count("part_particles_create :: particle system does not exist!"), 1);
    EXPECT_EQ(console.Count("part_particles_create :: particle type does not exist!"), 1);
    EXPECT_EQ(console.Count("part_emitter_stream :: particle system does not exist!"), 1);
    EXPECT_EQ(console.Count("part_emitter_stream :: specified emitter does not exist"), 1);
  }
  EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);

  // NaN and huge settings: the update keeps running and the system stays bounded.
  const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 3e38f;
  const int t = ParticleType_Create();
  ParticleType_Size(t, nan, huge, huge, nan);
  ParticleType_Speed(t, huge, huge, huge, nan);
  ParticleType_Direction(t, nan, huge, nan, huge);
  ParticleType_Gravity(t, huge, nan);
  ParticleType_Life(t, INT32_MAX, INT32_MIN);
  ParticleType_Alpha3(t, nan, huge, -huge);
  ParticleType_Color_RGB(t, -5, INT32_MAX, 0, -1, INT32_MIN, 7);
  ParticleType_Color_HSV(t, -5, INT32_MAX, 0, -1, INT32_MIN, 7);
  const int em = ParticleSystem_Emitter_Create(ps);
  ParticleSystem_Emitter_Region(ps, em, nan, huge, -huge, nan, eEmitter_Ellipse, eEmitter_Gaussian);
  ParticleSystem_Emitter_Burst(ps, em, t, 50);
  ParticleSystem_Emitter_Region(ps, em, nan, huge, -huge, nan, eEmitter_Diamond, 77);
  ParticleSystem_Emitter_Stream(ps, em, t, INT32_MIN);
  // Asking for INT32_MAX particles stops at kMaxParticlesPerSystem.
  ParticleSystem_Particles_Create(ps, t, nan, huge, INT32_MAX);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps), kMaxParticlesPerSystem);
  ParticleSystem_Particles_Clear(ps);
  ParticleSystem_Particles_Create(ps, t, nan, huge, 100);
  for (int i = 0; i < 3; ++i) ParticleSystem_Update(ps);
  // Only an upper bound is checked: the 100 made here plus one more.
  EXPECT_LE(ParticleSystem_Particles_Count(ps), 101);
}

}  // namespace
