// The legacy effects: the speed factor from the game speed and the measured rate, a ring scaled by
// it, and the systems and types an effect makes on first use.
#include <gtest/gtest.h>

#include "core/Random.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleEffect.h"
#include "particles/ParticleSystem.h"
#include "run/MainLoop.h"

namespace {

class ParticleEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITIALIZE_Particle_Main();
    InitRandom(7);
    m_vesk = g_isVesk;
    m_fps = Fps;
    g_isVesk = true;
  }
  void TearDown() override {
    INITIALIZE_Particle_Main();
    g_isVesk = m_vesk;
    Fps = m_fps;
    g_GameTimer.SetFrameRate(0);
  }
  static void Speeds(double game, double measured) {
    g_GameTimer.SetFrameRate(game);
    Fps = static_cast<int>(measured);
  }
  bool m_vesk = false;
  int m_fps = 0;
};

TEST_F(ParticleEffectTest, SpeedFactor) {
  const struct {
    double game, measured;
    float f;
  } cases[] = {{60, 60, 0.5f}, {60, 40, 0.75f}, {60, 55, 0.5f}, {30, 60, 1}, {25, 10, 1}, {60, 20, 1}};
  for (const auto& c : cases) {
    Speeds(c.game, c.measured);
    EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.f) << c.game << " at " << c.measured;
  }
}

TEST_F(ParticleEffectTest, AMediumRingAtHalfSpeed) {
  Speeds(60, 60);
  bool lives[31] = {};
  for (int i = 0; i < 200; ++i) {
    Effect_Create(false, 1, 10, 20, 1, 0x00FF00);
    const RParticleSystem* s = ParticleSystem_Get(ps_above);
    const RParticle& p = s->particles[static_cast<size_t>(s->count - 1)];
    ASSERT_GE(p.life, 26);
    ASSERT_LE(p.life, 29);
    lives[p.life] = true;
    EXPECT_EQ(p.colour, 0x00FF00u);
  }
  EXPECT_TRUE(lives[26] && lives[29]);
  ParticleSystem_Particles_Clear(ps_above);
  Effect_Create(false, 1, 10, 20, 1, 0);
  ParticleSystem_Update(ps_above);
  ParticleSystem_Update(ps_above);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(ps_above)->particles[0].size, 0.25f);
  // Effect_Clear empties both systems and keeps them.
  Effect_Create(true, 0, 0, 0, 2, 0);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 21);
  Effect_Clear();
  EXPECT_EQ(ParticleSystem_Particles_Count(ps_below) + ParticleSystem_Particles_Count(ps_above), 0);
  EXPECT_TRUE(ParticleSystem_Exists(ps_below));
}

TEST_F(ParticleEffectTest, UnknownKindsStillMakeTheSystemsAndTypesOnce) {
  for (int kind : {12, -1}) {
    Effect_Create(true, kind, 0, 0, 1, 0);
    EXPECT_EQ(CountParticleTypes(), 35);
    EXPECT_EQ(CountParticleSystems(), 2);
  }
  EXPECT_FLOAT_EQ(ParticleSystem_Get(ps_below)->depth, 50);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(ps_above)->depth, -15000);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 0);
  // Without a room, rain and snow make nothing; every other kind makes its particles.
  for (int kind = 0; kind < 12; ++kind) Effect_Create(true, kind, 50, 50, 0, 0xFF);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 21 + 1 + 1 + 75 + 6 + 6 + 1 + 1 + 1 + 1);
  // A destroyed system and destroyed types are made again.
  ParticleSystem_Destroy(ps_below);
  ParticleType_DestroyAll();
  Effect_Create(true, 1, 0, 0, 1, 0);
  EXPECT_EQ(CountParticleTypes(), 35);
  EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 1);
}

}  // namespace
