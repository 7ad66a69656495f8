// The OpenGL view and the window layer in process, on SDL's offscreen driver: the splash fit, the
// frame bracket, the render size, the window fit and display queries with screens of the test's
// own, and the pointer and texture filter the game starts with.
#include <gtest/gtest.h>
#include <SDL.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "draw/GraphicsHost.h"
#include "draw/GraphicsState.h"
#include "draw/Window.h"
#include "draw/WindowSettings.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/GraphicsShell.h"
#include "platform/MainWindow.h"
#include "platform/PlatformServices.h"
#include "platform/Screens.h"
#include "platform/Shell.h"
#include "render/GL.h"
#include "render/GLRenderTarget.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "run/Header.h"
#include "run/MainLoop.h"
#include "run/Options.h"
#include "run/Startup.h"
#include "support/ConsoleCapture.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A PNG of w x h: the top row red, the rest white.
std::vector<unsigned char> SplashPng(int w, int h) {
  std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4), 0xFF);
  for (int x = 0; x < w; ++x) rgba[x * 4 + 1] = rgba[x * 4 + 2] = 0;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<unsigned char> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// Pixel (x, y) of the back buffer, y counted from the top.
uint32_t Pixel(int x, int y) {
  unsigned char p[4];
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Each channel within 16 of the expected colour's (the picture is filtered when stretched).
bool Near(uint32_t pixel, uint32_t expected) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > 16) return false;
  }
  return true;
}

class GLView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MemoryManager::Init();
    ASSERT_TRUE(Platform_InitVideo());
    // As the runner starts: the driver's load is under way on its own thread when the view's
    // context is made, and every test below draws through that context.
    Platform_PreloadGLDriver();
    ASSERT_TRUE(GLView_Create(kWidth, kHeight));
  }
  void SetUp() override {
    ASSERT_TRUE(GLView_ContextCreated());
    g_UseSleepTiming = true;  // the frame bracket need not wait for blanks here
  }
  void TearDown() override { g_UseSleepTiming = false; }
};

TEST_F(GLView, SplashOfFourByThreeIsCentredWithItsTopRowOnTop) {
  std::vector<unsigned char> png = SplashPng(40, 30);
  GLView_SetSplashData(png.data(), static_cast<int>(png.size()));
  GLView_BeginRender(true);
  EXPECT_EQ(0x000000u, Pixel(159, 360));
  EXPECT_EQ(0x000000u, Pixel(1120, 360));
  EXPECT_EQ(0xFFFFFFu, Pixel(161, 360));
  EXPECT_EQ(0xFFFFFFu, Pixel(1118, 360));
  // Each picture row covers 24 pixels; its middle takes that row's colour alone.
  EXPECT_PRED2(Near, Pixel(640, 12), 0xFF0000u);  // the picture's first row, at the top
  EXPECT_PRED2(Near, Pixel(640, 707), 0xFFFFFFu);
  GLView_EndRender(false);
}

// The device's texture code leaves whichever of its stages it set last active between frames; the
// splash is read from the unit it was bound on, not from unit 0.
TEST_F(GLView, SplashIsDrawnWhicheverTextureUnitIsActive) {
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE5);
  std::vector<unsigned char> png = SplashPng(40, 30);
  GLView_SetSplashData(png.data(), static_cast<int>(png.size()));
  GLView_BeginRender(true);
  EXPECT_PRED2(Near, Pixel(640, 12), 0xFF0000u);
  EXPECT_PRED2(Near, Pixel(640, 360), 0xFFFFFFu);
  GLView_EndRender(false);
  glActiveTexture(static_cast<GLenum>(active));
}

