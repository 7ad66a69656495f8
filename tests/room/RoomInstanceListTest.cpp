// The instance lists of a room: depth order with arrival order among equals, deactivation and
// reactivation through UpdateActive, removal of marked instances with the collision tree dropped
// and rebuilt once for 251 or more, deletion of instances whose deactivation is still pending,
// persistent instances taken out alive, Clean up of persistent instances and the id lists.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "RoomTestUtil.h"
#include "run/CollisionIndex.h"

using namespace roomtest;

namespace {

class RoomInstanceListTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    // A sprite gives the instances a box, so that the collision tree holds them.
    m_object = AddObject("obj", -1, AddSprite({0, 0, 7, 7}, 0, 0));
    Link();
  }
  CInstance* At(int depth) { return Run_Room->AddInstance(0, 0, m_object, depth); }
  static std::vector<CInstance*> Active() {
    std::vector<CInstance*> list;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) list.push_back(i);
    return list;
  }
  static std::vector<CInstance*> ObjectInstances(int object) {
    std::vector<CInstance*> list;
    for (SInstanceListNode* n = Object_Data(object)->m_Instances.m_pFirst; n != nullptr; n = n->m_pNext)
      list.push_back(n->m_pInstance);
    return list;
  }
  int m_object = -1;
};

TEST_F(RoomInstanceListTest, ActiveListKeepsDepthOrderAndArrivalAmongEquals) {
  CInstance* a = At(0);
  CInstance* b = At(0);
  CInstance* c = At(0);
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, b, c}));
  CInstance* front = At(-10);
  CInstance* back = At(5);
  EXPECT_EQ(Active(), (std::vector<CInstance*>{front, a, b, c, back}));
  EXPECT_EQ(Run_Room->m_Active.m_Count, 5);
  EXPECT_EQ(Run_Room->m_Active.m_pLast, back);
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(b->i_id), b);
}

// Inserts find their place by a per-depth index: a long mixed run of inserts, removals and depth
// changes (a NaN depth among them, which orders as the walk from the last end places it) keeps
// exactly the order of that walk.
TEST_F(RoomInstanceListTest, InsertsMatchTheWalkFromTheLastEnd) {
  std::vector<CInstance*> model;
  const auto modelInsert = [&](CInstance* inst, float depth) {
    size_t at = model.size();
    while (at > 0 && model[at - 1]->i_sortedDepth > depth) --at;
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), inst);
  };
  const float depths[] = {0, 100, -100, 5, 0, -0.0f, 100};
  unsigned seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const unsigned r = next() % 10;
      if (r < 6 || model.empty()) {
        const float depth = round == 1 && i == 150 ? std::numeric_limits<float>::quiet_NaN() : depths[next() % 7];
        CInstance* inst = At(0);
        Run_Room->m_Active.Remove(inst);
        inst->i_depth = depth;
        Run_Room->m_Active.InsertByDepth(inst);
        modelInsert(inst, depth);
      } else if (r < 8) {
        CInstance* inst = model[next() % model.size()];
        std::erase(model, inst);
        Run_Room->DeleteInstance(inst, true);
      } else {
        // A depth change: out and back in by the new depth.
        CInstance* inst = model[next() % model.size()];
        std::erase(model, inst);
        Run_Room->m_Active.Remove(inst);
        inst->i_depth = depths[next() % 7];
        modelInsert(inst, inst->i_depth);
        Run_Room->m_Active.InsertByDepth(inst);
      }
      ASSERT_EQ(Active(), model) << "round " << round << " step " << i;
    }
    while (!model.empty()) {
      Run_Room->DeleteInstance(model.back(), true);
      model.pop_back();
    }
    ASSERT_EQ(Run_Room->m_Active.m_Count, 0);
  }
}

