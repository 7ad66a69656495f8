// Render-state translation to GL: a table of state values and the GL state they produce.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RenderStateTranslation.h"
#include "render/RenderTarget.h"

// Each test runs inside the fixture's frame bracket with the GL context current, so the glGet
// calls read live device state.
class RenderStateTranslation : public RenderTest {};

TEST_F(RenderStateTranslation, ValuesBecomeTheirGLState) {
  GLint value = 0;
  // The alpha factors are set before the colour factors; the four reads below check that the RGB
  // and alpha pairs stay separate.
  Graphics::SetRenderState(eRS_SrcBlendAlpha, eBlend_One);
  Graphics::SetRenderState(eRS_DestBlendAlpha, eBlend_SrcColour);  // as an alpha factor: source alpha
  Graphics::SetRenderState(eRS_SrcBlend, eBlend_SrcAlpha);
  Graphics::SetRenderState(eRS_DestBlend, eBlend_InvSrcAlpha);
  glGetIntegerv(GL_BLEND_SRC_RGB, &value);
  EXPECT_EQ(value, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST_RGB, &value);
  EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
  EXPECT_EQ(value, GL_ONE);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
  EXPECT_EQ(value, GL_SRC_ALPHA);

  // ZFunc goes to Less before each value so that the value is a real change and gets applied; both
  // 0 and 8 are expected to give GL_ALWAYS.
  for (const uint32_t func : {0u, 8u}) {
    Graphics::SetRenderState(eRS_ZFunc, eCmp_Less);
    Graphics::SetRenderState(eRS_ZFunc, func);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_ALWAYS) << func;
  }

  // 5 has bits 0 and 2 set, read back as red and blue writes on, green and alpha off; 15 then
  // turns all four on again.
  Graphics::SetRenderState(eRS_ColourWriteEnable, 5);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
  Graphics::SetRenderState(eRS_ColourWriteEnable, 15);

  Graphics::SetRenderState(eRS_CullMode, eCull_Clockwise);
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CCW);
  // ReapplyCullMode derives the front face again from g_RenderTargetActive, so -1 turns the same
  // cull mode's winding to CW; it is set back to 1 before going on.
  g_RenderTargetActive = -1;
  ReapplyCullMode();
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CW);
  g_RenderTargetActive = 1;
  Graphics::SetRenderState(eRS_CullMode, eCull_None);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

  // The converters are called directly: 99 falls back to GL_KEEP and 12 to GL_ZERO.
  EXPECT_EQ(ConvertStencilOp(7), static_cast<unsigned>(GL_INCR));
  EXPECT_EQ(ConvertStencilOp(99), static_cast<unsigned>(GL_KEEP));
  EXPECT_EQ(ConvertBlend(12), static_cast<unsigned>(GL_ZERO));
  // Leave the device as the state manager believes it is.
  g_States.Force();
}
