// The room table at run time: navigation through the room order, rooms added and duplicated with
// their generated names, room_assign (a room assigned to itself is left alone), case-sensitive
// lookup by name, the display state Room_Init resets, and rooms of an earlier data file freed once
// a second file's rooms are loaded.
#include <gtest/gtest.h>

#include "RoomTestUtil.h"
#include "draw/GuiView.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"

using namespace roomtest;
using datafile::RoomEntry;
using datafile::RoomLayer;

namespace {

class RoomTableTest : public RoomFixture {
 protected:
  void SetOrder(std::vector<int32_t> order) {
    MemoryManager::Free(g_RoomOrder.m_pItems);
    g_RoomOrder.m_pItems = nullptr;
    g_RoomOrder.m_Length = static_cast<int32_t>(order.size());
    if (order.empty()) return;
    g_RoomOrder.m_pItems =
        static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * order.size(), __FILE__, __LINE__, false));
    for (size_t i = 0; i < order.size(); ++i) g_RoomOrder.m_pItems[i] = order[i];
  }
  void LoadFive() {
    std::vector<std::optional<RoomEntry>> rooms;
    for (int i = 0; i < 5; ++i) {
      RoomEntry r;
      r.name = "room" + std::to_string(i);
      r.speed = 40 + i;
      rooms.push_back(r);
    }
    ASSERT_TRUE(LoadRooms(rooms));
  }
};

TEST_F(RoomTableTest, NavigationThroughTheOrder) {
  SetOrder({3, 1, 4});
  struct Case {
    int (*fn)(int);
    int room;
    int expected;
  } cases[] = {
      {Room_Next, 3, 1},     {Room_Next, 1, 4},     {Room_Next, 4, 1},  {Room_Previous, 4, 1},
      {Room_Previous, 1, 3}, {Room_Previous, 3, 1}, {Room_Next, 7, 1},  {Room_Previous, 7, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.room), c.expected) << c.room;
  EXPECT_EQ(Room_First(), 3);
  EXPECT_EQ(Room_Last(), 4);

  SetOrder({2});
  EXPECT_EQ(Room_Next(2), -1);
  EXPECT_EQ(Room_Previous(2), -1);
  SetOrder({});
  EXPECT_EQ(Room_First(), -1);
  EXPECT_EQ(Room_Last(), -1);
}

TEST_F(RoomTableTest, AddedAndDuplicatedRoomsTakeTheNextIndexAndAGeneratedName) {
  LoadFive();
  EXPECT_EQ(Room_Add(), 5);
  EXPECT_STREQ(Room_Name(5), "__newroom5");
  ASSERT_TRUE(Room_Exists(5));
  EXPECT_EQ(Room_Data(5)->m_pWADRoom->speed, 30);  // its creation storage

  EXPECT_EQ(Room_Duplicate(0), 6);
  EXPECT_STREQ(Room_Name(6), "__newroom6");
  EXPECT_TRUE(Room_Data(6)->m_isDuplicate);
  EXPECT_EQ(Room_Data(6)->m_speed, 40);
  EXPECT_EQ(Room_Duplicate(42), -1);
  EXPECT_EQ(Room_Number(), 7);
  EXPECT_EQ(CountRooms(), 7);
  EXPECT_EQ(Room_Find("__newroom6"), 6);
}

TEST_F(RoomTableTest, RoomAssign) {
  LoadFive();
  CRoom* before = Room_Data(2);
  // Assigning a room to itself changes nothing.
  EXPECT_TRUE(Room_Assign(2, 2));
  EXPECT_EQ(Room_Data(2), before);
  EXPECT_EQ(Room_Data(2)->m_speed, 42);

  CRoom* replaced = Room_Data(1);
  EXPECT_TRUE(Room_Assign(1, 3));
  ASSERT_NE(Room_Data(1), replaced);
  EXPECT_EQ(Room_Data(1)->m_speed, 43);
  EXPECT_EQ(Room_Data(1)->m_pWADRoom, Room_Data(3)->m_pWADRoom);  // shares the source's record
  EXPECT_FALSE(Room_Assign(1, 9));
  EXPECT_FALSE(Room_Assign(-1, 0));
}

