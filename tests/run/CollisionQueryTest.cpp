// Collision queries and their built-ins: target rules, the index, object-grid and direct-walk
// paths, the point queries' walk (against a plain walk, on animated skeletons, by its view of a
// long list), the place tests leaving self untouched, nearest ties, distances, the _list forms, and
// the create-on-layer error.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/RuntimeMode.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "run/CollisionQuery.h"
#include "run/Step.h"
#include "support/CollisionFixture.h"
#include "support/SkeletalSpriteSupport.h"

namespace {

int g_animationUpdates = 0;  // Animation Update events (Other 58) raised in the test
void CountAnimationUpdate(CInstance*, CInstance*) { ++g_animationUpdates; }

// What the next Animation Update event runs, once.
std::function<void()> g_onAnimationUpdate;
void RunOnAnimationUpdate(CInstance*, CInstance*) {
  const std::function<void()> run = std::move(g_onAnimationUpdate);
  g_onAnimationUpdate = nullptr;
  if (run) run();
}
void CountAndRunOnAnimationUpdate(CInstance* self, CInstance* other) {
  ++g_animationUpdates;
  RunOnAnimationUpdate(self, other);
}

// A skeleton whose one bounding box, (-5, -5) to (5, 5), sits on the bone "carrier" at the root.
// Its first animation is "carry" (the bone moves 30 to the right in one second) or, when hidden,
// "hide" (the box is hidden for the second).
std::string CarriedBoxJson(bool hidden) {
  const std::string carry =
      R"("carry": {"bones": {"carrier": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}}})";
  const std::string hide =
      R"("hide": {"slots": {"hit": {"attachment": [{"time": 0, "name": null}]}},
                  "bones": {"carrier": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 0}]}}})";
  return R"({"bones": [{"name": "root"}, {"name": "carrier", "parent": "root"}],
  "slots": [{"name": "hit", "bone": "carrier", "attachment": "hit"}],
  "skins": [{"name": "default", "attachments": {
    "hit": {"hit": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}}}],
  "animations": {)" +
         (hidden ? hide + ", " + carry : carry + ", " + hide) + "}}";
}

class CollisionQueryTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    sprite_ = Square(16);
    g_animationUpdates = 0;
    g_CollisionWalkCheck = true;
    // Skeletal animations take 30 frames a second: the room's speed.
    savedVesk_ = g_isVesk;
    g_isVesk = false;
    Run_Room->m_speed = 30;
  }
  void TearDown() override {
    g_isVesk = savedVesk_;
    g_CollisionWalkCheck = false;
    g_onAnimationUpdate = nullptr;
    CollisionFixture::TearDown();
  }

  // A skeletal sprite of CarriedBoxJson(hidden) with precise collision checking.
  int SkeletalSprite(bool hidden) {
    payloads_.push_back(Payload(2, CarriedBoxJson(hidden), SkeletonAtlas({"p.png"}), {}));
    return AddSkeletalSprite(payloads_.back(), true);
  }
  // An object of the sprite whose Animation Update events are counted.
  int Posed(const char* name, int parent, int sprite) {
    const int object = AddObject(name, parent, sprite);
    AddEvent(object, ev_other, ev_animation_update, CountAnimationUpdate);
    return object;
  }

  // A solid wall object with three children (one with collision events, which has a child of its
  // own) and an unrelated object, in that order; with a skeletal sprite, also a child of the wall
  // showing it ("bones", last).
  std::vector<int> Family(int skeletal = -1) {
    const int wall = Solid("wall", sprite_);
    const int piece = AddObject("piece", wall, sprite_);
    const int deco = AddObject("deco", wall, sprite_);
    const int watcher = AddObject("watcher", wall, sprite_);
    Object_Data(watcher)->m_objFlags |= OBJECT_FLAG_COLLISION_EVENTS;
    const int loose = AddObject("loose", watcher, sprite_);
    const int other = AddObject("other", -1, sprite_);
    std::vector<int> objects{wall, piece, deco, watcher, loose, other};
    if (skeletal >= 0) objects.push_back(Posed("bones", wall, skeletal));
    Link();
    return objects;
  }

  // What a query answered (its first hit, or every hit in order) and the Animation Update events
  // it raised.
  struct Answer {
    std::vector<CInstance*> hits;
    int events;
    bool operator==(const Answer& o) const { return hits == o.hits && events == o.events; }
    friend void PrintTo(const Answer& a, std::ostream* os) {
      *os << "hits";
      for (const CInstance* i : a.hits) *os << " " << i->i_id;
      *os << ", " << a.events << " events";
    }
  };
  static int Events(const std::function<void()>& call) {
    const int before = g_animationUpdates;
    call();
    return g_animationUpdates - before;
  }
  static Answer Counted(const std::function<CInstance*()>& query) {
    CInstance* hit = nullptr;
    const int events = Events([&] { hit = query(); });
    return Answer{hit != nullptr ? std::vector<CInstance*>{hit} : std::vector<CInstance*>{}, events};
  }
  static Answer CountedList(const std::function<void(CDS_List*)>& query) {
    CDS_List list;
    Answer answer{{}, Events([&] { query(&list); })};
    for (int i = 0; i < list.Size(); ++i) answer.hits.push_back(static_cast<CInstance*>(list.GetValue(i)->ptr));
    return answer;
  }
  // The walk the point and ellipse queries are defined by, with no shortcut: the target's present
  // instances in list order (the room's for all, the one of an id, the object's with descendants),
  // self passed over with notme, every other one tested in full; the first hit, or every hit.
  static Answer Walked(int target, CInstance* self, bool notme, bool every,
                       const std::function<bool(CInstance*)>& test) {
    std::vector<CInstance*> order;
    if (target == -3) {
      for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) order.push_back(i);
    } else if (target >= 100000) {
      if (CInstance* i = CInstance::ms_ID2Instance.Find(target)) order.push_back(i);
    } else if (CObjectKQ* o = Object_Data(target)) {
      for (SInstanceListNode* n = o->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
        order.push_back(n->m_pInstance);
    }
    Answer answer{{}, 0};
    answer.events = Events([&] {
      for (CInstance* i : order) {
        if (!i->IsActive() || (notme && i == self) || !test(i)) continue;
        answer.hits.push_back(i);
        if (!every) break;
      }
    });
    return answer;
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
  std::vector<datafile::Bytes> payloads_;
  bool savedVesk_ = false;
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

// The point queries walk the target's instances in list order, passing over those whose box alone
// settles the test. Under churn (moves onto shared edges and stacked places, broken boxes, flips,
// deactivation with and without the lists being updated, destruction and removal, pending object
// changes, a family whose objects enter the index by different routes, and skeletons joining it,
// posed at a frame that moves every round) every answer, first hit or list, and every count of
// Animation Update events is the plain walk's, for an object, an id and all: instance_position,
// position_meeting, collision_point with and without precision and notme, and collision_circle
// from a point to a wide circle.
TEST_F(CollisionQueryTest, PointQueriesMatchTheWalkUnderChurn) {
  std::vector<int> objects = Family(SkeletalSprite(false));
  // The churn makes plain instances; a skeleton joins every 20 rounds.
  const int bones = objects.back();
  objects.pop_back();
  std::vector<CInstance*> live;
  auto anyLive = [&] { return live[static_cast<size_t>(Pick(static_cast<int>(live.size())))]; };
  int hits = 0, skipped = 0, skeletal = 0;
  const uint64_t partial = Collision_PartialWalks();
  for (int round = 0; round < 300; ++round) {
    // Boxes taken to whole numbers and touching boxes meeting, in every other stretch of rounds.
    g_Collision_Compatibilty_Mode = round / 50 % 2 == 1;
    if (round % 20 == 0) live.push_back(Add(bones, Place(), Place()));
    Churn(round, objects, live);
    for (CInstance* i : live) i->i_imageindex = static_cast<float>(round % 30);
    for (int q = 0; q < 20; ++q) {
      // Moves between queries leave the lists as they were.
      if (q % 5 == 4) anyLive()->SetPosition(Place(), Place());
      float x = Place(), y = Place();
      // Every fourth point is where a skeleton's box has been carried to, unless scaled away.
      if (q % 4 == 0)
        for (CInstance* i : live)
          if (i->i_pSkeleton != nullptr && Pick(2) == 0) {
            x = i->i_x + static_cast<float>(round % 30);
            y = i->i_y;
            break;
          }
      const int pick = Pick(7);
      const int target = pick < 5                    ? objects[static_cast<size_t>(pick)]
                         : pick == 5 || live.empty() ? -3
                                                     : anyLive()->i_id;
      const std::string where = "round " + std::to_string(round) + " at " + std::to_string(x) + "," +
                                std::to_string(y) + " target " + std::to_string(target);
      auto inside = [&](CInstance* i) { return i->Collision_Point(x, y, true); };
      const Answer first = Counted([&] { return Command_InstancePosition(x, y, target, nullptr); });
      ASSERT_EQ(first, Walked(target, nullptr, false, false, inside)) << where;
      ASSERT_EQ(CountedList([&](CDS_List* l) { Command_InstancePosition(x, y, target, l); }),
                Walked(target, nullptr, false, true, inside))
          << where;
      bool meeting = false;
      ASSERT_EQ(Events([&] { meeting = Command_PositionMeeting(x, y, target); }), first.events) << where;
      ASSERT_EQ(meeting, !first.hits.empty()) << where;
      hits += !first.hits.empty();
      skeletal += !first.hits.empty() && first.hits[0]->i_pSkeleton != nullptr;
      CInstance* self = !first.hits.empty() && q % 2 == 0 ? first.hits[0] : live.empty() ? nullptr : anyLive();
      for (const bool precise : {false, true})
        for (const bool notme : {false, true}) {
          auto point = [&](CInstance* i) { return i->Collision_Point(x, y, precise); };
          ASSERT_EQ(Counted([&] { return Command_CollisionPoint(self, x, y, target, precise, notme, nullptr); }),
                    Walked(target, self, notme, false, point))
              << where << " precise " << precise << " notme " << notme;
          ASSERT_EQ(CountedList([&](CDS_List* l) { Command_CollisionPoint(self, x, y, target, precise, notme, l); }),
                    Walked(target, self, notme, true, point))
              << where << " precise " << precise << " notme " << notme;
          skipped += notme && self != nullptr && !first.hits.empty() && self == first.hits[0];
        }
      // The circle's box is given from either corner.
      static constexpr float kRadii[] = {0, 0.4f, 3, 12, 40};
      const float r = kRadii[Pick(5)], flip = Pick(2) == 0 ? 1.0f : -1.0f;
      const float x1 = x - r * flip, y1 = y - r * flip, x2 = x + r * flip, y2 = y + r * flip;
      const bool precise = Pick(2) == 1, notme = Pick(2) == 1;
      auto circle = [&](CInstance* i) { return i->Collision_Ellipse(x1, y1, x2, y2, precise); };
      ASSERT_EQ(
          Counted([&] { return Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme, nullptr); }),
          Walked(target, self, notme, false, circle))
          << where << " radius " << r * flip;
      ASSERT_EQ(
          CountedList([&](CDS_List* l) { Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme, l); }),
          Walked(target, self, notme, true, circle))
          << where << " radius " << r * flip;
    }
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(skipped, 100);
  EXPECT_GT(skeletal, 100);
  EXPECT_GT(g_animationUpdates, 1000);
  EXPECT_GT(Collision_PartialWalks() - partial, 10000u);
}

