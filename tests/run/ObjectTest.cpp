// Objects: the OBJT reader on files written by tools/datafile, parent linking (cycles broken),
// event inheritance, collision-event expansion, the per-event object lists and WithObjIterator.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Objects.h"
#include "run/DataFile.h"
#include "run/Header.h"
#include "support/InstanceFixture.h"

namespace {

using datafile::Bytes;
using datafile::ObjectEntry;
using datafile::ObjectEvent;

// An event handler that does nothing; these tests only check whether events exist and how they are
// inherited.
void Noop(CInstance*, CInstance*) {}

class ObjectTest : public InstanceFixture {
 protected:
  // Writes the objects into a file of the given version and reads its OBJT chunk in place.
  bool LoadObjects(const std::vector<std::optional<ObjectEntry>>& objects, int version) {
    datafile::Writer w;
    datafile::WriteObjects(w, objects, version);
    // The buffer is kept in bytes_ because Object_Load reads it in place through the globals set
    // in LoadChunk.
    bytes_ = w.Finish();
    return LoadChunk(version);
  }
  // Points the data-file bounds at bytes_, sets the version and walks the chunks from offset 8.
  // Each chunk is a 4-byte tag, a 4-byte length and its body, so a chunk at 8 with length 100 puts
  // the next at 116. Returns false when no OBJT chunk is found.
  bool LoadChunk(int version) {
    g_pWADBaseAddress = bytes_.data();
    g_pWADEndAddress = bytes_.data() + bytes_.size();
    g_wadVersion = version;
    g_fQZC = true;
    // at + 8 <= size keeps the tag and length reads inside the buffer.
    for (size_t at = 8; at + 8 <= bytes_.size();) {
      uint32_t length = datafile::ReadU32(bytes_, at + 4);
      if (std::memcmp(&bytes_[at], "OBJT", 4) == 0) return Object_Load(&bytes_[at + 8], length, bytes_.data());
      at += 8 + length;
    }
    return false;
  }
  void TearDown() override {
    // Clears the bounds so no later test reads a freed buffer.
    g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    g_fQZC = false;
    InstanceFixture::TearDown();
  }
  Bytes bytes_;
};

TEST_F(ObjectTest, LoadsRecordsOfEveryLayout) {
  ObjectEntry a;
  a.name = "obj_a";
  a.sprite = 3;
  a.solid = true;
  a.depth = -10;
  a.persistent = true;
  a.mask = 4;
  a.physics = true;
  a.friction = 0.75f;
  a.kinematic = true;
  a.points = {{1, 2}, {3, 4}};
  a.events = {{3, 0, 7}, {2, 5, 8}, {4, 1, 9}};
  ObjectEntry b;
  b.name = "obj_b";
  b.visible = false;
  b.parent = 0;

  struct Case {
    int version;
    bool physics;
    float friction;
    bool awake, kinematic;
    int points;
  } cases[] = {{17, true, 0.75f, true, true, 2}, {8, true, 0.2f, true, false, 2}, {5, false, 0.0f, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Resets the objects before each case so the three loads do not pile up.
    Object_Init();
    ASSERT_TRUE(LoadObjects({a, std::nullopt, b}, c.version));
    EXPECT_EQ(g_DummyObjectIndex, 3);  // the dummy follows the chunk's slots
    EXPECT_FALSE(Object_Exists(1));
    CObjectKQ* oa = Object_Data(0);
    CObjectKQ* ob = Object_Data(2);
    ASSERT_NE(oa, nullptr);
    ASSERT_NE(ob, nullptr);
    EXPECT_STREQ(Object_Name(0), "obj_a");
    EXPECT_EQ(Object_Find("obj_b"), 2);
    EXPECT_EQ(oa->m_spriteindex, 3);
    EXPECT_EQ(oa->m_maskindex, 4);
    EXPECT_EQ(oa->m_depth, -10);
    EXPECT_EQ(oa->m_objFlags & 7u, OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT);
    EXPECT_FALSE(ob->IsVisible());
    EXPECT_EQ(oa->m_physicsObject, c.physics);
    EXPECT_FLOAT_EQ(oa->m_physicsFriction, c.friction);
    EXPECT_EQ(oa->m_physicsAwake, c.awake);
    EXPECT_EQ(oa->m_physicsKinematic, c.kinematic);
    EXPECT_EQ(oa->m_physicsShapePointCount, c.points);
    CEvent* step = oa->GetEventDirect(ev_step, 0);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->m_pCode->m_index, 7);
    EXPECT_EQ(oa->GetEventDirect(ev_alarm, 5)->m_pCode->m_index, 8);
    // b's parent is a: a's events are inherited, owned by a.
    EXPECT_EQ(ob->m_pParent, oa);
    EXPECT_EQ(ob->GetEventRecursive(ev_step, 0), step);
    EXPECT_EQ(ob->GetEventDirect(ev_step, 0), nullptr);
  }
}

TEST_F(ObjectTest, RefusesRecordsOutsideTheFile) {
  ObjectEntry a;
  a.name = "obj_a";
  a.events = {{3, 0, 1}};
  datafile::Writer w;
  datafile::WriteObjects(w, {a}, 17);
  bytes_ = w.Finish();
  // Point the first record's offset past the end of the file.
  for (size_t at = 8; at + 8 <= bytes_.size();) {
    uint32_t length = datafile::ReadU32(bytes_, at + 4);
    if (std::memcmp(&bytes_[at], "OBJT", 4) == 0) {
      // The first record's offset lies 12 bytes into the chunk. It is set to 4 bytes before the
      // file's end, and the load must refuse it.
      uint32_t past = static_cast<uint32_t>(bytes_.size()) - 4;
      std::memcpy(&bytes_[at + 12], &past, 4);
      break;
    }
    at += 8 + length;
  }
  EXPECT_FALSE(LoadChunk(17));
}

TEST_F(ObjectTest, ParentCyclesAreBrokenAndWalksEnd) {
  int a = AddObject("a", 2);
  int b = AddObject("b", a);
  // a's parent index 2 is c's slot, so the three objects form a cycle.
  int c = AddObject("c", b);  // a -> c -> b -> a
  AddEvent(a, ev_step, 0, Noop);
  Link();
  int linked = 0;
  for (int i : {a, b, c}) linked += Object_Data(i)->m_pParent != nullptr ? 1 : 0;
  // Exactly two of the three links survive. Dropping a's link leaves the chain c, b, a, so c
  // descends from a but not the other way round.
  EXPECT_EQ(linked, 2);
  EXPECT_EQ(Object_Data(a)->m_parentindex, -1);  // the first object of the cycle lost its link
  EXPECT_TRUE(Object_Data(c)->IsDecendentOf(a));
  EXPECT_FALSE(Object_Data(a)->IsDecendentOf(c));
  CInstance* inst = Add(c);
  // An instance of c is listed in a's recursive instances through that chain.
  EXPECT_EQ(Object_Data(a)->m_InstancesRecursive.m_Count, 1);
  EXPECT_EQ(Object_Data(a)->m_InstancesRecursive.m_pFirst->m_pInstance, inst);
}

TEST_F(ObjectTest, ChildInheritsEventsButKeepsItsOwn) {
  int parent = AddObject("parent");
  int child = AddObject("child", parent);
  CEvent* parentStep = AddEvent(parent, ev_step, 0, Noop);
  CEvent* parentDraw = AddEvent(parent, ev_draw, 0, Noop);
  CEvent* childDraw = AddEvent(child, ev_draw, 0, Noop);
  Link();
  CObjectKQ* c = Object_Data(child);
  EXPECT_EQ(c->GetEventRecursive(ev_step, 0), parentStep);
  EXPECT_EQ(c->GetEventRecursive(ev_draw, 0), childDraw);
  EXPECT_EQ(Object_Data(parent)->GetEventRecursive(ev_draw, 0), parentDraw);
  EXPECT_TRUE(c->HasEventRecursive(ev_step, 0));
  EXPECT_FALSE(c->HasEventRecursive(ev_step, 1));
  // Both objects are listed for Step, in index order.
  ASSERT_EQ(obj_numb_event[ev_step][0], 2);
  EXPECT_EQ(obj_has_event[ev_step][0].m_pObjects[0], parent);
  EXPECT_EQ(obj_has_event[ev_step][0].m_pObjects[1], child);
}

TEST_F(ObjectTest, CollisionEventsExpandOverDescendants) {
  int b = AddObject("B");
  int c = AddObject("C", b);
  int d = AddObject("D", b);
  int e = AddObject("E", d);  // descendant of D
  int f = AddObject("F", c);  // descendant of C
  int a = AddObject("A");
  int a2 = AddObject("A2", a);  // no events of its own
  CEvent* withB = AddEvent(a, ev_collision, b, Noop);
  CEvent* withC = AddEvent(a, ev_collision, c, Noop);
  Link();
  CObjectKQ* oa = Object_Data(a);
  // B's collision event also covers D and E, B's descendants, and C's event covers F. A2 has no
  // events and inherits both from A.
  EXPECT_EQ(oa->GetEventRecursive(ev_collision, b), withB);
  EXPECT_EQ(oa->GetEventRecursive(ev_collision, d), withB);
  EXPECT_EQ(oa->GetEventRecursive(ev_collision, e), withB);
  EXPECT_EQ(oa->GetEventRecursive(ev_collision, c), withC);
  EXPECT_EQ(oa->GetEventRecursive(ev_collision, f), withC);
  CObjectKQ* child = Object_Data(a2);
  for (int other : {b, d, e}) EXPECT_EQ(child->GetEventRecursive(ev_collision, other), withB) << other;
  EXPECT_EQ(child->GetEventRecursive(ev_collision, f), withC);
  // Both sides of a collision event take part in collision processing.
  EXPECT_NE(oa->m_objFlags & OBJECT_FLAG_COLLISION_EVENTS, 0u);
  EXPECT_NE(Object_Data(b)->m_objFlags & OBJECT_FLAG_COLLISION_EVENTS, 0u);
}

TEST_F(ObjectTest, WithObjIteratorVisitsListsThenPendingChanges) {
  int parent = AddObject("parent");
  int child = AddObject("child", parent);
  int other = AddObject("other");
  Link();
  CInstance* p = Add(parent);
  CInstance* c = Add(child);
  CInstance* changing = Add(other);
  // changing still sits in the lists of "other", so the iterator reaches it only after the
  // parent's listed instances.
  changing->ChangeObjectIndex(parent);  // still in other's lists until relinked
  auto collect = [](int target, CInstance* self, CInstance* oth) {
    std::vector<CInstance*> seen;
    for (WithObjIterator it(target, self, oth); *it != nullptr; it.Next()) seen.push_back(*it);
    return seen;
  };
  EXPECT_EQ(collect(parent, nullptr, nullptr), (std::vector<CInstance*>{p, c, changing}));
  // -1 yields self, -2 yields other, -3 yields every instance, and an instance id yields that
  // instance. -4 and the unknown 999 yield nothing.
  EXPECT_EQ(collect(-1, c, p), (std::vector<CInstance*>{c}));
  EXPECT_EQ(collect(-2, c, p), (std::vector<CInstance*>{p}));
  EXPECT_EQ(collect(-3, nullptr, nullptr), (std::vector<CInstance*>{p, c, changing}));
  EXPECT_EQ(collect(c->i_id, nullptr, nullptr), (std::vector<CInstance*>{c}));
  EXPECT_TRUE(collect(-4, c, p).empty());
  EXPECT_TRUE(collect(999, c, p).empty());
}

}  // namespace
