// The runner-drawn message window on a real OpenGL context: its layout, its drawing over the frame,
// the blocking calls driven by SDL events pushed into the real queue, the shell's tick while it is
// up, and the high-score typing hook.
#include <SDL.h>

#include <string>
#include <vector>

#include "../render/RenderFixture.h"
#include "draw/Colour.h"
#include "draw/GraphicsPerf.h"
#include "draw/GraphicsText.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/FrameTimer.h"
#include "platform/InputCapture.h"
#include "platform/MessageWindow.h"
#include "render/Graphics.h"
#include "render/RomDisk.h"
#include "run/InputState.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "sprite/Font.h"

namespace {

int g_passes = 0;
// The blocking loop's pause: counts the passes and, should the window never go down, quits the
// application after 40 so that a broken test ends.
void CountingSleep(int64_t) {
  if (++g_passes == 40) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
}

class MessageWindow : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    RomDisk::Init(g_RomDisk);
    Font_Init();
    GraphicsPerf::Init();
    ShellEvent e;
    while (Platform_PollEvent(&e)) {
    }
    clearKeys();
    g_DoMouseButton = 0;
    g_passes = 0;
    g_pShellSleep = CountingSleep;
    g_UseSleepTiming = true;
    windowMessage = _windowMessage{};
    delegate_.engineState = ENGINE_RUNNING;
    macRunnerDelegate = &delegate_;
    Run_Running = true;
    Run_Paused = false;
  }
  void TearDown() override {
    macRunnerDelegate = nullptr;
    Run_Running = false;
    Run_Paused = false;
    g_UseSleepTiming = false;
    windowMessage = _windowMessage{};
    IO_String_Set("");
    RenderTest::TearDown();
  }

  static void Key(SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
  }
  static void Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
  // The mouse as the message frame reads it: pointer at (x, y), the left button down or not.
  static void PointerAt(int x, int y, bool down) {
    g_MouseX = x;
    g_MouseY = y;
    g_DoMouseButton = down ? 1 : 0;
    updateEvents();
  }
  // One message frame drawn into the fixture's frame (no swap), then flushed for reading.
  static void DrawFrame() {
    updateRenderMessageWindow();
    Graphics::Flush();
  }
  static uint32_t Grey(uint32_t level) { return RGBA(level, level, level, 255); }

  Mac_RunnerAppDelegate delegate_;
};

TEST_F(MessageWindow, ButtonsAreSpacedAndSizedForTheirCountAndMode) {
  struct Case {
    int n, mode, spacing, width;
    std::vector<int> centres;
  };
  const Case cases[] = {
      {1, 0, 100, 200, {200}},            // one button: centred, half the width
      {2, 0, 133, 99, {133, 266}},        // two: three quarters of the spacing, not 0
      {3, 0, 100, 75, {100, 200, 300}},   // three: the same rule
      {1, 1, 100, 200, {300}},            // text input: "Ok" at three quarters of the width
  };
  for (const Case& c : cases) {
    windowMessage.messageMode = c.mode;
    const int s = messageGetInterButtonDist(c.n, 400);
    EXPECT_EQ(c.spacing, s) << c.n;
    EXPECT_EQ(c.width, messageGetButtonWidth(c.n, 400, s)) << c.n;
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(c.centres[i], messageGetButtonCentreX(i, c.n, 400)) << c.n << " " << i;
  }
  EXPECT_EQ(20, messageGetButtonHeight());

  // The default window is centred and half the render size; set fields win.
  MessageRect r = getMesageWindowRect(640, 480);
  EXPECT_EQ(160, r.x);
  EXPECT_EQ(120, r.y);
  EXPECT_EQ(320, r.w);
  EXPECT_EQ(240, r.h);
  windowMessage.positionX = 10;
  windowMessage.height = 50;
  r = getMesageWindowRect(640, 480);
  EXPECT_EQ(10, r.x);
  EXPECT_EQ(120, r.y);
  EXPECT_EQ(50, r.h);
}

TEST_F(MessageWindow, DrawsAGreyBoxWithAButtonThatLightsUnderThePointer) {
  const uint32_t colour = GR_Draw_Get_Color();
  windowMessage.message = "Hello";
  windowMessage.button[0].text = "Ok";
  enterMessageWindowMode(0);
  EXPECT_TRUE(Run_Paused);
  // In 640 x 480 the window is (160, 120, 320, 240); one button: spacing 80, width 160, centred
  // (at x 240 .. 400), 20 high, 20 above the bottom (y 320 .. 340).
  PointerAt(5, 5, false);
  DrawFrame();
  EXPECT_EQ(Grey(0), ScreenPixel(150, 200));
  EXPECT_EQ(Grey(128), ScreenPixel(170, 300));
  EXPECT_EQ(Grey(64), ScreenPixel(250, 335));
  EXPECT_EQ(Grey(128), ScreenPixel(235, 335));
  EXPECT_EQ(colour, GR_Draw_Get_Color()) << "the game's colour is put back";

  PointerAt(250, 335, false);
  DrawFrame();
  EXPECT_EQ(RGBA(192, 192, 255, 255), ScreenPixel(250, 335));
  PointerAt(250, 335, true);
  DrawFrame();
  EXPECT_EQ(Grey(192), ScreenPixel(250, 335));
  EXPECT_TRUE(windowMessage.bIsInMessageMode);
  PointerAt(250, 335, false);  // released over it: a click
  DrawFrame();
  EXPECT_FALSE(windowMessage.bIsInMessageMode);
  EXPECT_FALSE(Run_Paused);
}

