// The graphics family's table (every name once, in order, colour twins sharing handlers, the counts
// handlers read), colour arithmetic, and the display and window built-ins that need no window.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "GraphicsCall.h"
#include "core/Timing.h"
#include "draw/GraphicsHost.h"
#include "draw/WindowSettings.h"
#include "render/Graphics.h"

using gfx::Call;
using gfx::R;

namespace {

// i counts from the first graphics row.
const RFunction* Row(int i) { return &the_functions[gfx::FamilyStart() + i]; }

// Returns the first matching row's index within the family, or -1.
int FamilyIndex(const std::string& name) {
  for (int i = gfx::FamilyStart(); i < the_numb; ++i)
    if (name == the_functions[i].f_name) return i - gfx::FamilyStart();
  return -1;
}

}  // namespace

TEST(GraphicsTable, EveryNameOnceInOrder) {
  const int start = gfx::FamilyStart();
  ASSERT_EQ(the_numb - start, 254);
  std::map<std::string, int> seen;
  // seen[name]++ yields the earlier count, so a second occurrence gives 1 and fails with that
  // name.
  for (int i = start; i < the_numb; ++i) EXPECT_EQ(seen[the_functions[i].f_name]++, 0) << the_functions[i].f_name;

  // The groups follow each other in the family's order.
  const char* order[] = {"display_get_width",  "window_views_mouse_set", "screen_save",
                         "draw_vertex_texture_colour", "sprite_get_uvs", "texture_get_uvs",
                         "draw_get_font",      "draw_text_ext_transformed_colour", "draw_self",
                         "draw_sprite_tiled_ext", "shader_enable_corner_id", "surface_create",
                         "surface_copy_part",  "skeleton_animation_set", "skeleton_find_slot",
                         "draw_enable_swf_aa", "draw_get_swf_aa_level"};
  int previous = -1;
  for (const char* name : order) {
    const int at = FamilyIndex(name);
    // A name not found gives -1 and fails here as well.
    EXPECT_GT(at, previous) << name;
    previous = at;
  }
  EXPECT_EQ(FamilyIndex("display_get_width"), 0);
  EXPECT_EQ(FamilyIndex("draw_get_swf_aa_level"), 253);
  EXPECT_EQ(FamilyIndex("screen_save"), FamilyIndex("window_views_mouse_set") + 1);
  EXPECT_EQ(FamilyIndex("draw_get_font"), FamilyIndex("texture_get_uvs") + 1);

  // Each name with "color" has its "colour" twin right beside it, on the same handler and count.
  int twins = 0;
  // The twin replaces the first "color" with "colour": "make_color_rgb" becomes "make_colour_rgb".
  // Only the "color" side is counted, so 31 is the number of pairs.
  for (int i = 0; i < 254; ++i) {
    const std::string name = Row(i)->f_name;
    const size_t at = name.find("color");
    if (at == std::string::npos) continue;
    const std::string twin = name.substr(0, at) + "colour" + name.substr(at + 5);
    const int j = FamilyIndex(twin);
    ASSERT_GE(j, 0) << twin;
    EXPECT_EQ(std::abs(j - i), 1) << name;
    EXPECT_EQ(Row(j)->f_routine, Row(i)->f_routine) << name;
    EXPECT_EQ(Row(j)->f_argnumb, Row(i)->f_argnumb) << name;
    ++twins;
  }
  EXPECT_EQ(twins, 31);

  EXPECT_EQ(Row(FamilyIndex("draw_roundrect_ext"))->f_argnumb, 7);
  // The colour variant takes two more arguments than draw_roundrect_ext.
  EXPECT_EQ(Row(FamilyIndex("draw_roundrect_color_ext"))->f_argnumb, 9);
  EXPECT_EQ(Row(FamilyIndex("display_reset"))->f_argnumb, 2);
  EXPECT_EQ(FamilyIndex("tileset_get_texture"), -1);
  EXPECT_EQ(FamilyIndex("tileset_get_uvs"), -1);
}

TEST(GraphicsTable, ColourArithmetic) {
  struct Case {
    const char* name;
    double a, b, c;
    double expected;
  };
  // make_colour_rgb packs red, then green times 256, then blue times 65536: (255, 128, 0) gives
  // 255 + 32768 = 33023 and (0, 0, 255) gives 16711680; 256 and -1 pass through as given.
  // merge_colour of black and white at 0.5 gives 128 in each byte, 8421504, while an amount of 2
  // returns the first colour.
  const Case cases[] = {
      {"make_colour_rgb", 255, 128, 0, 33023},
      {"make_colour_rgb", 256, 0, 0, 256},
      {"make_colour_rgb", -1, 0, 0, -1},
      {"make_color_rgb", 0, 0, 255, 16711680},
      {"make_colour_hsv", 85, 255, 255, 65280},
      {"make_colour_hsv", 0, 0, 255, 16777215},
      {"make_colour_hsv", 0, 255, 255, 255},
      {"make_colour_hsv", 255, 255, 255, 255},
      {"make_colour_hsv", 300, -5, 255, 16777215},
      {"merge_colour", 0, 16777215, 0.5, 8421504},
      {"merge_colour", 0x000010, 0x000090, 2, 0x000010},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(c.name, {R(c.a), R(c.b), R(c.c)}).result.val, c.expected) << c.name << " " << c.a;

  struct One {
    const char* name;
    double colour;
    double expected;
  };
  // Red is the low byte and blue the high one: 0x123456 gives red 0x56 and blue 0x12.
  const One ones[] = {
      {"colour_get_value", 16777215, 255}, {"colour_get_hue", 255, 0},     {"colour_get_hue", 65280, 85},
      {"colour_get_saturation", 0, 0},    {"color_get_red", 0x123456, 0x56}, {"color_get_green", 0x123456, 0x34},
      {"colour_get_blue", 0x123456, 0x12},
  };
  for (const One& c : ones) EXPECT_EQ(Call(c.name, {R(c.colour)}).result.val, c.expected) << c.name;

  Call("draw_set_colour", {R(0x123456)});
  Call("draw_set_alpha", {R(0.5)});
  EXPECT_EQ(Call("draw_get_color").result.val, 0x123456);
  EXPECT_NEAR(Call("draw_get_alpha").result.val, 0.5, 0.01);
  // The draw alpha is global, so it goes back to 1 for later tests.
  Call("draw_set_alpha", {R(1)});

  // A string where a real is wanted is refused, and the message lands in Outcome.error.
  gfx::Outcome wrong = Call("make_colour_rgb", {gfx::Str("red"), R(0), R(0)});
  EXPECT_NE(wrong.error.find("incorrect type"), std::string::npos) << wrong.error;
}

