// Physics joints through their built-ins, with real instances and bodies in a world of scale 0.1:
// creation of each kind in room units, the value codes read and written, the gear's refusal and
// its removal with the joints it is built on, joints leaving with their bodies, the messages of
// missing instances, bodies, worlds and joints, and values the library must never see.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_world.h>

#include <cmath>

#include "core/Function.h"
#include "physics/Function_Physics.h"
#include "physics/PhysicsCheck.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "support/BuiltinCall.h"
#include "PhysicsCallFixture.h"

namespace {

using builtin_call::Errors;
using builtin_call::Num;

constexpr float kPi = 3.1415927f;

class PhysicsJointTest : public PhysicsCallFixture {
 protected:
  void SetUp() override {
    PhysicsCallFixture::SetUp();
    m_object = AddObject("link");
    Link();
    m_a = Add(m_object, 100, 50);
    m_b = Add(m_object, 200, 50);
    m_bare = Add(m_object, 300, 50);
  }
  // A world of scale 0.1 and a dynamic 10 x 10 px box on a and b.
  void MakeBodies() {
    Run_Room->SetPhysicsWorld(new CPhysicsWorld(0.1f, 60));
    const double f = Call("physics_fixture_create");
    Call("physics_fixture_set_box_shape", {Num(f), Num(5), Num(5)});
    Call("physics_fixture_set_density", {Num(f), Num(1)});
    for (CInstance* inst : {m_a, m_b}) {
      m_self = inst;
      Call("physics_fixture_bind", {Num(f), Num(-1)});
    }
  }
  double Id(CInstance* inst) { return inst->i_id; }
  double Revolute(double lower = 0, double upper = 0) {
    return Call("physics_joint_revolute_create", {Num(Id(m_a)), Num(Id(m_b)), Num(100), Num(50), Num(lower),
                                                  Num(upper), Num(1), Num(0), Num(0), Num(0), Num(0)});
  }
  double Distance() {
    return Call("physics_joint_distance_create",
                {Num(Id(m_a)), Num(Id(m_b)), Num(100), Num(50), Num(200), Num(50), Num(0)});
  }
  double Get(double joint, int code) { return Call("physics_joint_get_value", {Num(joint), Num(code)}); }
  void Set(double joint, int code, double value) { Call("physics_joint_set_value", {Num(joint), Num(code), Num(value)}); }

