// Physics debug drawing through the offscreen context, read back from the vertex batch: the
// runner's debug bits choosing the library's layers, the centre-of-mass frame in red and blue,
// colour conversion, the drawer's fan of triangles, and a body's own outline around its origin.
#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>

#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/Primitives.h"
#include "draw/Transform3D.h"
#include "physics/PhysicsDebugRender.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "render/Graphics.h"
#include "render/RenderFixture.h"
#include "render/VertexBatch.h"

namespace {

class PhysicsDebugDrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    QZKQL_draw_set_alpha(1);
    GR_Draw_Circle_Precision(24);
    GR_3D_Set_Depth(0);
    Graphics::Flush();
    m_world = std::make_unique<CPhysicsWorld>(0.1f, 60);
  }
  void TearDown() override {
    Graphics::Flush();
    m_world.reset();
    RenderTest::TearDown();
  }
  // A dynamic body at (x, y) metres with a 1 x 1 m box.
  b2Body* Box(float x, float y) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(x, y);
    b2Body* body = m_world->World()->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1);
    return body;
  }
  static const SVertexPC* Verts() { return reinterpret_cast<const SVertexPC*>(SrcVerts); }
  static int Count() { return g_CurrentVertexCount; }
  std::unique_ptr<CPhysicsWorld> m_world;
};

TEST_F(PhysicsDebugDrawTest, TheRunnersBitsChooseTheLayers) {
  Box(1, 2);
  m_world->DebugRender(4);  // centres of mass only
  ASSERT_EQ(Count(), 4);
  // A red line along x and a blue one along y, 0.4 m (4 px) from the centre at (10, 20).
  EXPECT_NEAR(Verts()[0].x, 10, 0.02);
  EXPECT_NEAR(Verts()[1].x, 14, 0.02);
  EXPECT_NEAR(Verts()[1].y, 20, 0.02);
  EXPECT_EQ(Verts()[0].colour, 0xFF0000FFu);
  EXPECT_NEAR(Verts()[3].y, 24, 0.02);
  EXPECT_NEAR(Verts()[3].x, 10, 0.02);
  EXPECT_EQ(Verts()[2].colour, 0xFFFF0000u);
  Graphics::Flush();
  m_world->DebugRender(16 | 32 | 128);
  EXPECT_EQ(Count(), 0);
  m_world->DebugRender(1);  // the shape: a solid box, two triangles
  EXPECT_EQ(Count(), 6);
}

TEST_F(PhysicsDebugDrawTest, ColoursAndTheDrawersFan) {
  EXPECT_EQ(CPhysicsDebugRender::TranslateColour(b2Color(0.9f, 0.7f, 0.7f)), GR_Draw_Create_Color(230, 179, 179));
  EXPECT_EQ(CPhysicsDebugRender::TranslateColour(b2Color(1, 0.5f, 0)), GR_Draw_Create_Color(255, 128, 0));
  CPhysicsDebugRender drawer(m_world.get());
  const b2Vec2 points[] = {{0, 0}, {1, 0}, {1, 1}};
  drawer.DrawSolidPolygon(points, 2, b2Color(1, 1, 1));
  EXPECT_EQ(Count(), 0);
  drawer.DrawSolidPolygon(points, 3, b2Color(1, 1, 1));
  ASSERT_EQ(Count(), 3);
  EXPECT_NEAR(reinterpret_cast<const SVertex*>(SrcVerts)[2].y, 10, 0.02);  // textured vertices
}

TEST_F(PhysicsDebugDrawTest, ABodysCircleIsDrawnAroundItsOrigin) {
  b2BodyDef bd;
  bd.position.Set(2, 2);
  b2Body* body = m_world->World()->CreateBody(&bd);
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  circle.m_p.Set(1, 0);  // bound with an offset
  body->CreateFixture(&circle, 0);
  CPhysicsObject object(body, m_world.get());
  object.DebugRender(10);
  ASSERT_GT(Count(), 0);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < Count(); ++i) {
    lo = std::min(lo, Verts()[i].x);
    hi = std::max(hi, Verts()[i].x);
  }
  EXPECT_NEAR(lo, 15, 0.1);
  EXPECT_NEAR(hi, 25, 0.1);
}

}  // namespace
