// Room copies and creation storage: the running copy of a resource made from its creation records
// (inert records, carried persistent instances, colour and alpha, code entries, tiles), copies of
// live instances, records added at run time, duplicates with their own records, and room
// destruction (Clean up on non-persistent instances, carried instances surviving).
#include <gtest/gtest.h>

#include <vector>

#include "RoomTestUtil.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"

using namespace roomtest;
using datafile::RoomEntry;

namespace {

// Fixture on the room fixture that adds one object, "obj", and links it before each test. The
// tests build rooms from creation records and compare the ids and fields of what those rooms make.
class RoomCopyTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    m_object = AddObject("obj");
    Link();
  }
  void TearDown() override {
    // persinst and persnumb are set by some tests to arrays on that test's stack. They are cleared
    // before the base teardown runs, so nothing later reaches into a finished test's frame.
    persinst = nullptr;
    persnumb = 0;
    RoomFixture::TearDown();
    // Code entries made by the loader or by Code_CreateEntry are freed after the base teardown.
    // g_fQZC is turned off again for the next test.
    Code_FreeEntries();
    g_fQZC = false;
  }
  // Returns a creation record at (10, 20) for the given id and object. A colour other than the
  // default 0xFFFFFFFF is enough to make the instance count as transformed (record 200003 in the
  // first test).
  datafile::RoomInstance Record(int id, int object, uint32_t colour = 0xFFFFFFFF) {
    datafile::RoomInstance r;
    r.x = 10;
    r.y = 20;
    r.object = object;
    r.id = id;
    r.colour = colour;
    return r;
  }
  // Collects the active list's ids in list order, so comparing the vectors checks order as well as
  // membership.
  static std::vector<int> ActiveIds(CRoom* room) {
    std::vector<int> ids;
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) ids.push_back(i->i_id);
    return ids;
  }
  // Copies m_numCreatedIDs entries starting at m_pCreatedIDs.
  static std::vector<int> CreatedIds(CRoom* room) {
    return std::vector<int>(room->m_pCreatedIDs, room->m_pCreatedIDs + room->m_numCreatedIDs);
  }
  // Searches the active list linearly and returns nullptr when no active instance has the id.
  CInstance* FindIn(CRoom* room, int id) {
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext)
      if (i->i_id == id) return i;
    return nullptr;
  }
  int m_object = -1;
};

TEST_F(RoomCopyTest, RoomStartMakesInstancesAndTilesFromTheRecords) {
  RoomEntry r;
  r.name = "rm";
  r.speed = 45;
  // Record 200002 names object -1 and yields no instance. Record 200004 is skipped while a
  // persistent instance with its id is carried in. That leaves 200001 and 200003.
  r.instances = {Record(200001, m_object), Record(200002, -1), Record(200003, m_object, 0x80FF0000u),
                 Record(200004, m_object)};
  r.instances[0].scaleX = 2.0f;
  r.instances[0].imageIndex = 3;
  r.instances[0].rotation = 90.0f;
  datafile::RoomTile t;
  t.x = 4;
  t.depth = 7;
  t.id = 10000005;
  t.colour = 0x40123456u;
  r.tiles = {t};
  ASSERT_TRUE(LoadRoom(r));

  // A persistent instance carried in with the id of the last record.
  CInstance* carried = CInstance::Alloc(0, 0, 200004, m_object, true);
  CInstance* carriedList[] = {carried};
  persinst = carriedList;
  persnumb = 1;

  CRoom* room = new CRoom();
  // Passing true as the third argument builds instances from the records. The copy test further
  // down passes false and takes live instances instead.
  room->Assign(Loaded(), false, true);
  EXPECT_EQ(room->m_speed, 45);
  EXPECT_EQ(CreatedIds(room), (std::vector<int>{200001, 200003}));
  EXPECT_EQ(ActiveIds(room), (std::vector<int>{200001, 200003}));

  CInstance* a = FindIn(room, 200001);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->i_x, 10.0f);
  EXPECT_EQ(a->i_imagescalex, 2.0f);
  EXPECT_EQ(a->i_imageindex, 3.0f);
  EXPECT_EQ(a->i_imageangle, 90.0f);
  EXPECT_EQ(a->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  EXPECT_EQ(a->i_pCreationCode, nullptr);  // code id -1
  CInstance* b = FindIn(room, 200003);
  ASSERT_NE(b, nullptr);
  // Worked example: colour 0x80FF0000 splits into its top byte 0x80 = 128, giving alpha 128/255,
  // and its low 24 bits 0xFF0000, which become the blend.
  EXPECT_EQ(b->i_imageblend, 0xFF0000u);
  EXPECT_FLOAT_EQ(b->i_imagealpha, 128.0f / 255.0f);
  EXPECT_EQ(b->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);

  ASSERT_EQ(room->m_tileCount, 1);
  EXPECT_EQ(room->m_pTiles[0].x, 4.0f);
  EXPECT_EQ(room->m_pTiles[0].depth, 7.0f);
  EXPECT_EQ(room->m_pTiles[0].id, 10000005);
  // The tile's colour splits the same way: 0x40123456 gives blend 0x123456 and alpha 0x40 = 64,
  // over 255.
  EXPECT_EQ(room->m_pTiles[0].blend, 0x123456u);
  EXPECT_FLOAT_EQ(room->m_pTiles[0].alpha, 64.0f / 255.0f);
  EXPECT_TRUE(room->m_pTiles[0].visible);

  // An untouched record gives an untransformed instance.
  persnumb = 0;
  // persnumb is now 0, so nothing is carried and record 200004 is instantiated this time.
  CRoom* again = new CRoom();
  again->Assign(Loaded(), false, true);
  CInstance* plain = FindIn(again, 200004);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  delete again;
  delete room;
  // The carried instance is the test's own allocation, so it is deleted after both rooms.
  delete carried;
}