namespace {

// At file scope so the captureless hook lambda can count the window-size calls.
int g_sizes = 0;

class DisplayBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSleep = g_UseSleepTiming;
    g_DoReset = 0;
    savedShell = g_GraphicsShell;
    g_sizes = 0;
    g_UseSleepTiming = false;
    // Replaces the host's window-size hook with a counter; TearDown puts the saved hooks back.
    g_GraphicsShell.setWindowSize = [](int, int) { ++g_sizes; };
  }
  void TearDown() override {
    g_UseSleepTiming = savedSleep;
    g_DoReset = 0;
    g_GraphicsShell = savedShell;
    g_SleepMargin = 10;
    Graphics::SetVSync(false);
  }
  bool savedSleep = false;
  GraphicsShellHooks savedShell;
};

}  // namespace

TEST_F(DisplayBuiltins, SettingsAndWindow) {
  Call("display_set_sleep_margin", {R(-1)});
  // -1 reads back as 4294967295, that is 2^32 - 1, the value kept as an unsigned 32-bit number.
  EXPECT_EQ(Call("display_get_sleep_margin").result.val, 4294967295.0);

  Call("display_reset", {R(4), R(1)});
  EXPECT_TRUE(g_Sync);
  // Cleared afterwards so the check after full screen sees only that call's reset.
  EXPECT_EQ(g_DoReset, 1) << "the device resets fully at the next frame";
  g_DoReset = 0;

  Call("display_set_timing_method", {R(0)});
  Call("display_set_timing_method", {R(2)});
  EXPECT_EQ(Call("display_get_timing_method").result.val, 0) << "2 changes nothing";
  Call("display_set_timing_method", {R(1)});
  EXPECT_EQ(Call("display_get_timing_method").result.val, 1);
  EXPECT_FALSE(g_UseSleepTiming);

  Call("window_set_showborder", {R(1)});
  EXPECT_EQ(Call("window_get_showborder").result.val, 0);
  EXPECT_EQ(Call("display_mouse_get_x").result.val, 0);
  EXPECT_EQ(Call("display_set_ui_visibility", {R(1)}).result.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(Call("window_set_visible", {R(0)}).result.kind, static_cast<uint32_t>(VALUE_UNDEFINED));

  Call("draw_set_swf_aa_level", {R(1.5)});
  EXPECT_EQ(Call("draw_get_swf_aa_level").result.val, 1);
  Call("draw_set_swf_aa_level", {R(-1)});
  EXPECT_EQ(Call("draw_get_swf_aa_level").result.val, 0);

  Call("window_set_colour", {R(0x123456)});
  // The window colour is kept with 0xFF in the top byte; the getter returns the 24-bit colour.
  EXPECT_EQ(g_OutsideViewColour, 0xFF123456u);
  EXPECT_EQ(Call("window_get_color").result.val, 0x123456);
  Call("window_set_fullscreen", {R(1)});
  EXPECT_EQ(Call("window_get_fullscreen").result.val, 1);
  EXPECT_EQ(g_DoReset, 1) << "full screen resets the device too";
  Call("window_set_fullscreen", {R(0)});

  Call("window_set_size", {R(0), R(100)});
  // A zero width leaves the hook uncalled; the rectangle call reaches it once and also sets
  // g_DontMoveWindow.
  EXPECT_EQ(g_sizes, 0);
  Call("window_set_rectangle", {R(10), R(20), R(300), R(200)});
  EXPECT_EQ(g_sizes, 1);
  EXPECT_TRUE(g_DontMoveWindow);

  Call("window_set_cursor", {R(-5)});
  EXPECT_EQ(Call("window_get_cursor").result.val, -5);
  Call("window_set_cursor", {R(0)});

  // The caption applies only to data of editor versions 2 and 3.
  Call("window_set_caption", {gfx::Str("ignored")});
  // With g_IDE_Version 0 the caption stays empty; it is set back to 0 after the check at version
  // 2.
  EXPECT_EQ(gfx::Text(Call("window_get_caption").result), "");
  g_IDE_Version = 2;
  Call("window_set_caption", {gfx::Str("Tolvic")});
  EXPECT_EQ(gfx::Text(Call("window_get_caption").result), "Tolvic");
  g_IDE_Version = 0;

  gfx::Outcome rects = Call("window_get_visible_rects", {R(0), R(0), R(10), R(10)});
  EXPECT_EQ(rects.result.kind, static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_TRUE(gfx::Reals(rects.result).empty()) << "no display known";
}
