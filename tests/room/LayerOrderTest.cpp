// Layer order and depth changes, dynamic layer merging, lookups, element placement and removal,
// runtime data, tear-down and room layer copies.
#include <gtest/gtest.h>

#include "RoomTestUtil.h"
#include "sequence/SequenceManager.h"

using namespace roomtest;

namespace {

// Counters bumped by the two handlers below; SetUp zeroes them after Link, so each test body
// starts from zero whatever the setup itself raised.
int g_destroyEvents = 0;
int g_cleanUpEvents = 0;
void OnDestroy(CInstance*, CInstance*) { ++g_destroyEvents; }
void OnCleanUp(CInstance*, CInstance*) { ++g_cleanUpEvents; }

// Gives every test a running room with one object, "obj", whose two events are bound to the
// counting handlers.
class LayerOrderTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    m_object = AddObject("obj");
    AddEvent(m_object, 1, 0, OnDestroy);
    AddEvent(m_object, 12, 0, OnCleanUp);
    Link();
    // The reset comes after Link, so the expected counts in the tests cover only what their own
    // calls fire.
    g_destroyEvents = g_cleanUpEvents = 0;
  }
  // Allocates an instance of the fixture's object with the next room id, gives it a depth and adds
  // it to the room. With no layer set, it ends up on a layer found by that depth, as the merge
  // test shows for depths 100 and 90.
  CInstance* AddAt(float depth) {
    CInstance* inst = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
    inst->i_depth = depth;
    Run_Room->AddInstance(inst);
    return inst;
  }
  // Object index from AddObject; it stays -1 until SetUp has run.
  int m_object = -1;
};

// Layers sort by ascending depth, and a new layer goes after those already at its depth. Adding
// a(10), b(0), c(10), d(5) in that order gives b, d, a, c.
TEST_F(LayerOrderTest, InsertionKeepsDepthOrderNewLayersAfterEqualDepths) {
  CLayer* a = CLayerManager::AddLayer(Run_Room, 10, "a");
  CLayer* b = CLayerManager::AddLayer(Run_Room, 0, "b");
  CLayer* c = CLayerManager::AddLayer(Run_Room, 10, "c");
  CLayer* d = CLayerManager::AddLayer(Run_Room, 5, "d");
  EXPECT_EQ(LayerIds(Run_Room), (std::vector<int>{b->m_id, d->m_id, a->m_id, c->m_id}));
  // Index 1 of b, d, a, c is d. Both -1 and 4, which equals the count, fall outside and give null.
  EXPECT_EQ(CLayerManager::GetNthLayerInRoom(Run_Room, 1), d);
  EXPECT_EQ(CLayerManager::GetNthLayerInRoom(Run_Room, -1), nullptr);
  EXPECT_EQ(CLayerManager::GetNthLayerInRoom(Run_Room, 4), nullptr);
  EXPECT_EQ(CLayerManager::GetNumLayersInRoom(Run_Room), 4);
  // Unflagged, the depth lookup returns the first depth-10 layer, a. Flagged, it finds neither of
  // these named layers, though it does find the instance-made layers in the merge test.
  EXPECT_EQ(CLayerManager::GetLayerWithDepth(Run_Room, 10, false), a);
  EXPECT_EQ(CLayerManager::GetLayerWithDepth(Run_Room, 10, true), nullptr);
  EXPECT_EQ(CLayerManager::GetLayerDepth(Run_Room, d->m_id), 5);
  // An unknown id gives -1 rather than a depth.
  EXPECT_EQ(CLayerManager::GetLayerDepth(Run_Room, 9999), -1);
  // "C" finds the layer added as "c", so name matching ignores case; a null name matches nothing.
  EXPECT_EQ(CLayerManager::GetLayerFromName(Run_Room, "C"), c);
  EXPECT_EQ(CLayerManager::GetLayerFromName(Run_Room, nullptr), nullptr);
  CLayerManager::RenameLayer(c, "renamed");
  EXPECT_EQ(CLayerManager::GetLayerFromName(Run_Room, "renamed"), c);
}

