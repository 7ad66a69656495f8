// Physics fixtures: ids, defaults, the point lists of polygons and chains with the convexity test,
// and the checks made before a shape reaches the physics library.
#include <gtest/gtest.h>

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <cmath>

#include "physics/PhysicsFixture.h"
#include "support/BuiltinCall.h"

namespace {

using builtin_call::Errors;

// TearDown empties the factory through DestroyAll after each test, so each test starts with no
// fixtures left over from the one before.
class PhysicsFixtureTest : public ::testing::Test {
 protected:
  void TearDown() override { CPhysicsFixtureFactory::DestroyAll(); }
};

TEST_F(PhysicsFixtureTest, IdsGrowAndDefaults) {
  CPhysicsFixture* a = CPhysicsFixtureFactory::CreateFixture();
  CPhysicsFixture* b = CPhysicsFixtureFactory::CreateFixture();
  // Ids come from a counter: two creations in a row differ by exactly one.
  EXPECT_EQ(b->Id(), a->Id() + 1);
  const int bId = b->Id();
  EXPECT_TRUE(CPhysicsFixtureFactory::DestroyFixture(bId));
  // A second destroy of the same id answers false, and the id is no longer found.
  EXPECT_FALSE(CPhysicsFixtureFactory::DestroyFixture(bId));
  EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(bId), nullptr);
  // Ids are not reused: after b is destroyed, the next fixture takes bId + 1, not bId.
  EXPECT_EQ(CPhysicsFixtureFactory::CreateFixture()->Id(), bId + 1);
  EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(a->Id()), a);
  EXPECT_FLOAT_EQ(a->m_def.friction, 0.2f);
  EXPECT_EQ(a->m_def.density, 0);
  EXPECT_EQ(a->m_def.restitution, 0);
  // A new fixture has category bit 1 and a mask with all 16 bits set.
  EXPECT_EQ(a->m_category, 1u);
  EXPECT_EQ(a->m_mask, 0xFFFFu);
  EXPECT_EQ(a->m_def.filter.groupIndex, 0);
  EXPECT_FALSE(a->m_def.isSensor);
  EXPECT_TRUE(a->m_awake);
  EXPECT_FALSE(a->m_kinematic);
  EXPECT_FALSE(a->HasShape());
}

TEST_F(PhysicsFixtureTest, PolygonPointsMustRunClockwiseOnScreenAndStopAtEight) {
  Errors errors;
  CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
  // Adding a point before any shape is chosen fails and reports the message.
  EXPECT_FALSE(f->AddShapePoint(0, 0));
  EXPECT_TRUE(errors.Reported("physics_fixture_add_point called without shape having been set"));
  errors.Clear();
  f->SetPolygonShape();
  // With y growing downward, (0,0) to (10,0) to (10,10) turns clockwise on screen, so each point
  // is taken.
  EXPECT_TRUE(f->AddShapePoint(0, 0));
  EXPECT_TRUE(f->AddShapePoint(10, 0));
  EXPECT_TRUE(f->AddShapePoint(10, 10));
  EXPECT_FALSE(errors.Any());
  // Choosing the polygon shape again starts an empty point list, as the size of 3 below shows.
  f->SetPolygonShape();
  f->AddShapePoint(0, 0);
  f->AddShapePoint(10, 10);
  // The swapped order turns anti-clockwise on screen, so the third point is refused and the error
  // names the fixture's id.
  EXPECT_FALSE(f->AddShapePoint(10, 0));
  const std::string message =
      "ERROR: The polygon shape for fixture " + std::to_string(f->Id()) + " is concave or ordered anti-clockwise";
  EXPECT_TRUE(errors.Reported(message.c_str()));
  EXPECT_EQ(f->Points().size(), 3u);  // the refused point stays
  // Eight points of a circle, clockwise on screen; the ninth is refused.
  f->SetPolygonShape();
  for (int i = 0; i < 8; ++i) {
    // Steps of 45 degrees with y downward run clockwise on screen, and every turn stays convex.
    const double a = i * M_PI / 4;
    ASSERT_TRUE(f->AddShapePoint(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)))) << i;
  }
  EXPECT_FALSE(f->AddShapePoint(0.5f, 0.5f));
  EXPECT_EQ(f->Points().size(), 8u);
  EXPECT_TRUE(f->Finalise("obj"));
  EXPECT_EQ(static_cast<const b2PolygonShape*>(f->m_def.shape)->m_count, 8);
  // Circles, boxes and edges take no points; a chain takes any number.
  f->SetCircleShape(1);
  EXPECT_FALSE(f->AddShapePoint(1, 1));
  // A chain is not held to the polygon's limit of eight: all 30 points reach the library shape.
  f->SetChainShape(false);
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(f->AddShapePoint(static_cast<float>(i), 0));
  EXPECT_TRUE(f->Finalise("obj"));
  EXPECT_EQ(static_cast<const b2ChainShape*>(f->m_def.shape)->m_count, 30);
}

TEST_F(PhysicsFixtureTest, ShapesTheLibraryCannotTakeAreRefusedBeforeReachingIt) {
  Errors errors;
  CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
  // Every case must fail in Finalise, before the library sees the shape; a null message means only
  // that some error was reported.
  const struct {
    bool chain, loop;
    std::vector<b2Vec2> points;
    const char* message;
  } cases[] = {
      {false, false, {{0, 0}, {1, 0}}, "Too few vertices in polygon shape fixture for obj"},
      {false, false, {{0, 0}, {1, 0}, {2, 0}}, "Too few vertices in polygon shape fixture for obj"},
      {false, false, {{0, 0}, {1, 0}, {NAN, 1}}, nullptr},
      {true, false, {{0, 0}}, "Too few vertices in chain shape fixture for obj"},
      {true, false, {{1, 1}, {1, 1}, {1, 1}}, "Too few vertices in chain shape fixture for obj"},
      {true, true, {{0, 0}, {1, 0}}, "Too few vertices in chain shape fixture for obj"},
      {true, false, {{0, 0}, {INFINITY, 0}}, nullptr},
  };
  for (const auto& c : cases) {
    errors.Clear();
    // Choosing the shape again clears the previous case's points.
    if (c.chain) f->SetChainShape(c.loop);
    else f->SetPolygonShape();
    for (const b2Vec2& p : c.points) f->AddShapePoint(p.x, p.y);
    // Errors are cleared again after the points are added, because adding a point can itself
    // report an error; only Finalise's messages are checked.
    errors.Clear();
    EXPECT_FALSE(f->Finalise("obj")) << c.points.size();
    EXPECT_TRUE(errors.Any());
    if (c.message != nullptr) {
      EXPECT_TRUE(errors.Reported(c.message)) << c.message;
    }
  }
}

}  // namespace