TEST_F(RoomCopyTest, RecordCodeWordsSelectTheirEntries) {
  g_fQZC = true;  // the loader makes real entries for code ids
  RoomEntry r;
  r.name = "rm";
  r.instances = {Record(200001, m_object)};
  // Code ids 4 and 5 come back as the m_index of the entries the instance points at: one for
  // creation code, one for pre-create code.
  r.instances[0].creationCode = 4;
  r.instances[0].preCreateCode = 5;
  ASSERT_TRUE(LoadRoom(r));
  CRoom* room = new CRoom();
  room->Assign(Loaded(), false, true);
  CInstance* a = FindIn(room, 200001);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->i_pCreationCode, nullptr);
  EXPECT_EQ(a->i_pCreationCode->m_index, 4);
  ASSERT_NE(a->i_pPreCreateCode, nullptr);
  EXPECT_EQ(a->i_pPreCreateCode->m_index, 5);
  delete room;
}

TEST_F(RoomCopyTest, RecordsAddedAtRunTimeRunNoCode) {
  g_fQZC = true;
  Code_CreateEntry(9, false);  // entry 0 is real code
  // Entry 0 exists as real code. The null code pointers asserted below therefore show that a
  // run-time record's code is not resolved to entry 0.
  ASSERT_NE(Code_GetEntry(0), nullptr);
  int index = Room_Add();
  CRoom* resource = Room_Data(index);
  // With room_maxid at 300000, the added record takes id 300001.
  room_maxid = 300000;
  EXPECT_EQ(resource->AddInstanceToStorage(12.7f, -3.2f, m_object), 300001);
  CRoom* room = new CRoom();
  room->Assign(resource, false, true);
  CInstance* a = FindIn(room, 300001);
  ASSERT_NE(a, nullptr);
  // Worked example: 12.7 and -3.2 land at 12 and -3. That is truncation toward zero; a floor would
  // give -4.
  EXPECT_EQ(a->i_x, 12.0f);
  EXPECT_EQ(a->i_y, -3.0f);
  EXPECT_EQ(a->i_pCreationCode, nullptr);
  EXPECT_EQ(a->i_pPreCreateCode, nullptr);
  EXPECT_NE(a->i_flags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
  delete room;
}

TEST_F(RoomCopyTest, AddInstanceToStorageKeepsTheEarlierRecords) {
  RoomEntry r;
  r.name = "rm";
  r.instances = {Record(200001, m_object), Record(200002, m_object)};
  r.instances[1].x = 77;
  ASSERT_TRUE(LoadRoom(r));
  CRoom* resource = Loaded();
  room_maxid = 400000;
  // Adding a record increments room_maxid and returns the new value, so 400000 becomes 400001.
  EXPECT_EQ(resource->AddInstanceToStorage(5, 6, m_object), 400001);
  EXPECT_EQ(room_maxid, 400001);
  // The new record is appended after the two loaded ones, which keep their ids and coordinates.
  // Its defaults are colour 0xFFFFFFFF and image speed 1.
  ASSERT_EQ(resource->m_pStorageInstances->m_count, 3);
  QZRoomInstance** records = resource->m_pStorageInstances->Records();
  EXPECT_EQ(records[0]->id, 200001);
  EXPECT_EQ(records[1]->x, 77);
  EXPECT_EQ(records[2]->x, 5);
  EXPECT_EQ(records[2]->object, m_object);
  EXPECT_EQ(records[2]->colour, 0xFFFFFFFFu);
  EXPECT_EQ(records[2]->imageSpeed, 1.0f);

  // The tile's returned id matches room_maxtileid, and its depth argument of -5 is stored in the
  // record.
  EXPECT_EQ(resource->AddTileToStorage(2, 1, 1, 8, 8, 30, 40, -5, 1.0f, 1.0f, 0xFFFFFFFF), room_maxtileid);
  ASSERT_EQ(resource->m_pStorageTiles->m_count, 1);
  EXPECT_EQ(resource->m_pStorageTiles->Records()[0]->depth, -5);
  // ClearStorageTiles empties the tile records, while the storage object itself stays in place.
  resource->ClearStorageTiles();
  EXPECT_EQ(resource->m_pStorageTiles->m_count, 0);
}

TEST_F(RoomCopyTest, DuplicatesOwnACopyOfTheRecordsAndKeepTheSourceSpeed) {
  RoomEntry r;
  r.name = "rm";
  r.speed = 50;
  r.instances = {Record(200001, m_object)};
  r.tiles = {datafile::RoomTile{}, datafile::RoomTile{}};
  ASSERT_TRUE(LoadRoom(r));
  // Duplicates room index 0, which is the room just loaded.
  int dup = Room_Duplicate(0);
  CRoom* copy = Room_Data(dup);
  EXPECT_EQ(copy->m_pWADRoom->speed, 50);
  ASSERT_NE(copy->m_pStorageInstances, nullptr);
  // The duplicate owns a separate record store that holds the same records.
  EXPECT_NE(copy->m_pStorageInstances, Loaded()->m_pStorageInstances);
  EXPECT_EQ(copy->m_pStorageInstances->Records()[0]->id, 200001);
  EXPECT_EQ(copy->m_tileCount, 2);
  EXPECT_EQ(copy->m_Active.m_Count, 0);  // no live instances from the records

  // A record added to the source afterwards leaves the duplicate at one record, because the stores
  // are separate.
  Loaded()->AddInstanceToStorage(0, 0, m_object);
  EXPECT_EQ(copy->m_pStorageInstances->m_count, 1);

  // A duplicate of a room made at run time keeps its speed of 30; its running copy still finds
  // the records.
  int added = Room_Add();
  Room_Data(added)->AddInstanceToStorage(1, 1, m_object);
  CRoom* dup2 = Room_Data(Room_Duplicate(added));
  EXPECT_EQ(dup2->m_pWADRoom->speed, 30);
  CRoom* running = new CRoom();
  running->Assign(dup2, false, true);
  // The running copy made from the duplicate's records creates the single record that was added to
  // the source room before duplication.
  EXPECT_EQ(running->m_numCreatedIDs, 1);
  delete running;
}

TEST_F(RoomCopyTest, CopyWithoutInstantiateTakesTheLiveInstances) {
  // Makes two live instances in Run_Room. b is deactivated, and UpdateActive runs before the copy,
  // so only a is in the active list.
  CInstance* a = Add(m_object, 1, 1);
  CInstance* b = Add(m_object, 2, 2);
  b->Deactivate();
  Run_Room->UpdateActive();
  CRoom* copy = new CRoom();
  // The false third argument makes the copy take Run_Room's live instances instead of building
  // from records.
  copy->Assign(Run_Room, false, false);
  EXPECT_EQ(ActiveIds(copy), (std::vector<int>{a->i_id}));
  // The copy holds new instance objects with the originals' ids and positions, not the originals
  // themselves.
  EXPECT_NE(copy->m_Active.m_pFirst, a);
  EXPECT_EQ(copy->m_Active.m_pFirst->i_x, 1.0f);
  // The deactivated instance lands in the copy's deactive list with INSTANCE_FLAG_IN_DEACTIVE_LIST
  // set.
  ASSERT_EQ(copy->m_Deactive.m_Count, 1);
  EXPECT_EQ(copy->m_Deactive.m_pFirst->i_id, b->i_id);
  EXPECT_NE(copy->m_Deactive.m_pFirst->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);
  // No ids are recorded as created, since no records were instantiated.
  EXPECT_EQ(copy->m_numCreatedIDs, 0);
  delete copy;
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(a->i_id), a);  // the originals are untouched
}

