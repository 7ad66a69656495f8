// The physics built-ins and variables through their tables, with real instances in a room: the
// world's creation and rescaling, fixtures bound to targets, body getters and setters, the messages
// of missing worlds, fixtures and bodies, and the phy_* variables in room units.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <cmath>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "core/VariableBuiltIn.h"
#include "physics/Function_Physics.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "support/BuiltinCall.h"
#include "PhysicsCallFixture.h"

namespace {

using builtin_call::Errors;
using builtin_call::Num;

// SetUp adds the object "body", links, then places one instance at (30, 40) as self; Get and Set
// read and write built-in variables on that instance through the variable table.
class PhysicsBuiltinTest : public PhysicsCallFixture {
 protected:
  void SetUp() override {
    PhysicsCallFixture::SetUp();
    m_object = AddObject("body");
    Link();
    m_self = Add(m_object, 30, 40);
  }
  // A phy_* variable of self.
  RValue Get(const char* name, int index = ARRAY_INDEX_NO_INDEX) {
    RValue v{};
    // The default ARRAY_INDEX_NO_INDEX makes a plain read; an array variable read this way is
    // reported.
    Variable_GetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(m_self), Variable_BuiltIn_Find(name), index, &v);
    return v;
  }
  bool Set(const char* name, double value) {
    RValue v = RealValue(value);
    return Variable_SetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(m_self), Variable_BuiltIn_Find(name),
                                      ARRAY_INDEX_NO_INDEX, &v);
  }
  int m_object = -1;
};

TEST_F(PhysicsBuiltinTest, RegisteredInOrder) {
  int first = -1, last = -1;
  ASSERT_TRUE(Code_Function_Find("physics_world_create", &first));
  ASSERT_TRUE(Code_Function_Find("physics_particle_set_gravity_scale", &last));
  // The physics built-ins form one run of 98 entries; the rows check names and argument counts at
  // chosen offsets within it.
  EXPECT_EQ(last - first, 97);
  const struct {
    int offset;
    const char* name;
    int argc;
  } rows[] = {{4, "physics_world_draw_debug", 1},        {22, "physics_fixture_bind", 2},
              {32, "physics_draw_debug", 0},              {41, "physics_joint_distance_create", 7},
              {47, "physics_joint_gear_create", 5},       {53, "physics_joint_delete", 1},
              {54, "physics_particle_create", 8},         {62, "physics_particle_draw_ext", 9},
              {66, "physics_particle_group_begin", 12},   {97, "physics_particle_set_gravity_scale", 1}};
  for (const auto& r : rows) {
    EXPECT_STREQ(the_functions[first + r.offset].f_name, r.name);
    EXPECT_EQ(the_functions[first + r.offset].f_argnumb, r.argc) << r.name;
  }
}

TEST_F(PhysicsBuiltinTest, WorldCreationAndTheMessagesWithoutOne) {
  Errors errors;
  // With no world, each call reports what is missing (world, fixture or physics instance), and the
  // calls that return a value give -1.
  Call("physics_pause_enable", {Num(1)});
  EXPECT_TRUE(errors.Reported("physics_pause_enable() The current room does not have a physics world representation"));
  const double f = Call("physics_fixture_create");
  Call("physics_fixture_set_circle_shape", {Num(f), Num(10)});
  EXPECT_TRUE(errors.Reported("The current room does not have a physics world representation"));
  EXPECT_EQ(Call("physics_fixture_bind", {Num(f), Num(-1)}), -1);
  EXPECT_TRUE(errors.Reported("Cannot bind a fixture if no physics world exists for the current room"));
  Call("physics_fixture_set_density", {Num(f + 100), Num(1)});
  EXPECT_TRUE(errors.Reported("The physics fixture does not exist"));
  EXPECT_EQ(Call("physics_get_friction", {Num(0)}), -1);
  EXPECT_TRUE(errors.Reported("The instance does not have an associated physics representation"));
  // A world of scale 0 is refused; 0.1 makes one; 0.05 rescales it; 0 and -1 change nothing.
  Call("physics_world_create", {Num(0)});
  EXPECT_EQ(Run_Room->m_pPhysicsWorld, nullptr);
  Call("physics_world_create", {Num(0.1)});
  ASSERT_NE(Run_Room->m_pPhysicsWorld, nullptr);
  // A new world defaults to 10 iterations and a gravity y of 10.
  EXPECT_EQ(Run_Room->m_pPhysicsWorld->m_iterations, 10);
  EXPECT_EQ(Run_Room->m_pPhysicsWorld->Gravity().y, 10);
  // 0.05 rescales the existing world, while 0 and -1 leave the scale at 0.05.
  for (double s : {0.05, 0.0, -1.0}) Call("physics_world_create", {Num(s)});
  EXPECT_FLOAT_EQ(Run_Room->m_pPhysicsWorld->m_pixelToMetre, 0.05f);
}

