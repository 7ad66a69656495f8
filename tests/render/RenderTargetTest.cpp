// Render targets: clearing and reading back, the binding stack, viewport orientation, and a round
// trip surface -> screen that must stay upright.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"
#include "core/MemoryManager.h"
#include "render/GL.h"
#include "render/GLRenderTarget.h"
#include "render/ImageDecoders.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "support/Process.h"

namespace {

Texture* Target(int size) {
  return Graphics::CreateTexture(size, size, 0, static_cast<eTextureFlags>(eTexFlags_RenderTarget | eTexFlags_Depth),
                                 eTexFormat_RGBA8);
}

void GLViewport(GLint out[4]) { glGetIntegerv(GL_VIEWPORT, out); }

// Leaves the target (bound on a saved level) and expects its first and last pixels to be `colour`;
// frees it.
void ExpectCornersThenFree(Texture* target, int size, uint32_t colour) {
  ASSERT_TRUE(Graphics::RestoreRenderTarget());
  uint32_t* pixels = Graphics::Surface_GrabRect(target, 0, 0, size, size);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], colour);
  EXPECT_EQ(pixels[size * size - 1], colour);
  MemoryManager::Free(pixels);
  Graphics::FreeTexture(target);
}

// A quad over the whole target at depth z (-1 near, 1 far), straight in normalised coordinates
// (identity matrices).
void WholeQuad(float z, uint32_t colour) {
  struct V16 {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<V16*>(Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColour, 4));
  v[0] = {-1.0f, -1.0f, z, colour};
  v[1] = {-1.0f, 1.0f, z, colour};
  v[2] = {1.0f, -1.0f, z, colour};
  v[3] = {1.0f, 1.0f, z, colour};
  Graphics::Flush();
}

}  // namespace

class RenderTargets : public RenderTest {
 protected:
  // Saves the render target, draws into `target` (size x size) with identity matrices, so that
  // WholeQuad covers it; false when the target cannot be set.
  static bool DrawWithIdentityInto(Texture* target, int size) {
    if (!Graphics::SaveRenderTarget() || !Graphics::SetRenderTarget(0, target)) return false;
    Set2DView(size, size);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrices(identity, identity, identity);
    return true;
  }
};

TEST_F(RenderTargets, ClearedTargetReadsBack) {
  Texture* target = Target(64);
  ASSERT_TRUE(target->HasFrameBuffer());
  ASSERT_TRUE(Graphics::SaveRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
  Set2DView(64, 64);
  Graphics::Clear(RGBA(255, 0, 0, 255), 1.0f, 0, eClear_Colour);
  ExpectCornersThenFree(target, 64, RGBA(255, 0, 0, 255));
}

// A whole-target depth and stencil clear is owed until a draw tests depth or stencil: that draw must
// still find depth 1.0 and stencil 0 everywhere, after a draw before the clear wrote other values,
// or the stencil of a later clear to another value.
TEST_F(RenderTargets, DrawThatTestsDepthOrStencilSeesAnEarlierClear) {
  struct Case {
    const char* name;
    eRenderState test;
    int stencil;  // the stencil a second clear sets (0: no second clear)
  } cases[] = {{"depth", eRS_ZEnable, 0}, {"stencil", eRS_StencilEnable, 0}, {"stencil of a later clear", eRS_StencilEnable, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture* target = Target(16);
    ASSERT_TRUE(DrawWithIdentityInto(target, 16));
    Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, static_cast<eClearFlags>(eClear_Colour | eClear_DepthStencil));
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(c.test, 1);
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.SetRenderState(eRS_StencilWriteMask, 0xFFu);
    g_States.SetRenderState(eRS_ZFunc, eCmp_LessEqual);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
    g_States.SetRenderState(eRS_StencilRef, 1);
    g_States.SetRenderState(eRS_StencilPass, eStencilOp_Replace);
    WholeQuad(-0.5f, RGBA(255, 0, 0, 255));  // depth 0.25, stencil 1
    g_States.SetRenderState(c.test, 0);
    WholeQuad(0.0f, RGBA(0, 0, 255, 255));  // tests nothing: the debt stays
    Graphics::Clear(0, 1.0f, 0, eClear_DepthStencil);
    if (c.stencil != 0) Graphics::Clear(0, 1.0f, c.stencil, eClear_DepthStencil);
    g_States.SetRenderState(c.test, 1);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Equal);
    g_States.SetRenderState(eRS_StencilRef, static_cast<uint32_t>(c.stencil));
    g_States.SetRenderState(eRS_StencilPass, eStencilOp_Keep);
    WholeQuad(0.5f, RGBA(0, 255, 0, 255));  // depth 0.75, passes only against the clear
    g_States.SetRenderState(c.test, 0);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    ExpectCornersThenFree(target, 16, RGBA(0, 255, 0, 255));
  }
}

