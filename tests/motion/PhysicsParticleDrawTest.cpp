// Drawing liquid particles with a sprite frame through the offscreen context, read back from the
// vertex batch: which particles the type mask and category pick, the quad around each particle
// with its own colour, the extended draw's colour and turn, and draws of more particles than one
// batch holds all arriving, in whole batches.
#include "render/RenderFixture.h"

#include <cmath>

#include "draw/DrawVertex.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "sprite/Sprite.h"

namespace {

class PhysicsParticleDrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    GR_3D_Set_Depth(0);
    Graphics::Flush();
    m_texture = GR_Texture_Create_Empty(64, 64, false, false, 0);
    m_entry = QZTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(m_texture)};
    GR_TexturePage_Register(&m_entry);
    Sprite_Init();
    m_sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(m_sprite);
    s->m_numb = 1;
    s->m_width = s->m_height = 4;
    s->m_xOrigin = 2;
    s->m_ppTPE = new QZTPageEntry*[1]{&m_entry};
    m_world = std::make_unique<CPhysicsWorld>(0.1f, 60);
  }
  void TearDown() override {
    Graphics::Flush();
    m_world.reset();
    Sprite_Free();
    GR_TexturePage_Unregister(&m_entry);
    GR_Texture_Free(m_texture);
    RenderTest::TearDown();
  }
  static const SVertex* Verts() { return reinterpret_cast<const SVertex*>(SrcVerts); }
  static int Count() { return g_CurrentVertexCount; }
  int Drawn(uint32_t mask, int category = 0) {
    Graphics::Flush();
    m_world->DrawParticles(mask, category, m_sprite, 0);
    return Count() / 6;
  }
  int m_texture = -1, m_sprite = -1;
  QZTPageEntry m_entry{};
  std::unique_ptr<CPhysicsWorld> m_world;
};

TEST_F(PhysicsParticleDrawTest, TypeMaskAndCategoryPickTheParticles) {
  m_world->CreateParticle(0, 20, 30, 0, 0, 0x0000FF, 0.5f, 1);
  m_world->CreateParticle(4, 40, 30, 0, 0, 0xFFFFFF, 1, 2);
  EXPECT_EQ(Drawn(2), 1);  // flags 0 always; flags 4 not for mask 2
  EXPECT_EQ(Drawn(5), 2);
  EXPECT_EQ(Drawn(5, 2), 1);
  // The first particle's quad: the frame minus the origin, in the particle's own colour.
  Drawn(2);
  const float expect[6][2] = {{18, 30}, {22, 30}, {22, 34}, {22, 34}, {18, 34}, {18, 30}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(Verts()[i].x, expect[i][0], 1e-4) << i;
    EXPECT_NEAR(Verts()[i].y, expect[i][1], 1e-4) << i;
  }
  EXPECT_EQ(Verts()[0].colour, 0x7F0000FFu);
  EXPECT_FLOAT_EQ(Verts()[2].u, 4 / 64.0f);
  // Extended: one colour, scaled and turned 90 degrees (the top-left corner (-2, 0) x 2 goes to (0, 4)).
  Graphics::Flush();
  m_world->DrawParticlesExt(2, 0, m_sprite, 0, 2, 2, 3.1415927f / 2, 0x00FF00, 1);
  ASSERT_EQ(Count(), 6);
  EXPECT_NEAR(Verts()[0].x, 20, 1e-4);
  EXPECT_NEAR(Verts()[0].y, 34, 1e-4);
  EXPECT_EQ(Verts()[0].colour, 0xFF00FF00u);
  // No sprite, no frames: nothing.
  Graphics::Flush();
  m_world->DrawParticles(2, 0, m_sprite + 5, 0);
  EXPECT_EQ(Count(), 0);
}

TEST_F(PhysicsParticleDrawTest, MoreParticlesThanABatchHoldsGoOutInWholeBatches) {
  const int perBatch = Graphics::GetMaxDynamicVertexCount() / 6;
  for (int i = 0; i < perBatch + 5; ++i) m_world->CreateParticle(0, static_cast<float>(i % 600), 10, 0, 0, 0, 1, 0);
  for (bool extended : {false, true}) {
    Graphics::Flush();
    const int vertices = g_TrianglesDrawn;
    const uint64_t calls = g_GLDrawCalls;
    if (extended) m_world->DrawParticlesExt(1, 0, m_sprite, 0, 1, 1, 0, 0xFFFFFF, 1);
    else m_world->DrawParticles(1, 0, m_sprite, 0);
    Graphics::Flush();
    // Every quad arrives, in no more draw calls than full batches.
    EXPECT_EQ(g_TrianglesDrawn - vertices, (perBatch + 5) * 6) << extended;
    EXPECT_LE(g_GLDrawCalls - calls, 2u) << extended;
  }
}

}  // namespace
