// Event dispatch: inheritance and the current-event context, the nesting limit, the event-list
// dispatch's creation stamps and skips, and the filter while a room change is pending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InstanceFixture.h"

namespace {

// Each entry is the handler's tag plus the Current_Object it ran under, so a test can see which
// object context was active.
std::vector<std::string> g_log;
int g_grand = -1, g_parent = -1, g_child = -1;

void Log(const char* what) { g_log.push_back(std::string(what) + "@" + std::to_string(Current_Object)); }

// event_inherited: the current event of the parent of the running event's object.
void Inherited(CInstance* self, CInstance* other) {
  // With no parent, nothing runs. Otherwise the parent's handler is called for the same event type
  // and number that are running now.
  CObjectKQ* owner = Object_Data(Current_Object);
  if (owner != nullptr && owner->m_pParent != nullptr)
    Perform_Event_Object(self, other, owner->m_pParent->m_ID, Current_Event_Type, Current_Event_Number);
}

void GrandStep(CInstance*, CInstance*) { Log("grand"); }
void ParentStep(CInstance* self, CInstance* other) {
  Log("parent");
  Inherited(self, other);
}

class EventDispatchTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    g_log.clear();
  }
};

TEST_F(EventDispatchTest, InheritedStepRunsWithTheParentAsCurrentObject) {
  g_grand = AddObject("grand");
  g_parent = AddObject("parent", g_grand);
  // The child has no Step handler, so the dispatch finds the parent's, and ParentStep's inherited
  // call then reaches grand.
  g_child = AddObject("child", g_parent);  // no Step of its own
  AddEvent(g_grand, ev_step, 0, GrandStep);
  AddEvent(g_parent, ev_step, 0, ParentStep);
  Link();
  CInstance* inst = Add(g_child);
  // Setting 77 first lets the test check that Current_Object is restored after the nested
  // dispatches.
  Current_Object = 77;
  Perform_Event(inst, inst, ev_step, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent@" + std::to_string(g_parent), "grand@" + std::to_string(g_grand)}));
  EXPECT_EQ(Current_Object, 77);  // the context is restored
  EXPECT_EQ(g_EventDepth, 0);
}

int g_spawnObject = -1;
int g_stepRuns = 0;
void SpawnOnStep(CInstance*, CInstance*) {
  ++g_stepRuns;
  if (g_stepRuns == 1) Run_Room->AddInstance(0, 0, g_spawnObject);
}

TEST_F(EventDispatchTest, InstanceCreatedDuringDispatchMissesThatStep) {
  g_spawnObject = AddObject("spawner");
  AddEvent(g_spawnObject, ev_step, 0, SpawnOnStep);
  Link();
  Add(g_spawnObject);
  g_stepRuns = 0;
  Perform_Event_List(ev_step, 0);
  // The instance spawned during the first dispatch is not stepped in that dispatch; the object now
  // has two instances.
  EXPECT_EQ(g_stepRuns, 1);
  EXPECT_EQ(Object_Data(g_spawnObject)->m_Instances.m_Count, 2);
  g_stepRuns = 1;  // no more spawning
  Perform_Event_List(ev_step, 0);
  // 1 + 2: both instances step, and neither spawns, because g_stepRuns is already past 1.
  EXPECT_EQ(g_stepRuns, 3);  // both instances ran in the next dispatch
}

int g_runs = 0;
void CountStep(CInstance*, CInstance*) { ++g_runs; }

TEST_F(EventDispatchTest, ListDispatchSkipsMarkedAndDeactivatedInstances) {
  int o = AddObject("o");
  AddEvent(o, ev_step, 0, CountStep);
  Link();
  Add(o);
  // The marked instance and the deactivated one are both skipped, by the list dispatch and by
  // Perform_Event_All alike.
  Add(o)->i_flags |= INSTANCE_FLAG_MARKED;
  Add(o)->Deactivate();
  g_runs = 0;
  Perform_Event_List(ev_step, 0);
  EXPECT_EQ(g_runs, 1);
  g_runs = 0;
  Perform_Event_All(ev_step, 0);
  EXPECT_EQ(g_runs, 1);
}

int g_depth = 0;
int g_deepest = 0;
void Recurse(CInstance* self, CInstance* other) {
  ++g_depth;
  if (g_depth > g_deepest) g_deepest = g_depth;
  Perform_Event(self, other, ev_other, 10);
  --g_depth;
}

TEST_F(EventDispatchTest, TheThirtyThirdNestedEventIsRefused) {
  int o = AddObject("o");
  AddEvent(o, ev_other, 10, Recurse);
  Link();
  CInstance* inst = Add(o);
  g_fSuppressErrors = true;
  g_depth = g_deepest = 0;
  Perform_Event(inst, inst, ev_other, 10);
  // Levels 1 to 32 run their handler; the 33rd nested Perform_Event reports the error and does not
  // run the handler.
  EXPECT_EQ(g_deepest, 32);
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_STREQ(Error_LastMessage(),
               "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
  EXPECT_EQ(g_EventDepth, 0);
}

TEST_F(EventDispatchTest, PendingRoomChangeFiltersEvents) {
  int o = AddObject("o");
  for (int type : {ev_alarm, ev_step, ev_draw, ev_cleanup}) AddEvent(o, type, 0, CountStep);
  Link();
  CInstance* persistent = Add(o);
  persistent->i_flags |= INSTANCE_FLAG_PERSISTENT;
  CInstance* plain = Add(o);
  // Any value set here marks a room change as pending. In the cases below, a persistent instance
  // still gets its alarm but not step or draw, and a plain instance gets clean-up only.
  New_Room = 3;
  struct Case {
    CInstance* inst;
    int type;
    int runs;
  } cases[] = {{persistent, ev_alarm, 1}, {persistent, ev_step, 0}, {persistent, ev_draw, 0},
               {plain, ev_alarm, 0},      {plain, ev_cleanup, 1}};
  for (const Case& c : cases) {
    g_runs = 0;
    Perform_Event(c.inst, c.inst, c.type, 0);
    EXPECT_EQ(g_runs, c.runs) << c.type;
  }
  // Once the room is persistent, the plain instance's alarm runs again.
  Run_Room->m_persistent = true;
  g_runs = 0;
  Perform_Event(plain, plain, ev_alarm, 0);
  EXPECT_EQ(g_runs, 1);
  // Clean-up is skipped after a suppressed code error.
  Code_Error_Occured = true;
  g_runs = 0;
  Perform_Event(plain, plain, ev_cleanup, 0);
  EXPECT_EQ(g_runs, 0);
}

TEST_F(EventDispatchTest, NothingRunsWithoutARoom) {
  int o = AddObject("o");
  AddEvent(o, ev_step, 0, CountStep);
  Link();
  CInstance* inst = Add(o);
  CRoom* room = Run_Room;
  // Without a room, neither dispatch runs the handler, but Find_Event still finds it and reports o
  // as its owner.
  Run_Room = nullptr;
  g_runs = 0;
  Perform_Event(inst, inst, ev_step, 0);
  Perform_Event_Object(inst, inst, o, ev_step, 0);
  EXPECT_EQ(g_runs, 0);
  Run_Room = room;
  int owner = -1;
  EXPECT_NE(Find_Event(o, ev_step, 0, owner), nullptr);
  EXPECT_EQ(owner, o);
}

}  // namespace
