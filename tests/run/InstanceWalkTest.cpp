// The array walks over the room's and the objects' instance lists give the visits a walk by the
// links gives (each successor read before the visit), also when a visit changes the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/InstanceWalk.h"
#include "support/InstanceFixture.h"

namespace {

class InstanceWalkTest : public InstanceFixture {
 protected:
  // Five instances of one object, labelled 0 to 4 by their x, in both lists in that order.
  void MakeInstances() {
    m_object = AddObject("o");
    Link();
    for (int i = 0; i < 5; ++i) m_made.push_back(Add(m_object, static_cast<float>(i)));
  }
  // A further instance labelled 5, placed by depth in the room's list.
  CInstance* AddAtDepth(float depth) {
    CInstance* inst = Add(m_object, 5.0f);
    Run_Room->m_Active.Remove(inst);
    inst->i_depth = depth;
    Run_Room->m_Active.InsertByDepth(inst);
    return inst;
  }
  // The labels a walk visits, the change made once while visiting instance 1.
  template <typename Walk>
  std::vector<int> Visits(Walk walk, const std::function<void()>& change) {
    std::vector<int> seen;
    bool changed = false;
    walk([&](CInstance* inst) {
      seen.push_back(static_cast<int>(inst->i_x));
      if (inst == m_made[1] && !changed) {
        changed = true;
        change();
      }
    });
    return seen;
  }
  // A change made during a walk and the labels the walk must visit.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<int> visits;
  };
  // Each case on fresh instances: walkOf(fixture) gives the walk over the list under test.
  template <typename WalkOf>
  void ExpectVisits(const std::vector<Case>& cases, WalkOf walkOf) {
    for (const Case& c : cases) {
      TearDown();
      SetUp();
      m_made.clear();
      MakeInstances();
      EXPECT_EQ(Visits(walkOf(), c.change), c.visits) << c.name;
    }
  }
  int m_object = -1;
  std::vector<CInstance*> m_made;
};

TEST_F(InstanceWalkTest, TheRoomWalkFollowsChangesAsTheLinksWould) {
  const std::vector<Case> cases = {
      {"no change", [] {}, {0, 1, 2, 3, 4}},
      {"made at the end", [this] { AddAtDepth(0.0f); }, {0, 1, 2, 3, 4, 5}},
      {"made at the front", [this] { AddAtDepth(-1.0f); }, {0, 1, 2, 3, 4}},
      {"a later one removed", [this] { Run_Room->m_Active.Remove(m_made[3]); }, {0, 1, 2, 4}},
      // The successor was read before the visit: it is visited, and its links end there.
      {"the successor removed", [this] { Run_Room->m_Active.Remove(m_made[2]); }, {0, 1, 2}},
      {"the visited one moved to the end",
       [this] {
         Run_Room->m_Active.Remove(m_made[1]);
         Run_Room->m_Active.InsertByDepth(m_made[1]);
       },
       {0, 1, 2, 3, 4, 1}},
      // A walk inside the visit builds the array again; the outer walk goes on by the links.
      {"made, then walked inside the visit",
       [this] {
         AddAtDepth(0.0f);
         int inner = 0;
         ForEachInstance(Run_Room->m_Active, [&inner](CInstance*) { ++inner; });
         EXPECT_EQ(inner, 6);
       },
       {0, 1, 2, 3, 4, 5}},
  };
  ExpectVisits(cases, [] { return [](auto visit) { ForEachInstance(Run_Room->m_Active, visit); }; });
}

TEST_F(InstanceWalkTest, TheObjectWalkFollowsChangesAsTheLinksWould) {
  const std::vector<Case> cases = {
      {"no change", [] {}, {0, 1, 2, 3, 4}},
      {"made", [this] { Add(m_object, 5.0f); }, {0, 1, 2, 3, 4, 5}},
      {"a later one removed",
       [this] { Object_Data(m_object)->m_Instances.Remove(m_made[3]); },
       {0, 1, 2, 4}},
  };
  ExpectVisits(cases, [this] {
    SInstanceList& list = Object_Data(m_object)->m_Instances;
    return [&list](auto visit) { ForEachListed(list, visit); };
  });
}

}  // namespace
