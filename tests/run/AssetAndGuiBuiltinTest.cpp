// The asset lookup built-ins (asset_get_index, asset_get_type) and the GUI-size built-ins
// (display_set_gui_size, display_set_gui_maximise, display_get_gui_width / height), called through
// the built-in table as compiled code calls them.
#include <gtest/gtest.h>

#include <string>

#include "core/Function.h"
#include "core/RValue.h"
#include "draw/Surface.h"
#include "platform/Zuva_Functions.h"
#include "draw/GuiView.h"
#include "run/Function_Resource.h"
#include "assets/Resource.h"
#include "support/InstanceFixture.h"

namespace {

// Fixture that calls built-ins by name through the function table, the way compiled code does, and
// leaves the GUI size reset after each test.
class AssetAndGuiBuiltinTest : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    int id = -1;
    // Each table is registered only when its first built-in is not yet found, so a SetUp that runs
    // again does not add the same functions twice.
    if (!Code_Function_Find("asset_get_index", &id)) InitResourceFunctions();
    if (!Code_Function_Find("display_set_gui_size", &id)) InitZuvaFunctions();
  }
  void TearDown() override {
    // Resets the GUI view so a size or maximise set by one test does not carry into the next.
    GuiView_Reset();
    InstanceFixture::TearDown();
  }
  // Copies the arguments into a four-slot array and returns the routine's numeric result; the
  // preset -12345 shows through when a routine leaves the result untouched.
  static double Call(const char* name, std::initializer_list<RValue> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    RValue argv[4];
    int n = 0;
    for (const RValue& a : args) argv[n++] = a;
    RValue result = RealValue(-12345);
    the_functions[id].f_routine(result, nullptr, nullptr, n, argv);
    return result.val;
  }
  static RValue Text(const char* text) {
    // The value is zeroed and marked undefined before the string is made; each test frees it with
    // FREE_RValue.
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    QZCreateString(&v, text);
    return v;
  }
};

TEST_F(AssetAndGuiBuiltinTest, AssetLookupFindsObjectsFirstAndAnswersMinusOneForUnknownNames) {
  const int hero = AddObject("oHero");
  RValue known = Text("oHero");
  RValue unknown = Text("no_such_asset");
  EXPECT_EQ(Call("asset_get_index", {known}), hero);
  EXPECT_EQ(Call("asset_get_type", {known}), eAssetType_Object);
  EXPECT_EQ(Call("asset_get_index", {unknown}), -1);
  EXPECT_EQ(Call("asset_get_type", {unknown}), -1);
  // A number is no name.
  EXPECT_EQ(Call("asset_get_index", {RealValue(3)}), -1);
  FREE_RValue(&known);
  FREE_RValue(&unknown);
}

TEST_F(AssetAndGuiBuiltinTest, GuiSizeIsSetAndMaximiseFallsBackToTheApplicationSurface) {
  // The application size is a global, so it is saved here and restored at the end for the other
  // tests.
  const int savedWidth = g_ApplicationWidth, savedHeight = g_ApplicationHeight;
  g_ApplicationWidth = 1366;
  g_ApplicationHeight = 768;
  EXPECT_EQ(Call("display_set_gui_size", {RealValue(640), RealValue(360)}), 0);
  EXPECT_EQ(Call("display_get_gui_width", {}), 640);
  EXPECT_EQ(Call("display_get_gui_height", {}), 360);
  EXPECT_FALSE(g_GUI_Maximise);
  // With only an x scale of 2 passed, the test expects a y scale of 1, an unset offset, and a GUI
  // size equal to the application size.
  Call("display_set_gui_maximise", {RealValue(2)});
  EXPECT_TRUE(g_GUI_Maximise);
  EXPECT_EQ(g_GUI_X_Scale, 2.0f);
  EXPECT_EQ(g_GUI_Y_Scale, 1.0f);
  EXPECT_EQ(g_GUI_Xoffset, GUI_OFFSET_UNSET);
  EXPECT_EQ(Call("display_get_gui_width", {}), 1366);
  EXPECT_EQ(Call("display_get_gui_height", {}), 768);
  g_ApplicationWidth = savedWidth;
  g_ApplicationHeight = savedHeight;
}

}  // namespace