// The room room_assign replaces is destroyed with its creation code and record lists as soon as
// nothing shares them; a duplicate or a running copy that shares them keeps them alive until it
// goes (the sanitizer build's leak check and use-after-free check watch the rest).
TEST_F(RoomTableTest, RoomAssignReleasesTheReplacedRoomOnceNothingSharesIt) {
  g_fQZC = true;  // rooms get their creation code
  std::vector<std::optional<RoomEntry>> rooms;
  for (int i = 0; i < 4; ++i) {
    RoomEntry r;
    r.name = "room" + std::to_string(i);
    r.creationCode = i;
    r.instances.resize(1);
    r.instances[0].id = 100001 + i;
    r.instances[0].object = -1;
    rooms.push_back(r);
  }
  ASSERT_TRUE(LoadRooms(rooms));
  const int codes = CCode::ms_count;

  // Nothing shares room 0: its code goes at once.
  ASSERT_TRUE(Room_Assign(0, 3));
  EXPECT_EQ(CCode::ms_count, codes - 1);
  EXPECT_EQ(Room_Data(0)->m_pCode, Room_Data(3)->m_pCode);

  // Room 1 has a duplicate (sharing its code) and a running copy (sharing its code and records).
  const int dup = Room_Duplicate(1);
  CCode* code = Room_Data(1)->m_pCode;
  auto* records = Room_Data(1)->m_pStorageInstances;
  ASSERT_NE(records, nullptr);
  Run_Room_List.setLength(Room_Number());
  CRoom* running = new CRoom();
  Run_Room_List.m_pItems[1] = running;
  running->Assign(Room_Data(1), false, true);
  ASSERT_EQ(running->m_pStorageInstances, records);

  ASSERT_TRUE(Room_Assign(1, 2));
  EXPECT_EQ(CCode::ms_count, codes - 1);
  EXPECT_EQ(Room_Data(dup)->m_pCode->m_index, code->m_index);
  EXPECT_EQ(running->m_pStorageInstances->m_count, 1);
  EXPECT_EQ(running->m_pStorageInstances->Records()[0]->id, 100002);

  // The duplicate is replaced: the running copy still holds room 1's data.
  ASSERT_TRUE(Room_Assign(dup, 2));
  EXPECT_EQ(CCode::ms_count, codes - 1);
  EXPECT_EQ(running->m_pCode->m_index, 1);

  // The running copy ends: the next room_assign releases room 1. Room 2, replaced by it, stays:
  // rooms 1 and dup were assigned from it.
  CRoom::DeleteWithoutEvents(running);
  Run_Room_List.m_pItems[1] = nullptr;
  ASSERT_TRUE(Room_Assign(2, 3));
  EXPECT_EQ(CCode::ms_count, codes - 2);
  EXPECT_EQ(Room_Data(1)->m_pCode->m_index, 2);

  // Rooms still kept aside go with the room table.
  running = new CRoom();
  Run_Room_List.m_pItems[3] = running;
  running->Assign(Room_Data(3), false, true);
  ASSERT_TRUE(Room_Assign(3, dup));
  EXPECT_EQ(CCode::ms_count, codes - 2);
  CRoom* fixtureRoom = Run_Room;  // Room_Free forgets the running room
  Room_Free();
  Run_Room = fixtureRoom;
  EXPECT_EQ(CCode::ms_count, codes - 4);
}

TEST_F(RoomTableTest, FindIsCaseSensitive) {
  RoomEntry r;
  r.name = "RoomA";
  ASSERT_TRUE(LoadRoom(r));
  EXPECT_EQ(Room_Find("RoomA"), 0);
  EXPECT_EQ(Room_Find("roomA"), -1);
}

TEST_F(RoomTableTest, RoomInitResetsTheDisplayState) {
  g_GUI_Width = 300;
  g_DisplayScaleX = 2.0f;
  g_GUI_Xoffset = 5.0f;
  g_InGUI_Zone = true;
  Room_Init();
  EXPECT_EQ(g_GUI_Width, -1);
  EXPECT_EQ(g_DisplayScaleX, 1.0f);
  EXPECT_EQ(g_GUI_Xoffset, 2147483648.0f);
  EXPECT_FALSE(g_InGUI_Zone);
}

// A room of data file A, and the running copy made of it when it is entered, still exist when the
// ROOM chunk of another file B is read (B's bounds are then the data file's bounds). A layer name
// and tile map cells read in place from A are A's, not the rooms': replacing the rooms and then
// freeing the table frees only what was allocated for them, and A's bytes stay as they were.
TEST_F(RoomTableTest, RoomsOfAnEarlierDataFileFreeOnlyWhatWasAllocatedForThem) {
  RoomLayer named;
  named.name = "Playfield";
  named.id = 1;
  named.type = datafile::kLayerInstances;
  RoomLayer map;
  map.name = "Ground";
  map.id = 2;
  map.type = datafile::kLayerTilemap;
  map.depth = 100;
  map.tileset = 0;
  // A file larger than the memory manager's pooled blocks: a block freed from its inside is
  // then the C library's to refuse, and it does, aborting.
  map.mapWidth = 64;
  map.mapHeight = 64;
  for (uint32_t cell = 0; cell < 64 * 64; ++cell) map.cells.push_back(cell % 7);
  RoomEntry a;
  a.name = "rmA";
  a.layers = std::vector<RoomLayer>{named, map};
  ASSERT_TRUE(LoadRoom(a));
  // The rooms point into A's bytes: they move out of m_file (the buffer stays where it is).
  const datafile::Bytes fileA = std::move(m_file);
  const datafile::Bytes before = fileA;

  CRoom* asset = Loaded();
  CLayer* ground = CLayerManager::GetLayerFromID(asset, 2);
  ASSERT_NE(ground, nullptr);
  ASSERT_EQ(ground->m_elements.m_pFirst->m_type, eLayerElementType_Tilemap);
  ASSERT_TRUE(MemoryInWad(CLayerManager::GetLayerFromID(asset, 1)->m_pName));
  ASSERT_TRUE(MemoryInWad(ground->m_pName));
  ASSERT_TRUE(MemoryInWad(static_cast<CLayerTilemapElement*>(ground->m_elements.m_pFirst)->m_pTiledata));

  // Entering the room makes its running copy, as a room start does.
  Run_Room_List.setLength(1);
  CRoom* running = new CRoom();
  Run_Room_List.m_pItems[0] = running;
  running->Assign(asset, false, true);
  EXPECT_EQ(CLayerManager::GetLayerFromID(running, 1)->m_pName, CLayerManager::GetLayerFromID(asset, 1)->m_pName);

  RoomEntry b;
  b.name = "rmB";
  RoomLayer front;
  front.name = "Front";
  front.id = 1;
  b.layers = std::vector<RoomLayer>{front};
  ASSERT_TRUE(LoadRoom(b));
  ASSERT_EQ(g_pWADBaseAddress, m_file.data());
  ASSERT_FALSE(MemoryInWad(fileA.data()));
  EXPECT_STREQ(Room_Name(0), "rmB");

  CRoom* fixtureRoom = Run_Room;  // Room_Free forgets the running room
  Room_Free();
  Run_Room = fixtureRoom;
  EXPECT_TRUE(fileA == before);
}

}  // namespace
