// The physics world over Box2D with real instances and objects: the library steps that make a game
// step, positions and angles copied back with the visual offset, collision categories from the
// objects' collision events (a contact filter of our own over 32 bits), contacts raising one pair
// of events per game step, and the bodies' fixtures by index.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/PhysicsFixture.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

int g_events = 0;
int g_points = 0;

class PhysicsWorldTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 60);
    g_events = 0;
    g_points = 0;
  }
  void TearDown() override {
    InstanceFixture::TearDown();  // the room, its instances and its world
    CPhysicsFixtureFactory::DestroyAll();
  }
  CPhysicsWorld* World() { return Run_Room->m_pPhysicsWorld; }
  // A fixture of a box half w x h pixels of that density.
  static CPhysicsFixture* Box(float w, float h, float density) {
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(w * 0.1f, h * 0.1f);
    f->m_def.density = density;
    return f;
  }
  static b2Body* BodyOf(CInstance* inst) { return inst->i_pPhysicsObject->m_pBody; }
};

TEST_F(PhysicsWorldTest, AGameStepIsTheLibraryStepsOfOneFrame) {
  const int obj = AddObject("ball");
  Link();
  const struct {
    int updateSpeed, roomSpeed;
    float seconds;  // simulated time
  } cases[] = {{60, 30, 2 / 60.0f}, {90, 60, 1 / 90.0f + 1 / 180.0f}, {30, 60, 1 / 60.0f}, {60, 0, 0}, {60, -5, 0}};
  for (const auto& c : cases) {
    World()->m_updateSpeed = c.updateSpeed;
    CInstance* inst = Add(obj, 100, 100);
    ASSERT_EQ(World()->CreateBody(Box(5, 5, 1), inst, 0, 0, false), 0);
    World()->Update(c.roomSpeed, false);
    // Gravity 10 m/s/s from rest: the speed tells the simulated time.
    EXPECT_NEAR(BodyOf(inst)->GetLinearVelocity().y, 10 * c.seconds, 1e-4) << c.updateSpeed << " at " << c.roomSpeed;
    inst->i_pPhysicsObject->m_pBody->SetTransform(b2Vec2(-1000, 0), 0);  // out of the way
    delete inst->i_pPhysicsObject;
    inst->i_pPhysicsObject = nullptr;
  }
}

TEST_F(PhysicsWorldTest, AForceActsOnEveryLibraryStepOfItsGameStepOnly) {
  const int obj = AddObject("puck");
  Link();
  World()->SetGravity(0, 0);
  World()->m_updateSpeed = 60;
  CInstance* inst = Add(obj, 100, 100);
  ASSERT_EQ(World()->CreateBody(Box(5, 5, 1), inst, 0, 0, false), 0);
  b2Body* body = BodyOf(inst);
  const float mass = body->GetMass();
  body->ApplyForceToCenter(b2Vec2(mass, 0), true);  // 1 m/s/s
  // Two library steps of 1/60 s at 30 frames a second, both pushed by the force.
  World()->Update(30, false);
  EXPECT_NEAR(body->GetLinearVelocity().x, 2 / 60.0f, 1e-5);
  // Cleared after the game step: the next one coasts.
  World()->Update(30, false);
  EXPECT_NEAR(body->GetLinearVelocity().x, 2 / 60.0f, 1e-5);
}

TEST_F(PhysicsWorldTest, PositionsComeBackWithTheTurnedVisualOffset) {
  const int obj = AddObject("crate");
  Link();
  CInstance* inst = Add(obj, 100, 100);
  CPhysicsFixture* f = Box(4, 4, 0);
  ASSERT_EQ(World()->CreateBody(f, inst, -8, 0, true), 0);
  // From object properties the body origin sits at the instance minus the offset.
  EXPECT_NEAR(BodyOf(inst)->GetPosition().x, 10.8f, 1e-5);
  World()->Update(60, false);
  EXPECT_NEAR(inst->i_x, 100, 1e-4);
  EXPECT_NEAR(inst->i_y, 100, 1e-4);
  // A body turned by pi/2 with an offset of (10, 0) puts its instance 10 px below its origin.
  inst->i_pPhysicsObject->m_visualOffsetX = 10;
  inst->i_pPhysicsObject->m_visualOffsetY = 0;
  BodyOf(inst)->SetTransform(b2Vec2(5, 5), 3.1415927f / 2);
  World()->Update(60, false);
  EXPECT_NEAR(inst->i_x, 50, 1e-3);
  EXPECT_NEAR(inst->i_y, 60, 1e-3);
  EXPECT_NEAR(inst->i_imageangle, -90, 1e-3);
  // Paused: no step, no transfer.
  World()->m_paused = true;
  BodyOf(inst)->SetTransform(b2Vec2(1, 1), 0);
  World()->Update(60, false);
  EXPECT_NEAR(inst->i_x, 50, 1e-3);
}

void CountEvent(CInstance* self, CInstance*) {
  ++g_events;
  g_points = static_cast<int>(self->i_pPhysicsObject != nullptr);
}

