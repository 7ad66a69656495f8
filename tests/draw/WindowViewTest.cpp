// Window views and coordinate mapping: the view table's count, the letterbox of keep-aspect, which
// view a window point picks where views overlap, and the fallbacks without views or devices.
#include <gtest/gtest.h>

#include <array>

#include "core/RuntimeMode.h"
#include "draw/DrawWorld.h"
#include "draw/Surface.h"
#include "draw/WindowView.h"
#include "render/ViewPresent.h"
#include "render/Graphics.h"

namespace {

// Room views 0 and 1 visible on the screen, view 2 drawn into a surface.
bool TestRoomSize(int* w, int* h) {
  *w = 400;
  *h = 300;
  return true;
}
bool TestRoomView(int index, bool* visible, int* surface, int* camera) {
  *visible = index <= 2;
  *surface = index == 2 ? 5 : -1;
  *camera = -1;
  return true;
}
void TestMouse(int device, int* x, int* y) {
  *x = 50 + device;
  *y = 60;
}

class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorld = g_DrawWorld;
    savedPlatform = g_WindowPlatform;
    g_DrawWorld.roomSize = TestRoomSize;
    g_DrawWorld.roomView = TestRoomView;
    g_WindowPlatform.mousePosition = TestMouse;
    savedVesk = g_isVesk;
    g_DeviceWidth = g_ClientWidth = 640;
    g_DeviceHeight = g_ClientHeight = 480;
    g_ApplicationWidth = 640;
    g_ApplicationHeight = 480;
    g_KeepAspectRatio = false;
    INITIALIZE_Graphics_Window();
  }
  void TearDown() override {
    g_DrawWorld = savedWorld;
    g_WindowPlatform = savedPlatform;
    g_isVesk = savedVesk;
    g_KeepAspectRatio = false;
    GR_View_Undefine_All();
  }
  DrawWorldHooks savedWorld;
  WindowPlatformHooks savedPlatform;
  bool savedVesk;
};

// Port (x, y, 200, 200) showing the room rectangle at (vx, 0) at the same scale.
void Define(int index, float x, float y, float vx) {
  GR_Window_View_Define(index, x, y, 200, 200, vx, 0, 200, 200, 0, -1, -1);
}

}  // namespace

TEST_F(WindowViewTest, DefiningCountsEachSlotOnce) {
  Define(3, 0, 0, 0);
  Define(3, 10, 0, 0);
  EXPECT_EQ(_views_count, 1);
  GR_Window_View_UnDefine(5);
  EXPECT_EQ(_views_count, 1);
  Define(32, 0, 0, 0);
  EXPECT_EQ(_views_count, 1);
  GR_Window_View_UnDefine(3);
  EXPECT_EQ(_views_count, 0);
}

TEST_F(WindowViewTest, KeepAspectLetterbox) {
  g_KeepAspectRatio = true;
  struct Case {
    int w, h;
    std::array<int, 4> rect;
  };
  for (const Case& c : {Case{1024, 768, {0, 0, 1024, 768}}, Case{1280, 720, {160, 0, 1120, 720}},
                        Case{640, 720, {0, 120, 640, 600}}}) {
    g_DeviceWidth = g_ClientWidth = c.w;
    g_DeviceHeight = g_ClientHeight = c.h;
    std::array<int, 4> r{};
    Get_FullScreenOffset(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r, c.rect) << c.w << "x" << c.h;
  }
  g_KeepAspectRatio = false;
  std::array<int, 4> r{};
  Get_FullScreenOffset(&r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ(r, (std::array<int, 4>{0, 0, 640, 720})) << "without keep-aspect the whole window";
}

TEST_F(WindowViewTest, OverlappingViewsPickTheHighestIndex) {
  for (bool vesk : {false, true}) {
    g_isVesk = vesk;
    Define(0, 0, 0, 0);
    Define(1, 100, 100, 300);
    Define(2, 0, 0, 0);  // drawn into a surface: never picked
    EXPECT_EQ(GR_Window_Views_Get_ID(150, 150), 1) << "newer runtime " << vesk;
    EXPECT_EQ(GR_Window_Views_Get_ID(50, 50), 0) << "newer runtime " << vesk;
    EXPECT_EQ(GR_Window_Views_Get_ID(500, 400), -1) << "newer runtime " << vesk;
  }
  g_isVesk = false;
  int rx = 0, ry = 0;
  GR_Window_Views_Convert(150, 150, &rx, &ry);
  EXPECT_EQ(rx, 350) << "through view 1: 50 into its port, 300 + 50 in the room";
  EXPECT_EQ(ry, 50);
}

TEST_F(WindowViewTest, MouseFallbacks) {
  int x = -1, y = -1;
  GR_Window_Views_Mouse_Get_XY(&x, &y, 10);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // No views: the room by the ratio of room size to client size.
  GR_Window_Views_Mouse_Get_XY(&x, &y, 0);
  EXPECT_EQ(x, 50 * 400 / 640);
  EXPECT_EQ(y, 60 * 300 / 480);
  EXPECT_EQ(GR_Window_View_Mouse_Get_X(4), 0) << "an undefined view answers 0";
}