// Asked for again at another size, the window takes it and keeps its context with what was made in
// it; on the offscreen driver the whole new size is drawn, as after a size change from the shell.
TEST_F(GLView, TheWindowAskedForAgainTakesTheNewSizeAndKeepsItsContext) {
  void* const context = Platform_GLContextHandle();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  auto drawsAllOf = [](int width, int height) {
    int w = 0, h = 0;
    Platform_GetDrawableSize(&w, &h);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char p[4] = {};
    glReadPixels(width - 1, height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(255, p[1]) << "the far corner of " << width << " x " << height;
  };
  ASSERT_TRUE(Platform_CreateGLWindow("again", 1600, 900, false));
  drawsAllOf(1600, 900);
  Platform_SetWindowContentSize(kWidth, kHeight);
  drawsAllOf(kWidth, kHeight);
  EXPECT_EQ(context, Platform_GLContextHandle());
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
}

TEST_F(GLView, UndecodableSplashDrawsNothing) {
  const char garbage[] = "not a picture at all";
  GLView_SetSplashData(garbage, sizeof garbage);
  GLView_BeginRender(true);
  EXPECT_EQ(0x000000u, Pixel(640, 360));
  EXPECT_EQ(0x000000u, Pixel(10, 10));
  GLView_EndRender(false);
}

TEST_F(GLView, EndRenderWithoutFlipStillSwaps) {
  const unsigned long long before = Platform_SwapCount();
  GLView_BeginRender(false);
  GLView_EndRender(false);
  EXPECT_EQ(before + 1, Platform_SwapCount());
}

TEST_F(GLView, PendingGLErrorIsOnlyPrinted) {
  ConsoleCapture console;
  glEnable(0xFFFF);  // GL_INVALID_ENUM
  GLView_BeginRender(false);
  GLView_EndRender(false);
  EXPECT_EQ("OpenGL Error Check: beginRender 1: 0x0500\n", console.Text());
}

TEST_F(GLView, SameRenderSizeMakesNoTargetAndNoLog) {
  GLView_SetRenderSize(800, 600);
  const GLRenderTarget* target = GLView_PrimaryRenderTarget();
  ASSERT_NE(nullptr, target);
  ConsoleCapture console;
  GLView_SetRenderSize(800, 600);
  EXPECT_EQ(target, GLView_PrimaryRenderTarget());
  EXPECT_EQ("", console.Text());
  GLView_SetRenderSize(640, 480);
  EXPECT_EQ(1, console.Count("rendersize=(640.000000,480.000000)"));
  // The target asked for after a size change is one of the new size.
  target = GLView_PrimaryRenderTarget();
  ASSERT_NE(nullptr, target);
  EXPECT_EQ(640.0f, target->width());
  EXPECT_EQ(480.0f, target->height());
  EXPECT_TRUE(target->isOk());
}

TEST_F(GLView, OsInfoNamesTheContextsStrings) {
  const int map = Os_Get_Info();
  CDS_Map* m = GetDsMap(map);
  ASSERT_NE(nullptr, m);
  std::string keys, version;
  for (MapStore* e = m->FindFirst(); e != nullptr; e = m->Next(e)) {
    keys += std::string(RValue_GetText(&e->m_key)) + ";";
    if (std::string(RValue_GetText(&e->m_key)) == "gl_version_string") version = RValue_GetText(&e->m_value);
  }
  EXPECT_EQ(3, m->Size()) << keys;
  EXPECT_EQ(std::string(ViewPresent_GLVersion()), version);
  DestroyDsMap(map);
}

// Screens of the test's own: one of 1440 x 900 whose visible part is 1440 x 800, and a second to
// its right.
ScreenRect TestFrame(int i) { return i == 0 ? ScreenRect{0, 0, 1440, 900} : ScreenRect{1440, 100, 1920, 1080}; }
ScreenRect TestVisible(int i) { return i == 0 ? ScreenRect{0, 25, 1440, 800} : TestFrame(i); }

class Window : public GLView {
 protected:
  void SetUp() override {
    GLView::SetUp();
    saved_ = g_Screens;
    g_Screens = ScreenQuery{[] { return 2; }, TestFrame, TestVisible, [](int, bool) { return 96.0f; }};
  }
  void TearDown() override {
    g_Screens = saved_;
    Platform_SetWindowMinimumSize(0, 0);
    GLView::TearDown();
  }
  ScreenQuery saved_{};
};

TEST_F(Window, ContentFitsTheScreenLeavingTheMinimumHeight) {
  Platform_SetWindowMinimumSize(100, 200);
  g_InitialScreenSizeX = 1024;
  g_InitialScreenSizeY = 768;
  testing::internal::CaptureStdout();
  setContentSize();
  EXPECT_EQ("Setting content size to 800.000000 600.000000\n", testing::internal::GetCapturedStdout());
}

TEST_F(Window, SetWindowSizeWithTheCurrentSizeDoesNothing) {
  g_WindowWidth = 1024;
  g_WindowHeight = 768;
  g_InitialScreenSizeX = 333;
  ConsoleCapture console;
  testing::internal::CaptureStdout();
  SetWindowSize(1024, 768);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ("", console.Text());
  EXPECT_EQ(333, g_InitialScreenSizeX);
}

TEST_F(Window, VisibleRectsOfARectangleOutsideEveryScreen) {
  double* rects = nullptr;
  ASSERT_EQ(2, Display_Get_Visible_Rects(&rects, 5000, 5000, 6000, 6000));
  const double expected[16] = {0, 0, 0, 0, 0, 0, 1440, 900, 0, 0, 0, 0, 1440, 100, 3360, 1180};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], rects[i]) << "slot " << i;
  std::free(rects);

  ASSERT_EQ(2, Display_Get_Visible_Rects(&rects, 1000, 0, 2000, 500));
  const double overlap[8] = {1000, 0, 1440, 500, 1440, 100, 2000, 500};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(overlap[i], rects[i]) << "slot " << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(overlap[4 + i], rects[8 + i]) << "slot " << 8 + i;
  std::free(rects);
}

