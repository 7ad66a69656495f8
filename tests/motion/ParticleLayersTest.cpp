// Particle systems on the layers of real rooms: creation on a layer or at depth 0, moving to a
// layer and by depth, the clear built-in's re-link, and the hand-over across a room change
// (room-owned systems end, persistent ones come back on a layer of the same name or at their
// depth).
#include <gtest/gtest.h>

#include <vector>

#include "core/Function.h"
#include "particles/Function_Particle.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleSystem.h"
#include "particles/ParticleWorld.h"
#include "room/RoomTestUtil.h"
#include "support/BuiltinCall.h"

namespace {

class ParticleLayersTest : public roomtest::RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    INITIALIZE_Particle_Main();
    CLayerManager::m_nTargetRoom = -1;
  }
  void TearDown() override {
    INITIALIZE_Particle_Main();
    for (CRoom* room : m_ended) delete room;
    RoomFixture::TearDown();
  }
  // The layer holding a system's element in the current room, or null.
  static CLayer* LayerOf(int ps) {
    CLayer* layer = nullptr;
    const RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || s->elementId == -1) return nullptr;
    CLayerElementBase* e = CLayerManager::GetElementFromID(Run_Room, s->elementId, &layer);
    EXPECT_NE(e, nullptr);
    if (e != nullptr) {
      EXPECT_EQ(static_cast<CLayerParticleElement*>(e)->m_systemID, ps);
    }
    return layer;
  }
  // Ends the current room for the particles and starts next.
  void ChangeRoom(CRoom* next) {
    ParticleSystem_RemoveAllFromLayers();
    m_ended.push_back(Run_Room);
    Run_Room = next;
    ParticleSystem_AddAllToLayers();
  }
  std::vector<CRoom*> m_ended;
};

TEST_F(ParticleLayersTest, CreatedOnALayerOrAtDepthZero) {
  CLayer* fx = CLayerManager::AddLayer(Run_Room, 300, "FX");
  const int onFx = ParticleSystem_Create(fx->m_id, false);
  ASSERT_EQ(LayerOf(onFx), fx);
  EXPECT_EQ(ParticleSystem_GetLayer(onFx), fx->m_id);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(onFx)->depth, 300);
  EXPECT_TRUE(ParticleSystem_Get(onFx)->roomOwned);
  const int free = ParticleSystem_Create(-1, true);
  ASSERT_NE(LayerOf(free), nullptr);
  EXPECT_EQ(LayerOf(free)->m_depth, 0);
  EXPECT_TRUE(LayerOf(free)->m_dynamic);
  EXPECT_EQ(ParticleSystem_Create(12345, true), -1);
  EXPECT_EQ(ParticleSystem_TableLength(), 2);

  // A move to a missing layer keeps the system drawable at its depth, truncated.
  ParticleSystem_Get(free)->depth = 41.7f;
  ParticleSystem_Layer(free, 999);
  ASSERT_NE(LayerOf(free), nullptr);
  EXPECT_EQ(LayerOf(free)->m_depth, 41);
  ParticleSystem_Layer(free, fx->m_id);
  EXPECT_EQ(LayerOf(free), fx);
  EXPECT_EQ(fx->m_elements.m_Count, 2);
  // Depth changes wait for the run loop's deferred changes.
  ParticleSystem_Depth(free, -20);
  ParticleSystem_Depth(free, -25);
  EXPECT_EQ(LayerOf(free), fx);
  ParticleSystem_ApplyDepthChanges();
  EXPECT_EQ(LayerOf(free)->m_depth, -25);
  // The clear built-in puts a system not at depth 0 back on depth 0.
  ParticleSystem_Clear(free, true);
  EXPECT_EQ(LayerOf(free)->m_depth, 0);
  ParticleSystem_Destroy(free);
  EXPECT_EQ(roomtest::ElementIds(fx), std::vector<int>{ParticleSystem_Get(onFx)->elementId});
  // A depth change queued for a destroyed system does not move the next system in its slot.
  ParticleSystem_Depth(onFx, 5);
  ParticleSystem_Destroy(onFx);
  ASSERT_EQ(ParticleSystem_Create(fx->m_id, true), onFx);
  ParticleSystem_ApplyDepthChanges();
  EXPECT_EQ(LayerOf(onFx), fx);
}

