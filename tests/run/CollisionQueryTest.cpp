// Collision queries and their built-ins: target rules, the index, object-grid and direct-walk
// paths, the place tests leaving self untouched, nearest ties, distances, the _list forms, and the
// create-on-layer error.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "run/CollisionQuery.h"
#include "run/Step.h"
#include "support/CollisionFixture.h"

namespace {

class CollisionQueryTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    sprite_ = Square(16);
  }

  // A solid wall object with three children (one with collision events, which has a child of its
  // own) and an unrelated object, in that order.
  std::vector<int> Family() {
    const int wall = Solid("wall", sprite_);
    const int piece = AddObject("piece", wall, sprite_);
    const int deco = AddObject("deco", wall, sprite_);
    const int watcher = AddObject("watcher", wall, sprite_);
    Object_Data(watcher)->m_objFlags |= OBJECT_FLAG_COLLISION_EVENTS;
    const int loose = AddObject("loose", watcher, sprite_);
    const int other = AddObject("other", -1, sprite_);
    Link();
    return {wall, piece, deco, watcher, loose, other};
  }

  // Round `round` of random churn over the objects: three new instances and one change to a live
  // one (a move, a broken box, a new scale, (de)activation and its processing, destruction, an
  // object change and its processing, or an object set at once). Broken boxes keep the index out of
  // the answer while they last, so every 10th round mends them; every 50th removes the marked
  // instances and reads live afresh from the room.
  void Churn(int round, const std::vector<int>& objects, std::vector<CInstance*>& live) {
    const int kinds = static_cast<int>(objects.size());
    for (int k = 0; k < 3; ++k) live.push_back(Add(objects[Pick(kinds)], Place(), Place()));
    CInstance* inst = live[static_cast<size_t>(Pick(static_cast<int>(live.size())))];
    // From one cell of the object grids to boxes they keep off their cells (20) and queries too
    // wide for them (45).
    static constexpr float kScales[] = {-1, 2, 5, 20, 45};
    switch (Pick(10)) {
      case 0: inst->SetPosition(Place(), Place()); break;
      case 1: inst->SetPosition(round % 2 ? std::nanf("") : HUGE_VALF, 8); break;
      case 2: inst->SetImageScaleX(kScales[Pick(5)]); break;
      case 3: inst->Deactivate(); break;
      case 4: inst->Activate(); break;
      case 5: ProcessActivateDeactiveLists(); break;
      case 6: Call("instance_destroy", inst, {}); break;
      case 7: inst->ChangeObjectIndex(objects[Pick(kinds)]); break;
      case 8: ChangeInstanceTypes(); break;
      default: inst->SetObjectIndex(objects[Pick(kinds)], true); break;
    }
    if (round % 10 == 9)
      for (CInstance* i : live)
        if (!std::isfinite(i->i_x)) i->SetPosition(Place(), Place());
    if (round % 50 == 49) {
      Run_Room->RemoveMarked();
      live.clear();
      for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) live.push_back(i);
      for (CInstance* i = Run_Room->m_Deactive.m_pFirst; i != nullptr; i = i->i_pNext) live.push_back(i);
    }
  }
  // A place on an 8-pixel grid around the churn's instances.
  float Place() { return static_cast<float>(static_cast<int>(rng_() % 40) * 8 - 60); }
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  int sprite_ = -1;
  std::mt19937 rng_{11};
};

TEST_F(CollisionQueryTest, PlaceMeetingTargets) {
  int wall = Solid("wall", sprite_);
  int hero = AddObject("hero", -1, sprite_);
  Link();
  CInstance* w = Add(wall, 100, 100);
  CInstance* h = Add(hero, 0, 0);
  struct Case {
    double x, y, target, expected;
  } cases[] = {
      {90, 90, static_cast<double>(wall), 1},   // overlaps the wall
      {84, 84, static_cast<double>(wall), 0},   // touches only at the corner: apart
      {90, 90, -4, 0},                          // noone
      {90, 90, -3, 1},                          // all
      {90, 90, static_cast<double>(w->i_id), 1},
      {90, 90, 12345, 0},                       // no such object
      {90, 90, -1, 0},                          // self is never met
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call("place_meeting", h, {c.x, c.y, c.target}), c.expected) << c.x << " " << c.target;
  EXPECT_EQ(h->i_x, 0.0f);
  EXPECT_EQ(h->i_y, 0.0f);
}