TEST_F(Window, QuotedNamesLoseTheirQuotes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"\"Tolvic\"", "Tolvic"}, {"\"Tolvic", "Tolvi"}, {"Tolvic\"", "Tolvic\""}, {"\"", ""}};
  char out[512];
  for (const Case& c : cases) {
    RemoveBeginingAndEndQuotes(c.in, out);
    EXPECT_STREQ(c.out, out) << c.in;
  }
  const std::string longName(600, 'x');
  RemoveBeginingAndEndQuotes(longName.c_str(), out);
  EXPECT_EQ(511u, std::string(out).size());
}

// The drawing layer's window built-ins reach the main window once the shell installs its side:
// a size the screen holds is taken as asked and reads back after the next frame, a larger one is
// fitted to the screen, and the caption loses its quotes.
TEST_F(Window, WindowBuiltinsDriveTheMainWindow) {
  const GraphicsShellHooks savedHooks = g_GraphicsShell;
  GraphicsShell_Install();
  Platform_SetWindowMinimumSize(100, 200);
  const auto frame = [] {
    GLView_BeginRender(false);
    GLView_EndRender(true);
  };
  const ScreenQuery small = g_Screens;
  ScreenQuery large = small;
  large.frame = [](int) { return ScreenRect{0, 0, 2560, 1440}; };
  large.visibleFrame = [](int) { return ScreenRect{0, 25, 2560, 1415}; };
  g_Screens = large;
  GR_Window_Set_Size(1639, 921);
  frame();
  EXPECT_EQ(1639, GR_Window_Get_Width());
  EXPECT_EQ(921, GR_Window_Get_Height());
  EXPECT_EQ(1639, g_DeviceWidth);
  EXPECT_EQ(921, g_DeviceHeight);
  double w = 0, h = 0;
  GLView_GetRenderSize(&w, &h);
  EXPECT_EQ(1639.0, w);
  EXPECT_EQ(921.0, h);

  // 2880 x 1400 on a visible 1440 x 800 less the minimum height of 200: halved to 1440 x 700 for
  // the width, then cut to 1234 x 600 for the height.
  g_Screens = small;
  GR_Window_Set_Size(2880, 1400);
  frame();
  EXPECT_EQ(1234, GR_Window_Get_Width());
  EXPECT_EQ(600, GR_Window_Get_Height());
  EXPECT_EQ(1234, g_WindowWidth);
  EXPECT_EQ(600, wind_regionheight);

  GR_Window_Set_Position(40, 60);
  EXPECT_EQ(40, GR_Window_Get_X());

  GR_Window_Set_Caption("\"Tolvic\"", true);
  EXPECT_STREQ("Tolvic", DisplayedGameName());

  g_Screens = large;
  GR_Window_Set_Size(kWidth, kHeight);
  frame();
  EXPECT_EQ(kWidth, GR_Window_Get_Width());
  g_GraphicsShell = savedHooks;
}

// The size limits the game set bound the window's size changes; a maximum counts once positive.
TEST_F(Window, SizeChangesKeepToTheGamesLimits) {
  const uint32_t savedFlags = g_InitialScreenFlags;
  g_InitialScreenFlags = 0x40;  // sizeable: the user's sizes count
  GR_Window_Set_Min_Width(900);
  GR_Window_Set_Max_Height(450);
  Platform_SetWindowContentSize(700, 600);
  mainWindowResized(700, 600);
  int w = 0, h = 0;
  Platform_GetClientSize(&w, &h);
  EXPECT_EQ(900, w);
  EXPECT_EQ(450, h);
  GR_Window_Set_Min_Width(-1);
  GR_Window_Set_Max_Height(0);
  Platform_SetWindowContentSize(700, 600);
  mainWindowResized(700, 600);
  Platform_GetClientSize(&w, &h);
  EXPECT_EQ(700, w);
  EXPECT_EQ(600, h);
  GR_Window_Set_Max_Height(-1);
  Platform_SetWindowContentSize(kWidth, kHeight);
  g_InitialScreenFlags = savedFlags;
}