// A position a game sets may give a box that cannot be ordered (not a number) or that lies past the
// int range. The box test rejects neither (no comparison with a NaN holds), so the ellipse test
// takes such a box's corners to whole numbers: a NaN or out-of-range edge gives INT_MIN, as the
// processor's conversion does, far outside these ellipses; a box past the int range inside a larger
// ellipse still meets it.
TEST_F(CollisionQueryTest, TheEllipseTestTakesBoxesThatCannotBeOrdered) {
  const int object = AddObject("block", -1, sprite_);
  Link();
  const float nan = std::nanf("");
  struct Row {
    float x, y;  // the instance's position; its box is 16 x 16 from there
    float l, t, r, b;
    bool meets;
  } rows[] = {
      {nan, nan, -50, -50, 50, 50, false},
      {nan, nan, 50, 50, -50, -50, false},
      {nan, 8, -50, -50, 50, 60, false},
      {3e9f, 3e9f, -1e10f, -1e10f, 1e10f, 1e10f, true},
      {3e9f, 3e9f, -50, -50, 50, 50, false},
      {20, 20, 0, 0, 30, 30, true},  // ordinary boxes whose corner is inside the ellipse, and is not
      {26, 26, 0, 0, 30, 30, false},
  };
  for (const Row& row : rows) {
    CInstance* i = Add(object, row.x, row.y);
    for (const bool compat : {false, true}) {
      g_Collision_Compatibilty_Mode = compat;
      i->MarkBoxDirty();
      EXPECT_EQ(i->Collision_Ellipse(row.l, row.t, row.r, row.b, false), row.meets)
          << row.x << "," << row.y << " compat " << compat;
    }
  }
  g_Collision_Compatibilty_Mode = false;
}

