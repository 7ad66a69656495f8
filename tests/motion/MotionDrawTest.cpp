// Drawing paths (vertices read back from the batch) and motion grids (pixels read back from the
// screen) through the offscreen context.
#include "render/RenderFixture.h"

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/Transform3D.h"
#include "motion/MotionGrid.h"
#include "motion/Path.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"

namespace {

class MotionDrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Path_Init();
    QZKQL_draw_set_colour(0x00FF00);
    QZKQL_draw_set_alpha(1);
    GR_3D_Set_Depth(0);
    Graphics::Flush();
  }
  void TearDown() override {
    Graphics::Flush();
    Path_Quit();
    FINALIZE_Motion_Grid();
    RenderTest::TearDown();
  }
  static const SVertexPC* Verts() { return reinterpret_cast<const SVertexPC*>(SrcVerts); }
  static int Count() { return g_CurrentVertexCount; }
};

TEST_F(MotionDrawTest, PathsDrawAsOneStripMovedToTheirStart) {
  CPath* p = Path_Data(Path_Add());
  p->SetClosed(false);
  p->AddPoint(10, 10, 100);
  p->AddPoint(110, 10, 100);  // 100 long: 25 vertices
  p->Draw(50, 60, false);
  ASSERT_EQ(Count(), 25);
  EXPECT_FLOAT_EQ(Verts()[0].x, 50);
  EXPECT_FLOAT_EQ(Verts()[0].y, 60);
  EXPECT_FLOAT_EQ(Verts()[24].x, 50 + 96);
  EXPECT_EQ(Verts()[0].colour, 0xFF00FF00u);
  Graphics::Flush();
  // Closed: one more vertex, back at the start; absolute: where the path is.
  p->SetClosed(true);  // 200 long now: 50 + 1 vertices
  p->Draw(0, 0, true);
  ASSERT_EQ(Count(), 51);
  EXPECT_FLOAT_EQ(Verts()[0].x, 10);
  EXPECT_NEAR(Verts()[50].x, 10 + 200.0f / 51, 1e-3);  // on the closing side, coming back
  Graphics::Flush();
  // A path shorter than two pixels draws nothing.
  CPath* tiny = Path_Data(Path_Add());
  tiny->AddPoint(0, 0, 100);
  tiny->AddPoint(1, 0, 100);
  tiny->SetClosed(false);
  tiny->Draw(0, 0, true);
  EXPECT_EQ(Count(), 0);
}

TEST_F(MotionDrawTest, GridsDrawRedForbiddenAndGreenFreeCells) {
  const int g = Motion_Grid_Create(20, 20, 2, 1, 30, 30);
  Motion_Grid_AddCell(g, 1, 0);
  Motion_Grid_Draw(g);
  Graphics::Flush();
  EXPECT_EQ(ScreenPixel(35, 35), RGBA(0, 128, 0, 255));
  EXPECT_EQ(ScreenPixel(65, 35), RGBA(255, 0, 0, 255));
}

}  // namespace
