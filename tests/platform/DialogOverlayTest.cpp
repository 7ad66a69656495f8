// The text-input and login panels drawn over the frame: the panel, its field and its buttons land
// where the layout says, over an untouched frame around them.
#include "../render/RenderFixture.h"
#include "draw/GraphicsPerf.h"
#include "platform/DialogOverlay.h"
#include "platform/DialogPanels.h"
#include "platform/DownloadPanels.h"
#include "platform/Events.h"
#include "render/Graphics.h"
#include "render/RomDisk.h"

namespace {

class DialogOverlayDraw : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    RomDisk::Init(g_RomDisk);
    GraphicsPerf::Init();
  }
  void TearDown() override {
    // No dialog is waiting (g_idDialog is -1): the buttons only take the panels down.
    messagePanel.pressExit();
    loginPanel.pressCancel();
    RenderTest::TearDown();
  }
  static uint32_t Inside(const DialogOverlayRect& r) { return ScreenPixel(r.x + 3, r.y + r.h - 3); }
  static uint32_t Grey(uint32_t level) { return RGBA(level, level, level, 255); }
};

TEST_F(DialogOverlayDraw, TheTextPanelShowsOverTheFrameWithItsFieldAndButtons) {
  DialogOverlayLayout layout;
  EXPECT_FALSE(DialogOverlay_Layout(kWidth, kHeight, &layout));
  DialogOverlay_Draw(kWidth, kHeight);  // nothing is up: nothing drawn
  Graphics::Flush();
  EXPECT_EQ(Grey(0), ScreenPixel(kWidth / 2, kHeight / 2));

  messagePanel.mySetLabel("Your name?\nSecond line");
  messagePanel.mySetMessage("");
  messagePanel.show();
  ASSERT_TRUE(DialogOverlay_Layout(kWidth, kHeight, &layout));
  DialogOverlay_Draw(kWidth, kHeight);
  Graphics::Flush();
  const DialogOverlayRect& p = layout.panel;
  EXPECT_EQ(Grey(0), ScreenPixel(p.x - 2, p.y + p.h / 2));
  EXPECT_EQ(Grey(0), ScreenPixel(p.x + p.w + 1, p.y + p.h / 2));
  // The panel is grey; the field is darker, the buttons lighter.
  EXPECT_EQ(Grey(0x30), ScreenPixel(p.x + p.w / 2, p.y + p.h - 3));
  EXPECT_EQ(Grey(0x10), Inside(layout.fields[0]));
  EXPECT_EQ(Grey(0x5A), Inside(layout.ok));
  EXPECT_EQ(Grey(0x5A), Inside(layout.cancel));
  EXPECT_LT(layout.ok.x, layout.cancel.x);
  // Two prompt lines sit above the field, which sits above the buttons, all inside the panel.
  EXPECT_GE(layout.fields[0].y - p.y, 2 * GraphicsPerf::ms_heightFont);
  EXPECT_LT(layout.fields[0].y + layout.fields[0].h, layout.ok.y);
  EXPECT_LE(layout.ok.y + layout.ok.h, p.y + p.h);
  // The prompt's white text is drawn somewhere in its first line.
  bool lit = false;
  for (int x = p.x + 10; x < p.x + 120 && !lit; ++x)
    for (int y = p.y + 10; y < p.y + 10 + GraphicsPerf::ms_heightFont && !lit; ++y) lit = (ScreenPixel(x, y) & 0xFF) > 0xC0;
  EXPECT_TRUE(lit);
}

TEST_F(DialogOverlayDraw, TheLoginPanelHasTwoFieldsInsideItAndFitsASmallWindow) {
  loginPanel.setUsername("user");
  loginPanel.setPassword("secret");
  loginPanel.show();
  DialogOverlayLayout layout;
  ASSERT_TRUE(DialogOverlay_Layout(200, 150, &layout));
  EXPECT_EQ(2, layout.fieldCount);
  EXPECT_LT(layout.fields[0].y + layout.fields[0].h, layout.fields[1].y);
  EXPECT_LT(layout.fields[1].y + layout.fields[1].h, layout.ok.y);
  EXPECT_GE(layout.panel.x, 0);
  EXPECT_LE(layout.panel.x + layout.panel.w, 200);

  ASSERT_TRUE(DialogOverlay_Layout(kWidth, kHeight, &layout));
  DialogOverlay_Draw(kWidth, kHeight);
  Graphics::Flush();
  EXPECT_EQ(Grey(0x10), Inside(layout.fields[0]));
  EXPECT_EQ(Grey(0x10), Inside(layout.fields[1]));
  EXPECT_EQ(Grey(0x5A), Inside(layout.ok));
}

}  // namespace

namespace {

class DownloadOverlayDraw : public DialogOverlayDraw {
 protected:
  void SetUp() override {
    DialogOverlayDraw::SetUp();
    downloadSettings.hideContents();
  }
  void TearDown() override {
    downloadPanel.hide();
    downloadSettings.hideContents();
    DialogOverlayDraw::TearDown();
  }
};

TEST_F(DownloadOverlayDraw, TheDownloadPanelShowsItsProgressAndTakesNoKeys) {
  downloadPanel.show();
  downloadPanel.mySetLabel("127.0.0.1 port 51268");
  downloadPanel.mySetMessage("Connecting...");
  downloadPanel.setProgress(50, 100);
  DialogOverlayLayout layout;
  ASSERT_TRUE(DialogOverlay_Layout(kWidth, kHeight, &layout));
  EXPECT_EQ(0, layout.fieldCount);
  const DialogOverlayRect& bar = layout.progress;
  ASSERT_GT(bar.w, 0);
  EXPECT_LT(bar.y + bar.h, layout.ok.y);
  EXPECT_GT(layout.ok.w, layout.cancel.w) << "\"Change settings\" is the wider button";
  DialogOverlay_Draw(kWidth, kHeight);
  Graphics::Flush();
  // Half the bar is filled (blue), the rest is the empty field.
  EXPECT_EQ(RGBA(0x40, 0x80, 0xC0, 255), ScreenPixel(bar.x + bar.w / 4, bar.y + bar.h / 2));
  EXPECT_EQ(Grey(0x10), ScreenPixel(bar.x + bar.w * 3 / 4, bar.y + bar.h / 2));

  // The download panel takes no keys: they stay the game's.
  EXPECT_FALSE(DialogOverlay_HandleEvent(ShellEvent{ShellEventType::KeyDown, 65, 0, -1}, kWidth, kHeight));
}

}  // namespace
