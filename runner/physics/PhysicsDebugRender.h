// The physics world's debug drawer: the library's debug-draw requests turned into the runner's 2D
// primitives in room pixels (library metres x 1 / scale), with the library's float colours made
// into runner colours. Owned by its world; draws only while CPhysicsWorld::DebugRender runs (its
// flags are 0 otherwise). Main thread, within drawing.
#pragma once

#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

  // Each channel min(255, trunc(256 x f)): a full channel (1.0) stays 255.
  static uint32_t TranslateColour(const b2Color& colour);

  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  // A red 0.4 m line along the frame's x axis and a blue one along its y axis.
  void DrawTransform(const b2Transform& xf) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

 private:
  float Scale() const;
  const CPhysicsWorld* m_world;
};
