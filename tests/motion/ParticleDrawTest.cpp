// Drawing particles through the offscreen context, checked in the batch's vertex memory: the shape
// quad of a particle without an embedded image, its colour word, the system's drawing offset on a
// sprite particle, the drawing order and early stop, automatic drawing, the depth-ordered drawing,
// and the shape textures with the cursor.
#include "render/RenderFixture.h"

#include <cmath>
#include <limits>

#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "particles/ParticleShapes.h"
#include "particles/ParticleSystem.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RomDisk.h"
#include "render/Texture.h"
#include "render/VertexBatch.h"
#include "sprite/Sprite.h"

namespace {

// Each test starts with an empty vertex batch, drawing depth 0, one fresh particle type and one
// system created with layer -1.
class ParticleDrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    INITIALIZE_Particle_Main();
    // Depth 0 and a flush leave no queued vertices, so Count() reads only what the test itself
    // draws.
    GR_3D_Set_Depth(0);
    Graphics::Flush();
    m_type = ParticleType_Create();
    m_ps = ParticleSystem_Create(-1, true);
  }
  void TearDown() override {
    Graphics::Flush();
    INITIALIZE_Particle_Main();
    RenderTest::TearDown();
  }
  // Reads the batch's raw vertex memory as SVertex; together with Count(), the vertices queued
  // since the last flush, this is why each check flushes before the next draw.
  static const SVertex* Verts() { return reinterpret_cast<const SVertex*>(SrcVerts); }
  static int Count() { return g_CurrentVertexCount; }
  RParticle& Particle(int i) { return ParticleSystem_Get(m_ps)->particles[static_cast<size_t>(i)]; }
  int m_type = -1, m_ps = -1;
};

