// Physics debug drawing: the world's drawer, the world's debug pass and a body's own simple
// drawing; see PhysicsDebugRender.h.
#include "physics/PhysicsDebugRender.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

#include "draw/Colour.h"
#include "draw/Primitives.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

// Every library colour passes through TranslateColour before it becomes the current draw colour.
void SetColour(const b2Color& c) { QZKQL_draw_set_colour(static_cast<int>(CPhysicsDebugRender::TranslateColour(c))); }

// Both ends are scaled by f, pixels per metre, from the library's metres.
void Line(b2Vec2 a, b2Vec2 b, float f) { GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f); }

// The runner's debug bits and the library's draw flags they stand for.
constexpr struct {
  // A runner debug bit; a bit with no row here, such as 16 or 32, turns no library flag on.
  uint32_t runner;
  uint32_t library;
} kFlagMap[] = {
    {1, b2Draw::e_shapeBit}, {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit},
    {8, b2Draw::e_aabbBit},  {64, b2Draw::e_pairBit},
};

}  // namespace

uint32_t CPhysicsDebugRender::TranslateColour(const b2Color& colour) {
  // Each channel is scaled by 256 and clamped to 0..255: 0.5 gives 128, 1.0 gives 256 and so 255,
  // and a negative or NaN value gives 0 because !(x > 0) holds.
  auto channel = [](float v) {
    const float x = v * 256.0f;
    if (!(x > 0)) return 0;
    return x >= 255.0f ? 255 : static_cast<int>(x);
  };
  return GR_Draw_Create_Color(channel(colour.r), channel(colour.g), channel(colour.b));
}

// Pixels per metre, the inverse of the world's metres per pixel: 0.1 metres per pixel gives 10.
float CPhysicsDebugRender::Scale() const { return 1.0f / m_world->m_pixelToMetre; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  const float f = Scale();
  // The modulo joins the last vertex back to the first, which closes the outline.
  for (int32 i = 0; i < count; ++i) Line(v[i], v[(i + 1) % count], f);
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  const float f = Scale();
  // A fan from v[0]: four vertices give the triangles 0-1-2 and 0-2-3, and fewer than three
  // vertices draw nothing.
  for (int32 i = 2; i < count; ++i)
    GR_Draw_Triangle(v[0].x * f, v[0].y * f, v[i - 1].x * f, v[i - 1].y * f, v[i].x * f, v[i].y * f, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
  SetColour(colour);
  const float f = Scale();
  GR_Draw_Ellipse((c.x - r) * f, (c.y - r) * f, (c.x + r) * f, (c.y + r) * f, true);
}

// The axis argument is ignored, so no radius line is drawn.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
  SetColour(colour);
  const float f = Scale();
  GR_Draw_Ellipse((c.x - r) * f, (c.y - r) * f, (c.x + r) * f, (c.y + r) * f, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  Line(p1, p2, Scale());
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  // Each axis is 0.4 metres long before scaling, and its colours are set directly rather than
  // through TranslateColour.
  constexpr float kAxis = 0.4f;  // metres
  const float f = Scale();
  QZKQL_draw_set_colour(0x0000FF);
  Line(xf.p, xf.p + kAxis * xf.q.GetXAxis(), f);
  QZKQL_draw_set_colour(0xFF0000);
  Line(xf.p, xf.p + kAxis * xf.q.GetYAxis(), f);
}

// The size argument is ignored; a single point is drawn.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
  SetColour(colour);
  const float f = Scale();
  QZKQL_draw_point(p.x * f, p.y * f);
}

// Runner bits become library flags, so 5 becomes the shape and centre-of-mass flags. Resetting the
// flags to 0 afterwards makes any other DebugDraw call draw nothing.
void CPhysicsWorld::DebugRender(uint32_t flags) {
  uint32_t library = 0;
  for (const auto& m : kFlagMap)
    if (flags & m.runner) library |= m.library;
  m_debugRender->SetFlags(library);
  m_world->DebugDraw();
  m_debugRender->SetFlags(0);
}

// Unlike the world pass, this sets no colour: it draws in the current colour, in pixels given by
// f.
void CPhysicsObject::DebugRender(float f) const {
  if (m_pBody == nullptr) return;
  DebugRenderShapes(f);
  DebugRenderJoints(f);
}

void CPhysicsObject::DebugRenderShapes(float f) const {
  const b2Transform& xf = m_pBody->GetTransform();
  // Only polygons and circles are drawn; any other shape type is skipped.
  for (const b2Fixture* fixture = m_pBody->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      const int n = p->m_count;
      // Local vertices are moved into world space with the body transform, and i % n closes the
      // outline back to vertex 0.
      for (int i = 1; i <= n; ++i) Line(b2Mul(xf, p->m_vertices[i - 1]), b2Mul(xf, p->m_vertices[i % n]), f);
    } else if (shape->GetType() == b2Shape::e_circle) {
      // Around the body origin, whatever the circle's own centre.
      const float r = shape->m_radius;
      GR_Draw_Ellipse((xf.p.x - r) * f, (xf.p.y - r) * f, (xf.p.x + r) * f, (xf.p.y + r) * f, true);
    }
  }
}

void CPhysicsObject::DebugRenderJoints(float f) const {
  for (const b2JointEdge* e = m_pBody->GetJointList(); e != nullptr; e = e->next) {
    // Joints the factory does not know are skipped.
    const CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(e->joint);
    if (joint == nullptr) continue;
    b2Joint* j = e->joint;
    const b2Vec2 a = f * j->GetAnchorA(), b = f * j->GetAnchorB();
    switch (joint->m_kind) {
      case CPhysicsJoint::kRevolute:
        // The ±2 offsets are applied after scaling, so the cross at anchor A keeps the same size
        // at any scale.
        GR_Draw_Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
        GR_Draw_Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
        break;
      case CPhysicsJoint::kPrismatic:
        // A prismatic joint is shown as a line from anchor A to this body's origin.
        GR_Draw_Line(a.x, a.y, m_pBody->GetPosition().x * f, m_pBody->GetPosition().y * f);
        break;
      case CPhysicsJoint::kDistance:
        GR_Draw_Line(a.x, a.y, b.x, b.y);
        break;
      case CPhysicsJoint::kPulley: {
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = f * p->GetGroundAnchorA(), gb = f * p->GetGroundAnchorB();
        // Each body draws its own side, from its anchor to its ground anchor, and then the line
        // between the two ground anchors.
        if (j->GetBodyA() == m_pBody) GR_Draw_Line(a.x, a.y, ga.x, ga.y);
        else GR_Draw_Line(b.x, b.y, gb.x, gb.y);
        GR_Draw_Line(ga.x, ga.y, gb.x, gb.y);
        break;
      }
      default:
        break;
    }
  }
}
