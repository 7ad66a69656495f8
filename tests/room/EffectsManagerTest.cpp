// The effects manager in the running room: a temporary surface released in one step is lent again
// in the next and freed by the cleanup at the end of the step after; sizes are matched exactly. And
// the step copies each effect layer's requested flag and steps an effect two layers share once.
#include <gtest/gtest.h>

#include "RoomDrawFixture.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "draw/Surface.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "room/Layer.h"
#include "room/LayerManager.h"

namespace roomdraw {
namespace {

class EffectsManagerTest : public RoomDrawTest {
 protected:
  void TearDown() override {
    manager.Clean();
    RoomDrawTest::TearDown();
  }
  EffectsManager manager;
};

}  // namespace

TEST_F(EffectsManagerTest, TemporarySurfaceLivesOneStepAfterItsRelease) {
  const int a = manager.AcquireTempSurface(64, 32);
  ASSERT_TRUE(GR_Surface_Exists(a));
  manager.ReleaseTempSurface(a);  // released in step n
  manager.StepEffectsForRoom(nullptr);
  EXPECT_EQ(manager.AcquireTempSurface(64, 32), a) << "reusable in step n + 1";
  EXPECT_NE(manager.AcquireTempSurface(64, 32), a) << "in use: a second one is made";
  EXPECT_NE(manager.AcquireTempSurface(32, 64), a) << "sizes match exactly";
  manager.ReleaseTempSurface(a);  // released again in step n + 1
  manager.StepEffectsForRoom(nullptr);
  manager.StepEffectsForRoom(nullptr);
  EXPECT_TRUE(GR_Surface_Exists(a)) << "kept through the step after its release";
  manager.StepEffectsForRoom(nullptr);
  EXPECT_FALSE(GR_Surface_Exists(a)) << "freed at the end of the second step after its release";
  EXPECT_EQ(manager.m_NumTempSurfaces, 2) << "the two still lent stay";
}

TEST_F(EffectsManagerTest, AFreedPooledSurfaceIsNotLentAgain) {
  const int a = manager.AcquireTempSurface(16, 16);
  manager.ReleaseTempSurface(a);
  GR_Surface_Free(a, false);  // game code freed it
  EXPECT_TRUE(GR_Surface_Exists(manager.AcquireTempSurface(16, 16)));
}

TEST_F(EffectsManagerTest, StepCopiesTheRequestedFlagAndStepsASharedEffectOnce) {
  auto* effect = new EffectInstance(nullptr, nullptr);
  RValue value;
  value.pObj = effect;
  value.flags = 0;
  value.kind = VALUE_OBJECT;
  CLayer* layers[2] = {CLayerManager::AddLayer(Run_Room, 0, "first"), CLayerManager::AddLayer(Run_Room, 10, "second")};
  for (CLayer* layer : layers) {
    layer->m_effect = value;
    layer->m_effectToBeEnabled = 1;
    Run_Room->AddEffectLayerID(layer->m_id);
  }
  EXPECT_TRUE(manager.IsRValueAnEffect(&value));
  EXPECT_EQ(manager.GetEffectFromRValue(&value), nullptr) << "no host yet";
  manager.StepEffectsForRoom(nullptr);
  EXPECT_EQ(layers[0]->m_effectEnabled, 1);
  EXPECT_EQ(effect->m_LastStepFrame, 0);
  layers[1]->m_effectToBeEnabled = 0;
  manager.StepEffectsForRoom(nullptr);
  EXPECT_EQ(layers[1]->m_effectEnabled, 0) << "disabling takes effect at the next step";
  EXPECT_EQ(effect->m_LastStepFrame, 1) << "stepped once a step through the layer still enabled";
  for (CLayer* layer : layers) RValue_SetUndefined(&layer->m_effect);
  delete effect;
}

}  // namespace roomdraw