// A target asked to have depth and stencil gets the buffers from the first draw that tests either,
// or a clear to a stencil other than 0; 2D drawing never makes them. Made late, they work as made
// early: a nearer quad hides a farther one drawn after it, a stencil clear's value is tested.
TEST_F(RenderTargets, DepthAndStencilBuffersAreMadeByTheFirstUseThatNeedsThem) {
  const uint32_t red = RGBA(255, 0, 0, 255), blue = RGBA(0, 0, 255, 255);
  struct Case {
    const char* name;
    eRenderState test;  // eRS_ZEnable or eRS_StencilEnable; eRS_AlphaBlendEnable: none
    int stencil;        // a clear to this stencil first (0: none)
    uint32_t expected;
  } cases[] = {{"2D drawing", eRS_AlphaBlendEnable, 0, blue},
               {"depth test", eRS_ZEnable, 0, red},
               {"clear to stencil 7", eRS_StencilEnable, 7, blue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture* target = Target(16);
    EXPECT_EQ(kNoGLName, target->m_DepthBuffer) << "made before any use";
    ASSERT_TRUE(DrawWithIdentityInto(target, 16));
    Graphics::Clear(RGBA(0, 0, 0, 255), 1.0f, 0, static_cast<eClearFlags>(eClear_Colour | eClear_DepthStencil));
    if (c.stencil != 0) Graphics::Clear(0, 1.0f, c.stencil, eClear_DepthStencil);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.SetRenderState(eRS_ZFunc, eCmp_LessEqual);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Equal);
    g_States.SetRenderState(eRS_StencilRef, static_cast<uint32_t>(c.stencil));
    if (c.test != eRS_AlphaBlendEnable) g_States.SetRenderState(c.test, 1);
    WholeQuad(-0.5f, red);   // near
    WholeQuad(0.5f, blue);   // far: hidden by the depth test, passes the stencil test
    if (c.test != eRS_AlphaBlendEnable) g_States.SetRenderState(c.test, 0);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    EXPECT_EQ(c.test == eRS_AlphaBlendEnable, target->m_DepthBuffer == kNoGLName);
    ExpectCornersThenFree(target, 16, c.expected);
  }
}

TEST_F(RenderTargets, StackRestoresInOrderAndViewportFollowsOrientation) {
  GLint vp[4];
  Graphics::SetViewPort(10, 20, 100, 50);
  GLViewport(vp);
  EXPECT_EQ((std::vector<GLint>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<GLint>{10, 410, 100, 50}));

  Texture* a = Target(32);
  Texture* b = Target(32);
  const int base = countRenderBufferStack();  // the view's frame level
  ASSERT_TRUE(Graphics::SaveRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, a));
  ASSERT_TRUE(Graphics::SaveRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, b));
  EXPECT_EQ(countRenderBufferStack(), base + 2);
  EXPECT_EQ(g_RenderTargetActive, -1);
  Graphics::SetViewPort(10, 20, 100, 50);
  GLViewport(vp);
  EXPECT_EQ((std::vector<GLint>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<GLint>{10, 20, 100, 50}));

  // Colour target 2 attaches beside b; a restore detaches it again.
  Texture* extra = Target(32);
  ASSERT_TRUE(Graphics::SetRenderTarget(2, extra));
  GLint drawBuffer1 = 0;
  glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer1);
  EXPECT_EQ(drawBuffer1, GL_COLOR_ATTACHMENT2);
  EXPECT_FALSE(Graphics::SetRenderTarget(4, extra));

  ASSERT_TRUE(Graphics::RestoreRenderTarget());
  EXPECT_EQ(g_CurrentFrameBuffer, a->m_FrameBuffer);
  EXPECT_EQ(g_RenderTargetActive, -1);
  glBindFramebuffer(GL_FRAMEBUFFER, b->m_FrameBuffer);
  GLint attached = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &attached);
  EXPECT_EQ(attached, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, g_CurrentFrameBuffer);

  ASSERT_TRUE(Graphics::RestoreRenderTarget());
  EXPECT_EQ(g_CurrentFrameBuffer, 0u);
  EXPECT_EQ(g_RenderTargetActive, 1);
  EXPECT_EQ(countRenderBufferStack(), base);

  // Colour target 2 on the window's framebuffer does nothing.
  ASSERT_TRUE(Graphics::SetRenderTarget(2, extra));
  EXPECT_EQ(topRenderBufferStack().m_Attachments[2], 0u);
  Graphics::FreeTexture(a);
  Graphics::FreeTexture(b);
  Graphics::FreeTexture(extra);
}

