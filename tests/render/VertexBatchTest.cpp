// The vertex batch over a real context: draw calls per state/texture run, strip joining, buffer
// growth, and what reaches the pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "RenderFixture.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"

namespace {

// One vertex of the 24-byte layout the tests write for kVertexFormat_PosColourTex: 12 bytes of
// position, a 4-byte colour word and 8 bytes of texture coordinate. The growth test relies on this
// size when it clears 16000 × 24 bytes.
struct V24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// Fills a 4 × 4 picture with one colour word and makes a texture from it. The caller frees the
// texture.
Texture* SolidTexture(uint32_t rgba) {
  uint32_t pixels[4 * 4];
  for (uint32_t& p : pixels) p = rgba;
  return Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(pixels), 4, 4, nullptr, eTexFormat_RGBA8);
}

// Two triangles of format 24 covering (x0, y0)-(x1, y1).
void Quad(Texture* t, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
  Graphics::DrawQuad(t, x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f, colour);
}

// Strip vertices whose x holds their index, so copies can be recognised.
void Strip(int first, int count) {
  // AllocVerts hands back room for count vertices in the pending batch. The cast to V24 holds only
  // while the format's stride is 24 bytes.
  auto* v = static_cast<V24*>(Graphics::AllocVerts(ePrim_TriangleStrip, nullptr, kVertexFormat_PosColourTex, count));
  for (int i = 0; i < count; ++i) v[i] = {static_cast<float>(first + i), 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
}

// Reads the x of vertex i straight from SrcVerts. The strip test calls it after Flush, so it
// relies on that buffer still holding the last batch's vertices.
float StripX(int i) { return reinterpret_cast<const V24*>(SrcVerts)[i].x; }

}  // namespace

class VertexBatch : public RenderTest {};

