// The menu screens' art against the places the game's code draws at, drawn on OpenGL: the yes/no
// prompts' cursors point at their words rather than cover them and the boxes hide what lies
// behind them; the title's entries stand on their cursor's rows; in the hub the statistics'
// "BEST RUNS" keeps clear of the heading and its panel leaves room left of the text, and icons
// stand beside the coin and star counts; the window sizes on the options screen stay inside the
// prompt boxes that open over them; the cosmetics and character names sit inside their name boxes.
#include <algorithm>
#include <vector>

#include "GLPlayFixture.h"

namespace {

using namespace play_test;

const kql::Builtin fLayerId("layer_get_id");
const kql::Builtin fLayerVisible("layer_set_visible");
const kql::Builtin fLayerElements("layer_get_all_elements");
const kql::Builtin fElementSprite("layer_sprite_get_sprite");
const kql::Builtin fElementX("layer_sprite_get_x");
const kql::Builtin fElementY("layer_sprite_get_y");
const kql::Builtin fArrayLength("array_length");
const kql::Builtin fArrayGet("array_get");
const kql::Global gRoomFrom("room_from");
const kql::Var vCurrentChoice("currentChoice");
const kql::Var vTolvicPalNo("tolvicPalNo");
const kql::Var vCharacter("character");

constexpr int W = kGameGLWidth, H = kGameGLHeight;
constexpr uint32_t kWhite = GameGL_RGBA(255, 255, 255);

// The bounding box of the window pixels a test picks.
struct Box {
  int left = W, top = H, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
  bool Meets(const Box& o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
  void Add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};
template <typename Pick>
Box BoxOf(const std::vector<uint32_t>& pixels, Pick pick) {
  Box b;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (pick(pixels[static_cast<size_t>(y * W + x)], x, y)) b.Add(x, y);
  return b;
}
bool Painted(uint32_t pixel, int, int) { return (pixel & 0xFFFFFFu) != 0; }

class MenuLayout : public GLPlay {
 protected:
  // The window after drawing one sprite alone at (x, y) over black.
  std::vector<uint32_t> Alone(int sprite, double x, double y) {
    GameGL_BeginFrame();
    s_.call(fDrawSprite, sprite, 0, x, y);
    GameGL_EndFrame();
    return GameGL_Pixels(0, 0, W, H);
  }
  // The place of the room's picture of the sprite on the layer; fails when there is none.
  bool Picture(const char* layer, int sprite, double* x, double* y) {
    const kql::Value elements = s_.call(fLayerElements, s_.call(fLayerId, layer));
    for (int i = 0; i < kql::Int(s_.call(fArrayLength, elements)); ++i) {
      const kql::Value e = s_.call(fArrayGet, elements, i);
      if (kql::Int(s_.call(fElementSprite, e)) != sprite) continue;
      *x = kql::Num(s_.call(fElementX, e));
      *y = kql::Num(s_.call(fElementY, e));
      return true;
    }
    return false;
  }
  Box PictureBox(const char* layer, int sprite) {
    double x = 0, y = 0;
    EXPECT_TRUE(Picture(layer, sprite, &x, &y)) << "no picture of sprite " << sprite << " on " << layer;
    return BoxOf(Alone(sprite, x, y), Painted);
  }
  int First(int object) { return kql::Int(s_.call(fFind, object, 0)); }
  // Out of the run the fixture starts in: its pause object reads the play room's controller, and
  // the hub's arrival transition would cover the screen.
  void LeaveTheRun() {
    for (int o : {obj::oPause, obj::oTransLoadingPrepare}) s_.call(fInstanceDestroy, o);
    GameWorld_RemoveMarked();
  }
  double At(int object, const kql::Var& v) { return kql::Num(s_.get(First(object), v)); }
};

// Each yes/no prompt with its cursor at yes (x 576) and no (x 736): no white of the words lies
// under the cursor, a word begins within 60 pixels right of its tip, and the box shown in its room
// looks as it does drawn alone over black: nothing behind it shows through.
TEST_F(MenuLayout, PromptCursorsPointAtTheirWordsAndTheBoxesHideWhatIsBehind) {
  struct Prompt {
    int room;
    const char* layer;
    int box, cursor;
  };
  const Prompt prompts[] = {
      {rm::roomOptions, "instExitPrompt", obj::oOptionsExitPrompt, obj::oOptionsExitPromptCursor},
      {rm::roomOptions, "instReallyPrompt", obj::oOptionsReallyPrompt, obj::oOptionsReallyPromptCursor},
      {rm::roomPrepare, "instExitPrompt", obj::oPrepareExitPrompt, obj::oPrepareExitPromptCursor},
  };
  for (const Prompt& p : prompts) {
    GameWorld_EnterRoom(p.room);
    LeaveTheRun();
    const int boxSprite = kql::Int(s_.get(First(p.box), vSpriteIndex));
    const std::vector<uint32_t> box = Alone(boxSprite, At(p.box, vX), At(p.box, vY));
    const double cursorY = At(p.cursor, vY);
    const int cursorSprite = kql::Int(s_.get(First(p.cursor), vSpriteIndex));
    for (int tip : {576, 736}) {
      const Box cursor = BoxOf(Alone(cursorSprite, tip, cursorY), Painted);
      ASSERT_FALSE(cursor.Empty());
      const Box under = BoxOf(box, [&](uint32_t c, int x, int y) {
        return c == kWhite && x >= cursor.left && x <= cursor.right && y >= cursor.top && y <= cursor.bottom;
      });
      EXPECT_TRUE(under.Empty()) << p.layer << ": the cursor at " << tip << " covers its word";
      const Box word = BoxOf(box, [&](uint32_t c, int x, int y) {
        return c == kWhite && x > tip && x <= tip + 60 && y >= cursor.top && y <= cursor.bottom;
      });
      EXPECT_FALSE(word.Empty()) << p.layer << ": no word beside the cursor at " << tip;
    }
    s_.call(fLayerVisible, s_.call(fLayerId, p.layer), kql::Bool(true));
    Frame();
    const std::vector<uint32_t> shown = GameGL_Pixels(0, 0, W, H);
    const Box cursor = BoxOf(Alone(cursorSprite, At(p.cursor, vX), cursorY), Painted);
    const Box outline = BoxOf(box, Painted);
    int differ = 0;
    for (int y = outline.top; y <= outline.bottom; ++y)
      for (int x = outline.left; x <= outline.right; ++x) {
        const bool underCursor = x >= cursor.left && x <= cursor.right && y >= cursor.top && y <= cursor.bottom;
        const size_t at = static_cast<size_t>(y * W + x);
        differ += !underCursor && shown[at] != box[at] ? 1 : 0;
      }
    EXPECT_EQ(0, differ) << p.layer << ": pixels behind the box show through it";
  }
}

// The title's four entries: the words right of each cursor place (x 192 or 736, y 544 or 640, the
// arrow's tip and middle) are centred on the cursor's row.
TEST_F(MenuLayout, TitleEntriesStandOnTheirCursorsRows) {
  s_.setGlobal(gRoomFrom, kql::Real(11));  // come from start-up: the cursor's place reads it
  GameWorld_EnterRoom(rm::roomTitleScreen);
  double x = 0, y = 0;
  ASSERT_TRUE(Picture("Assets", spr::sTitleMenuLabels, &x, &y));
  const std::vector<uint32_t> labels = Alone(spr::sTitleMenuLabels, x, y);
  for (int tip : {192, 736})
    for (int row : {544, 640}) {
      const Box word = BoxOf(labels, [&](uint32_t c, int px, int py) {
        return c == kWhite && px > tip && px < tip + 400 && py > row - 40 && py < row + 40;
      });
      ASSERT_FALSE(word.Empty()) << tip << ", " << row;
      EXPECT_NEAR(row, (word.top + word.bottom) / 2.0, 4) << "the entry right of " << tip << ", " << row;
    }
}

// The hub: the statistics screen's "BEST RUNS" keeps clear of the PREPARE heading and of the
// statistics panel, the panel reaches at least 8 pixels left of the text (drawn from the object's
// x), and an icon stands just left of each of the coin and star counts, level with it.
TEST_F(MenuLayout, TheHubsHeadingStatisticsAndCountsHaveRoom) {
  GameWorld_EnterRoom(rm::roomPrepare);
  const Box heading = PictureBox("Assets", spr::sHubTitle);
  const Box bestRuns = PictureBox("layerStatsAssets", spr::sLadderPanel);
  const double statsX = At(obj::oPrepareStats, vX);
  const Box panel = BoxOf(Alone(spr::sStatsPanel, statsX, At(obj::oPrepareStats, vY)), Painted);
  EXPECT_FALSE(bestRuns.Meets(heading)) << "BEST RUNS overlaps the heading";
  EXPECT_FALSE(bestRuns.Meets(panel)) << "BEST RUNS overlaps the statistics panel";
  EXPECT_LE(panel.left + 8, statsX) << "the statistics text touches its panel's border";

  // The counts: the white the currency display adds to the frame.
  LeaveTheRun();
  Frame();
  const std::vector<uint32_t> withCounts = GameGL_Pixels(0, 0, W, H);
  s_.call(fInstanceDestroy, obj::oPrepareCurrency);
  GameWorld_RemoveMarked();
  Frame();
  const std::vector<uint32_t> without = GameGL_Pixels(0, 0, W, H);
  struct Count {
    int icon, right;  // the icon's sprite, the count's right edge
  };
  for (const Count& c : {Count{spr::sCoinIcon, 208}, Count{spr::sStarIcon, 414}}) {
    const Box count = BoxOf(withCounts, [&](uint32_t px, int x, int y) {
      return px == kWhite && without[static_cast<size_t>(y * W + x)] != kWhite && x > c.right - 120 &&
             x <= c.right + 2 && y < 120;
    });
    ASSERT_FALSE(count.Empty()) << c.right;
    const Box icon = PictureBox("Assets", c.icon);
    ASSERT_FALSE(icon.Empty()) << "no icon for the count ending at " << c.right;
    EXPECT_LT(icon.right, count.left) << c.right;
    EXPECT_LE(count.left - icon.right, 16) << c.right;
    EXPECT_TRUE(icon.top <= count.bottom && count.top <= icon.bottom) << "the icon is not level with its count";
  }
}

// Every window size the options screen shows lies inside each prompt box (its white, with room for
// the shadow 3 pixels right of and below it), so an open prompt hides it whole.
TEST_F(MenuLayout, TheWindowSizesStayInsideTheOptionsPrompts) {
  GameWorld_EnterRoom(rm::roomOptions);
  LeaveTheRun();
  std::vector<Box> outlines;
  for (int box : {obj::oOptionsExitPrompt, obj::oOptionsReallyPrompt})
    outlines.push_back(BoxOf(Alone(kql::Int(s_.get(First(box), vSpriteIndex)), At(box, vX), At(box, vY)), Painted));
  const double textY = At(obj::oOptionsResolutionText, vY);
  for (int choice = 0; choice <= 9; ++choice) {
    s_.set(obj::oOptionsResolutionText, vCurrentChoice, kql::Real(choice));
    Frame();
    // Right of the RESOLUTION label, on the text's row.
    const Box text = BoxOf(GameGL_Pixels(0, 0, W, H), [&](uint32_t c, int x, int y) {
      return c == kWhite && x > 420 && y >= textY - 10 && y < textY + 50;
    });
    ASSERT_FALSE(text.Empty()) << choice;
    for (const Box& o : outlines) {
      EXPECT_LE(o.left, text.left) << "window size " << choice;
      EXPECT_LE(text.right + 3, o.right) << "window size " << choice;
      EXPECT_LE(o.top, text.top) << "window size " << choice;
      EXPECT_LE(text.bottom + 3, o.bottom) << "window size " << choice;
    }
  }
}

// The cosmetics and character screens: each name the selector writes (every palette, both
// characters) lies inside its name box with a margin, and the box keeps clear of the panel below.
TEST_F(MenuLayout, TheCosmeticsAndCharacterNamesSitInTheirBoxes) {
  GameWorld_EnterRoom(rm::roomPrepare);
  LeaveTheRun();
  struct Screen {
    const char* assets;
    const char* instances;
    int selector, panel;
    const kql::Var& field;
    int values;
  };
  const Screen screens[] = {
      {"layerCosmeticsAssets", "layerCosmeticsInstances", obj::oCosmeticSelector, spr::sCosmeticPanel, vTolvicPalNo, 16},
      {"layerCharacterAssets", "layerCharacterInstances", obj::oCharacterSelector, spr::sCharacterPanel, vCharacter, 2},
  };
  for (const Screen& screen : screens) {
    for (const char* layer : {screen.assets, screen.instances}) s_.call(fLayerVisible, s_.call(fLayerId, layer), kql::Bool(true));
    const int sprite = kql::Int(s_.get(First(screen.selector), vSpriteIndex));
    const Box box = BoxOf(Alone(sprite, At(screen.selector, vX), At(screen.selector, vY)), Painted);
    const Box panel = PictureBox(screen.assets, screen.panel);
    EXPECT_LT(box.bottom, panel.top) << screen.instances << ": the name box meets the panel";
    for (int value = 0; value < screen.values; ++value) {
      s_.set(obj::oPermanentRecord, screen.field, kql::Real(value));
      Frame();
      const Box name = BoxOf(GameGL_Pixels(0, 0, W, H), [&](uint32_t c, int x, int y) {
        return c == kWhite && x > 540 && y > 100 && y < panel.top;
      });
      ASSERT_FALSE(name.Empty()) << screen.instances << " " << value;
      EXPECT_LE(box.left + 8, name.left) << screen.instances << " " << value;
      EXPECT_LE(name.right + 3 + 8, box.right) << screen.instances << " " << value;
      EXPECT_LE(box.top + 4, name.top) << screen.instances << " " << value;
      EXPECT_LE(name.bottom + 3 + 2, box.bottom) << screen.instances << " " << value;
    }
    for (const char* layer : {screen.assets, screen.instances}) s_.call(fLayerVisible, s_.call(fLayerId, layer), kql::Bool(false));
  }
}

}  // namespace