TEST_F(LayerOrderTest, DepthChangesMoveDeeperAfterAndShallowerBefore) {
  CLayer* first10 = CLayerManager::AddLayer(Run_Room, 10, nullptr);
  CLayer* second10 = CLayerManager::AddLayer(Run_Room, 10, nullptr);
  CLayer* l30 = CLayerManager::AddLayer(Run_Room, 30, nullptr);
  // first10 at 20 now sits between second10 (10) and l30 (30).
  CLayerManager::ChangeLayerDepth(Run_Room, first10, 20, true);
  EXPECT_EQ(LayerIds(Run_Room), (std::vector<int>{second10->m_id, first10->m_id, l30->m_id}));
  // Moving to a shallower depth puts l30 before second10, although both are now at 10.
  CLayerManager::ChangeLayerDepth(Run_Room, l30->m_id, 10, true);
  EXPECT_EQ(LayerIds(Run_Room), (std::vector<int>{l30->m_id, second10->m_id, first10->m_id}));
  // Moving deeper puts second10 after every layer already at or above its new depth; at 50 that is
  // the end.
  CLayerManager::ChangeLayerDepth(Run_Room, second10, 50, true);
  EXPECT_EQ(LayerIds(Run_Room), (std::vector<int>{l30->m_id, first10->m_id, second10->m_id}));
  // -5 is shallower than every other layer, so second10 moves to the front and the depths read -5,
  // 10, 20.
  CLayerManager::ChangeLayerDepth(Run_Room, second10, -5, true);
  EXPECT_EQ(LayerDepths(Run_Room), (std::vector<int>{-5, 10, 20}));
  EXPECT_TRUE(IsLayerListInOrder(Run_Room));
}

// A dynamic layer moved deeper onto another dynamic layer's depth merges into it: the moved
// elements follow, then the deactivated instance elements go to the end. Ordinary layers and
// moves to a shallower depth never merge.
TEST_F(LayerOrderTest, DynamicLayersMergeOnlyWhenMovedDeeperOntoADynamicLayer) {
  CInstance* a = AddAt(100);
  CInstance* off = AddAt(100);
  // Two instances at 100 and one at 90 make one layer per depth; off is then deactivated so that
  // the merge can show where deactivated instances go.
  CInstance* b = AddAt(90);
  off->SetDeactivated(true);
  Run_Room->UpdateActive();
  CLayer* at100 = CLayerManager::GetLayerWithDepth(Run_Room, 100, true);
  CLayer* at90 = CLayerManager::GetLayerWithDepth(Run_Room, 90, true);
  ASSERT_NE(at100, nullptr);
  ASSERT_NE(at90, nullptr);
  // Before the merge, at100 holds a and then off, in the order they were added.
  EXPECT_EQ(InstanceIds(at100), (std::vector<int>{a->i_id, off->i_id}));
  // A sprite on at90 checks that non-instance elements move in the merge as well.
  int sprite = CLayerManager::AddNewElement(Run_Room, at90, CLayerManager::GetNewSpriteElement(), false);

  // The id is kept because at90 does not survive the move and cannot be read afterwards.
  int id90 = at90->m_id;
  // Moving at90 deeper onto dynamic at100 merges it into at100 instead of placing it as a separate
  // layer.
  CLayerManager::ChangeLayerDepth(Run_Room, at90, 100, true);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, id90), nullptr);
  ASSERT_EQ(Run_Room->m_Layers.m_Count, 1);
  // Four elements remain: the three instances and the sprite.
  EXPECT_EQ(ElementIds(at100).size(), 4u);
  // b, which came from the moved layer, follows a, while the deactivated off is moved to the end.
  EXPECT_EQ(InstanceIds(at100), (std::vector<int>{a->i_id, b->i_id, off->i_id}));
  EXPECT_EQ(at100->m_elements.m_pLast->m_type, eLayerElementType_Instance);
  // The moved elements point at their new layer, and b's i_layer is rewritten to match.
  EXPECT_EQ(CLayerManager::GetElementFromID(Run_Room, sprite, nullptr)->m_pLayer, at100);
  EXPECT_EQ(b->i_layer, at100->m_id);

  // From 110 to 100 (shallower): no merge.
  CLayer* at110 = CLayerManager::AddDynamicLayer(Run_Room, 110);
  CLayerManager::ChangeLayerDepth(Run_Room, at110, 100, true);
  // Still two layers: at110 stays a layer of its own, at depth 100.
  EXPECT_EQ(Run_Room->m_Layers.m_Count, 2);
  // An ordinary layer never merges.
  CLayer* ordinary = CLayerManager::AddLayer(Run_Room, 50, "ordinary");
  CLayerManager::ChangeLayerDepth(Run_Room, ordinary, 100, true);
  // The ordinary layer lands at 100 beside the dynamic one, which makes three layers.
  EXPECT_EQ(Run_Room->m_Layers.m_Count, 3);
}

