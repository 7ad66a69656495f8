// The particle built-ins through the built-in table: the registration order with the "colour"
// spellings, results and defaults for missing systems, types and emitters, the debug texts, and
// the update's profiler node.
#include <gtest/gtest.h>

#include <string>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/Random.h"
#include "particles/Function_Particle.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleSystem.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"

namespace {

using builtin_call::CallNum;
using builtin_call::Num;

// Each test starts with a fresh memory manager, the particle built-ins registered, the particle
// state reset and the random generator seeded, so counts and handles start from the same place
// every time.
class ParticleBuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    int id = -1;
    // Registration only runs when "part_type_create" is not yet in the table, so running SetUp for
    // test after test does not add the built-ins twice.
    if (!Code_Function_Find("part_type_create", &id)) InitParticlesFunctions();
    INITIALIZE_Particle_Main();
    // The fixed seed 5 makes any random choice in the particle code repeat from run to run.
    InitRandom(5);
  }
  void TearDown() override { INITIALIZE_Particle_Main(); }
  // Looks a built-in up by name and returns its table index; a missing name fails the expectation
  // with the name in the message and gives -1.
  static int Index(const char* name) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    return id;
  }
};

TEST_F(ParticleBuiltinTest, RegisteredInOrderWithTheColourSpellingsAfterColor3) {
  const int first = Index("part_type_create");
  // The particle built-ins take 61 consecutive slots, from part_type_create at offset 0 to
  // effect_clear at offset 60.
  EXPECT_EQ(Index("effect_clear") - first, 60);
  const char* afterColor3[] = {"part_type_colour_mix", "part_type_colour_rgb", "part_type_colour_hsv",
                               "part_type_colour1",    "part_type_colour2",    "part_type_colour3",
                               "part_type_alpha1"};
  const int color3 = Index("part_type_color3");
  // If part_type_color3 sits at index c, then part_type_colour_mix is at c + 1 and so on, up to
  // part_type_alpha1 at c + 7.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Index(afterColor3[i]), color3 + 1 + i) << afterColor3[i];
  EXPECT_EQ(Index("part_particles_create_colour"), Index("part_particles_create_color") + 1);
  EXPECT_EQ(the_functions[Index("part_emitter_region")].f_argnumb, 8);
  EXPECT_EQ(the_functions[Index("part_system_create_layer")].f_argnumb, 2);
  // Both spellings share one handler.
  EXPECT_EQ(the_functions[Index("part_type_colour2")].f_routine, the_functions[Index("part_type_color2")].f_routine);
}

