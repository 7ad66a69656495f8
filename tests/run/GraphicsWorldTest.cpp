// What the sprite and drawing built-ins read of the world once the run layer has installed itself:
// the calling instance's image fields.
#include <gtest/gtest.h>

#include "run/GraphicsWorld.h"
#include "sprite/SpriteHooks.h"
#include "support/InstanceFixture.h"

namespace {

using GraphicsWorldTest = InstanceFixture;

TEST_F(GraphicsWorldTest, InstanceFields) {
  const SpriteWorldHooks saved = g_SpriteWorld;
  GraphicsWorld_Install();
  const int object = AddObject("oPlayer");
  Link();
  CInstance* self = Add(object, 12, 34);
  self->i_imageindex = 2.7f;
  self->i_imageblend = 0x123456;
  EXPECT_FLOAT_EQ(g_SpriteWorld.imageIndex(self), 2.7f);
  EXPECT_EQ(g_SpriteWorld.imageIndex(nullptr), 0.0f);
  SpriteDrawState s{};
  ASSERT_TRUE(g_SpriteWorld.drawState(self, &s));
  EXPECT_EQ(s.x, 12);
  EXPECT_EQ(s.y, 34);
  EXPECT_FLOAT_EQ(s.image, 2.7f);
  EXPECT_EQ(s.blend, 0x123456u);
  EXPECT_FALSE(g_SpriteWorld.drawState(nullptr, &s));
  g_SpriteWorld = saved;
}

}  // namespace