TEST_F(PhysicsBuiltinTest, BindingAndTheBodyInRoomUnits) {
  Errors errors;
  Run_Room->SetPhysicsWorld(new CPhysicsWorld(0.1f, 30));
  Run_Room->m_speed = 30;
  const double f = Call("physics_fixture_create");
  Call("physics_fixture_set_box_shape", {Num(f), Num(5), Num(5)});
  Call("physics_fixture_set_density", {Num(f), Num(1)});
  // A negative friction is stored as 0.
  Call("physics_fixture_set_friction", {Num(f), Num(-3)});
  EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(static_cast<int>(f))->m_def.friction, 0);
  EXPECT_EQ(Call("physics_fixture_bind", {Num(f), Num(-1)}), 0);
  // An object with no instance cannot take the fixture, so the bind returns -1.
  EXPECT_EQ(Call("physics_fixture_bind", {Num(f), Num(AddObject("none"))}), -1);  // no instance
  ASSERT_NE(m_self->i_pPhysicsObject, nullptr);
  b2Body* body = m_self->i_pPhysicsObject->m_pBody;
  // Position (3, 4) in metres reads as (30, 40) in room units at 0.1 metres per pixel, and an
  // angle of 2π reads as 360 degrees.
  body->SetTransform(b2Vec2(3, 4), 2 * 3.1415927f);
  RValue x = Get("phy_position_x"), y = Get("phy_position_y"), r = Get("phy_rotation");
  EXPECT_NEAR(x.val, 30, 1e-4);
  EXPECT_NEAR(y.val, 40, 1e-4);
  EXPECT_NEAR(r.val, 360, 1e-3);
  body->SetLinearVelocity(b2Vec2(3, 0));
  const bool vesk = g_isVesk;
  g_isVesk = false;  // the older runtime: speeds per room step
  RValue sx = Get("phy_speed_x");
  g_isVesk = vesk;
  EXPECT_NEAR(sx.val, 1, 1e-5);  // 30 px a second over 30 steps
  // 50 room units are set as 5 metres on the body.
  EXPECT_TRUE(Set("phy_position_x", 50));
  EXPECT_NEAR(body->GetPosition().x, 5, 1e-5);
  // A bullet value of 0.5 leaves the body not a bullet.
  EXPECT_TRUE(Set("phy_bullet", 0.5));
  EXPECT_FALSE(body->IsBullet());
  // Contact arrays: a read without an index is reported; outside an event there are no points.
  Get("phy_collision_x");
  // The message shows the no-index value as -2147483648.
  EXPECT_TRUE(errors.Reported("Invalid index passed to phy_collision_x -2147483648"));
  EXPECT_EQ(Get("phy_collision_points").val, 0);
  EXPECT_EQ(Call("physics_get_friction", {Num(0)}), 0);
  EXPECT_EQ(Call("physics_get_friction", {Num(5)}), 0);
  // The overlap test at (50, 40) finds the moved body. Removing fixture 0 from self returns 1,
  // then 0 once it is gone.
  EXPECT_EQ(Call("physics_test_overlap", {Num(50), Num(40), Num(0), Num(-1)}), 1);
  EXPECT_EQ(Call("physics_remove_fixture", {Num(-1), Num(0)}), 1);
  EXPECT_EQ(Call("physics_remove_fixture", {Num(-1), Num(0)}), 0);
}

TEST_F(PhysicsBuiltinTest, WithoutABodyTheVariablesAreUndefined) {
  Errors errors;
  for (const char* name : {"phy_mass", "phy_rotation", "phy_position_x", "phy_speed", "phy_active"}) {
    RValue v = Get(name);
    // Without a physics body every phy_* read is undefined. Setting one fails with a message
    // naming the object when the room has no world.
    EXPECT_EQ(v.kind & MASK_KIND_RVALUE, VALUE_UNDEFINED) << name;
  }
  EXPECT_FALSE(Set("phy_rotation", 10));
  EXPECT_TRUE(errors.Reported(
      "Can not set the physics property for object \"body\", as physics have not been enabled for this object."));
  EXPECT_FALSE(Set("phy_position_x", 10));
  EXPECT_TRUE(errors.Reported("Can not set any physics properties as physics has not been in this room."));
}

}  // namespace