// Skeletons whose boxes move with their animation, posed at their current frame by the test the
// walk runs: a box carried onto the point, one carried off it, one the animation hides; beside them
// a plain sprite, and one moved onto the point frame by frame (its box out of date until a test
// computes it). collision_point, instance_position and position_meeting about the object, the id
// and all answer as the walk, with its Animation Update events, at every frame, and leave the index
// and the objects' collision-target flags as they were.
TEST_F(CollisionQueryTest, PointQueriesFollowAnimatedSkeletons) {
  const int bones = Posed("bones", -1, SkeletalSprite(false));
  const int veiled = Posed("veiled", -1, SkeletalSprite(true));
  const int block = AddObject("block", -1, sprite_);
  Link();
  struct Row {
    const char* what;
    int object;
    float x, y;              // the instance at frame 0
    float dx;                // how far it moves right each frame
    float px, py;            // the point
    bool atStart, atMiddle;  // whether the point is met at frames 0 and 15
  };
  const Row rows[] = {
      {"carried onto the point", bones, 100, 100, 0, 115, 100, false, true},
      {"carried off the point", bones, 100, 1100, 0, 100, 1100, true, false},
      {"hidden", veiled, 100, 2100, 0, 100, 2100, false, false},
      {"plain sprite", block, 100, 3100, 0, 108, 3108, true, true},
      {"plain sprite moved onto the point", block, 100, 4100, 2, 130, 4108, false, true},
  };
  std::vector<CInstance*> instances;
  for (const Row& row : rows) instances.push_back(Add(row.object, row.x, row.y));
  // Every skeleton is posed once, as drawing would.
  CountedList([&](CDS_List* l) { Command_CollisionPoint(nullptr, 0, 0, -3, true, false, l); });
  for (int frame = 0; frame < 30; ++frame) {
    for (CInstance* i : instances) i->i_imageindex = static_cast<float>(frame);
    for (size_t r = 0; r < std::size(rows); ++r) {
      const Row& row = rows[r];
      instances[r]->SetPosition(row.x + row.dx * static_cast<float>(frame), row.y);
      const float px = row.px, py = row.py;
      for (const int target : {row.object, instances[r]->i_id, -3}) {
        SCOPED_TRACE(std::string(row.what) + " at frame " + std::to_string(frame) + " target " +
                     std::to_string(target));
        auto inside = [&](CInstance* i) { return i->Collision_Point(px, py, true); };
        const Answer point =
            Counted([&] { return Command_CollisionPoint(nullptr, px, py, target, true, false, nullptr); });
        EXPECT_EQ(point, Walked(target, nullptr, false, false, inside));
        EXPECT_EQ(Counted([&] { return Command_InstancePosition(px, py, target, nullptr); }), point);
        bool meeting = false;
        EXPECT_EQ(Events([&] { meeting = Command_PositionMeeting(px, py, target); }), point.events);
        EXPECT_EQ(meeting, !point.hits.empty());
        EXPECT_EQ(CountedList([&](CDS_List* l) { Command_CollisionPoint(nullptr, px, py, target, true, false, l); }),
                  Walked(target, nullptr, false, true, inside));
        if (target != -3 && (frame == 0 || frame == 15)) {
          const bool met = frame == 0 ? row.atStart : row.atMiddle;
          EXPECT_EQ(point.hits, met ? std::vector<CInstance*>{instances[r]} : std::vector<CInstance*>{});
        }
      }
    }
  }
  for (int object : {bones, veiled, block})
    EXPECT_EQ(Object_Data(object)->m_objFlags & OBJECT_FLAG_COLLISION_TARGET, 0u) << object;
  for (CInstance* i : instances) EXPECT_EQ(i->i_flags & INSTANCE_FLAG_IN_TREE, 0u) << i->i_id;
}