TEST_F(CollisionQueryTest, PlaceTestLeavesSelfUntouched) {
  int wall = Solid("wall", sprite_);
  int hero = Solid("hero", sprite_);  // in the index itself
  Link();
  Add(wall, 100, 100);
  CInstance* h = Add(hero, 0, 0);
  UpdateTree();
  const tagQZRECT box = h->i_bbox;
  EXPECT_FALSE(Command_IsFree(h, 90, 90));
  EXPECT_TRUE(Command_IsMeeting(h, wall, 95, 95));
  EXPECT_EQ(h->i_x, 0.0f);
  EXPECT_EQ(h->i_bbox.left, box.left);
  EXPECT_EQ(h->i_bbox.right, box.right);
  EXPECT_EQ(h->i_flags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
  EXPECT_EQ(h->i_dirtyLink.m_pOwner, nullptr);
  // Its entry is where it stands: another instance still finds it there.
  CInstance* w2 = Add(wall, 300, 300);
  EXPECT_TRUE(Command_IsMeeting(w2, hero, 5, 5));
}

TEST_F(CollisionQueryTest, FreeIgnoresNonSolidAndEmptyIgnoresDeactivated) {
  int deco = AddObject("deco", -1, sprite_);
  int hero = AddObject("hero", -1, sprite_);
  Link();
  CInstance* d = Add(deco, 100, 100);
  CInstance* h = Add(hero, 0, 0);
  EXPECT_TRUE(Command_IsFree(h, 100, 100));
  EXPECT_FALSE(Command_IsEmpty(h, 100, 100, -3));
  EXPECT_FALSE(Command_IsEmpty(h, 100, 100, deco));
  d->SetDeactivated(true);
  EXPECT_TRUE(Command_IsEmpty(h, 100, 100, -3));
  EXPECT_TRUE(Command_IsEmpty(h, 100, 100, deco));
  EXPECT_TRUE(Command_IsEmpty(h, 100, 100, d->i_id));
}

TEST_F(CollisionQueryTest, QueryEntersTheTargetObjectIntoTheIndex) {
  int coin = AddObject("coin", -1, sprite_);
  Link();
  CInstance* first = nullptr;
  for (int i = 0; i < 30; ++i) {
    CInstance* c = Add(coin, i * 40.0f, 0);
    if (first == nullptr) first = c;
  }
  EXPECT_EQ(first->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
  CInstance* hit = Command_CollisionRectangle(nullptr, 0, 0, 10, 10, coin, false, false, nullptr);
  EXPECT_EQ(hit, first);
  EXPECT_NE(first->i_flags & INSTANCE_FLAG_IN_TREE, 0u);
  EXPECT_NE(Object_Data(coin)->m_objFlags & OBJECT_FLAG_COLLISION_TARGET, 0u);
  // Later moves keep the entry current.
  first->SetPosition(1000, 1000);
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 10, 10, coin, false, false, nullptr), nullptr);
  EXPECT_EQ(Command_CollisionLine(nullptr, 990, 1008, 1100, 1008, coin, false, false, nullptr), first);
}

TEST_F(CollisionQueryTest, NotmeOnOwnIdAndPointQueriesMayReturnSelf) {
  int hero = AddObject("hero", -1, sprite_);
  Link();
  CInstance* h = Add(hero, 0, 0);
  EXPECT_EQ(Call("collision_point", h, {5, 5, static_cast<double>(h->i_id), 0, 1}), -4);
  EXPECT_EQ(Call("collision_point", h, {5, 5, -3, 0, 0}), h->i_id);
  EXPECT_EQ(Call("collision_circle", h, {5, 5, 3, -3, 0, 1}), -4);
  EXPECT_EQ(Call("collision_circle", h, {5, 5, 3, -3, 0, 0}), h->i_id);
}

TEST_F(CollisionQueryTest, NearestAndFurthestBreakTiesTowardTheFirstInTheList) {
  int coin = AddObject("coin", -1, sprite_);
  Link();
  CInstance* a = Add(coin, 10, 0);
  Add(coin, -10, 0);
  CInstance* far = Add(coin, 0, 50);
  EXPECT_EQ(Call("instance_nearest", nullptr, {0, 0, static_cast<double>(coin)}), a->i_id);
  EXPECT_EQ(Call("instance_furthest", nullptr, {0, 0, static_cast<double>(coin)}), far->i_id);
  EXPECT_EQ(Call("instance_nearest", nullptr, {0, 0, static_cast<double>(a->i_id)}), -4);
}