TEST_F(ParticleLayersTest, RoomChangeEndsRoomOwnedSystemsAndCarriesPersistentOnes) {
  CLayer* fx = CLayerManager::AddLayer(Run_Room, 300, "FX");
  const int owned = ParticleSystem_Create(fx->m_id, false);
  const int carried = ParticleSystem_Create(fx->m_id, true);
  const int dynamic = ParticleSystem_Create(-1, true);
  ParticleSystem_Depth(dynamic, 70);
  ParticleSystem_ApplyDepthChanges();
  ParticleSystem_Particles_Create(carried, ParticleType_Create(), 1, 2, 5);

  // The next room has its own "fx" layer (names match without case).
  auto* next = new CRoom();
  CLayer* nextFx = CLayerManager::AddLayer(next, 10, "fx");
  ChangeRoom(next);
  EXPECT_FALSE(ParticleSystem_Exists(owned));
  ASSERT_EQ(LayerOf(carried), nextFx);
  EXPECT_EQ(ParticleSystem_Particles_Count(carried), 5);
  ASSERT_NE(LayerOf(dynamic), nullptr);
  EXPECT_EQ(LayerOf(dynamic)->m_depth, 70);
  EXPECT_TRUE(LayerOf(dynamic)->m_dynamic);

  // A room without the layer gets a new one of that name at the system's depth.
  ChangeRoom(new CRoom());
  ASSERT_NE(LayerOf(carried), nullptr);
  EXPECT_STREQ(LayerOf(carried)->m_pName, "fx");
  EXPECT_EQ(LayerOf(carried)->m_depth, 300);
  EXPECT_EQ(LayerOf(dynamic)->m_depth, 70);
}

TEST_F(ParticleLayersTest, TheLayerBuiltinsFindLayersByNameOrId) {
  using builtin_call::CallNum;
  using builtin_call::Num;
  using builtin_call::Str;
  int id = -1;
  if (!Code_Function_Find("part_system_create_layer", &id)) InitParticlesFunctions();
  CLayer* fx = CLayerManager::AddLayer(Run_Room, 300, "FX");
  CLayer* other = CLayerManager::AddLayer(Run_Room, 20, "Other");
  const double owned = CallNum("part_system_create_layer", {Str("fx")});
  ASSERT_GE(owned, 0);
  EXPECT_TRUE(ParticleSystem_Get(static_cast<int>(owned))->roomOwned);
  const double kept = CallNum("part_system_create_layer", {Num(fx->m_id), Num(1)});
  EXPECT_FALSE(ParticleSystem_Get(static_cast<int>(kept))->roomOwned);
  EXPECT_EQ(CallNum("part_system_create_layer", {Str("nope")}), -1);
  EXPECT_EQ(CountParticleSystems(), 2);
  EXPECT_EQ(CallNum("part_system_layer", {Num(kept), Str("Other")}), -1);
  EXPECT_EQ(CallNum("part_system_get_layer", {Num(kept)}), other->m_id);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(static_cast<int>(kept))->depth, 20);
  // Another room as the layer functions' target: the system is placed in the current room at
  // depth 0 on creation, and at its own depth on a move.
  datafile::RoomEntry far;
  far.name = "far";
  datafile::RoomLayer farLayer;
  farLayer.name = "far";
  farLayer.id = 900;
  farLayer.depth = 5;
  far.layers = std::vector<datafile::RoomLayer>{farLayer};
  ASSERT_TRUE(LoadRoom(far));
  CLayerManager::m_nTargetRoom = 0;
  const int placed = ParticleSystem_Create(900, true);
  ASSERT_NE(LayerOf(placed), nullptr);
  EXPECT_EQ(LayerOf(placed)->m_depth, 0);
  ParticleSystem_Get(placed)->depth = 33;
  ParticleSystem_Layer(placed, 900);
  ASSERT_NE(LayerOf(placed), nullptr);
  EXPECT_EQ(LayerOf(placed)->m_depth, 33);
  EXPECT_EQ(ParticleSystem_Create(901, true), -1);
  CLayerManager::m_nTargetRoom = -1;
}

}  // namespace
