// Instances on layers: placement by layer id or on the dynamic layer of the depth, depth changes
// that carry or leave a dynamic layer, double placement, activation, removal, and instances
// binding to the elements their room's records placed.
#include <gtest/gtest.h>

#include "RoomTestUtil.h"

using namespace roomtest;

namespace {

class LayerInstancesTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    m_object = AddObject("obj");
    Link();
  }
  CInstance* AddAt(float depth) {
    CInstance* inst = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
    inst->i_depth = depth;
    Run_Room->AddInstance(inst);
    return inst;
  }
  CLayer* LayerOf(const CInstance* inst) { return CLayerManager::GetLayerFromID(Run_Room, inst->i_layer); }
  int m_object = -1;
};

TEST_F(LayerInstancesTest, InstancesGoToTheDynamicLayerOfTheirTruncatedDepth) {
  CLayer* ordinary = CLayerManager::AddLayer(Run_Room, 0, "ordinary");
  CInstance* a = AddAt(0);
  CInstance* b = AddAt(0);
  CLayer* dyn = LayerOf(a);
  ASSERT_NE(dyn, nullptr);
  EXPECT_NE(dyn, ordinary);
  EXPECT_TRUE(dyn->m_dynamic);
  EXPECT_EQ(LayerOf(b), dyn);
  EXPECT_EQ(ordinary->m_elements.m_Count, 0);
  EXPECT_NE(a->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);

  CInstance* c = AddAt(12.7f);
  ASSERT_NE(LayerOf(c), nullptr);
  EXPECT_EQ(LayerOf(c)->m_depth, 12);
  EXPECT_EQ(c->i_depth, 12.0f);

  // Outside layer mode nothing is placed.
  g_isVesk = false;
  CInstance* d = AddAt(5);
  EXPECT_EQ(d->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);
  EXPECT_EQ(CLayerManager::GetLayerWithDepth(Run_Room, 5, false), nullptr);
}

TEST_F(LayerInstancesTest, DepthChangesCarryALoneInstancesLayerOrMoveTheInstance) {
  // 10 -> 25: the lone instance's dynamic layer comes along.
  CInstance* a = AddAt(10);
  CLayer* layer = LayerOf(a);
  int id = layer->m_id;
  a->i_depth = 25;
  CLayerManager::ChangeInstanceDepth(Run_Room, a);
  EXPECT_EQ(a->i_layer, id);
  EXPECT_EQ(layer->m_depth, 25);

  // 25 -> 30 with another dynamic layer of depth 30 present: merged into it.
  CInstance* other = AddAt(30);
  CLayer* at30 = LayerOf(other);
  a->i_depth = 30;
  CLayerManager::ChangeInstanceDepth(Run_Room, a);
  EXPECT_EQ(a->i_layer, at30->m_id);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, id), nullptr);
  EXPECT_EQ(at30->m_elements.m_Count, 2);

  // 10 -> 30 (a change of 20 or more): the instance moves to the dynamic layer of depth 30 and
  // its old layer vanishes; 10 -> 45 makes a new dynamic layer.
  CInstance* b = AddAt(10);
  int old = b->i_layer;
  b->i_depth = 30;
  CLayerManager::ChangeInstanceDepth(Run_Room, b);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, old), nullptr);
  EXPECT_EQ(LayerOf(b), at30);
  CInstance* c = AddAt(10);
  old = c->i_layer;
  c->i_depth = 45;
  CLayerManager::ChangeInstanceDepth(Run_Room, c);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, old), nullptr);
  ASSERT_NE(LayerOf(c), nullptr);
  EXPECT_EQ(LayerOf(c)->m_depth, 45);
  EXPECT_TRUE(LayerOf(c)->m_dynamic);
}

TEST_F(LayerInstancesTest, ASharedLayerKeepsTheInstanceThatStays) {
  CInstance* a = AddAt(10);
  CInstance* b = AddAt(10);
  CLayer* shared = LayerOf(a);
  a->i_depth = 11;
  CLayerManager::ChangeInstanceDepth(Run_Room, a);
  EXPECT_NE(LayerOf(a), shared);
  EXPECT_EQ(LayerOf(a)->m_depth, 11);
  EXPECT_EQ(LayerOf(b), shared);
  EXPECT_EQ(InstanceIds(shared), (std::vector<int>{b->i_id}));

  // An instance on an ordinary layer leaves it for a dynamic layer of its new depth.
  CLayer* ordinary = CLayerManager::AddLayer(Run_Room, 50, "ordinary");
  CInstance* c = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  c->i_layer = ordinary->m_id;
  Run_Room->AddInstance(c);
  EXPECT_EQ(c->i_depth, 50.0f);
  c->i_depth = 55;
  CLayerManager::ChangeInstanceDepth(Run_Room, c);
  EXPECT_TRUE(LayerOf(c)->m_dynamic);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, ordinary->m_id), ordinary);  // ordinary layers stay
  EXPECT_EQ(ordinary->m_elements.m_Count, 0);
}

TEST_F(LayerInstancesTest, AddingTwiceReportsAndKeepsOneElement) {
  CInstance* a = AddAt(0);
  CLayer* layer = LayerOf(a);
  ConsoleCapture console;
  a->i_flags &= ~INSTANCE_FLAG_ON_LAYER;  // as if the flag had been lost: the element is still bound
  CLayerManager::AddInstanceToLayer(Run_Room, layer, a);
  EXPECT_EQ(console.Count("Attempting to add instance " + std::to_string(a->i_id) + " multiple times to a layer\n"), 1);
  EXPECT_EQ(layer->m_elements.m_Count, 1);
  a->i_flags |= INSTANCE_FLAG_ON_LAYER;
  // With the flag set a second placement is simply ignored.
  CLayerManager::AddInstanceToLayer(Run_Room, layer, a);
  EXPECT_EQ(layer->m_elements.m_Count, 1);
  EXPECT_EQ(console.Count("multiple times"), 1);
}