TEST_F(MessageWindow, GetStringTakesTypedKeysOncePerPressAndEnterReturnsTheText) {
  Key(SDL_SCANCODE_A);
  Key(SDL_SCANCODE_1);
  Key(SDL_SCANCODE_DELETE);
  Key(SDL_SCANCODE_RETURN);
  char out[16];
  Message_GetString("Name?", "", out, sizeof out);
  EXPECT_STREQ("A", out);
  EXPECT_LT(g_passes, 40);
  EXPECT_FALSE(windowMessage.bIsInMessageMode);
  EXPECT_FALSE(Run_Paused);
  EXPECT_EQ(0, g_mac_keysDownEdge[13]) << "the view's keys are cleared at the end";

  // The answer is cut to the buffer, at a character boundary.
  Key(SDL_SCANCODE_RETURN);
  char small[5];
  Message_GetString("Name?", "ab\xC3\xA9xyz", small, sizeof small);
  EXPECT_STREQ("ab\xC3\xA9", small);
  Key(SDL_SCANCODE_RETURN);
  Message_GetString("Name?", "ab\xC3\xA9xyz", small, 4);
  EXPECT_STREQ("ab", small);
}

TEST_F(MessageWindow, APressOutsideAButtonReleasedOverItIsAClick) {
  // The one button of a message in 640 x 480 lies at x 240 .. 400, y 320 .. 340.
  Mouse(SDL_MOUSEBUTTONDOWN, 20, 20);
  Mouse(SDL_MOUSEMOTION, 300, 330);
  Mouse(SDL_MOUSEBUTTONUP, 300, 330);
  EXPECT_EQ(0, Message_ShowMessage("Continue?", "Yes", "", ""));
  EXPECT_LT(g_passes, 40);
  EXPECT_EQ(ENGINE_RUNNING, delegate_.engineState);
  EXPECT_FALSE(windowMessage.bIsInMessageMode);
}

TEST_F(MessageWindow, AMessageWithoutButtonsShowsOkAndQuittingEndsTheWait) {
  // Nothing is clicked: the quit pushed after 40 passes takes the window down.
  EXPECT_EQ(0, Message_ShowMessage("No buttons", "", "", ""));
  EXPECT_EQ("Ok", windowMessage.button[0].text);
  EXPECT_EQ(40, g_passes);
  EXPECT_FALSE(windowMessage.bIsInMessageMode);
  EXPECT_FALSE(Run_Paused);
}

TEST_F(MessageWindow, WhileTheGameQuitsAMessageReturnsAtOnce) {
  Run_Running = false;
  ConsoleCapture console;
  EXPECT_EQ(0, Message_ShowMessage("Bye", "Ok", "", ""));
  EXPECT_EQ(0, g_passes);
  EXPECT_EQ(1, console.Count("Messages are disabled whilst game is quitting on Mac (Bye)"));
}

int g_frames = 0;
int CountFrame() { return ++g_frames, 60; }

TEST_F(MessageWindow, EachTickDrawsTheWindowInPlaceOfAGameFrame) {
  const ShellRunner saved = g_ShellRunner;
  g_ShellRunner.process = CountFrame;
  g_frames = 0;
  windowMessage.button[0].text = "Ok";
  enterMessageWindowMode(0);
  EXPECT_TRUE(g_ShellRunHooks.messageWindowShown());  // the debugger's Pause and Step are refused
  delegate_.timerFunc();
  delegate_.timerFunc();
  EXPECT_EQ(0, g_frames);
  EXPECT_TRUE(Run_Paused);
  exitMessageWindowMode();
  EXPECT_FALSE(g_ShellRunHooks.messageWindowShown());
  delegate_.timerFunc();
  EXPECT_EQ(1, g_frames);
  g_ShellRunner = saved;
}

TEST_F(MessageWindow, HighScoreCharactersComeFromThePressedEdges) {
  IO_String_Set("");
  g_mac_keysDownEdge[65] = g_mac_keysDownEdge[49] = 1;
  g_mac_keysDownEdge[20] = 1;  // below 28: neither typed nor cleared
  processHighScoreChars();
  EXPECT_STREQ("1A", IO_String_Get()) << "ascending key order";
  EXPECT_EQ(0, g_mac_keysDownEdge[65]);
  EXPECT_EQ(0, g_mac_keysDownEdge[49]);
  EXPECT_EQ(1, g_mac_keysDownEdge[20]);
  g_mac_keysDownEdge[20] = 0;

  g_mac_keysDownEdge[46] = 1;
  processHighScoreChars();
  EXPECT_STREQ("1", IO_String_Get());

  // The string stops at 1024 characters.
  IO_String_Set(std::string(1023, 'x').c_str());
  g_mac_keysDownEdge[66] = 1;
  processHighScoreChars();
  g_mac_keysDownEdge[67] = 1;
  processHighScoreChars();
  const std::string text = IO_String_Get();
  EXPECT_EQ(1024u, text.size());
  EXPECT_EQ('B', text.back());
}

}  // namespace
