// A device reset and the game's render states: the newer runtime keeps the states the game set
// (blending, texture filtering), the older one starts again from the defaults.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "core/RuntimeMode.h"
#include "draw/GraphicsState.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"

namespace {

class DeviceReset : public RenderTest {
 protected:
  void TearDown() override {
    g_isVesk = saved_;
    RenderTest::TearDown();
  }
  bool saved_ = g_isVesk;
};

TEST_F(DeviceReset, NewerRuntimeKeepsTheGamesStatesOlderStartsFromTheDefaults) {
  g_InterpolatePixels = false;
  for (const bool newer : {true, false}) {
    SCOPED_TRACE(newer ? "newer runtime" : "older runtime");
    g_isVesk = newer;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    GR_D3D_Set_Texture_Interpolation(true);
    g_States.Flush();
    ASSERT_TRUE(GR_D3D_Reset());
    Graphics::Flush();
    EXPECT_EQ(newer ? 0u : 1u, g_States.GetRenderState(eRS_AlphaBlendEnable));
    EXPECT_EQ(newer, GR_D3D_Get_Texture_Interpolation());
    EXPECT_EQ(newer ? GL_FALSE : GL_TRUE, glIsEnabled(GL_BLEND));
  }
}

}  // namespace
