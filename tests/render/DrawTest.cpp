// Texture-page drawing and 2D primitives through the offscreen context: vertices read back from
// the batch, pixels read back from the screen.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextureDraw.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/BuiltinShaders.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureOpacity.h"
#include "render/VertexBatch.h"

namespace {

class DrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    _CreateBlankTexture();
    QZKQL_draw_set_colour(0xFFFFFF);
    QZKQL_draw_set_alpha(1);
    GR_3D_Set_Depth(0);
    Graphics::Flush();
  }

  // The vertices written since the last submission.
  static const SVertex* Verts() { return reinterpret_cast<const SVertex*>(SrcVerts); }
  static int Count() { return g_CurrentVertexCount; }

  // A 64 x 64 frame trimmed to (8, 8, 40, 48), on a 256 x 256 page.
  int MakePage() {
    static uint8_t pixels[256 * 256 * 4];
    std::memset(pixels, 0xFF, sizeof pixels);
    const int slot = GR_Texture_Create_And_Fill(256, 256, pixels, sizeof pixels);
    m_entry = {16, 16, 40, 48, 8, 8, 40, 48, 64, 64, static_cast<int16_t>(slot)};
    return slot;
  }

  struct Box {
    float l, t, r, b;
  };
  static Box Bounds(int from, int count) {
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (int i = from; i < from + count; ++i) {
      box.l = std::fmin(box.l, Verts()[i].x);
      box.t = std::fmin(box.t, Verts()[i].y);
      box.r = std::fmax(box.r, Verts()[i].x);
      box.b = std::fmax(box.b, Verts()[i].y);
    }
    return box;
  }

  QZTPageEntry m_entry{};
};