// i1, sprite, i2 and background are added in that order, yet they end up as i1, i2, background,
// sprite. Instances come first, and the background goes in front of the sprite.
TEST_F(LayerOrderTest, ElementPlacementKeepsTheThreeRuns) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "l");
  CInstance* i1 = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  CInstance* i2 = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  // i_layer is set before AddInstance so the instances land on this named layer rather than on one
  // chosen by depth.
  i1->i_layer = i2->i_layer = layer->m_id;
  Run_Room->AddInstance(i1);
  int sprite = CLayerManager::AddNewElement(Run_Room, layer, CLayerManager::GetNewSpriteElement(), false);
  Run_Room->AddInstance(i2);
  int background = CLayerManager::AddNewElement(Run_Room, layer, CLayerManager::GetNewBackgroundElement(), false);
  std::vector<int> ids = ElementIds(layer);
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[2], background);  // after both instances, before the sprite
  EXPECT_EQ(ids[3], sprite);

  // This hand-built element gets its id and instance id here, unlike the elements from
  // AddNewElement, whose ids come back from the call.
  CLayerInstanceElement* atEnd = CLayerManager::GetNewInstanceElement();
  atEnd->m_id = CLayerManager::NewElementID();
  atEnd->m_instanceID = 4242;
  // With the trailing true, the instance element goes at the very end, after the sprite, instead
  // of joining the instance run.
  CLayerManager::AddElementToLayer(Run_Room, layer, atEnd, true);
  EXPECT_EQ(layer->m_elements.m_pLast, atEnd);

  // Lookups by id use a one-entry cache that removal clears.
  EXPECT_EQ(CLayerManager::GetElementFromID(Run_Room, sprite, nullptr)->m_id, sprite);
  // The lookup just made left the sprite in the room's one-entry cache.
  EXPECT_EQ(Run_Room->m_pLastElementLookedUp->m_id, sprite);
  CLayerManager::RemoveElement(Run_Room, sprite, true, true);
  EXPECT_EQ(Run_Room->m_pLastElementLookedUp, nullptr);
  EXPECT_EQ(CLayerManager::GetElementFromID(Run_Room, sprite, nullptr), nullptr);

  // The -14 instance id never destroys anything, even when an instance carries that id.
  CInstance* special = CInstance::Alloc(0, 0, LAYER_INSTANCE_ID_NONE, m_object, true);
  // special is registered under LAYER_INSTANCE_ID_NONE, so an id lookup for that value would find
  // it.
  CInstance::ms_ID2Instance.Add(LAYER_INSTANCE_ID_NONE, special);
  atEnd->m_instanceID = LAYER_INSTANCE_ID_NONE;
  // The room's instance-element table is re-keyed to the element's new instance id, so the table
  // and m_instanceID agree before the removal.
  Run_Room->m_InstanceElementLookup.Remove(4242);
  Run_Room->m_InstanceElementLookup.Insert(LAYER_INSTANCE_ID_NONE, atEnd);
  CLayerManager::RemoveElement(Run_Room, atEnd->m_id, true, true);
  // Neither the handler ran nor was special marked, although the removal call is the same one that
  // removed the sprite.
  EXPECT_EQ(g_destroyEvents, 0);
  EXPECT_FALSE(special->IsMarked());
  // special never joined the room, so the test unregisters and deletes it itself.
  CInstance::ms_ID2Instance.Remove(LAYER_INSTANCE_ID_NONE, special);
  delete special;
  // An ordinary layer that becomes empty stays.
  while (layer->m_elements.m_pFirst != nullptr) CLayerManager::RemoveElement(Run_Room, layer->m_elements.m_pFirst->m_id, true, false);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, layer->m_id), layer);
}