// A walk over a long list looks only at the instances whose boxes may meet the point while nothing
// that decides which those are has changed. It still meets every instance that has come onto the
// point: one that a skeleton's Animation Update event, raised by the walk itself, moves further
// down the list; one whose change of object is pending (its old object's list holds it until the
// change is applied); and one that instance_place has put at a test place while an event of its
// test walks.
TEST_F(CollisionQueryTest, AWalkOverALongListMeetsWhatCameOntoThePoint) {
  const int piece = AddObject("piece", -1, sprite_);
  const int bones = AddObject("bones", piece, SkeletalSprite(false));
  AddEvent(bones, ev_other, ev_animation_update, RunOnAnimationUpdate);
  const int other = AddObject("other", -1, sprite_);
  Link();
  Add(bones, 500, 500);
  std::vector<CInstance*> blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back(Add(piece, 1000.0f + 20.0f * static_cast<float>(i), 1000));
  // Walks over the unchanged list leave it known by its boxes.
  auto settle = [&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Command_InstancePosition(100, 100, piece, nullptr), nullptr);
  };
  settle();
  const uint64_t partial = Collision_PartialWalks();
  g_onAnimationUpdate = [&] { blocks.back()->SetPosition(96, 96); };
  EXPECT_EQ(Command_InstancePosition(100, 100, piece, nullptr), blocks.back());
  EXPECT_EQ(Collision_PartialWalks(), partial + 1);
  g_onAnimationUpdate = [&] { blocks.front()->SetPosition(200, 96); };
  EXPECT_EQ(Command_CollisionPoint(nullptr, 100, 100, piece, false, false, nullptr), blocks.back());
  EXPECT_EQ(Command_CollisionPoint(nullptr, 204, 100, piece, false, false, nullptr), blocks.front());
  blocks.back()->SetPosition(1000, 1000);
  settle();
  CInstance* changing = blocks[20];
  changing->ChangeObjectIndex(other);
  changing->SetPosition(96, 96);
  EXPECT_EQ(Command_InstancePosition(100, 100, piece, nullptr), changing);
  ChangeInstanceTypes();
  settle();
  // Placed over the skeleton, a block is tested against it, which poses it.
  CInstance* placed = blocks[30];
  CInstance* seen = nullptr;
  g_onAnimationUpdate = [&] { seen = Command_InstancePosition(508, 508, piece, nullptr); };
  EXPECT_NE(Command_InstancePlace(placed, bones, nullptr, 495, 495), nullptr);
  EXPECT_EQ(seen, placed);
  EXPECT_EQ(Command_InstancePosition(508, 508, piece, nullptr), nullptr);
}

