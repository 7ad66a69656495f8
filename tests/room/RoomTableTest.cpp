// The room table at run time: navigation through the room order, rooms added and duplicated with
// their generated names, room_assign (a room assigned to itself is left alone), case-sensitive
// lookup by name, and the display state Room_Init resets.
#include <gtest/gtest.h>

#include "RoomTestUtil.h"
#include "room/RoomDisplay.h"
#include "room/RoomRunTime.h"

using namespace roomtest;
using datafile::RoomEntry;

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
  delete replaced;  // room_assign leaves the old object to its owner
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

}  // namespace
