// One process running one game after another, as the tests of this program do: a world ended with
// garbage and a collection in progress leaves nothing for the collector of the next, and the
// engine's kept objects (the instances' prototype, the scripts' statics) are made anew for it.
#include <gtest/gtest.h>

#include <string>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/GarbageCollector.h"
#include "run/Instance.h"

namespace {

const kql::Builtin fCreateDepth("instance_create_depth");
const kql::Builtin fDestroy("instance_destroy");

// Starfields made and destroyed (3,000 star structs each, garbage once their starfield goes), and
// incremental collection calls that may leave a collection in progress.
void LeaveGarbage() {
  kql::Self s(nullptr, nullptr);
  for (int i = 0; i < 2; ++i) s.call(fDestroy, kql::Int(s.call(fCreateDepth, 0, 0, 0, obj::oStarfield)));
  GameWorld_RemoveMarked();
  for (int i = 0; i < 3; ++i) DoGenerationalGC(-1);
}

TEST(GameWorldRestart, AnEndedWorldLeavesNothingToTheNextAndItsKeptObjectsAreMadeAnew) {
  const std::string demo = std::string(QZ_GAME_DIR) + "/parallaxdemo.ios";
  const char* why = "";
  GameWorld_End();
  ASSERT_TRUE(GameWorld_Start(demo.c_str(), 0, &why)) << why;
  LeaveGarbage();
  const uint32_t firstGeneration = g_globalObjectsGeneration;
  ASSERT_NE(nullptr, g_pInstancePrototype);

  GameWorld_End();
  EXPECT_EQ(GC_STATE_IDLE, g_GCstate);
  EXPECT_EQ(0, g_slotObjects.m_numUsed) << "objects of the ended world are left in the collector's table";
  EXPECT_NE(firstGeneration, g_globalObjectsGeneration);

  ASSERT_TRUE(GameWorld_Start(QZ_GAME_DATAFILE, rm::roomLevel, &why)) << why;
  GameWorld_MakeServices();
  kql::Self s(nullptr, nullptr);
  const int id = kql::Int(s.call(fCreateDepth, 0, 0, 0, obj::oStarfield));
  CInstance* inst = CInstance::ms_ID2Instance.Find(id);
  ASSERT_NE(nullptr, inst);
  // The prototype is an object of this world's table, not one the last world's end released.
  QZObjectBase* proto = inst->m_pPrototype;
  ASSERT_NE(nullptr, proto);
  ASSERT_GE(proto->m_slot, 0);
  EXPECT_EQ(proto, g_slotObjects.m_pItems[proto->m_slot]);
  // Collections of every generation run over this world's objects alone.
  for (int g = 0; g < GC_NUM_GENERATIONS; ++g) DoGenerationalGC(g);
  EXPECT_EQ(proto, g_slotObjects.m_pItems[proto->m_slot]);
  EXPECT_EQ(inst, CInstance::ms_ID2Instance.Find(id));
  GameWorld_DropServices();
  GameWorld_End();
}

}  // namespace