TEST_F(CollisionQueryTest, DistanceToObject) {
  int hero = AddObject("hero", -1, sprite_);
  int wall = AddObject("wall", -1, sprite_);
  Link();
  CInstance* h = Add(hero, 0, 0);
  EXPECT_EQ(Call("distance_to_object", h, {static_cast<double>(hero)}), 1000000);  // only itself
  EXPECT_EQ(Call("distance_to_object", h, {static_cast<double>(wall)}), 1000000);
  Add(wall, 46, 0);  // gap 30 on x
  Add(wall, 0, 56);  // gap 40 on y
  EXPECT_EQ(Call("distance_to_object", h, {static_cast<double>(wall)}), 30);
  // Gaps whose squares overflow 32 bits.
  CInstance* far = Add(hero, 60016, 80016);
  EXPECT_EQ(Call("distance_to_object", far, {static_cast<double>(hero)}), 100000);
  EXPECT_EQ(Call("distance_to_point", h, {8, 8}), 0);
  EXPECT_EQ(Call("distance_to_point", h, {19, 20}), 5);
}

TEST_F(CollisionQueryTest, ListFormsAppendOrderedByPosition) {
  int coin = AddObject("coin", -1, sprite_);
  Link();
  CInstance* a = Add(coin, 100, 0);
  CInstance* b = Add(coin, 10, 0);
  CInstance* c = Add(coin, 50, 0);
  RValue handle = RealValue(0);
  F_DsListCreate(handle, nullptr, nullptr, 0, nullptr);
  CDS_List* list = F_DsListGetCDS(static_cast<int>(handle.val));
  ASSERT_NE(list, nullptr);
  RValue existing = RealValue(-7);
  list->Add(&existing);
  const double n = Call("collision_rectangle_list",
                        nullptr, {0, 0, 200, 10, static_cast<double>(coin), 0, 0, handle.val, 1});
  EXPECT_EQ(n, 3);
  ASSERT_EQ(list->Size(), 4);
  EXPECT_EQ(list->GetValue(0)->val, -7);
  // Ordered by distance of positions to the rectangle's centre (100, 5).
  EXPECT_EQ(list->GetValue(1)->val, a->i_id);
  EXPECT_EQ(list->GetValue(2)->val, c->i_id);
  EXPECT_EQ(list->GetValue(3)->val, b->i_id);
  EXPECT_EQ(Call("instance_position_list", nullptr, {12, 2, -3, handle.val}), 1);
  EXPECT_EQ(list->GetValue(4)->val, b->i_id);
  RValue args[1] = {handle};
  RValue ignored = RealValue(0);
  F_DsListDestroy(ignored, nullptr, nullptr, 1, args);
}

// instance_position and collision_point answer through the index when they can; the list forms
// always walk, and their first entry is the walk's answer. They must agree whatever happens to the
// instances: moves onto shared edges and stacked places, broken boxes, flips, deactivation with and
// without the lists being updated, destruction and removal, a pending object change, and a family
// whose objects enter the index by different routes (a solid parent, a non-solid child, a
// participant child). collision_point is asked with and without precision and notme.
TEST_F(CollisionQueryTest, PointQueriesMatchTheWalkUnderChurn) {
  const std::vector<int> objects = Family();
  std::vector<CInstance*> live;
  int indexed = 0, skipped = 0;
  auto first = [](const CDS_List& list) {
    return list.Size() > 0 ? static_cast<CInstance*>(list.GetValue(0)->ptr) : nullptr;
  };
  for (int round = 0; round < 300; ++round) {
    Churn(round, objects, live);
    for (int q = 0; q < 20; ++q) {
      const float x = Place(), y = Place();
      const int target = objects[static_cast<size_t>(Pick(5))];
      CDS_List walked;
      Command_InstancePosition(x, y, target, &walked);
      ASSERT_EQ(Command_InstancePosition(x, y, target, nullptr), first(walked))
          << "round " << round << " at " << x << "," << y << " target " << target;
      indexed += walked.Size() == 1;
      CInstance* self = first(walked) != nullptr && q % 2 == 0 ? first(walked)
                        : live.empty()                        ? nullptr
                                                              : live[static_cast<size_t>(Pick(static_cast<int>(live.size())))];
      for (const bool precise : {false, true})
        for (const bool notme : {false, true}) {
          CDS_List all;
          Command_CollisionPoint(self, x, y, target, precise, notme, &all);
          ASSERT_EQ(Command_CollisionPoint(self, x, y, target, precise, notme, nullptr), first(all))
              << "round " << round << " at " << x << "," << y << " target " << target << " precise " << precise
              << " notme " << notme;
          skipped += notme && self != nullptr && self == first(walked);
        }
    }
  }
  EXPECT_GT(indexed, 500);
  EXPECT_GT(skipped, 100);
}