  int m_object = -1;
  CInstance* m_a = nullptr;
  CInstance* m_b = nullptr;
  CInstance* m_bare = nullptr;
};

TEST_F(PhysicsJointTest, RevoluteValuesInRoomUnitsAndDegrees) {
  MakeBodies();
  const double j = Revolute(-45, 45);
  ASSERT_GE(j, 1);
  const auto* r = static_cast<b2RevoluteJoint*>(CPhysicsJointFactory::FindJoint(static_cast<int>(j))->m_pJoint);
  EXPECT_FLOAT_EQ(r->GetLowerLimit(), -kPi / 4);  // no sign flip
  EXPECT_FLOAT_EQ(r->GetUpperLimit(), kPi / 4);
  EXPECT_NEAR(Get(j, 0), 100, 1e-3);
  EXPECT_NEAR(Get(j, 1), 50, 1e-3);
  Set(j, 19, 30);
  EXPECT_NEAR(Get(j, 19), 30, 1e-4);
  EXPECT_NEAR(Get(j, 20), 45, 1e-4);
  Set(j, 21, 0.5);
  EXPECT_EQ(Get(j, 21), 0);
  Set(j, 21, 0.51);
  EXPECT_EQ(Get(j, 21), 1);
  // Codes of other kinds read 0 and write nothing; codes outside 0..24 read 0.
  Set(j, 14, 7);
  EXPECT_EQ(Get(j, 14), 0);
  EXPECT_EQ(Get(j, 13), 0);
  EXPECT_EQ(Get(j, 25), 0);
  Set(j, 7, 2);
  EXPECT_FLOAT_EQ(Get(j, 7), 2);
  // A lower limit written above the upper one would stop the library: the two are ordered.
  Set(j, 19, 90);
  EXPECT_LE(r->GetLowerLimit(), r->GetUpperLimit());
  EXPECT_NEAR(Get(j, 20), 90, 1e-4);
}

TEST_F(PhysicsJointTest, DistanceRopeWeldAndWheelKeepTheirScriptValues) {
  MakeBodies();
  const double d = Distance();
  EXPECT_NEAR(Get(d, 15), 100, 1e-3);
  Set(d, 15, 10);  // library units
  EXPECT_NEAR(Get(d, 15), 100, 1e-3);
  auto* dj = static_cast<b2DistanceJoint*>(CPhysicsJointFactory::FindJoint(static_cast<int>(d))->m_pJoint);
  EXPECT_FLOAT_EQ(dj->GetMinLength(), 10);  // rigid: the limits follow the length
  EXPECT_FLOAT_EQ(dj->GetMaxLength(), 10);
  Set(d, 18, 4);
  Set(d, 17, 0.5);
  EXPECT_FLOAT_EQ(Get(d, 18), 4);
  EXPECT_FLOAT_EQ(Get(d, 17), 0.5);
  EXPECT_GT(dj->GetStiffness(), 0);

  const double rope = Call("physics_joint_rope_create",
                           {Num(Id(m_a)), Num(Id(m_b)), Num(100), Num(50), Num(200), Num(50), Num(150), Num(0)});
  EXPECT_NEAR(Get(rope, 22), 150, 1e-3);
  EXPECT_EQ(Get(rope, 15), 0);  // a rope is not a distance joint to scripts
  EXPECT_EQ(Get(d, 22), 0);

  const double weld = Call("physics_joint_weld_create",
                           {Num(Id(m_a)), Num(Id(m_b)), Num(150), Num(50), Num(90), Num(2), Num(0.3), Num(0)});
  EXPECT_FLOAT_EQ(Get(weld, 8), -kPi / 2);
  EXPECT_FLOAT_EQ(Get(weld, 18), 2);
  EXPECT_FLOAT_EQ(Get(weld, 17), 0.3f);

  const double wheel =
      Call("physics_joint_wheel_create", {Num(Id(m_a)), Num(Id(m_b)), Num(150), Num(50), Num(0), Num(1), Num(1),
                                          Num(10), Num(3), Num(5), Num(0.7), Num(0)});
  EXPECT_FLOAT_EQ(Get(wheel, 18), 5);
  EXPECT_FLOAT_EQ(Get(wheel, 10), 10);
  EXPECT_FLOAT_EQ(Get(wheel, 7), 3);
  // Ids follow one another across kinds.
  EXPECT_EQ(rope, d + 1);
  EXPECT_EQ(wheel, d + 3);
  // The world steps with all four.
  Run_Room->m_pPhysicsWorld->Update(60, false);
}

TEST_F(PhysicsJointTest, GearsNeedRevoluteOrPrismaticJointsAndGoWithThem) {
  MakeBodies();
  const double r1 = Revolute(), r2 = Revolute(), d = Distance();
  auto gear = [&](double j1, double j2) {
    return Call("physics_joint_gear_create", {Num(Id(m_a)), Num(Id(m_b)), Num(j1), Num(j2), Num(1)});
  };
  EXPECT_EQ(gear(r1, d), -1);
  Errors errors;
  EXPECT_EQ(gear(r1, 9999), -1);
  EXPECT_TRUE(errors.Reported("A joint does not exist"));
  const double g = gear(r1, r2);
  ASSERT_GE(g, 1);
  // The library's gear keeps pointers to its joints: deleting one takes the gear with it.
  Call("physics_joint_delete", {Num(r2)});
  EXPECT_EQ(CPhysicsJointFactory::FindJoint(static_cast<int>(g)), nullptr);
  EXPECT_FALSE(CPhysicsJointFactory::DestroyJoint(static_cast<int>(r2)));
  Run_Room->m_pPhysicsWorld->Update(60, false);
  // A body's destruction takes its joints out of the table.
  delete m_a->i_pPhysicsObject;
  m_a->i_pPhysicsObject = nullptr;
  EXPECT_EQ(CPhysicsJointFactory::FindJoint(static_cast<int>(r1)), nullptr);
  EXPECT_EQ(CPhysicsJointFactory::FindJoint(static_cast<int>(d)), nullptr);
  EXPECT_EQ(Run_Room->m_pPhysicsWorld->World()->GetJointCount(), 0);
}

TEST_F(PhysicsJointTest, TheMessagesOfMissingInstancesBodiesWorldsAndJoints) {
  Errors errors;
  EXPECT_EQ(Call("physics_joint_distance_create", {Num(Id(m_a)), Num(Id(m_b)), Num(0), Num(0), Num(0), Num(0), Num(0)}),
            -1);
  EXPECT_TRUE(errors.Reported("The current room does not have a physics world representation"));
  MakeBodies();
  // A missing instance is named, then the missing body is reported (the last message).
  EXPECT_EQ(Call("physics_joint_distance_create", {Num(123456), Num(Id(m_b)), Num(0), Num(0), Num(0), Num(0), Num(0)}),
            -1);
  EXPECT_TRUE(errors.Reported(
      "physics_joint_distance_create: An instance does not have an associated physics representation"));
  EXPECT_EQ(Call("physics_joint_revolute_create", {Num(Id(m_a)), Num(Id(m_bare)), Num(0), Num(0), Num(0), Num(0),
                                                   Num(0), Num(0), Num(0), Num(0), Num(0)}),
            -1);
  EXPECT_TRUE(errors.Reported(
      "physics_joint_revolute_create: An instance does not have an associated physics representation"));
  EXPECT_EQ(Call("physics_joint_rope_create",
                 {Num(Id(m_bare)), Num(Id(m_b)), Num(0), Num(0), Num(0), Num(0), Num(10), Num(0)}),
            -1);
  EXPECT_TRUE(
      errors.Reported("physics_rope_distance_create: An instance does not have an associated physics representation"));
  // An object index names its first instance; -1 names self.
  m_self = m_a;
  EXPECT_GE(Call("physics_joint_friction_create", {Num(-1), Num(Id(m_b)), Num(0), Num(0), Num(1), Num(1), Num(0)}),
            1);
  Call("physics_joint_enable_motor", {Num(-5), Num(1)});
  EXPECT_TRUE(errors.Reported("A joint does not exist"));
  // Values the library would stop the process on are refused: one body twice, NaN, a zero axis
  // or pulley ratio.
  EXPECT_EQ(Call("physics_joint_weld_create", {Num(-1), Num(-1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(Call("physics_joint_distance_create", {Num(-1), Num(Id(m_b)), Num(NAN), Num(0), Num(0), Num(0), Num(0)}),
            -1);
  EXPECT_EQ(Call("physics_joint_prismatic_create", {Num(-1), Num(Id(m_b)), Num(0), Num(0), Num(0), Num(0), Num(0),
                                                    Num(1), Num(1), Num(1), Num(1), Num(1), Num(0)}),
            -1);
  EXPECT_EQ(Call("physics_joint_pulley_create", {Num(-1), Num(Id(m_b)), Num(0), Num(0), Num(10), Num(0), Num(0),
                                                 Num(0), Num(0), Num(0), Num(0), Num(0)}),
            -1);
  EXPECT_EQ(Run_Room->m_pPhysicsWorld->World()->GetJointCount(), 1);
}

TEST_F(PhysicsJointTest, DebugModeReportsARefusalWithTheOperation) {
  const PhysicsCheckHook saved = b2relassert;
  CPhysicsWorld::SetDebugMode();
  MakeBodies();
  Errors errors;
  m_self = m_a;
  Call("physics_joint_weld_create", {Num(-1), Num(-1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_TRUE(errors.Reported("A joint needs two different bodies physics_joint_weld_create"));
  b2relassert = saved;
}

}  // namespace