TEST_F(RenderTargets, RoundTripThroughASurfaceStaysUpright) {
  Texture* target = Target(64);
  ASSERT_TRUE(Graphics::SaveRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
  Set2DView(64, 64);
  Graphics::Clear(RGBA(0, 0, 255, 255), 1.0f, 0, eClear_Colour);
  // Red across the top quarter of the surface.
  Graphics::DrawQuad(nullptr, 0, 0, 64, 16, 0, 0, 1, 1, RGBA(255, 0, 0, 255));
  ASSERT_TRUE(Graphics::RestoreRenderTarget());
  Set2DView(kWidth, kHeight);

  // A surface holds its rows as textures do, top row first (at GL's y = 0).
  uint32_t* pixels = Graphics::Surface_GrabRect(target, 0, 0, 64, 64);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], RGBA(255, 0, 0, 255));
  EXPECT_EQ(pixels[63 * 64], RGBA(0, 0, 255, 255));
  MemoryManager::Free(pixels);

  // Drawn to the screen, the band is at the top again.
  Graphics::DrawQuad(target, 100, 100, 164, 164, 0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(ScreenPixel(130, 104), RGBA(255, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(130, 160), RGBA(0, 0, 255, 255));
  Graphics::FreeTexture(target);
}

TEST_F(RenderTargets, ATargetIsNotBoundAsATextureWhileDrawnInto) {
  Texture* target = Target(16);
  ASSERT_TRUE(Graphics::SaveRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
  EXPECT_TRUE(isTextureBoundAsRenderTarget(target));
  {
    ConsoleCapture console;
    Graphics::SetTexture(1, target);
    EXPECT_EQ(console.Text(), "Trying to set texture that is also bound as surface - bailing...\n");
  }
  EXPECT_NE(GetStageTexture(1), target);
  ASSERT_TRUE(Graphics::RestoreRenderTarget());
  Graphics::FreeTexture(target);
}

TEST_F(RenderTargets, ViewTargetSavesTheReadFramebufferUpright) {
  // The window's framebuffer: blue, with its bottom row red.
  bindFBO(0, -1, -1);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 4, 1);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  TempDir dir;
  GLRenderTarget target(4, 2);
  ASSERT_TRUE(target.isOk());
  ASSERT_TRUE(target.saveToPNGNamed(dir.File("view.png").c_str()));
  const std::string png = ReadTextFile(dir.File("view.png"));
  int w = 0, h = 0;
  const uint32_t* pixels = ReadPNGFile(png.data(), static_cast<int>(png.size()), &w, &h, false);
  ASSERT_NE(nullptr, pixels);
  EXPECT_EQ(4, w);
  EXPECT_EQ(2, h);
  EXPECT_EQ(0xFFFF0000u, pixels[0]);      // top row: blue (A, B, G, R from the high byte down)
  EXPECT_EQ(0xFF0000FFu, pixels[4 + 3]);  // bottom row: red
  FreePNGFile();
  EXPECT_FALSE(target.saveToPNGNamed(dir.File("missing/folder/view.png").c_str()));
}