TEST_F(RoomInstanceListTest, DeactivationFollowsAtUpdateActive) {
  CInstance* a = At(0);
  CInstance* b = At(0);
  CInstance* c = At(0);
  CInstance* d = At(5);

  // Deactivated and activated again before the update: it keeps its place.
  b->Deactivate();
  b->Activate();
  Run_Room->UpdateActive();
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, b, c, d}));

  // Deactivated: it moves to the deactivated list at the update and leaves its object's lists.
  b->Deactivate();
  EXPECT_EQ(Active().size(), 4u);
  Run_Room->UpdateActive();
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, c, d}));
  EXPECT_EQ(Run_Room->m_Deactive.m_pFirst, b);
  EXPECT_EQ(Run_Room->m_Deactive.m_Count, 1);
  EXPECT_NE(b->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
  EXPECT_EQ(ObjectInstances(m_object), (std::vector<CInstance*>{a, c, d}));

  // Activated: placed by the depth it has now, back in its object's lists.
  b->i_depth = 7;
  b->Activate();
  Run_Room->UpdateActive();
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, c, d, b}));
  EXPECT_EQ(Run_Room->m_Deactive.m_Count, 0);
  EXPECT_EQ(b->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
  EXPECT_EQ(ObjectInstances(m_object).size(), 4u);
}

// Counts the entries of the collision tree that hold the given pointer.
int TreeEntries(const void* data) {
  if (g_tree == nullptr || g_tree->Root() == nullptr) return 0;
  struct Ctx {
    const void* data;
    int hits;
  } ctx{data, 0};
  CollisionTree::Rect all;
  for (int i = 0; i < 2; ++i) {
    all.m_min[i] = -1e30f;
    all.m_max[i] = 1e30f;
  }
  int found = 0;
  g_tree->Search(
      g_tree->Root(), &all, found,
      [](CInstance* inst, void* context) {
        auto* c = static_cast<Ctx*>(context);
        if (inst == c->data) ++c->hits;
        return true;
      },
      &ctx);
  return ctx.hits;
}

TEST_F(RoomInstanceListTest, ManyRemovalsRebuildTheCollisionTreeOnce) {
  g_fast_collision_add_all_objects = true;
  for (int marked : {250, 251}) {
    SCOPED_TRACE(marked);
    Run_Room->ClearInstances();
    CInstance* keeper = At(0);
    std::vector<CInstance*> doomed;
    for (int i = 0; i < marked; ++i) doomed.push_back(At(i % 7));
    // A stray entry that only a rebuild of the tree would lose.
    static int stray;
    CollisionTree::Rect rect;
    rect.m_min[0] = rect.m_min[1] = 0;
    rect.m_max[0] = rect.m_max[1] = 1;
    g_tree->Insert(rect, reinterpret_cast<CInstance*>(&stray));

    for (CInstance* inst : doomed) inst->i_flags |= INSTANCE_FLAG_MARKED;
    CInstance::ms_markedCount = marked;
    Run_Room->RemoveMarked();

    EXPECT_EQ(CInstance::ms_markedCount, 0);
    EXPECT_EQ(Active(), (std::vector<CInstance*>{keeper}));
    UpdateTree();
    EXPECT_EQ(TreeEntries(keeper), 1);
    EXPECT_EQ(TreeEntries(&stray), marked > 250 ? 0 : 1);
    g_tree->Remove(rect, reinterpret_cast<CInstance*>(&stray));
  }
  g_fast_collision_add_all_objects = false;
}

TEST_F(RoomInstanceListTest, MarkedDeactivatedInstancesAreRemovedToo) {
  CInstance* a = At(0);
  CInstance* b = At(1);
  b->Deactivate();
  Run_Room->UpdateActive();
  const int id = b->i_id;
  b->i_flags |= INSTANCE_FLAG_MARKED;
  a->i_flags |= INSTANCE_FLAG_MARKED;
  CInstance::ms_markedCount = 2;
  Run_Room->RemoveMarked();
  EXPECT_EQ(Run_Room->m_Active.m_Count, 0);
  EXPECT_EQ(Run_Room->m_Deactive.m_Count, 0);
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(id), nullptr);
}

TEST_F(RoomInstanceListTest, DeletingAnInstanceWhoseDeactivationIsPendingUnlinksItFromTheActiveList) {
  CInstance* a = At(0);
  CInstance* b = At(0);
  CInstance* c = At(0);
  b->Deactivate();  // still in the active list until UpdateActive
  Run_Room->DeleteInstance(b, true);
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, c}));
  EXPECT_EQ(Run_Room->m_Active.m_Count, 2);
  EXPECT_EQ(Run_Room->m_Deactive.m_Count, 0);
  Run_Room->UpdateActive();
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a, c}));
}