// The queries about one object family answer from the family's own grids; with parents marked as
// changed they answer from the tree as before. Both must agree, instance_place's choice among
// several hits included, while instances move, grow past what the grids file in cells, break their
// boxes, change object and come and go.
TEST_F(CollisionQueryTest, FamilyQueriesAnswerAsTheTreeUnderChurn) {
  const std::vector<int> objects = Family();
  std::vector<CInstance*> live;
  struct Answers {
    CInstance* place;
    bool meeting, empty, position;
    bool operator==(const Answers& o) const {
      return place == o.place && meeting == o.meeting && empty == o.empty && position == o.position;
    }
  };
  int meetings = 0, several = 0;
  for (int round = 0; round < 300; ++round) {
    Churn(round, objects, live);
    for (int q = 0; q < 20; ++q) {
      CInstance* self = live[static_cast<size_t>(Pick(static_cast<int>(live.size())))];
      const float x = Place(), y = Place();
      const int target = objects[static_cast<size_t>(Pick(6))];
      auto ask = [&] {
        return Answers{Command_InstancePlace(self, target, nullptr, x, y), Command_IsMeeting(self, target, x, y),
                       Command_IsEmpty(self, x, y, target), Command_PositionMeeting(x + 4, y + 4, target)};
      };
      g_ObjectParentsChanged = true;
      const Answers expected = ask();
      CDS_List all;
      Command_InstancePlace(self, target, &all, x, y);
      g_ObjectParentsChanged = false;
      ASSERT_TRUE(ask() == expected) << "round " << round << " at " << x << "," << y << " target " << target;
      meetings += expected.meeting;
      several += all.Size() > 1;
    }
  }
  EXPECT_GT(meetings, 1000);
  EXPECT_GT(several, 300);
}

TEST_F(CollisionQueryTest, FindExistsNumberAndPositionMeeting) {
  int coin = AddObject("coin", -1, sprite_);
  int hero = AddObject("hero", -1, sprite_);
  Link();
  CInstance* a = Add(coin, 0, 0);
  CInstance* b = Add(coin, 100, 0);
  CInstance* h = Add(hero, 200, 0);
  a->SetDeactivated(true);
  const double obj = coin;
  EXPECT_EQ(Call("instance_find", nullptr, {obj, 0}), b->i_id);
  EXPECT_EQ(Call("instance_find", nullptr, {obj, 1}), -4);
  EXPECT_EQ(Call("instance_number", nullptr, {obj}), 1);
  EXPECT_EQ(Call("instance_exists", nullptr, {static_cast<double>(a->i_id)}), 0);
  EXPECT_EQ(Call("instance_number", h, {-1}), 1);
  RValue result = RealValue(0);
  RValue args[3] = {RealValue(105), RealValue(5), RealValue(-1)};
  Routine("position_meeting")(result, h, h, 3, args);
  EXPECT_EQ(result.val, 0);  // -1 tests self only
  args[2] = RealValue(-3);
  Routine("position_meeting")(result, h, h, 3, args);
  EXPECT_EQ(result.val, 1);
  args[2] = RealValue(-4);
  Routine("position_meeting")(result, h, h, 3, args);
  EXPECT_EQ(result.val, 0);
  EXPECT_EQ(Call("position_empty", nullptr, {105, 5}), 0);
  EXPECT_EQ(Call("position_empty", nullptr, {5, 5}), 1);  // only the deactivated coin is there
}

TEST_F(CollisionQueryTest, CreateLayerWithAnUnknownNameReportsAndGivesNoone) {
  int coin = AddObject("coin", -1, sprite_);
  Link();
  RValue args[4] = {RealValue(0), RealValue(0), RealValue(0), RealValue(coin)};
  QZCreateString(&args[2], "X");
  RValue result = RealValue(0);
  g_fSuppressErrors = true;
  Routine("instance_create_layer")(result, nullptr, nullptr, 4, args);
  EXPECT_EQ(result.val, -4);
  EXPECT_STREQ(Error_LastMessage(), "instance_create_layer :: specified layer \"X\" does not exist");
  FREE_RValue(&args[2]);
  args[2] = RealValue(12345);
  Routine("instance_create_layer")(result, nullptr, nullptr, 4, args);
  EXPECT_EQ(result.val, -4);
  EXPECT_EQ(Run_Room->m_Active.m_Count, 0);
}

TEST_F(CollisionQueryTest, NoCurrentRoomAnswersNothing) {
  int coin = AddObject("coin", -1, sprite_);
  Link();
  CInstance* c = Add(coin, 0, 0);
  CRoom* room = Run_Room;
  Run_Room = nullptr;
  EXPECT_EQ(Command_CollisionPoint(nullptr, 5, 5, -3, false, false, nullptr), nullptr);
  EXPECT_EQ(Command_InstanceNumber(-3), 0);
  EXPECT_TRUE(Command_IsEmpty(c, 5, 5, -3));
  EXPECT_FALSE(Command_IsMeeting(c, coin, 5, 5));
  Run_Room = room;
}

}  // namespace