TEST_F(VertexBatch, OneDrawPerTextureRun) {
  Texture* red = SolidTexture(RGBA(255, 0, 0, 255));
  Texture* green = SolidTexture(RGBA(0, 255, 0, 255));
  // Flushing first makes the draw-call difference below count only the quads of this test.
  Graphics::Flush();

  uint64_t before = g_GLDrawCalls;
  Quad(red, 0, 0, 10, 10);
  Quad(red, 20, 0, 30, 10);
  Graphics::Flush();
  EXPECT_EQ(g_GLDrawCalls - before, 1u);

  before = g_GLDrawCalls;
  Quad(red, 40, 0, 50, 10);
  Quad(green, 60, 0, 70, 10);
  Graphics::Flush();
  EXPECT_EQ(g_GLDrawCalls - before, 2u);
  // The checked points lie inside the second red quad (x 20..30) and the green quad (x 60..70). x
  // 35 lies in the gap, which keeps the black clear colour.
  EXPECT_EQ(ScreenPixel(25, 5), RGBA(255, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(65, 5), RGBA(0, 255, 0, 255));
  EXPECT_EQ(ScreenPixel(35, 5), RGBA(0, 0, 0, 255));

  Graphics::FreeTexture(red);
  Graphics::FreeTexture(green);
}

TEST_F(VertexBatch, AStateChangeSubmitsWithTheOldStatesAndABackAndForthCostsNothing) {
  Texture* white = SolidTexture(RGBA(255, 255, 255, 255));
  Graphics::Flush();

  // Blend enable off and on again before the next request: still one batch.
  uint64_t before = g_GLDrawCalls;
  Quad(white, 0, 0, 10, 10, RGBA(255, 0, 0, 128));
  // Switching blending off and back on leaves no state dirty. The pending batch therefore needs no
  // submit, and both quads go in one draw.
  g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
  g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
  EXPECT_EQ(g_States.AnyDirty(), 0u);
  Quad(white, 20, 0, 30, 10, RGBA(255, 0, 0, 128));
  Graphics::Flush();
  EXPECT_EQ(g_GLDrawCalls - before, 1u);

  // A real change: the first quad keeps alpha blending, the second is drawn opaque.
  before = g_GLDrawCalls;
  Quad(white, 40, 0, 50, 10, RGBA(255, 0, 0, 128));
  // This change submits the first quad's batch with blending still on, before the new state takes
  // effect, so two draws result.
  g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
  Quad(white, 60, 0, 70, 10, RGBA(255, 0, 0, 128));
  Graphics::Flush();
  EXPECT_EQ(g_GLDrawCalls - before, 2u);
  const uint32_t blended = ScreenPixel(45, 5);
  // Red at alpha 128, blended over black, comes out near half intensity in the low byte. The
  // tolerance of 2 absorbs rounding in the blend.
  EXPECT_NEAR(static_cast<int>(blended & 0xFF), 128, 2);
  // The mask drops the alpha byte, so only the full, unblended red is compared.
  EXPECT_EQ(ScreenPixel(65, 5) & 0xFFFFFF, RGBA(255, 0, 0, 0));
  Graphics::FreeTexture(white);
}

TEST_F(VertexBatch, StripsAreJoinedWithDegenerateCopies) {
  Graphics::Flush();
  Strip(0, 4);
  Strip(6, 4);
  // Joining adds copies to the pending count. In the even case two strips of 4 become 10 vertices:
  // the last of the first strip and the first of the second are each repeated once.
  EXPECT_EQ(g_CurrentVertexCount, 10);
  Graphics::Flush();
  const float even[10] = {0, 1, 2, 3, 3, 6, 6, 7, 8, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(StripX(i), even[i]) << "vertex " << i;

  Strip(0, 3);
  Strip(6, 4);
  EXPECT_EQ(g_CurrentVertexCount, 10);
  Graphics::Flush();
  // With an odd first strip (0, 1, 2), one extra copy of 6 keeps the second strip's winding. That
  // gives 3 + 3 + 4 = 10 vertices: 2 and 6, 6, 6 join them.
  const float odd[10] = {0, 1, 2, 2, 6, 6, 6, 7, 8, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(StripX(i), odd[i]) << "vertex " << i;
}

TEST_F(VertexBatch, FansNeverShareABatch) {
  Graphics::Flush();
  const uint64_t before = g_GLDrawCalls;
  for (int n = 0; n < 2; ++n) {
    // Each three-vertex fan is its own request, and the two still end in two draws because fans
    // are not appended to an open batch.
    auto* v = static_cast<V24*>(Graphics::AllocVerts(ePrim_TriangleFan, nullptr, kVertexFormat_PosColourTex, 3));
    v[0] = {0, 0, 0, 0xFFFFFFFFu, 0, 0};
    v[1] = {10, 0, 0, 0xFFFFFFFFu, 0, 0};
    v[2] = {0, 10, 0, 0xFFFFFFFFu, 0, 0};
  }
  Graphics::Flush();
  EXPECT_EQ(g_GLDrawCalls - before, 2u);
}

TEST_F(VertexBatch, BufferGrowsToThePowerOfTwoAboveTheRequest) {
  Graphics::Flush();
  // The buffer only grows and stays grown across tests. A size already at or above 524288 would
  // make the check below meaningless.
  ASSERT_LT(g_sizeSrcVerts, 524288) << "an earlier test grew the buffer past what this test checks";
  // The request is 16000 × 24 = 384000 bytes, and the next power of two above that is 524288.
  void* v = Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourTex, 16000);
  std::memset(v, 0, 16000 * 24);
  EXPECT_EQ(g_sizeSrcVerts, 524288);
  // Giving the 16000 vertices back returns the pending count to 0, so the following Flush draws
  // nothing.
  Graphics::FreeVerts(16000);
  EXPECT_EQ(g_CurrentVertexCount, 0);
  Graphics::Flush();
}

TEST_F(VertexBatch, ChangedPixelsOfAnUploadedTextureAreUploadedAgain) {
  Texture* t = SolidTexture(RGBA(255, 0, 0, 255));
  Quad(t, 0, 0, 10, 10);
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(5, 5), RGBA(255, 0, 0, 255));
  uint32_t blue[4 * 4];
  for (uint32_t& p : blue) p = RGBA(0, 0, 255, 255);
  // Writing new pixels into a texture that has already been drawn must reach the GPU copy before
  // the next draw. The same quad then shows blue instead of red.
  Graphics::CopySurface(t, 0, 4, 4, blue);
  Quad(t, 0, 0, 10, 10);
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(5, 5), RGBA(0, 0, 255, 255));
  Graphics::FreeTexture(t);
}

TEST_F(VertexBatch, AlphaTestDiscardsAtOrBelowTheReference) {
  Graphics::Flush();
  g_States.SetRenderState(eRS_AlphaTestEnable, 1);
  // The quad with alpha 0x80, equal to the reference, is discarded. The one with 0x81 passes and,
  // with blending off, is drawn as full green. Both quads are drawn without a texture, so their
  // colour comes from the vertices.
  g_States.SetRenderState(eRS_AlphaRef, 0x80);
  g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
  Quad(nullptr, 0, 0, 10, 10, RGBA(255, 0, 0, 0x80));
  Quad(nullptr, 20, 0, 30, 10, RGBA(0, 255, 0, 0x81));
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(5, 5), RGBA(0, 0, 0, 255));
  EXPECT_EQ(ScreenPixel(25, 5) & 0xFFFFFF, RGBA(0, 255, 0, 0));
}