// A window that may go full screen stays resizable to the window manager, which takes it to full
// screen by giving it its screen's size; when the game's window is not sizeable, any other size the
// user gives it is put back to its content size, and the screen's size (full screen) is kept.
TEST_F(Window, AFixedWindowTakesTheScreenButNotTheUsersSize) {
  const uint32_t savedFlags = g_InitialScreenFlags;
  const bool savedSetup = PassedInitialSetup;
  g_InitialScreenFlags = 0x80;  // full-screen switching allowed, not sizeable
  PassedInitialSetup = true;
  g_InitialScreenSizeX = 800;
  g_InitialScreenSizeY = 500;
  setContentSize();
  const auto size = [] {
    int w = 0, h = 0;
    Platform_GetClientSize(&w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
  };
  Platform_SetWindowContentSize(900, 560);
  mainWindowResized(900, 560);
  EXPECT_EQ("800x500", size());
  Platform_SetWindowContentSize(1440, 900);  // the test's screen 0
  mainWindowResized(1440, 900);
  EXPECT_EQ("1440x900", size());
  g_InitialScreenFlags = 0xC0;  // sizeable too: the user's size stands
  Platform_SetWindowContentSize(900, 560);
  mainWindowResized(900, 560);
  EXPECT_EQ("900x560", size());
  g_InitialScreenFlags = savedFlags;
  PassedInitialSetup = savedSetup;
  Platform_SetWindowContentSize(kWidth, kHeight);
}

// A device reset brings the window's full-screen state in line with the runner's flag, both ways,
// where the game's options allow switching (screen flag 0x80); leaving full screen gives the window
// its content size back. (The hidden test window keeps its size in full screen; the whole runner's
// test sees the drawable change.)
TEST_F(Window, DeviceResetSwitchesFullScreenBothWays) {
  const GraphicsShellHooks savedHooks = g_GraphicsShell;
  const uint32_t savedFlags = g_InitialScreenFlags;
  GraphicsShell_Install();
  const auto frame = [] {
    GLView_BeginRender(false);
    GLView_EndRender(true);
  };
  g_InitialScreenSizeX = 800;
  g_InitialScreenSizeY = 500;
  GR_Window_Set_Size(800, 500);
  frame();
  ASSERT_EQ(800, g_DeviceWidth);
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "switching allowed" : "switching not allowed");
    g_InitialScreenFlags = allowed ? 0x80u : 0u;
    GR_Window_Set_FullScreen(true);
    ASSERT_TRUE(Graphics::GraphicsReset());
    frame();
    EXPECT_EQ(allowed, Platform_IsFullScreen());
    GR_Window_Set_FullScreen(false);
    ASSERT_TRUE(Graphics::GraphicsReset());
    frame();
    EXPECT_FALSE(Platform_IsFullScreen());
    EXPECT_EQ(800, g_DeviceWidth);
    EXPECT_EQ(500, g_DeviceHeight);
  }
  g_InitialScreenFlags = savedFlags;
  GR_Window_Set_Size(kWidth, kHeight);
  frame();
  g_GraphicsShell = savedHooks;
}

// The shell hides the pointer when it applies the window options, unless the header's flags show
// it; preparing the game then gives the window the options' choice, the default cursor (0) or none
// (-1), down to the system's pointer, and the texture filter of their interpolation flag.
TEST_F(Window, TheOptionsChooseThePointerAndFilterTheGameStartsWith) {
  const GraphicsShellHooks savedHooks = g_GraphicsShell;
  const uint32_t savedFlags = g_InitialScreenFlags;
  const bool savedSetup = PassedInitialSetup, savedShow = option_showcursor, savedInterpolate = option_interpolate;
  const bool savedPixels = g_InterpolatePixels;
  const int savedSync = g_Sync;
  GraphicsShell_Install();
  struct Case {
    const char* what;
    uint32_t screenFlags;  // bit 5: the header shows the cursor
    bool showCursor, interpolate;
  };
  const Case cases[] = {
      {"the game's own: header hides, options show", 0xD0, true, false},
      {"header hides, options hide", 0xD0, false, true},
      {"header shows, options hide", 0xF0, false, false},
      {"header shows, options show", 0xF0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showMouseCursor();
    g_InitialScreenFlags = c.screenFlags;
    setWindowOptions();
    EXPECT_EQ((c.screenFlags & 0x20) == 0, g_CursorHidden) << "the shell at window creation";
    option_showcursor = c.showCursor;
    option_interpolate = c.interpolate;
    Game_Prepare();
    EXPECT_EQ(c.showCursor ? 0 : -1, GR_Window_Get_Cursor());
    EXPECT_EQ(!c.showCursor, g_CursorHidden);
    EXPECT_EQ(c.showCursor ? SDL_ENABLE : SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_EQ(c.interpolate, GR_D3D_Get_Texture_Interpolation());
  }
  GR_Window_Set_Cursor(0);
  GR_D3D_Set_Texture_Interpolation(savedPixels);
  g_InitialScreenFlags = savedFlags;
  PassedInitialSetup = savedSetup;
  option_showcursor = savedShow;
  option_interpolate = savedInterpolate;
  g_InterpolatePixels = savedPixels;
  g_Sync = savedSync;
  g_GraphicsShell = savedHooks;
}

}  // namespace