TEST_F(DrawTest, PageEntryQuadsAreTrimmedAndPlacedByTheOrigin) {
  MakePage();
  ASSERT_TRUE(GR_Texture_Draw(&m_entry, 32, 32, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  ASSERT_EQ(Count(), 6);
  Box box = Bounds(0, 6);
  EXPECT_FLOAT_EQ(box.l, 76);
  EXPECT_FLOAT_EQ(box.t, 76);
  EXPECT_FLOAT_EQ(box.r, 116);
  EXPECT_FLOAT_EQ(box.b, 124);
  // Texture coordinates cover the source rectangle on the page.
  EXPECT_FLOAT_EQ(Verts()[0].u, 16.0f / 256);
  EXPECT_FLOAT_EQ(Verts()[2].v, 64.0f / 256);

  // Only the visible 12 x 12 of a part reaching into the trimmed margin.
  ASSERT_TRUE(GR_Texture_Draw_Part(&m_entry, 0, 0, 20, 20, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  ASSERT_EQ(Count(), 12);
  box = Bounds(6, 6);
  EXPECT_FLOAT_EQ(box.l, 108);
  EXPECT_FLOAT_EQ(box.t, 108);
  EXPECT_FLOAT_EQ(box.r, 120);
  EXPECT_FLOAT_EQ(box.b, 120);
  // A part entirely in the margin draws nothing but names a valid entry.
  EXPECT_TRUE(GR_Texture_Draw_Part(&m_entry, 50, 0, 10, 10, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(Count(), 12);

  // Rotated a quarter turn counter-clockwise, the corner offset (10, 0) lands at (x, y - 10).
  QZTPageEntry offset = m_entry;
  offset.xoffset = 10;
  offset.yoffset = 0;
  ASSERT_TRUE(GR_Texture_Draw(&offset, 0, 0, 100, 100, 1, 1, 1.5707964f, 0xFFFFFF, 1));
  EXPECT_NEAR(Verts()[12].x, 100, 1e-4f);
  EXPECT_NEAR(Verts()[12].y, 90, 1e-4f);

  EXPECT_FALSE(GR_Texture_Draw(static_cast<QZTPageEntry*>(nullptr), 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(GR_Texture_Draw_Simple(9999, 0, 0));
}

TEST_F(DrawTest, TilesCoverTheViewAndNegativeScalesDrawNothing) {
  MakePage();
  m_entry.OW = 32;
  const float saved[4] = {g_roomExtents[0], g_roomExtents[1], g_roomExtents[2], g_roomExtents[3]};
  g_roomExtents[0] = 0;
  g_roomExtents[1] = 0;
  g_roomExtents[2] = 640;
  g_roomExtents[3] = 480;
  ASSERT_TRUE(GR_Texture_Draw_Tiled(&m_entry, 0, 0, 5, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_EQ(Count(), 22 * 6);
  EXPECT_FLOAT_EQ(Verts()[0].x, 5 - 32 + 8);
  Graphics::Flush();
  EXPECT_FALSE(GR_Texture_Draw_Tiled(&m_entry, 0, 0, 5, 0, -1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_Texture_Draw_Tiled(&m_entry, 0, 0, 5, 0, NAN, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  EXPECT_EQ(Count(), 0);

  // Under a camera with depth the newer runtime draws the one image; the older one still tiles.
  CCamera* camera = g_CM.CreateCamera();
  qzMatrix perspective;
  perspective.SetIdentity();
  perspective.m[11] = 1.0f;
  camera->SetProjMat(perspective);
  ASSERT_FALSE(camera->Update2D());
  g_CM.SetActiveCamera(camera->GetID());
  const bool newer = g_isVesk;
  for (const bool vesk : {true, false}) {
    g_isVesk = vesk;
    ASSERT_TRUE(GR_Texture_Draw_Tiled(&m_entry, 0, 0, 5, 0, 1, 1, false, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    EXPECT_EQ(Count(), vesk ? 6 : 10 * 6) << vesk;  // 64-pixel rows over 480: 8 and one each side
    Graphics::Flush();
  }
  g_isVesk = newer;
  g_CM.SetActiveCamera(-1);
  g_CM.DestroyCamera(camera->GetID());
  std::memcpy(g_roomExtents, saved, sizeof saved);
}

// Opaque tiles drawn with blending left out must show the pixels the blended draw shows, over a
// target of mixed colours and alphas, linearly filtered at a fractional scale and tinted; whatever
// can make a fragment's alpha less than 1, or a blend not give the source, keeps blending on.
TEST_F(DrawTest, OpaqueTilesDrawTheBlendedPixelsWithoutBlending) {
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<uint32_t> noise(64 * 48);
  for (uint32_t& p : noise) p = next();
  const int backSlot = GR_Texture_Create_And_Fill(64, 48, reinterpret_cast<const uint8_t*>(noise.data()), 64 * 48 * 4);
  const float saved[4] = {g_roomExtents[0], g_roomExtents[1], g_roomExtents[2], g_roomExtents[3]};
  g_roomExtents[0] = g_roomExtents[1] = 0;
  g_roomExtents[2] = kWidth;
  g_roomExtents[3] = kHeight;

  // The page entry's image is the rectangle (4, 3, 20, 22) of a 32 x 32 page; the plain texture
  // draws the whole page.
  struct Case {
    const char* name;
    int clearX, clearY;  // one texel of the page with alpha 0, or -1
    bool linear;
    float alpha;
    uint32_t destBlend;
    uint32_t blendEnable;
    bool entrySkips, plainSkips;  // drawn without blending
    bool atCorner = false;        // the image at the page's top-left corner rather than inside it
    bool repeat = false;          // the sampler repeats the texture rather than clamping it
    bool writeClear = false;      // the clear texel written into the texture after its upload
    // A user shader before the draw: 1 in force and reset (the reset not yet made), 2 selected
    // and not yet in force.
    int userShader = 0;
  };
  const Case cases[] = {
      {"opaque", -1, -1, true, 1.0f, eBlend_InvSrcAlpha, 1, true, true},
      {"clear texel in the image", 9, 6, false, 1.0f, eBlend_InvSrcAlpha, 1, false, false},
      // A nearest sample at a tile's edge can land on the texel beside the image.
      {"clear texel beside the image", 3, 10, false, 1.0f, eBlend_InvSrcAlpha, 1, false, false},
      {"clear texel beside the image, filtered", 3, 10, true, 1.0f, eBlend_InvSrcAlpha, 1, false, false},
      {"clear texel below the image, filtered", 10, 25, true, 1.0f, eBlend_InvSrcAlpha, 1, false, false},
      {"clear texel two away, filtered", 2, 10, true, 1.0f, eBlend_InvSrcAlpha, 1, true, false},
      {"clear texel two away", 2, 10, false, 1.0f, eBlend_InvSrcAlpha, 1, true, false},
      {"alpha below 1", -1, -1, false, 0.998f, eBlend_InvSrcAlpha, 1, false, false},
      {"additive", -1, -1, false, 1.0f, eBlend_One, 1, false, false},
      {"blending off", -1, -1, false, 1.0f, eBlend_InvSrcAlpha, 0, false, false},
      // Past a clamped edge a sample reads the edge texel, the image's own; past a repeating one it
      // reads the far side of the page.
      {"image at the clamped corner", 31, 10, true, 1.0f, eBlend_InvSrcAlpha, 1, true, false, true},
      {"image at the clamped corner, clear texel beside it", 20, 4, true, 1.0f, eBlend_InvSrcAlpha, 1, false, false,
       true},
      {"image at the repeating corner", 31, 10, true, 1.0f, eBlend_InvSrcAlpha, 1, false, false, true, true},
      {"clear texel written after the upload", 9, 6, false, 1.0f, eBlend_InvSrcAlpha, 1, false, false, false, false,
       true},
      // The last frame's palette swap, reset after its draw, is out of force by the time the
      // first draw of the next asks.
      {"a user shader reset", -1, -1, true, 1.0f, eBlend_InvSrcAlpha, 1, true, true, false, false, false, 1},
      {"a user shader selected", -1, -1, true, 1.0f, eBlend_InvSrcAlpha, 1, false, false, false, false, false, 2},
  };
  static Shader user;
  user.m_GLSLIndex = g_SV_Shaders[0];
  for (const Case& c : cases) {
    for (const bool byEntry : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byEntry ? " page entry" : " plain texture"));
      std::vector<uint32_t> page(32 * 32);
      for (uint32_t& p : page) p = next() | 0xFF000000u;
      if (c.clearX >= 0) page[c.clearY * 32 + c.clearX] &= 0x00FFFFFFu;
      const uint32_t clear = c.clearX >= 0 ? page[c.clearY * 32 + c.clearX] : 0;
      if (c.writeClear) page[c.clearY * 32 + c.clearX] |= 0xFF000000u;
      const int slot = GR_Texture_Create_And_Fill(32, 32, reinterpret_cast<const uint8_t*>(page.data()), 32 * 32 * 4);
      Texture* texture = GR_Texture_Get(slot)->m_pTexture;
      if (c.writeClear) {
        ASSERT_TRUE(texture->HasGPUCopy());
        Graphics::Surface_SetRect(&clear, texture, c.clearX, c.clearY, 1, 1);
      }
      const int16_t ex = c.atCorner ? 0 : 4, ey = c.atCorner ? 0 : 3;
      QZTPageEntry entry{ex, ey, 20, 22, 0, 0, 20, 22, 20, 22, static_cast<int16_t>(slot)};

      std::vector<uint32_t> screens[2];
      for (int pass = 0; pass < 2; ++pass) {
        // The second pass is the blended draw: the texture no longer counts as opaque anywhere.
        if (pass == 1) TextureOpacity_Forget(texture);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        GR_D3D_Set_Texture_Interpolation(false);
        ASSERT_TRUE(GR_Texture_Draw_Stretched(backSlot, 0, 0, kWidth, kHeight, 0xFFFFFF, 1));
        Graphics::Flush();
        g_States.SetRenderState(eRS_AlphaBlendEnable, c.blendEnable);
        g_States.SetRenderState(eRS_DestBlend, c.destBlend);
        g_States.SetRenderState(eRS_DestBlendAlpha, c.destBlend);
        GR_D3D_Set_Texture_Interpolation(c.linear);
        GR_D3D_Set_Texture_Repeat(c.repeat);
        if (c.userShader != 0) {
          Shader_Set(&user);
          if (c.userShader == 1) {
            FlushShader();
            Shader_Set(nullptr);
          }
        }
        if (byEntry)
          ASSERT_TRUE(GR_Texture_Draw_Tiled(&entry, 0, 0, 3.3f, 1.7f, 1.37f, 1.61f, true, true, 0, 0, 0, 0, 0x4080C0,
                                            c.alpha));
        else
          ASSERT_TRUE(GR_Texture_Draw_Tiled(slot, 0, 0, 3.3f, 1.7f, 2.37f, 2.61f, true, true, 0, 0, kWidth, kHeight,
                                            0x4080C0, c.alpha));
        // Blending set back after an unblended draw is still waiting to reach the device.
        const bool skipped = (g_States.RenderDirtyMask() & (1ull << eRS_AlphaBlendEnable)) != 0;
        EXPECT_EQ(skipped, (byEntry ? c.entrySkips : c.plainSkips) && pass == 0);
        Graphics::Flush();
        Shader_Set(nullptr);
        FlushShader();
        int w = kWidth, h = kHeight;
        uint32_t* pixels = Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h);
        ASSERT_NE(pixels, nullptr);
        screens[pass].assign(pixels, pixels + static_cast<size_t>(w) * h);
        MemoryManager::Free(pixels);
      }
      size_t differ = 0, first = 0;
      for (size_t i = screens[0].size(); i-- > 0;)
        if (screens[0][i] != screens[1][i]) ++differ, first = i;
      EXPECT_EQ(differ, 0u) << "first at (" << first % kWidth << ", " << first / kWidth << ")";
      GR_Texture_Free(slot);
    }
  }
  g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
  g_States.SetRenderState(eRS_DestBlend, eBlend_InvSrcAlpha);
  g_States.SetRenderState(eRS_DestBlendAlpha, eBlend_InvSrcAlpha);
  GR_D3D_Set_Texture_Interpolation(false);
  GR_D3D_Set_Texture_Repeat(false);
  std::memcpy(g_roomExtents, saved, sizeof saved);
  GR_Texture_Free(backSlot);
}

TEST_F(DrawTest, TexturedQuadShowsItsPixels) {
  // A 2 x 1 texture, red then green, stretched over 20 x 10 pixels.
  const uint32_t pixels[2] = {RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255)};
  const int slot = GR_Texture_Create_And_Fill(2, 1, reinterpret_cast<const uint8_t*>(pixels), 8);
  GR_D3D_Set_Texture_Interpolation(false);
  ASSERT_TRUE(GR_Texture_Draw_Stretched(slot, 10, 10, 20, 10, 0xFFFFFF, 1));
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(12, 15), RGBA(255, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(27, 15), RGBA(0, 255, 0, 255));
  EXPECT_EQ(ScreenPixel(31, 15), RGBA(0, 0, 0, 255));
  GR_Texture_Free(slot);
}

TEST_F(DrawTest, FilledRectangleCoversItsLastPixel) {
  QZKQL_draw_rectangle(0, 0, 10, 10, false);
  Graphics::Flush();
  for (int p : {0, 5, 10}) {
    EXPECT_EQ(ScreenPixel(p, p), RGBA(255, 255, 255, 255)) << p;
    EXPECT_EQ(ScreenPixel(10, p), RGBA(255, 255, 255, 255)) << p;
  }
  EXPECT_EQ(ScreenPixel(11, 11), RGBA(0, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(11, 5), RGBA(0, 0, 0, 255));
  // Outlined, the corners are lit and the inside is not.
  QZKQL_draw_rectangle(20, 20, 30, 30, true);
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(20, 20), RGBA(255, 255, 255, 255));
  EXPECT_EQ(ScreenPixel(30, 30), RGBA(255, 255, 255, 255));
  EXPECT_EQ(ScreenPixel(25, 25), RGBA(0, 0, 0, 255));
}

TEST_F(DrawTest, FilledRectanglesShareOneDrawCall) {
  const int before = g_numVertexBatches;
  for (int i = 0; i < 100; ++i) QZKQL_draw_rectangle(i, 0, i + 4, 4, false);
  EXPECT_EQ(Count(), 600);
  Graphics::Flush();
  EXPECT_EQ(g_numVertexBatches - before, 1);
}

TEST_F(DrawTest, CirclesAndUserPrimitivesWriteTheirVertexCounts) {
  GR_Draw_Circle_Precision(24);
  GR_Draw_Circle(100, 100, 20, false);
  EXPECT_EQ(Count(), 72);
  Graphics::Flush();
  GR_Draw_Circle(100, 100, 20, true);
  EXPECT_EQ(Count(), 25);
  Graphics::Flush();
  GR_Draw_RoundRect(0, 0, 50, 30, 10, 10, false);
  EXPECT_EQ(Count(), 24 + 6);
  Graphics::Flush();

  GR_Draw_Primitive_Begin(ePrim_TriangleList, -1);
  for (int i = 0; i < 7; ++i) GR_Draw_Vertex(static_cast<float>(i), static_cast<float>(i * i));
  GR_Draw_Primitive_End();
  EXPECT_EQ(Count(), 7);
  EXPECT_EQ(g_LastPrimType, ePrim_TriangleList);
  EXPECT_EQ(Verts()[6].y, 36.0f);
  Graphics::Flush();

  // Identical ends give wide lines and arrows no direction: nothing is drawn.
  GR_Draw_Line_Width(5, 5, 5, 5, 3);
  GR_Draw_Line_Width_Ext(5, 5, 5, 5, 3, 0, 0);
  GR_Draw_Arrow(5, 5, 5, 5, 3);
  EXPECT_EQ(Count(), 0);
}

TEST_F(DrawTest, BadPrimitiveInputIsRefusedOrDropped) {
  g_fSuppressErrors = true;
  GR_Draw_Primitive_Begin(ePrim_TriangleList, 20000);
  g_fSuppressErrors = false;
  EXPECT_STREQ(Error_LastMessage(), "Illegal texture supplied.");
  EXPECT_EQ(g_PrimTexture, -1);
  for (int i = 0; i < 1002; ++i) GR_Draw_Vertex(0, 0);
  EXPECT_EQ(g_NumPrims, 1001);
  GR_Draw_Primitive_End();
  EXPECT_EQ(Count(), 1001);
  EXPECT_EQ(g_pLastTexture, nullptr);
  Graphics::Flush();

  GR_Draw_Primitive_Begin(7, -1);
  GR_Draw_Vertex(0, 0);
  GR_Draw_Primitive_End();
  EXPECT_EQ(Count(), 0);

  // NaN coordinates reach the batch as NaN, never a crash.
  const float n = NAN;
  QZKQL_draw_rectangle(n, n, n, n, false);
  QZKQL_draw_rectangle(n, 0, 5, n, true);
  GR_Draw_Circle(n, n, n, false);
  GR_Draw_RoundRect(n, n, n, n, n, n, true);
  GR_Draw_Line_Width(n, n, 1, 1, n);
  GR_Draw_Arrow(0, 0, n, n, 4);
  GR_Draw_Healthbar(n, n, n, n, n, 0, 0, 0, 0, 0, true, true);
  GR_Draw_Triangle(n, n, n, n, n, n, false);
  MakePage();
  GR_Texture_Draw(&m_entry, n, n, n, n, n, n, n, 0, n);
  GR_Texture_Draw_Part(&m_entry, n, n, n, n, n, n, n, n, n, 0, n);
  GR_Texture_Draw_Tiled(m_entry.tp, n, n, n, n, 1, 1, true, true, n, n, n, n, 0, 1);
  Graphics::ResetVBuffers();
}

}  // namespace
