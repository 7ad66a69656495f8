// Instance commands: creation order and errors, destroying once, Clean Up only, changing object,
// copying, and deactivation and activation (all, by object, by region).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/InstanceCommand.h"
#include "support/CollisionFixture.h"

namespace {

// Records the event handlers in the order they fire; SetUp clears it.
std::vector<std::string> g_log;
void OnPreCreate(CInstance*, CInstance*) { g_log.push_back("precreate"); }
void OnCreate(CInstance*, CInstance*) { g_log.push_back("create"); }
void OnDestroy(CInstance*, CInstance*) { g_log.push_back("destroy"); }
void OnCleanUp(CInstance*, CInstance*) { g_log.push_back("cleanup"); }
// Destroys itself again from inside its Destroy event.
void OnDestroyAgain(CInstance* self, CInstance*) {
  g_log.push_back("destroy");
  // A second destroy of the same instance from inside its own Destroy event must not run Destroy
  // or Clean Up again.
  Command_Destroy(self);
}

class InstanceCommandTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    g_log.clear();
    // A 16-pixel square sprite gives the instances a box, which the region test relies on.
    sprite_ = Square(16);
  }
  // Registers all four logging events; passing another destroy handler lets a test replace only
  // the Destroy event.
  int Logged(const char* name, PFUNC_EVENT destroy = OnDestroy) {
    int o = AddObject(name, -1, sprite_);
    AddEvent(o, ev_precreate, 0, OnPreCreate);
    AddEvent(o, ev_create, 0, OnCreate);
    AddEvent(o, ev_destroy, 0, destroy);
    AddEvent(o, ev_cleanup, 0, OnCleanUp);
    return o;
  }
  int sprite_ = -1;
};

TEST_F(InstanceCommandTest, CreateRunsPreCreateThenCreate) {
  int o = Logged("o");
  Link();
  CInstance* inst = Command_Create(o, 5, 6);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"precreate", "create"}));
  EXPECT_NE(inst->i_flags & INSTANCE_FLAG_CREATED, 0u);
  // A created instance takes the newest id, room_maxid.
  EXPECT_EQ(inst->i_id, room_maxid);
  // With errors suppressed, the failed creation returns null and its message is read back through
  // Error_LastMessage.
  g_fSuppressErrors = true;
  EXPECT_EQ(Command_Create(999, 0, 0), nullptr);
  EXPECT_STREQ(Error_LastMessage(), "Creating instance for non-existing object: 999");
}

TEST_F(InstanceCommandTest, DestroyRunsDestroyAndCleanUpOnce) {
  int o = Logged("o", OnDestroyAgain);
  Link();
  CInstance* inst = Add(o);
  // Taken before destroying, so the check below shows the instance was marked only once despite
  // two destroys.
  const int marked = CInstance::ms_markedCount;
  Command_Destroy(inst);
  Command_Destroy(inst);
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy", "cleanup"}));
  EXPECT_TRUE(inst->IsMarked());
  EXPECT_EQ(CInstance::ms_markedCount, marked + 1);
  EXPECT_EQ(Call("instance_exists", nullptr, {static_cast<double>(inst->i_id)}), 0);
}

TEST_F(InstanceCommandTest, DestroyWithoutTheDestroyEventRunsOnlyCleanUp) {
  int o = Logged("o");
  Link();
  CInstance* inst = Add(o);
  // A second argument of 0 skips the Destroy event, so only Clean Up runs.
  Call("instance_destroy", nullptr, {static_cast<double>(inst->i_id), 0});
  EXPECT_EQ(g_log, (std::vector<std::string>{"cleanup"}));
  EXPECT_TRUE(inst->IsMarked());
  g_log.clear();
  CInstance* self = Add(o);
  // With no arguments, the calling instance is destroyed and both events run.
  Call("instance_destroy", self, {});
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy", "cleanup"}));
}

TEST_F(InstanceCommandTest, ChangeObject) {
  int a = Logged("a");
  int b = Logged("b");
  Link();
  CInstance* inst = Add(a);
  Command_Change(inst, a, true);  // its own object: nothing
  EXPECT_TRUE(g_log.empty());
  // Changing with true runs the old object's Destroy and Clean Up, then the new object's PreCreate
  // and Create.
  Command_Change(inst, b, true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy", "cleanup", "precreate", "create"}));
  EXPECT_EQ(inst->i_objindex, b);
  g_log.clear();
  // Once destruction has begun, a change skips Destroy and Clean Up and runs only the creation
  // events.
  inst->i_flags |= INSTANCE_FLAG_DESTROY_BEGUN;
  Command_Change(inst, a, true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"precreate", "create"}));
  g_fSuppressErrors = true;
  // An unknown object reports an error and leaves the object index unchanged.
  Command_Change(inst, 4242, false);
  EXPECT_STREQ(Error_LastMessage(), "Asking to change into non-existing object: 4242");
  EXPECT_EQ(inst->i_objindex, a);
}

TEST_F(InstanceCommandTest, CopyTakesTheNextIdAndIsNotOnALayer) {
  int o = Logged("o");
  Link();
  CInstance* inst = Add(o, 12, 34);
  // Set on the source to show that the copy does not inherit it.
  inst->i_flags |= INSTANCE_FLAG_ON_LAYER;
  const double id = Call("instance_copy", inst, {0});
  EXPECT_EQ(id, room_maxid);
  CInstance* copy = CInstance::ms_ID2Instance.Find(static_cast<int>(id));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->i_x, 12.0f);
  EXPECT_EQ(copy->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);
  EXPECT_TRUE(g_log.empty());  // no events without the flag
}

TEST_F(InstanceCommandTest, DeactivateAllKeepsTheCaller) {
  int o = AddObject("o", -1, sprite_);
  Link();
  CInstance* caller = Command_Create(o, 0, 0);
  CInstance* other = Command_Create(o, 50, 0);
  // With 1 the caller stays active; with 0, below, the caller is deactivated too.
  Call("instance_deactivate_all", caller, {1});
  EXPECT_FALSE(caller->IsDeactivated());
  EXPECT_TRUE(other->IsDeactivated());
  Call("instance_activate_object", nullptr, {static_cast<double>(o)});
  EXPECT_FALSE(other->IsDeactivated());
  Call("instance_deactivate_all", caller, {0});
  EXPECT_TRUE(caller->IsDeactivated());
  Call("instance_activate_all", nullptr, {});
  EXPECT_FALSE(caller->IsDeactivated());
  EXPECT_FALSE(other->IsDeactivated());
}

TEST_F(InstanceCommandTest, RegionDeactivationCountsTouchingAsInside) {
  int o = AddObject("o", -1, sprite_);
  int plain = AddObject("plain");  // no sprite: activation tests its position
  Link();
  CInstance* touching = Add(o, 100, 0);  // box left edge on the region's right edge
  CInstance* away = Add(o, 300, 0);
  CInstance* point = Add(plain, 50, 50);
  Call("instance_deactivate_region", nullptr, {0, 0, 100, 100, 1, 0});
  EXPECT_TRUE(touching->IsDeactivated());
  EXPECT_FALSE(away->IsDeactivated());
  EXPECT_TRUE(point->IsDeactivated());
  Run_Room->UpdateActive();
  // The point at 50,50 comes back while the instance at 100 stays deactivated, so the four numbers
  // read as left, top, width and height: 40 to 60 on each axis.
  Call("instance_activate_region", nullptr, {40, 40, 20, 20, 1});
  EXPECT_FALSE(point->IsDeactivated());
  EXPECT_TRUE(touching->IsDeactivated());
}

}  // namespace