TEST_F(ParticleDrawTest, AShapeParticleIsSixVerticesAroundItsWholePixel) {
  ParticleType_Shape(m_type, 2);
  ParticleType_Scale(m_type, 2, 1);
  ParticleType_Size(m_type, 0.5f, 0.5f, 0, 0);
  ParticleType_Alpha1(m_type, 0.5f);
  ParticleType_Color1(m_type, 0x0000FF);
  // With the system moved by (5, 0), the centre is 10.7 + 5 = 15.7, which becomes 15, and 20.2,
  // which becomes 20.
  ParticleSystem_Particles_Create(m_ps, m_type, 10.7f, 20.2f, 1);
  ParticleSystem_Position(m_ps, 5, 0);
  // The depth set just before drawing becomes the z of all six vertices.
  GR_3D_Set_Depth(7);
  ParticleSystem_Draw(m_ps);
  ASSERT_EQ(Count(), 6);
  // Centre (15, 20); half sizes 32 x 2 x 0.5 across and 32 x 0.5 down.
  const float expect[6][4] = {{-32, -16, 0, 0}, {32, -16, 1, 0}, {32, 16, 1, 1},
                              {32, 16, 1, 1},   {-32, 16, 0, 1}, {-32, -16, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(Verts()[i].x, 15 + expect[i][0]) << i;
    EXPECT_FLOAT_EQ(Verts()[i].y, 20 + expect[i][1]) << i;
    EXPECT_EQ(Verts()[i].u, expect[i][2]);
    EXPECT_EQ(Verts()[i].v, expect[i][3]);
    EXPECT_EQ(Verts()[i].z, 7);
    // An alpha of 0.5 gives 0x7F in the top byte (0.5 × 255 = 127.5, taken as 127), above the blue
    // colour 0x0000FF.
    EXPECT_EQ(Verts()[i].colour, 0x7F0000FFu);
  }
  Graphics::Flush();
  // Turned by 90 degrees, the top-left corner (-32, -16) goes to (-16, 32).
  ParticleType_Orientation(m_type, 90, 90, 0, 0, false);
  ParticleSystem_Particles_Clear(m_ps);
  ParticleSystem_Particles_Create(m_ps, m_type, 10, 20, 1);
  ParticleSystem_Draw(m_ps);
  ASSERT_EQ(Count(), 6);
  // (-32, -16) turns to (-16, 32); the new particle at (10, 20) plus the offset (5, 0) gives
  // centre (15, 20), so the corner is at (-1, 52).
  EXPECT_NEAR(Verts()[0].x, 15 - 16, 1e-4);
  EXPECT_NEAR(Verts()[0].y, 20 + 32, 1e-4);
}

TEST_F(ParticleDrawTest, OrderEarlyStopAndAutomaticDrawing) {
  ParticleType_Shape(m_type, 1);
  // Three particles at x = 100, 200 and 300 give 3 × 6 = 18 vertices.
  for (int x : {1, 2, 3}) ParticleSystem_Particles_Create(m_ps, m_type, static_cast<float>(x) * 100, 0, 1);
  ParticleSystem_DrawOrder(m_ps, false);  // newest first
  ParticleSystem_Draw(m_ps);
  ASSERT_EQ(Count(), 18);
  // Newest first, the first quad belongs to the particle at 300, and its left edge is 32 left of
  // its centre.
  EXPECT_FLOAT_EQ(Verts()[0].x, 300 - 32);
  Graphics::Flush();
  // A particle of life 0 stops the drawing where it stands in the order; blending ends normal.
  const int additive = ParticleType_Create();
  ParticleType_Blend(additive, true);
  // Oldest first, particle 0 draws with the additive type, and particle 1's life of 0 stops the
  // drawing there: only 6 vertices.
  Particle(0).type = additive;
  Particle(1).life = 0;
  ParticleSystem_DrawOrder(m_ps, true);
  // Read before drawing, so the check after it shows the additive particle's blend was put back.
  const uint32_t normalDest = g_States.GetRenderState(eRS_DestBlend);
  ParticleSystem_Draw(m_ps);
  EXPECT_EQ(Count(), 6);
  EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), normalDest);
  Graphics::Flush();
  Particle(0).type = m_type;
  Particle(1).life = 100;
  // Automatic drawing off: only the explicit draw draws it.
  ParticleSystem_AutomaticDraw(m_ps, false);
  ParticleSystem_AutoDraw(m_ps);
  EXPECT_EQ(Count(), 0);
  // -1e9 is what the depth query gives when no system draws automatically.
  EXPECT_EQ(ParticleSystem_LargestDepth(), -1e9f);
  ParticleSystem_Draw(m_ps);
  EXPECT_EQ(Count(), 18);
  Graphics::Flush();
  // Depth-ordered drawing over the systems that draw automatically.
  ParticleSystem_AutomaticDraw(m_ps, true);
  const int deeper = ParticleSystem_Create(-1, true);
  ParticleSystem_Particles_Create(deeper, m_type, 0, 0, 1);
  ParticleSystem_Get(m_ps)->depth = 5;
  ParticleSystem_Get(deeper)->depth = 50;
  EXPECT_EQ(ParticleSystem_LargestDepth(), 50);
  EXPECT_EQ(ParticleSystem_NextDepth(50), 5);
  // NextDepth gives the next depth below the given one, and -1e9 once no deeper system is left.
  EXPECT_EQ(ParticleSystem_NextDepth(5), -1e9f);
  ParticleSystem_DrawDepth(5.005f);
  // 18 vertices are the three particles of the system at depth 5 alone; the system at depth 50
  // would add 6 more.
  EXPECT_EQ(Count(), 18);
}