// Point questions that event code asks while an outer question walks a long list by its view: the
// same question before and after a move, an object never asked before with a creation at the point,
// a creation, a destroy, a new sprite for the skeleton whose pose raised the event (kept alive until
// the pose is done with it), and a question two levels deep. Each scene runs twice over the same
// room, once through the queries and once through the walk the queries are defined by (the list
// followed as it stands, so that it meets what event code appends), and both give the same answers,
// outer and nested, the same Animation Update events, and leave the same instances, places, boxes,
// flags and list order.
TEST_F(CollisionQueryTest, QuestionsAskedDuringALongListWalkAnswerAsTheWalk) {
  const int piece = AddObject("piece", -1, sprite_);
  const int bones = AddObject("bones", piece, SkeletalSprite(false));
  AddEvent(bones, ev_other, ev_animation_update, CountAndRunOnAnimationUpdate);
  const int crowd = AddObject("crowd", -1, sprite_);
  const int hidden = SkeletalSprite(true);
  Link();
  using Ask = std::function<CInstance*(float, float, int)>;
  struct Scene {
    const char* what;
    // Run by the first Animation Update event of the outer question.
    std::function<void(const Ask& ask, const std::vector<CInstance*>& pieces, std::vector<CInstance*>& seen)> run;
  };
  const Scene scenes[] = {
      {"the same question before and after a move",
       [](const Ask& ask, const std::vector<CInstance*>& pieces, std::vector<CInstance*>& seen) {
         seen.push_back(ask(100, 100, -1));
         pieces.back()->SetPosition(96, 96);
         seen.push_back(ask(100, 100, -1));
         seen.push_back(ask(100, 100, -1));
       }},
      {"an object never asked before, then a creation at the point",
       [&](const Ask& ask, const std::vector<CInstance*>&, std::vector<CInstance*>& seen) {
         seen.push_back(ask(2008, 2008, crowd));
         Add(piece, 96, 96);
       }},
      {"a creation asked about",
       [&](const Ask& ask, const std::vector<CInstance*>&, std::vector<CInstance*>& seen) {
         Add(piece, 90, 90);
         seen.push_back(ask(100, 100, -1));
       }},
      {"a destroy",
       [](const Ask& ask, const std::vector<CInstance*>& pieces, std::vector<CInstance*>& seen) {
         pieces[5]->SetPosition(96, 96);
         pieces[35]->SetPosition(94, 94);
         seen.push_back(ask(100, 100, -1));
         Call("instance_destroy", pieces[5], {});
         seen.push_back(ask(100, 100, -1));
       }},
      {"the skeleton being posed given a box sprite",
       [&](const Ask& ask, const std::vector<CInstance*>& pieces, std::vector<CInstance*>& seen) {
         // The skeletal instance is the room's first; its pose raised this event.
         Run_Room->m_Active.m_pFirst->SetSpriteIndex(sprite_);
         pieces.back()->SetPosition(96, 96);
         seen.push_back(ask(100, 100, -1));
       }},
      {"the skeleton being posed given another skeleton",
       [&](const Ask& ask, const std::vector<CInstance*>&, std::vector<CInstance*>& seen) {
         Run_Room->m_Active.m_pFirst->SetSpriteIndex(hidden);
         seen.push_back(ask(500, 500, -1));
       }},
      {"two levels deep",
       [](const Ask& ask, const std::vector<CInstance*>& pieces, std::vector<CInstance*>& seen) {
         pieces.back()->SetPosition(96, 96);
         // The nested question's walk poses the skeleton again: its event asks once more.
         g_onAnimationUpdate = [&ask, &pieces, &seen] {
           pieces[10]->SetPosition(98, 98);
           seen.push_back(ask(100, 100, -1));
           pieces[10]->SetPosition(1300, 1000);
           pieces[20]->SetPosition(92, 92);
         };
         seen.push_back(ask(100, 100, -1));
       }},
  };
  // What a run leaves, by id (ids start afresh each run).
  auto describe = [](CInstance* outer, const std::vector<CInstance*>& seen, int events, int target) {
    std::string d = "outer " + std::to_string(outer != nullptr ? outer->i_id : -4) + " seen";
    for (const CInstance* i : seen) d += " " + std::to_string(i != nullptr ? i->i_id : -4);
    d += " events " + std::to_string(events) + "\nlist";
    for (SInstanceListNode* n = Object_Data(target)->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
      d += " " + std::to_string(n->m_pInstance->i_id);
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) {
      const tagQZRECT& b = i->i_bbox;
      d += "\n" + std::to_string(i->i_id) + " at " + std::to_string(i->i_x) + "," + std::to_string(i->i_y) + " box " +
           std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + " flags " + std::to_string(i->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_BBOX_DIRTY));
    }
    return d;
  };
  // The walk the point questions are defined by, along the list as it stands at each step.
  const Ask walk = [](float x, float y, int target) -> CInstance* {
    for (SInstanceListNode* n = Object_Data(target)->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
      if (n->m_pInstance->IsActive() && n->m_pInstance->Collision_Point(x, y, true)) return n->m_pInstance;
    return nullptr;
  };
  const Ask query = [](float x, float y, int target) { return Command_InstancePosition(x, y, target, nullptr); };
  auto run = [&](const Scene& scene, const Ask& ask, bool viewed) {
    Run_Room->ClearInstances();
    room_maxid = 100000;
    Add(bones, 500, 500);
    std::vector<CInstance*> pieces;
    for (int i = 0; i < 40; ++i) pieces.push_back(Add(piece, 1000.0f + 20.0f * static_cast<float>(i), 1000));
    for (int i = 0; i < 40; ++i) Add(crowd, 2000.0f + 20.0f * static_cast<float>(i), 2000);
    // Walks over the unchanged list let the view settle (after the last run's room was emptied).
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ask(100, 100, piece), nullptr);
    std::vector<CInstance*> seen;
    // -1 in a scene asks about the piece.
    const Ask asked = [&](float x, float y, int target) { return ask(x, y, target == -1 ? piece : target); };
    g_onAnimationUpdate = [&] { scene.run(asked, pieces, seen); };
    g_animationUpdates = 0;
    const uint64_t partial = Collision_PartialWalks();
    CInstance* outer = ask(100, 100, piece);
    if (viewed) {
      EXPECT_GT(Collision_PartialWalks(), partial) << "the outer question walked by the view";
    }
    g_onAnimationUpdate = nullptr;
    return describe(outer, seen, g_animationUpdates, piece);
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.what);
    const std::string walked = run(scene, walk, false);
    EXPECT_EQ(run(scene, query, true), walked);
  }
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