// AddNewElementAtDepth uses an existing layer at the depth; its last argument decides whether a
// missing layer is created.
TEST_F(LayerOrderTest, AddingAtADepthAndRemovingEmptyDynamicLayers) {
  CLayer* dyn = CLayerManager::AddDynamicLayer(Run_Room, 50);
  int e = CLayerManager::AddNewElementAtDepth(Run_Room, 50, CLayerManager::GetNewSpriteElement(), false, false);
  EXPECT_EQ(CLayerManager::GetElementFromID(Run_Room, e, nullptr)->m_pLayer, dyn);
  CLayerSpriteElement* detached = CLayerManager::GetNewSpriteElement();
  // There is no layer at 60 and creation is off, so the call fails with -1 and leaves the element
  // unattached. The test then frees it itself.
  EXPECT_EQ(CLayerManager::AddNewElementAtDepth(Run_Room, 60, detached, false, false), -1);
  EXPECT_EQ(detached->m_pLayer, nullptr);
  CLayerManager::FreeElement(detached);
  // With creation on, a dynamic layer at depth 60 is made to hold the element.
  int f = CLayerManager::AddNewElementAtDepth(Run_Room, 60, CLayerManager::GetNewSpriteElement(), false, true);
  CLayer* made = CLayerManager::GetElementFromID(Run_Room, f, nullptr)->m_pLayer;
  EXPECT_TRUE(made->m_dynamic);
  EXPECT_EQ(made->m_depth, 60);

  // With the third argument true, removing the only element of the depth-60 layer removes that
  // layer too.
  CLayerManager::RemoveElement(Run_Room, f, true, false);
  EXPECT_EQ(CLayerManager::GetLayerWithDepth(Run_Room, 60, false), nullptr);
  // With false, dyn stays even though it is now empty.
  CLayerManager::RemoveElement(Run_Room, e, false, false);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, dyn->m_id), dyn);  // not asked to remove it
}

// RemoveLayer fires both events for each of the layer's instances, marks them and clears their
// i_layer. CleanRoomLayers only unbinds instances and drops the layers.
TEST_F(LayerOrderTest, RemovingALayerDestroysItsInstancesTearingDownOnlyUnbindsThem) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "l");
  CInstance* a = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  CInstance* b = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  a->i_layer = b->i_layer = layer->m_id;
  Run_Room->AddInstance(a);
  Run_Room->AddInstance(b);
  CLayerManager::RemoveLayer(Run_Room, layer->m_id, false);
  // Two instances, so both handlers ran twice.
  EXPECT_EQ(g_destroyEvents, 2);
  EXPECT_EQ(g_cleanUpEvents, 2);
  EXPECT_TRUE(a->IsMarked());
  EXPECT_EQ(a->i_layer, -1);
  EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, layer->m_id), nullptr);
  // The marked instances are cleared before the second half, so they do not stay in the room.
  Run_Room->RemoveMarked();

  CLayer* other = CLayerManager::AddLayer(Run_Room, 0, "m");
  CInstance* c = CInstance::Alloc(0, 0, ++room_maxid, m_object, true);
  c->i_layer = other->m_id;
  Run_Room->AddInstance(c);
  CLayerManager::CleanRoomLayers(Run_Room);
  // Still 2: CleanRoomLayers fired no destroy events for c.
  EXPECT_EQ(g_destroyEvents, 2);
  EXPECT_FALSE(c->IsMarked());
  // c is left unmarked, with its on-layer flag cleared and i_layer at -1, and the room has no
  // layers at all.
  EXPECT_EQ(c->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);
  EXPECT_EQ(c->i_layer, -1);
  EXPECT_EQ(Run_Room->m_Layers.m_Count, 0);
}