TEST_F(ParticleDrawTest, ASpriteParticleMovesWithTheSystemOffset) {
  const int texture = GR_Texture_Create_Empty(64, 64, false, false, 0);
  // A 4 × 4 page entry on the 64 × 64 texture serves as the sprite's only frame.
  QZTPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)};
  GR_TexturePage_Register(&entry);
  Sprite_Init();
  const int sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(sprite);
  s->m_numb = 1;
  s->m_width = s->m_height = 4;
  s->m_ppTPE = new QZTPageEntry*[1]{&entry};
  // Turned on here and off again at the end, so it does not carry over into other tests.
  CSprite::ms_ignoreCull = true;
  ParticleType_Sprite(m_type, sprite, false, false, false);
  ParticleSystem_Particles_Create(m_ps, m_type, 20, 30, 1);
  ParticleSystem_Draw(m_ps);
  ASSERT_EQ(Count(), 6);
  const float x0 = Verts()[0].x, y0 = Verts()[0].y;
  Graphics::Flush();
  ParticleSystem_Position(m_ps, 100, 0);
  ParticleSystem_Draw(m_ps);
  ASSERT_EQ(Count(), 6);
  EXPECT_FLOAT_EQ(Verts()[0].x, x0 + 100);
  EXPECT_FLOAT_EQ(Verts()[0].y, y0);
  // The system offset moves only the drawn vertices; the particle's stored x stays 20.
  EXPECT_FLOAT_EQ(Particle(0).x, 20);
  Graphics::Flush();
  // A sprite without frames stops the drawing.
  s->m_numb = 0;
  ParticleSystem_Draw(m_ps);
  EXPECT_EQ(Count(), 0);
  CSprite::ms_ignoreCull = false;
  // Sprites are freed before the page entry is unregistered and its texture freed.
  Sprite_Free();
  GR_TexturePage_Unregister(&entry);
  GR_Texture_Free(texture);
}

TEST_F(ParticleDrawTest, NaNAndHugeValuesDrawWithoutFault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ParticleType_Size(m_type, 3e38f, 3e38f, 0, nan);
  ParticleType_Alpha1(m_type, nan);
  ParticleType_Orientation(m_type, nan, nan, 0, 3e38f, true);
  ParticleSystem_Particles_Create(m_ps, m_type, nan, 3e38f, 2);
  ParticleSystem_Position(m_ps, -3e38f, nan);
  ParticleSystem_Draw(m_ps);
  // Two particles still give 2 × 6 vertices, and the NaN alpha ends up as an alpha byte of 0.
  EXPECT_EQ(Count(), 12);
  EXPECT_EQ(Verts()[0].colour >> 24, 0u);
  Graphics::Flush();
  ParticleType_Shape(m_type, 14);  // no such shape: nothing is drawn
  ParticleSystem_Draw(m_ps);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleDrawTest, ShapeTexturesAndTheCursor) {
  RomDisk::Init(g_RomDisk);
  Part_CreateTextures();
  // The table has kParticleShapeCount + 1 entries, and the last one is the flat texture.
  for (int i = 0; i <= kParticleShapeCount; ++i) ASSERT_NE(g_ParticleTextures[i], nullptr) << i;
  EXPECT_EQ(g_ParticleTextures[kParticleShapeCount], g_pFlatTexture);
  ASSERT_NE(g_MouseCursor, nullptr);
  // Prefetching first lets the width and height be read from both textures.
  Graphics::PrefetchTexture(g_MouseCursor);
  Graphics::PrefetchTexture(g_pFlatTexture);
  EXPECT_EQ(g_MouseCursor->m_Width, 64);
  EXPECT_EQ(g_MouseCursor->m_Height, 64);
  EXPECT_EQ(g_pFlatTexture->m_Width, 64);
  // A particle draws with its shape's texture.
  ParticleType_Shape(m_type, 5);
  ParticleSystem_Particles_Create(m_ps, m_type, 0, 0, 1);
  ParticleSystem_Draw(m_ps);
  EXPECT_EQ(g_pLastTexture, g_ParticleTextures[5]);
  Graphics::Flush();
  // Finalizing leaves both the flat texture and the cursor null.
  FINALIZE_Particle_Main();
  EXPECT_EQ(g_pFlatTexture, nullptr);
  EXPECT_EQ(g_MouseCursor, nullptr);
}

}  // namespace