TEST_F(LayerInstancesTest, ActivationMovesTheElementToTheEndAndBack) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "l");
  CInstance* made[3];
  for (CInstance*& inst : made) {
    inst = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
    inst->i_layer = layer->m_id;
    Run_Room->AddInstance(inst);
  }
  int sprite = CLayerManager::AddNewElement(Run_Room, layer, CLayerManager::GetNewSpriteElement(), false);
  CInstance* middle = made[1];
  middle->Deactivate();
  Run_Room->UpdateActive();
  EXPECT_EQ(layer->m_elements.m_pLast->m_type, eLayerElementType_Instance);
  EXPECT_EQ(InstanceIds(layer).back(), middle->i_id);
  middle->Activate();
  Run_Room->UpdateActive();
  EXPECT_EQ(InstanceIds(layer).front(), middle->i_id);
  EXPECT_EQ(layer->m_elements.m_pLast->m_id, sprite);

  // A deactivated instance placed later goes to the end at once.
  CInstance* late = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  late->i_flags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_DEACTIVE_LIST;
  CLayerManager::AddInstanceToLayer(Run_Room, layer, late);
  EXPECT_EQ(InstanceIds(layer).back(), late->i_id);
  CLayerManager::RemoveInstance(Run_Room, late);
  EXPECT_EQ(late->i_layer, -1);
  delete late;
}

TEST_F(LayerInstancesTest, RemovingTheLastInstanceRemovesOnlyADynamicLayer) {
  CInstance* a = AddAt(7);
  int dynamicId = a->i_layer;
  CLayer* ordinary = CLayerManager::AddLayer(Run_Room, 8, "ordinary");
  CInstance* b = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  b->i_layer = ordinary->m_id;
  Run_Room->AddInstance(b);
  a->i_flags |= INSTANCE_FLAG_MARKED;
  b->i_flags |= INSTANCE_FLAG_MARKED;
  CInstance::ms_markedCount = 2;
  Run_Room->RemoveMarked();
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, dynamicId), nullptr);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, ordinary->m_id), ordinary);
  EXPECT_EQ(ordinary->m_elements.m_Count, 0);

  // An instance released without a removal pass still leaves its layer (no dangling element).
  CInstance* c = AddAt(3);
  CLayer* layer3 = LayerOf(c);
  int c3 = c->i_id;
  CInstance* keep = AddAt(3);
  delete c;  // as the collector's release does: the destructor detaches it
  EXPECT_EQ(Run_Room->m_InstanceElementLookup.Find(c3), nullptr);
  EXPECT_EQ(InstanceIds(layer3), (std::vector<int>{keep->i_id}));
}

// The instance elements that a room record placed are taken by the instances of those ids when
// the room's runtime data is built; other instances get dynamic layers.
TEST_F(LayerInstancesTest, RuntimeDataBindsRecordedElements) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 20, "recorded");
  CLayerInstanceElement* placed = CLayerManager::GetNewInstanceElement();
  placed->m_instanceID = room_maxid + 1;
  CLayerManager::AddNewElement(Run_Room, layer, placed, false);
  g_isVesk = false;  // make the instances without placing them
  CInstance* recorded = AddAt(0);
  CInstance* loose = AddAt(4);
  g_isVesk = true;
  ASSERT_EQ(recorded->i_id, placed->m_instanceID);

  CLayerManager::BuildRoomLayerRuntimeData(Run_Room);
  EXPECT_EQ(placed->m_pInstance, recorded);
  EXPECT_EQ(recorded->i_layer, layer->m_id);
  EXPECT_EQ(recorded->i_depth, 0.0f);  // binding a recorded element keeps the depth
  EXPECT_EQ(LayerOf(loose)->m_depth, 4);
  EXPECT_EQ(CLayerManager::GetLayerIDForInstance(Run_Room, recorded->i_id), layer->m_id);

  // Room end: the bindings are released, the instances live on.
  CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
  EXPECT_EQ(placed->m_pInstance, nullptr);
  EXPECT_EQ(recorded->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);
  EXPECT_EQ(recorded->i_layer, -1);
}

TEST_F(LayerInstancesTest, StorageRemovalAndIntegrityMessages) {
  CLayer* a = CLayerManager::AddLayer(Run_Room, 0, "a");
  CLayer* b = CLayerManager::AddDynamicLayer(Run_Room, 1);
  CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
  e->m_instanceID = 100500;
  CLayerManager::AddNewElement(Run_Room, b, e, false);
  ConsoleCapture console;
  CLayerManager::RemoveStorageInstanceFromLayer(Run_Room, a, 100500);
  EXPECT_EQ(console.Count("Layer system integrity compromised, instance 100500 not on layer " + std::to_string(a->m_id)), 1);
  int bId = b->m_id;
  CLayerManager::RemoveStorageInstanceFromLayer(Run_Room, b, 100500);
  EXPECT_EQ(CLayerManager::GetLayerIDForInstance(Run_Room, 100500), -1);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, bId), nullptr);
}

}  // namespace