TEST_F(RoomInstanceListTest, PersistentInstanceLeavesTheRoomAlive) {
  CInstance* a = At(0);
  CInstance* p = At(0);
  p->i_flags |= INSTANCE_FLAG_PERSISTENT;
  Run_Room->RemovePersistentInstance(p);
  EXPECT_EQ(Active(), (std::vector<CInstance*>{a}));
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(p->i_id), nullptr);
  EXPECT_EQ(p->i_pObject, Object_Data(m_object));  // still bound to its object
  EXPECT_EQ(p->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);
  p->i_pObject = nullptr;  // not in the object's lists any more
  delete p;
}

int g_cleanUps;
void CountCleanUp(CInstance*, CInstance*) { ++g_cleanUps; }

TEST_F(RoomInstanceListTest, CleanPersistentRunsCleanUpOnPersistentInstancesOnly) {
  AddEvent(m_object, 12, 0, CountCleanUp);
  Link();
  At(0);
  At(0)->i_flags |= INSTANCE_FLAG_PERSISTENT;
  At(0)->i_flags |= INSTANCE_FLAG_PERSISTENT;
  g_cleanUps = 0;
  Run_Room->CleanPersistent();
  EXPECT_EQ(g_cleanUps, 2);
}

// Shut-down: Room_Free destroys the running copies and the resources with everything they own
// (the sanitizer build checks that nothing leaks) but runs no Clean up event.
TEST_F(RoomInstanceListTest, RoomFreeReleasesRoomsWithoutCleanUpEvents) {
  AddEvent(m_object, 12, 0, CountCleanUp);
  Link();
  At(0);
  At(5);
  Run_Room_List.setLength(2);
  Run_Room_List.m_pItems[1] = Run_Room;
  ASSERT_TRUE(LoadRoom(datafile::RoomEntry{}));
  g_cleanUps = 0;
  Room_Free();
  EXPECT_EQ(g_cleanUps, 0);
  EXPECT_EQ(Run_Room, nullptr);
  EXPECT_EQ(Run_Room_List.m_Length, 0);
  EXPECT_EQ(g_Rooms.m_Length, 0);
  EXPECT_EQ(CInstance::ms_ID2Instance.m_Count, 0);
}

TEST_F(RoomInstanceListTest, SequenceAndEffectLayerIdLists) {
  Run_Room->AddSeqInstance(4);
  Run_Room->AddSeqInstance(4);
  Run_Room->AddSeqInstance(9);
  EXPECT_EQ(Run_Room->m_SeqInstances.m_count, 3);
  Run_Room->RemoveSeqInstance(4);  // the last entry takes its place
  EXPECT_EQ(Run_Room->m_SeqInstances.m_count, 2);
  EXPECT_EQ(Run_Room->m_SeqInstances.m_pItems[0], 9);
  Run_Room->RemoveSeqInstance(77);
  EXPECT_EQ(Run_Room->m_SeqInstances.m_count, 2);

  Run_Room->AddEffectLayerID(3);
  Run_Room->AddEffectLayerID(3);
  EXPECT_EQ(Run_Room->m_EffectLayerIDs.m_count, 1);
  Run_Room->ClearEffectLayerIDs();
  EXPECT_EQ(Run_Room->m_EffectLayerIDs.m_count, 0);
}

TEST_F(RoomInstanceListTest, DebugListsTheActiveInstances) {
  ConsoleCapture console;
  At(2);
  At(1);
  Run_Room->Debug();
  EXPECT_EQ(console.Count("Dump active list\n"), 1);
  EXPECT_EQ(console.Count("\t1.000000\tobj\n"), 1);
  EXPECT_EQ(console.Count("\t2.000000\tobj\n"), 1);
  EXPECT_LT(console.Text().find("\t1.000000"), console.Text().find("\t2.000000"));
}

}  // namespace
