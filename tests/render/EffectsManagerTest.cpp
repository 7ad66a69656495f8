// The effects manager's temporary surfaces: a surface released in one step is lent again in the
// next and freed by the cleanup at the end of the step after; sizes are matched exactly. And the
// step copies a layer's requested effect flag and steps a shared effect once.
#include <gtest/gtest.h>

#include <set>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "render/EffectInstance.h"
#include "render/EffectsManager.h"

namespace {

std::set<int> g_live;
int g_nextSurface = 100;

int FakeCreate(int, int) {
  g_live.insert(g_nextSurface);
  return g_nextSurface++;
}
bool FakeExists(int id) { return g_live.count(id) != 0; }
void FakeFree(int id) { g_live.erase(id); }

// Two layers holding the same effect instance, one of them asking for its effect to be enabled.
RValue g_effect;
uint8_t g_enabled[2];
uint8_t g_requested[2];
void TwoLayers(CRoom*, void (*visit)(EffectLayerState&, void*), void* context) {
  for (int i = 0; i < 2; ++i) {
    EffectLayerState layer{&g_effect, &g_enabled[i], g_requested[i], true};
    visit(layer, context);
  }
}

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    saved = g_EffectsWorld;
    g_EffectsWorld.createSurface = FakeCreate;
    g_EffectsWorld.surfaceExists = FakeExists;
    g_EffectsWorld.freeSurface = FakeFree;
    g_live.clear();
  }
  void TearDown() override {
    manager.Clean();
    g_EffectsWorld = saved;
  }
  EffectsWorldHooks saved;
  EffectsManager manager;
};

}  // namespace

TEST_F(EffectsTest, TemporarySurfaceLivesOneStepAfterItsRelease) {
  const int a = manager.AcquireTempSurface(64, 32);
  manager.ReleaseTempSurface(a);  // released in step n
  manager.StepEffectsForRoom(nullptr);
  EXPECT_EQ(manager.AcquireTempSurface(64, 32), a) << "reusable in step n + 1";
  EXPECT_NE(manager.AcquireTempSurface(64, 32), a) << "in use: a second one is made";
  EXPECT_NE(manager.AcquireTempSurface(32, 64), a) << "sizes match exactly";
  manager.ReleaseTempSurface(a);  // released again in step n + 1
  manager.StepEffectsForRoom(nullptr);
  manager.StepEffectsForRoom(nullptr);
  EXPECT_TRUE(FakeExists(a)) << "kept through the step after its release";
  manager.StepEffectsForRoom(nullptr);
  EXPECT_FALSE(FakeExists(a)) << "freed at the end of the second step after its release";
  EXPECT_EQ(manager.m_NumTempSurfaces, 2) << "the two still lent stay";
}

TEST_F(EffectsTest, StepCopiesTheRequestedFlagAndStepsASharedEffectOnce) {
  g_EffectsWorld.forEachEffectLayer = TwoLayers;
  auto* effect = new EffectInstance(nullptr, nullptr);
  g_effect.pObj = effect;
  g_effect.flags = 0;
  g_effect.kind = VALUE_OBJECT;
  EXPECT_TRUE(manager.IsRValueAnEffect(&g_effect));
  EXPECT_EQ(manager.GetEffectFromRValue(&g_effect), nullptr) << "no host yet";
  g_requested[0] = 1;
  g_requested[1] = 1;
  manager.StepEffectsForRoom(nullptr);
  EXPECT_EQ(g_enabled[0], 1);
  EXPECT_EQ(effect->m_LastStepFrame, 0);
  g_requested[1] = 0;
  manager.StepEffectsForRoom(nullptr);
  EXPECT_EQ(g_enabled[1], 0) << "disabling takes effect at the next step";
  EXPECT_EQ(effect->m_LastStepFrame, 1);
  g_effect.kind = VALUE_UNDEFINED;
  delete effect;
}
