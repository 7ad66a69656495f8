// The graphics state front's pending states and view extents, without a device.
#include <gtest/gtest.h>

#include <cstring>

#include "draw/GraphicsState.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"

namespace {

class GraphicsStateTest : public ::testing::Test {
 protected:
  void SetUp() override { g_States.Reset(); }
};

// Fog start and end are kept as raw float bits in the render states, so the expected values are
// compared as bit patterns.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(GraphicsStateTest, ViewAreaExtents) {
  // The 200 by 100 area centred at (100, 50) and turned by 90 degrees spans half-widths of 50 and
  // 100, giving x from 50 to 150 and y from -50 to 150.
  GR_D3D_Set_View_Area(0, 0, 200, 100, 90);
  EXPECT_NEAR(g_roomExtents[0], 50, 1e-3f);
  EXPECT_NEAR(g_roomExtents[1], -50, 1e-3f);
  EXPECT_NEAR(g_roomExtents[2], 150, 1e-3f);
  EXPECT_NEAR(g_roomExtents[3], 150, 1e-3f);
  EXPECT_EQ(g_ViewAreaA, 90.0f);
  // Changing the area marks the transformed extents as needing a recompute.
  EXPECT_TRUE(g_transRoomExtentsDirty);

  // A tiny angle counts as none: the unrotated rectangle with its margin.
  GR_D3D_Set_View_Area(10, 20, 200, 100, 0.0005f);
  // The unrotated rectangle is widened by 0.999 on each side: 10 - 0.999 on the left and 20 + 100
  // + 0.999 at the bottom.
  EXPECT_FLOAT_EQ(g_roomExtents[0], 10 - 0.999f);
  EXPECT_FLOAT_EQ(g_roomExtents[3], 120.999f);

  // With the identity world matrix the transformed extents are the extents truncated.
  float saved[16];
  std::memcpy(saved, m_CurrentMatrix[eMatrix_World], sizeof saved);
  // Entries 0, 5, 10 and 15 are 1, which makes the identity; the test's world matrix is saved
  // first and restored at the end.
  for (int i = 0; i < 16; ++i) m_CurrentMatrix[eMatrix_World][i] = i % 5 == 0 ? 1.0f : 0.0f;
  GR_D3D_Set_View_Area(0, 0, 640, 480, 0);
  UpdateTransRoomExtents();
  // The update clears the dirty flag.
  EXPECT_FALSE(g_transRoomExtentsDirty);
  EXPECT_EQ(g_transRoomExtents[0], 0.0f);
  EXPECT_EQ(g_transRoomExtents[1], 0.0f);
  EXPECT_EQ(g_transRoomExtents[2], 640.0f);
  EXPECT_EQ(g_transRoomExtents[3], 480.0f);
  // A world translated by (100, 0) sees the room shifted back.
  m_CurrentMatrix[eMatrix_World][12] = 100;
  // Dirtying first makes the update that follows produce the shifted extents checked below.
  DirtyRoomExtents();
  UpdateTransRoomExtents();
  EXPECT_EQ(g_transRoomExtents[0], -100.0f);
  EXPECT_EQ(g_transRoomExtents[2], 540.0f);
  std::memcpy(m_CurrentMatrix[eMatrix_World], saved, sizeof saved);
}

TEST_F(GraphicsStateTest, FogSetsItsStates) {
  // Fog gets its switch, table mode 3, the colour with full alpha, and start and end as float
  // bits.
  GR_D3D_Set_Fog(true, 0x0000FF, 10, 200);
  EXPECT_EQ(g_States.GetRenderState(eRS_FogEnable), 1u);
  EXPECT_EQ(g_States.GetRenderState(eRS_FogTableMode), 3u);
  EXPECT_EQ(g_States.GetRenderState(eRS_FogColour), 0xFF0000FFu);
  EXPECT_EQ(g_States.GetRenderState(eRS_FogStart), Bits(10.0f));
  EXPECT_EQ(g_States.GetRenderState(eRS_FogEnd), Bits(200.0f));
  GR_D3D_Set_Fog(false, 0, 0, 0);
  EXPECT_EQ(g_States.GetRenderState(eRS_FogEnable), 0u);
}

TEST_F(GraphicsStateTest, BlendModesAndSamplerSwitches) {
  // Each row lists a mode with its source and destination factors; 7 and -1 fall back to the same
  // factors as 0, and the alpha factors mirror the colour ones.
  const int modes[][3] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}, {-1, 5, 6}};
  for (const auto& m : modes) {
    GR_D3D_Set_Blend(m[0]);
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), static_cast<uint32_t>(m[1])) << m[0];
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), static_cast<uint32_t>(m[2])) << m[0];
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlendAlpha), static_cast<uint32_t>(m[1])) << m[0];
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlendAlpha), static_cast<uint32_t>(m[2])) << m[0];
  }
  GR_D3D_Set_Texture_Interpolation(false);
  // Repeat reaches stages 0 to 7, while stage 8 is out of range and reads as false.
  GR_D3D_Set_Texture_Repeat(true);
  EXPECT_TRUE(GR_D3D_Get_Texture_Repeat());
  EXPECT_TRUE(GR_D3D_Get_Texture_Repeat_Ext(7));
  EXPECT_FALSE(GR_D3D_Get_Texture_Repeat_Ext(8));
  EXPECT_FALSE(GR_D3D_Get_Texture_Interpolation());
  // The extended call changes only stage 0, so stage 1's magnification filter stays 0.
  GR_D3D_Set_Texture_Interpolation_Ext(0, true);
  EXPECT_TRUE(GR_D3D_Get_Texture_Interpolation());
  EXPECT_EQ(g_States.GetSamplerState(1, eSS_MagFilter), 0u);
  GR_D3D_Set_Culling(true);
  EXPECT_EQ(g_States.GetRenderState(eRS_CullMode), 2u);
}

TEST_F(GraphicsStateTest, FrameBracketsNeedAnOpenDevice) {
  const bool open = g_GraphicsInitialised;
  // With the device flag cleared, both frame calls must fail; the flag is restored after.
  g_GraphicsInitialised = false;
  EXPECT_FALSE(GR_D3D_Start_Frame());
  EXPECT_FALSE(GR_D3D_Finish_Frame(true));
  g_GraphicsInitialised = open;
}

}  // namespace
