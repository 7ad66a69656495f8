// Room changes run in process on rooms read from a ROOM chunk: a change of object that a Clean up
// event of the ending room makes on a persistent instance carried out of it, counted, walked and
// found in the rooms after, whichever way the room is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CallBridge.h"
#include "room/RoomTestUtil.h"
#include "run/CollisionQuery.h"
#include "run/RoomTransition.h"
#include "run/Step.h"
#include "support/CollisionFixture.h"

namespace {

using datafile::RoomEntry;

// The objects of the fixture, for the event functions.
int g_player = -1, g_playerB = -1;

// with (player) instance_change(player_b, false), as the changer's Clean up or Room End runs it.
void ChangePlayers(CInstance* self, CInstance*) {
  QZObjectBase* with = self;
  QZObjectBase* other = nullptr;
  SWithIterator it;
  if (QZKQL_NewWithIteratorEx(&it, &with, &other, g_player) > 0) {
    do {
      CollisionFixture::Call("instance_change", static_cast<CInstance*>(with), {static_cast<double>(g_playerB), 0});
    } while (QZKQL_WithIteratorNext(&it, &with, &other));
  }
  QZKQL_DeleteWithIterator(&it, &with, &other);
}

class RoomTransition : public roomtest::RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    g_player = AddObject("player");
    g_playerB = AddObject("player_b");
    changer_ = AddObject("changer");
    for (int o : {g_player, g_playerB}) Object_Data(o)->m_objFlags |= OBJECT_FLAG_PERSISTENT;
    // The fixture's blank running room gives way to the rooms entered below.
    delete Run_Room;
    Run_Room = nullptr;
  }
  void TearDown() override {
    RoomFixture::TearDown();
    for (int i = 0; i < Run_Room_List.m_Length; ++i) delete Run_Room_List.m_pItems[i];
    Run_Room_List.setLength(0);
  }
  static RoomEntry Room(const char* name, std::vector<int> objects, int firstId, bool persistent = false) {
    RoomEntry r;
    r.name = name;
    r.persistent = persistent;
    for (int object : objects) {
      datafile::RoomInstance inst;
      inst.object = object;
      inst.id = firstId++;
      r.instances.push_back(inst);
    }
    return r;
  }
  // What the game sees of an object: instance_number, the instances a with-statement visits, and
  // instance_exists, as "number/with/exists".
  static std::string Seen(int object) {
    QZObjectBase* self = nullptr;
    QZObjectBase* other = nullptr;
    SWithIterator it;
    int visited = 0;
    if (QZKQL_NewWithIteratorEx(&it, &self, &other, object) > 0) {
      do ++visited;
      while (QZKQL_WithIteratorNext(&it, &self, &other));
    }
    QZKQL_DeleteWithIterator(&it, &self, &other);
    const double exists = CollisionFixture::Call("instance_exists", nullptr, {static_cast<double>(object)});
    return std::to_string(Command_InstanceNumber(object)) + "/" + std::to_string(visited) + "/" +
           std::to_string(static_cast<int>(exists));
  }
  // Whether the object's own list holds exactly the instances of the running room that are of it.
  static bool ListsAgree(int object) {
    int inRoom = 0;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) inRoom += i->i_objindex == object;
    return Object_Data(object)->m_Instances.m_Count == inRoom;
  }

  int changer_ = -1;
};

// The changer's Clean up changes the carried player as its room is destroyed; the next two rooms
// count, walk and find it as a player_b, and its object lists follow.
TEST_F(RoomTransition, ACleanUpChangeOfACarriedInstanceIsSeenInTheNextRooms) {
  AddEvent(changer_, ev_cleanup, 0, ChangePlayers);
  Link();
  ASSERT_TRUE(LoadRooms({Room("r0", {g_player, changer_}, 100001), Room("r1", {}, 100010), Room("r2", {}, 100020)}));
  StartRoom(0, false);
  ASSERT_EQ(Seen(g_player), "1/1/1");
  for (int room : {1, 2}) {
    SwitchRoom(room);
    ASSERT_EQ(Current_Room, room);
    EXPECT_EQ(Seen(g_playerB), "1/1/1") << "room " << room;
    EXPECT_EQ(Seen(g_player), "0/0/0") << "room " << room;
    EXPECT_TRUE(ListsAgree(g_player) && ListsAgree(g_playerB)) << "room " << room;
    // The step's deferred work finds nothing left to apply.
    UpdateActiveLists();
    EXPECT_EQ(Seen(g_playerB), "1/1/1") << "room " << room;
  }
}

// The other ways out of the ending room: restarting it, going to a persistent room and coming
// back, and a persistent room left with the change made in Room End (applied before the carry).
struct WayOut {
  const char* name;
  int eventType, eventSubtype;  // the changer's event that makes the change
  bool firstPersistent, secondPersistent;
  std::vector<int> rooms;  // the rooms switched to after room 0
};

class RoomTransitionWays : public RoomTransition, public ::testing::WithParamInterface<WayOut> {};

TEST_P(RoomTransitionWays, AChangeMadeAsTheRoomEndsIsSeenInTheRoomsAfter) {
  const WayOut& c = GetParam();
  AddEvent(changer_, c.eventType, c.eventSubtype, ChangePlayers);
  Link();
  ASSERT_TRUE(LoadRooms({Room("r0", {g_player, changer_}, 100001, c.firstPersistent),
                         Room("r1", {changer_}, 100010, c.secondPersistent)}));
  StartRoom(0, false);
  for (int room : c.rooms) {
    SwitchRoom(room);
    // The first change finds the player; from then on there is one player_b.
    EXPECT_EQ(Seen(g_playerB), "1/1/1") << "room " << room;
    EXPECT_EQ(Seen(g_player), "0/0/0") << "room " << room;
    EXPECT_TRUE(ListsAgree(g_player) && ListsAgree(g_playerB)) << "room " << room;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RoomTransitionWays,
    ::testing::Values(WayOut{"Restart", ev_cleanup, 0, false, false, {0, 0}},
                      WayOut{"IntoAPersistentRoomAndBack", ev_cleanup, 0, false, true, {1, 0, 1}},
                      WayOut{"PersistentRoomChangedInRoomEnd", ev_other, ev_room_end, true, false, {1, 0, 1}}),
    [](const ::testing::TestParamInfo<WayOut>& way) { return std::string(way.param.name); });

}  // namespace