TEST_F(PhysicsWorldTest, CategoriesFollowCollisionEventsAndContactsRaiseOnePairPerStep) {
  const int a = AddObject("A"), b = AddObject("B"), c = AddObject("C");
  AddEvent(a, ev_collision, b, CountEvent);
  for (int o : {a, b, c}) Object_Data(o)->m_physicsObject = true;  // collision pairs are kept for physics games
  Link();
  // A rests on a static B; C, with no collision event, falls through B.
  CInstance* floor = Add(b, 100, 200);
  CInstance* box = Add(a, 100, 185);
  CInstance* ghost = Add(c, 130, 185);
  ASSERT_EQ(World()->CreateBody(Box(100, 10, 0), floor, 0, 0, false), 0);
  ASSERT_EQ(World()->CreateBody(Box(5, 5, 1), box, 0, 0, false), 0);
  ASSERT_EQ(World()->CreateBody(Box(5, 5, 1), ghost, 0, 0, false), 0);
  EXPECT_EQ(ghost->i_pPhysicsObject->m_collisionCategory, -1);
  for (int i = 0; i < 60; ++i) World()->Update(30, false);
  EXPECT_NEAR(box->i_y, 185, 1);
  EXPECT_GT(ghost->i_y, 300);
  // Pressed together for 3 game steps of 2 library steps: 3 pairs of events (A's runs; B has none).
  g_events = 0;
  for (int i = 0; i < 3; ++i) {
    BodyOf(box)->SetAwake(true);  // resting bodies fall asleep, and sleeping contacts are not solved
    World()->Update(30, false);
  }
  EXPECT_EQ(g_events, 3);
  EXPECT_EQ(World()->GetCurrentContactPointCount(box), 0);  // outside an event
}

std::vector<CInstance*> g_selves;
void RecordSelf(CInstance* self, CInstance*) { g_selves.push_back(self); }

TEST_F(PhysicsWorldTest, ManyPairsRecordedOverSeveralLibraryStepsRaiseOnePairEach) {
  // 40 boxes apart on one floor: 40 pairs, more than the contact index first holds, each recorded
  // at both library steps of every game step.
  const int a = AddObject("A"), b = AddObject("B");
  AddEvent(a, ev_collision, b, RecordSelf);
  for (int o : {a, b}) Object_Data(o)->m_physicsObject = true;
  Link();
  ASSERT_EQ(World()->CreateBody(Box(500, 10, 0), Add(b, 500, 200), 0, 0, false), 0);
  std::vector<CInstance*> boxes;
  for (int i = 0; i < 40; ++i) {
    boxes.push_back(Add(a, 110 + 20 * static_cast<float>(i), 185));
    ASSERT_EQ(World()->CreateBody(Box(5, 5, 1), boxes.back(), 0, 0, false), 0);
  }
  for (int i = 0; i < 30; ++i) World()->Update(30, false);
  for (int step = 0; step < 3; ++step) {
    for (CInstance* box : boxes) BodyOf(box)->SetAwake(true);
    g_selves.clear();
    World()->Update(30, false);
    std::vector<CInstance*> sorted = g_selves, expected = boxes;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << "step " << step;
  }
}

// What a collision event reads of its pair: point count, and each point's position and normal.
struct ContactReading {
  int count = -1;
  float x[5]{}, y[5]{}, nx[5]{}, ny[5]{};
  bool found[5]{};
};
ContactReading g_reading;
void ReadContact(CInstance* self, CInstance*) {
  CPhysicsWorld* world = Run_Room->m_pPhysicsWorld;
  g_reading.count = world->GetCurrentContactPointCount(self);
  for (int i = 0; i < 5; ++i) {
    g_reading.found[i] = world->GetCurrentContactPosition(self, i, g_reading.x[i], g_reading.y[i]);
    EXPECT_EQ(world->GetCurrentContactNormal(self, i, g_reading.nx[i], g_reading.ny[i]), g_reading.found[i]);
  }
}