// A copy has the source's layer ids, element ids and layer order, each layer's elements reversed,
// and no dynamic layers.
TEST_F(LayerOrderTest, DuplicateRoomLayersKeepsIdsAndLeavesNoDynamicLayers) {
  CLayer* named = CLayerManager::AddLayer(Run_Room, 5, "named");
  CLayer* dyn = CLayerManager::AddDynamicLayer(Run_Room, 9);
  int s1 = CLayerManager::AddNewElement(Run_Room, named, CLayerManager::GetNewSpriteElement(), false);
  CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
  // A 2 by 2 grid whose last cell is 4, put in a MemoryManager block so that the copy's tile data
  // can be checked cell by cell.
  uint32_t cells[4] = {1, 2, 3, 4};
  map->m_mapWidth = map->m_mapHeight = 2;
  map->m_pTiledata = static_cast<uint32_t*>(MemoryManager::Alloc(sizeof cells, __FILE__, __LINE__, false));
  std::memcpy(map->m_pTiledata, cells, sizeof cells);
  int s2 = CLayerManager::AddNewElement(Run_Room, named, map, false);
  CLayerBackgroundElement* bg = CLayerManager::GetNewBackgroundElement();
  // The background element gets its own background object, so the copy's pointer can be compared
  // with it.
  bg->m_pBackground = new CBackKQ2();
  bg->m_pBackground->m_spriteIndex = 12;
  int s3 = CLayerManager::AddNewElement(Run_Room, dyn, bg, false);
  // A non-id field is set so the test can check that layer settings travel with the copy.
  named->m_hspeed = 1.5f;

  // A fresh, empty room receives the copy.
  CRoom copy;
  CLayerManager::DuplicateRoomLayers(&copy, Run_Room);
  EXPECT_EQ(LayerIds(&copy), LayerIds(Run_Room));
  CLayer* copiedNamed = CLayerManager::GetLayerFromID(&copy, named->m_id);
  ASSERT_NE(copiedNamed, nullptr);
  EXPECT_NE(copiedNamed, named);
  EXPECT_STREQ(copiedNamed->m_pName, "named");
  EXPECT_NE(copiedNamed->m_pName, named->m_pName);  // an owned name is copied
  EXPECT_EQ(copiedNamed->m_hspeed, 1.5f);
  // The source holds s2 then s1, the reverse of the order they were added; the copy reverses that
  // again, giving s1, s2.
  EXPECT_EQ(ElementIds(copiedNamed), (std::vector<int>{s1, s2}));
  EXPECT_EQ(ElementIds(named), (std::vector<int>{s2, s1}));
  auto* mapCopy = static_cast<CLayerTilemapElement*>(CLayerManager::GetElementFromID(&copy, s2, nullptr));
  ASSERT_NE(mapCopy, nullptr);
  // The tile grid is copied into new storage, and cell 3 still reads 4.
  EXPECT_NE(mapCopy->m_pTiledata, map->m_pTiledata);
  EXPECT_EQ(mapCopy->m_pTiledata[3], 4u);
  auto* bgCopy = static_cast<CLayerBackgroundElement*>(CLayerManager::GetElementFromID(&copy, s3, nullptr));
  ASSERT_NE(bgCopy, nullptr);
  EXPECT_NE(bgCopy->m_pBackground, bg->m_pBackground);
  EXPECT_EQ(bgCopy->m_pBackground->m_spriteIndex, 12);
  // The layer copied from dyn keeps dyn's id, as the id comparison above requires, but it is no
  // longer dynamic.
  for (CLayer* l = copy.m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) EXPECT_FALSE(l->m_dynamic);
}