TEST_F(ParticleBuiltinTest, CallsReachTheOperationsAndMissingNumbersGiveDefaults) {
  const double t = CallNum("part_type_create");
  const double ps = CallNum("part_system_create");
  EXPECT_EQ(CallNum("part_system_exists", {Num(ps)}), 1);
  EXPECT_EQ(CallNum("part_type_exists", {Num(t)}), 1);
  // A life of 3 to 3 gives every particle exactly three updates; the three part_system_update
  // calls below bring the count from 8 to 0.
  CallNum("part_type_life", {Num(t), Num(3), Num(3)});
  CallNum("part_type_colour1", {Num(t), Num(0xFF)});
  // Four particles take the type's colour 0xFF, and the coloured create adds a fifth in green: 4 +
  // 1 = 5, with particle 4 holding 0x00FF00.
  CallNum("part_particles_create", {Num(ps), Num(10), Num(20), Num(t), Num(4)});
  CallNum("part_particles_create_colour", {Num(ps), Num(10), Num(20), Num(t), Num(0x00FF00), Num(1)});
  EXPECT_EQ(CallNum("part_particles_count", {Num(ps)}), 5);
  const RParticleSystem* s = ParticleSystem_Get(static_cast<int>(ps));
  EXPECT_EQ(s->particles[0].colour, 0xFFu);
  EXPECT_EQ(s->particles[4].colour, 0x00FF00u);
  EXPECT_FLOAT_EQ(s->particles[0].y, 20);
  const double em = CallNum("part_emitter_create", {Num(ps)});
  EXPECT_EQ(CallNum("part_emitter_exists", {Num(ps), Num(em)}), 1);
  CallNum("part_emitter_region", {Num(ps), Num(em), Num(0), Num(10), Num(0), Num(10), Num(0), Num(0)});
  // A burst of 3 on top of the 5 particles gives 8.
  CallNum("part_emitter_burst", {Num(ps), Num(em), Num(t), Num(3)});
  EXPECT_EQ(CallNum("part_particles_count", {Num(ps)}), 8);
  // With automatic update off, ParticleSystem_UpdateAll leaves this system alone and the count
  // stays at 8.
  CallNum("part_system_automatic_update", {Num(ps), Num(0)});
  ParticleSystem_UpdateAll();
  EXPECT_EQ(CallNum("part_particles_count", {Num(ps)}), 8);
  for (int i = 0; i < 3; ++i) CallNum("part_system_update", {Num(ps)});
  EXPECT_EQ(CallNum("part_particles_count", {Num(ps)}), 0);
  CallNum("effect_create_above", {Num(1), Num(0), Num(0), Num(1), Num(0)});
  // The effect built-in makes its two systems on first use, so with ps there are 1 + 2 = 3.
  EXPECT_EQ(CountParticleSystems(), 3);

  // Missing numbers: -1, 0 or nothing, and the two debug texts of particle creation.
  ConsoleCapture console;
  // -1 and 99 both name no system: -1 is a negative handle, and 99 lies past every system made
  // here.
  for (double bad : {-1.0, 99.0}) {
    EXPECT_EQ(CallNum("part_system_exists", {Num(bad)}), 0);
    EXPECT_EQ(CallNum("part_type_exists", {Num(bad)}), 0);
    EXPECT_EQ(CallNum("part_particles_count", {Num(bad)}), 0);
    EXPECT_EQ(CallNum("part_emitter_create", {Num(bad)}), -1);
    EXPECT_EQ(CallNum("part_emitter_exists", {Num(ps), Num(bad)}), 0);
    EXPECT_EQ(CallNum("part_system_get_layer", {Num(bad)}), -1);
    CallNum("part_particles_create", {Num(bad), Num(0), Num(0), Num(t), Num(1)});
  }
  // Each of the two missing systems prints the system text once, so it is counted twice.
  EXPECT_EQ(console.Count("part_particles_create :: particle system does not exist!"), 2);
  // A count of 0 on a valid system and type prints nothing, so only the missing type 77 prints the
  // type text.
  CallNum("part_particles_create", {Num(ps), Num(0), Num(0), Num(t), Num(0)});
  CallNum("part_particles_create", {Num(ps), Num(0), Num(0), Num(77), Num(1)});
  EXPECT_EQ(console.Count("part_particles_create :: particle type does not exist!"), 1);
  CallNum("part_system_destroy", {Num(ps)});
  EXPECT_EQ(CallNum("part_system_exists", {Num(ps)}), 0);
  // Without a room, no layer is found: nothing is made, and a move answers -1.
  EXPECT_EQ(CallNum("part_system_create_layer", {builtin_call::Str("FX")}), -1);
  // Destroying ps brings the 3 systems down to 2, and the failed layer create adds none.
  EXPECT_EQ(CountParticleSystems(), 2);
  EXPECT_EQ(CallNum("part_system_layer", {Num(ps), Num(0)}), -1);
}

TEST_F(ParticleBuiltinTest, TheUpdateOfAllSystemsIsAProfiledEngineStage) {
  CallNum("part_system_create");
  // Both updates fall inside one profiled frame, so their calls land in that frame's nodes.
  g_Profiler.Init(nullptr, 0);
  g_Profiler.Enable(true);
  g_Profiler.BeginFrame();
  ParticleSystem_UpdateAll();
  ParticleSystem_UpdateAll();
  g_Profiler.EndFrame();
  // The key puts the engine type above bit 28 and the stage number in the low bits.
  const uint32_t key = static_cast<uint32_t>(TYPE_ENGINE) << 28 | ePRF_ParticleSystem_UpdateAll;
  uint64_t calls = 0;
  // Calls are summed over every node with the key, so two nodes carrying the same stage still add
  // up to 2.
  for (int i = 0; i < g_Profiler.m_nodeCount; ++i)
    if (g_Profiler.m_pNodes[i].key == key) calls += g_Profiler.m_pNodes[i].calls;
  g_Profiler.Clean();
  EXPECT_EQ(calls, 2u);
}

}  // namespace