TEST_F(PhysicsWorldTest, ContactPointsAreWhereEachLibraryStepLeftThePair) {
  // A box sliding without friction on a floor whose top is at y = 190 px: 6 m/s is 1 px a library
  // step, and a game step at 30 frames a second holds two library steps, so the points of the
  // second manifold lie 1 px to the right of the first's.
  const int a = AddObject("A"), b = AddObject("B");
  AddEvent(a, ev_collision, b, ReadContact);
  for (int o : {a, b}) Object_Data(o)->m_physicsObject = true;
  Link();
  CInstance* floor = Add(b, 500, 200);
  CInstance* box = Add(a, 100, 185);
  CPhysicsFixture* slab = Box(500, 10, 0);
  CPhysicsFixture* crate = Box(5, 5, 1);
  slab->m_def.friction = crate->m_def.friction = 0;
  ASSERT_EQ(World()->CreateBody(slab, floor, 0, 0, false), 0);
  ASSERT_EQ(World()->CreateBody(crate, box, 0, 0, false), 0);
  for (int i = 0; i < 30; ++i) World()->Update(30, false);
  BodyOf(box)->SetLinearVelocity(b2Vec2(6, 0));
  BodyOf(box)->SetAwake(true);
  g_reading = ContactReading{};
  World()->Update(30, false);
  ASSERT_EQ(g_reading.count, 4);
  EXPECT_FALSE(g_reading.found[4]);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(g_reading.found[i]) << i;
    EXPECT_NEAR(g_reading.y[i], 190, 0.1) << i;
    EXPECT_NEAR(std::fabs(g_reading.ny[i]), 1, 1e-5) << i;
    EXPECT_NEAR(g_reading.nx[i], 0, 1e-5) << i;
  }
  // The second manifold is the one the game step ended with: the box's corners now.
  const float left = std::min(g_reading.x[2], g_reading.x[3]), right = std::max(g_reading.x[2], g_reading.x[3]);
  EXPECT_NEAR(left, box->i_x - 5, 0.01);
  EXPECT_NEAR(right, box->i_x + 5, 0.01);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(g_reading.x[i + 2] - g_reading.x[i], 1, 0.01) << i;
  // Outside an event nothing is read.
  float x = 0, y = 0;
  EXPECT_EQ(World()->GetCurrentContactPointCount(box), 0);
  EXPECT_FALSE(World()->GetCurrentContactPosition(box, 0, x, y));
}

TEST_F(PhysicsWorldTest, TheThirtyThirdCategoryIsReported) {
  builtin_call::Errors errors;
  int objects[34];
  for (int i = 0; i < 34; ++i) objects[i] = AddObject(("o" + std::to_string(i)).c_str());
  for (int i = 0; i < 34; ++i) {
    AddEvent(objects[i], ev_collision, objects[(i + 1) % 34], CountEvent);
    Object_Data(objects[i])->m_physicsObject = true;
  }
  Link();
  for (int i = 0; i < 33; ++i) {
    CInstance* inst = Add(objects[i], static_cast<float>(i * 50), 0);
    World()->CreateBody(Box(5, 5, 1), inst, 0, 0, false);
    if (i < 32) {
      EXPECT_EQ(inst->i_pPhysicsObject->m_collisionCategory, i);
    } else {
      EXPECT_EQ(inst->i_pPhysicsObject->m_collisionCategory, -1);
      EXPECT_TRUE(errors.Reported(
          "Unable to assign a collision category for object o32.\nConsider using parenting to reduce collision "
          "overheads where possible."));
    }
  }
}

TEST_F(PhysicsWorldTest, FixturesByIndexOnOneBody) {
  const int obj = AddObject("thing");
  Link();
  CInstance* first = Add(obj, 0, 0);
  CInstance* second = Add(obj, 100, 0);
  CPhysicsFixture* f = Box(5, 5, 2);
  EXPECT_EQ(World()->CreateBody(f, first, 0, 0, false), 0);
  EXPECT_EQ(World()->CreateBody(f, second, 0, 0, false), 0);  // the same fixture, its own body
  EXPECT_EQ(World()->CreateBody(f, first, 10, 0, false), 1);
  CPhysicsObject* o = first->i_pPhysicsObject;
  EXPECT_FLOAT_EQ(o->GetDensity(1), 2);
  EXPECT_TRUE(o->RemoveFixture(0));
  EXPECT_FALSE(o->RemoveFixture(0));
  EXPECT_FLOAT_EQ(o->GetFriction(1), 0.2f);
  EXPECT_EQ(o->GetFriction(7), 0);
  EXPECT_EQ(World()->CreateBody(f, first, 0, 0, false), 2);  // index 0 is never handed out again
  // A density of 0 makes a static body unless the fixture is kinematic; a velocity makes a static
  // body kinematic, a zero one leaves it static.
  CInstance* still = Add(obj, 0, 300);
  CPhysicsFixture* s = Box(5, 5, 0);
  World()->CreateBody(s, still, 0, 0, false);
  EXPECT_EQ(BodyOf(still)->GetType(), b2_staticBody);
  still->i_pPhysicsObject->SetLinearVelocity(0, 0);
  EXPECT_EQ(BodyOf(still)->GetType(), b2_staticBody);
  still->i_pPhysicsObject->ApplyForce(0, 0, 100, 0);
  still->i_pPhysicsObject->SetLinearVelocity(1, 0);
  EXPECT_EQ(BodyOf(still)->GetType(), b2_kinematicBody);
  // Without a shape no body is made.
  builtin_call::Errors errors;
  CInstance* none = Add(obj, 0, 0);
  EXPECT_EQ(World()->CreateBody(CPhysicsFixtureFactory::CreateFixture(), none, 0, 0, false), -1);
  EXPECT_TRUE(errors.Reported("No fixture shape data present for thing\n"));
  EXPECT_EQ(none->i_pPhysicsObject, nullptr);
}

}  // namespace