TEST_F(LayerOrderTest, SequenceElementsGetAnInstanceWhenRuntimeDataIsBuilt) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "seq");
  CLayerSequenceElement* built = CLayerManager::GetNewSequenceElement();
  built->m_sequenceIndex = 3;
  built->m_headPosition = 2.0f;
  // The trailing true builds runtime data at once: a sequence instance is made from the element's
  // index and head position, and the room records it under the element id.
  int id = CLayerManager::AddNewElement(Run_Room, layer, built, true);
  ASSERT_NE(built->m_instanceIndex, -1);
  CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(built->m_instanceIndex);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_sequenceIndex, 3);
  EXPECT_EQ(instance->m_headPosition, 2.0f);
  EXPECT_TRUE(Run_Room->m_SeqInstances.Contains(id));

  // In a second room the element is added without building, so there is no instance until
  // BuildRoomLayerRuntimeData runs.
  CRoom other;
  CLayer* otherLayer = CLayerManager::AddLayer(&other, 0, "seq");
  CLayerSequenceElement* later = CLayerManager::GetNewSequenceElement();
  CLayerManager::AddNewElement(&other, otherLayer, later, false);
  EXPECT_EQ(later->m_instanceIndex, -1);
  CLayerManager::BuildRoomLayerRuntimeData(&other);
  EXPECT_NE(later->m_instanceIndex, -1);

  // The instance slot is saved before the removal, so it can still be checked once the element is
  // gone.
  int slot = built->m_instanceIndex;
  CLayerManager::RemoveElement(Run_Room, id, false, false);
  // Removing the element also removes its sequence instance and its entry in the room.
  EXPECT_EQ(g_SequenceManager.GetInstanceFromID(slot), nullptr);
  EXPECT_FALSE(Run_Room->m_SeqInstances.Contains(id));
}

// 33 tiles fill one slab of 32 and start a second with 1, so tile 32 (x = 32) is the first tile of
// the last slab.
TEST_F(LayerOrderTest, OldTilemapRuntimeDataFillsSlabsOfThirtyTwo) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "tiles");
  CLayerOldTilemapElement* e = CLayerManager::GetNewOldTilemapElement();
  const int n = 33;
  // The block is laid out as an 8-byte header holding the count as an int32, then n pointers, then
  // n records, with each pointer aimed at its own record.
  size_t pointers = sizeof(LayerRecordTile*) * n;
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(8 + pointers + sizeof(LayerRecordTile) * n, __FILE__, __LINE__, true));
  *reinterpret_cast<int32_t*>(block) = n;
  auto** items = reinterpret_cast<LayerRecordTile**>(block + 8);
  auto* records = reinterpret_cast<LayerRecordTile*>(block + 8 + pointers);
  for (int i = 0; i < n; ++i) {
    records[i].x = i;
    records[i].colour = 0x80123456;
    items[i] = &records[i];
  }
  e->m_pTiles = block;
  CLayerManager::AddNewElement(Run_Room, layer, e, true);
  ASSERT_EQ(e->m_slabs.m_Count, 2);
  EXPECT_EQ(e->m_slabs.m_pFirst->m_numTiles, 32);
  EXPECT_EQ(e->m_slabs.m_pLast->m_numTiles, 1);
  EXPECT_EQ(e->m_slabs.m_pLast->m_tiles[0].x, 32.0f);
  // The blend keeps the colour's low 24 bits: 0x80123456 gives 0x123456.
  EXPECT_EQ(e->m_slabs.m_pLast->m_tiles[0].blend, 0x123456u);
  EXPECT_EQ(e->m_slabs.m_pLast->m_tiles[0].visible, 1);
  // Cleaning frees every slab and clears the built flag, so the runtime data can be built again.
  CLayerManager::CleanElementRuntimeData(Run_Room, e);
  EXPECT_EQ(e->m_slabs.m_Count, 0);
  EXPECT_EQ(e->m_runtimeDataBuilt, 0);
}

}  // namespace
