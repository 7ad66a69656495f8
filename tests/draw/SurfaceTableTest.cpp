// The surface table without a graphics device: creation fails cleanly (no GL call without a
// context) and leaves no record behind; queries of missing surfaces answer -1.
#include <gtest/gtest.h>

#include "draw/Surface.h"
#include "render/Graphics.h"

TEST(SurfaceTable, WithoutADeviceCreationFailsAndLeavesNothing) {
  ASSERT_FALSE(g_GraphicsInitialised);
  const int before = GR_Surface_Count();
  EXPECT_EQ(GR_Surface_Create(32, 32, -1), -1);
  EXPECT_EQ(GR_Surface_Count(), before);
  EXPECT_EQ(GR_Surface_Get_Width(12345), -1);
  EXPECT_EQ(GR_Surface_Get_Texture(12345), -1);
  EXPECT_FALSE(QZKQL_surface_set_target(12345));
  EXPECT_EQ(QZKQL_surface_get_target_ext(7), -1);
}