// Counts how many times the handler registered on event 12 runs.
int g_cleanUps;
void CountCleanUp(CInstance*, CInstance*) { ++g_cleanUps; }

TEST_F(RoomCopyTest, DestroyingARoomRunsCleanUpAndLetsCarriedInstancesLive) {
  AddEvent(m_object, 12, 0, CountCleanUp);
  Link();
  CRoom* saved = Run_Room;
  CRoom* room = new CRoom();
  // Makes three instances: a plain one, one with INSTANCE_FLAG_MARKED, and one flagged persistent
  // and listed in persinst as carried.
  room->AddInstance(0, 0, m_object);
  room->AddInstance(0, 0, m_object)->i_flags |= INSTANCE_FLAG_MARKED;
  CInstance* carried = room->AddInstance(0, 0, m_object);
  carried->i_flags |= INSTANCE_FLAG_PERSISTENT;
  CInstance* carriedList[] = {carried};
  persinst = carriedList;
  persnumb = 1;

  g_cleanUps = 0;
  delete room;
  EXPECT_EQ(g_cleanUps, 1);  // neither the marked nor the persistent instance
  // The deleted room was never Run_Room, so the running room is left as it was.
  EXPECT_EQ(Run_Room, saved);
  // carried was the last instance made, so its id equals room_maxid. Reading it after the room is
  // gone shows it was not freed.
  EXPECT_EQ(carried->i_id, room_maxid);  // still alive
  // It is removed from the id lookup, yet it stays allocated and keeps its object.
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(carried->i_id), nullptr);
  EXPECT_EQ(carried->i_pObject, Object_Data(m_object));
  delete carried;

  // Destroying the running room leaves no running room.
  CRoom* running = new CRoom();
  Run_Room = running;
  delete running;
  EXPECT_EQ(Run_Room, nullptr);
  Run_Room = saved;
}

}  // namespace
