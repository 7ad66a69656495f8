// The resolution manager and the start-up scripts in process, over the runner's objects, rooms and
// maths built-ins, with the window, surface, camera and asset-lookup built-ins replaced by
// recording stand-ins: the window and surface sizes asked for, the camera centred on the room and
// snapped to application-surface pixels, and the legacy depth table built by object name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "run/Binding.h"
#include "run/DataFile.h"
#include "run/Function_Game.h"
#include "support/InstanceFixture.h"

namespace {

const kql::Var drawVersionInfo("drawVersionInfo");
const kql::Global viewX("view_x");
const kql::Global viewY("view_y");
const kql::Global viewW("view_w");
const kql::Global viewH("view_h");
// The legacy depth table that the start-up script fills, indexed by object number.
const kql::Global id2Depth("__objectID2Depth");
const kql::Builtin arrayLength("array_length_1d");

struct Call {
  std::string name;
  std::vector<double> args;
  std::string text;  // the last string argument
};
std::vector<Call> g_calls;
// What surface_get_width answers; 683 stands for a zoom of 0.5 against the 1366 logical width.
double g_surfaceWidth = 1366;

void Set(RValue& result, double d) {
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.val = d;
}

// Each name gives a separate instantiation, so each built-in gets its own function pointer while
// sharing one body. Every recorded call returns 0.
template <const char* kName>
void F_Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Call c{kName, {}, {}};
  for (int i = 0; i < argc; ++i) {
    if (args[i].kind == VALUE_STRING) {
      c.text = args[i].pRefString->m_thing;
      c.args.push_back(0);
    } else {
      // The application surface variable belongs to the drawing layer, absent here: unset.
      c.args.push_back(args[i].kind == VALUE_UNSET ? -1 : REAL_RValue(&args[i]));
    }
  }
  g_calls.push_back(c);
  Set(result, 0);
}

void F_SurfaceWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { Set(result, g_surfaceWidth); }

// The three objects of the parallax background asset under the game's numbers.
void F_AssetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A non-string name counts as "" and so gets -1.
  std::string name = args[0].kind == VALUE_STRING ? args[0].pRefString->m_thing : "";
  Set(result, name == "follow" ? 51 : name == "cycleroom" ? 121 : name == "DBobject" ? 133 : -1);
}

// Namespace-scope arrays, so they can serve as template arguments; each matches the name
// registered for it, and Calls looks calls up by that name.
constexpr char kWindowSetSize[] = "window_set_size";
constexpr char kSurfaceResize[] = "surface_resize";
constexpr char kSetViewPos[] = "camera_set_view_pos";
constexpr char kSetViewSize[] = "camera_set_view_size";
constexpr char kWindowCenter[] = "window_center";
constexpr char kGuiSize[] = "display_set_gui_size";
constexpr char kCameraCreate[] = "camera_create";
constexpr char kRoomGoto[] = "room_goto";
constexpr char kSetColour[] = "draw_set_colour";
constexpr char kSetAlpha[] = "draw_set_alpha";
constexpr char kSetFont[] = "draw_set_font";
constexpr char kSetHalign[] = "draw_set_halign";
constexpr char kDrawText[] = "draw_text";
constexpr char kForceDepth[] = "layer_force_draw_depth";

class GameResolution : public InstanceFixture {
 protected:
  void SetUp() override {
    // The test builds the runner's tables itself: the game world other tests run ends first.
    GameWorld_End();
    InstanceFixture::SetUp();
    FINALIZE_Code_Function();
    Instance_InstallSource();
    Function_Add("window_set_size", F_Record<kWindowSetSize>, 2, false);
    Function_Add("surface_resize", F_Record<kSurfaceResize>, 3, false);
    Function_Add("camera_set_view_pos", F_Record<kSetViewPos>, 3, false);
    Function_Add("camera_set_view_size", F_Record<kSetViewSize>, 3, false);
    Function_Add("window_center", F_Record<kWindowCenter>, 0, false);
    Function_Add("display_set_gui_size", F_Record<kGuiSize>, 2, false);
    Function_Add("camera_create", F_Record<kCameraCreate>, 0, false);
    Function_Add("room_goto", F_Record<kRoomGoto>, 1, false);
    Function_Add("surface_get_width", F_SurfaceWidth, 1, false);
    Function_Add("draw_set_colour", F_Record<kSetColour>, 1, false);
    Function_Add("draw_set_alpha", F_Record<kSetAlpha>, 1, false);
    Function_Add("draw_set_font", F_Record<kSetFont>, 1, false);
    Function_Add("draw_set_halign", F_Record<kSetHalign>, 1, false);
    Function_Add("draw_text", F_Record<kDrawText>, 3, false);
    Function_Add("layer_force_draw_depth", F_Record<kForceDepth>, 2, false);
    Function_Add("asset_get_index", F_AssetIndex, 1, false);
    InitGameFunctions();
    InitMathFunctions();
    // The variables are replaced with a fresh, zeroed set, and the variable storage is sized from
    // the counts the binding fills in.
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    kql::FillBindingTables(g_pLLVMVars);
    Code_Variable_Init(g_pLLVMVars->nGlobalVariables, g_pLLVMVars->nInstanceVariables, 0);
    BindCompiledCode();
    g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_calls.clear();
    g_surfaceWidth = 1366;
    // Object numbers as the game names them, up to the resolution manager.
    for (int i = 0; i <= obj::oResolutionManager; ++i) AddObject(i == obj::oResolutionManager ? "oResolutionManager" : "o");
    Link();
    manager_ = Add(obj::oResolutionManager);
    record_ = Add(obj::oPermanentRecord);
  }
  void TearDown() override {
    // The shared pointers are reset to null so no later test sees this test's tables.
    delete g_pLLVMVars;
    g_pLLVMVars = nullptr;
    g_pGlobal = nullptr;
    FINALIZE_Code_Function();
    InstanceFixture::TearDown();
  }

  // The calls to one built-in, in the order they were made.
  std::vector<Call> Calls(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& c : g_calls)
      if (c.name == name) out.push_back(c);
    return out;
  }
  // The integer sizes the window and surface built-ins take from the last request.
  std::vector<double> LastSize(const std::string& name, size_t first) const {
    std::vector<Call> calls = Calls(name);
    if (calls.empty()) return {};
    const std::vector<double>& a = calls.back().args;
    // With first = 1 the surface id argument of surface_resize is skipped; trunc turns 1639.2 into
    // 1639. An empty result can never equal a two-number expectation.
    return {std::trunc(a[first]), std::trunc(a[first + 1])};
  }

  CInstance* manager_ = nullptr;
  CInstance* record_ = nullptr;
};

TEST_F(GameResolution, CreateSizesTheWindowAtNativeSizeAndGoesToTheSplashRoom) {
  ASSERT_EQ("", RaisedBy([&] { kql_Object_oResolutionManager_Create_0(manager_, manager_); }));
  EXPECT_EQ((std::vector<double>{1366, 768}), LastSize("window_set_size", 0));
  EXPECT_EQ((std::vector<double>{1366, 768}), LastSize("surface_resize", 1));
  EXPECT_EQ((std::vector<double>{1366, 768}), LastSize("display_set_gui_size", 0));
  ASSERT_EQ(1u, Calls("room_goto").size());
  EXPECT_EQ(rm::roomSplashScreen, Calls("room_goto")[0].args[0]);
  EXPECT_EQ(1, manager_->GetTimer(0));
  kql::Self s(manager_, manager_);
  EXPECT_EQ(1366.0, kql::Num(s.global(viewW)));
  EXPECT_EQ(768.0, kql::Num(s.global(viewH)));
}

TEST_F(GameResolution, ChangeResolutionTakesTheZoomOfItsNumberOrKeepsTheCurrentOne) {
  ASSERT_EQ("", RaisedBy([&] { kql_Object_oResolutionManager_Create_0(manager_, manager_); }));
  kql::Self s(manager_, manager_);
  struct Case {
    kql::Value n;
    double w, h;
  };
  // The order matters: case 7 sets zoom 0.5 (683 x 384), and 10, -1, the text "2" and unset all
  // keep it. Case 1 gives 1366 × 1.2 = 1639.2 → 1639 and 768 × 1.2 = 921.6 → 921; case 6 doubles
  // the size; case 0 goes back to 1366 x 768.
  const Case cases[] = {
      {kql::Real(1), 1639, 921}, {kql::Real(7), 683, 384},  {kql::Real(10), 683, 384},
      {kql::Real(-1), 683, 384}, {kql::Text("2"), 683, 384}, {kql::Value(), 683, 384},
      {kql::Real(6), 2732, 1536}, {kql::Real(9.000001), 1092, 614}, {kql::Real(0), 1366, 768},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // The timer is set to -1 first so that 1 shows the script set it again.
    manager_->SetTimer(0, -1);
    s.script(kql_Script_ChangeResolution, c.n);
    EXPECT_EQ((std::vector<double>{c.w, c.h}), LastSize("window_set_size", 0)) << kql::Num(c.n);
    EXPECT_EQ((std::vector<double>{c.w, c.h}), LastSize("surface_resize", 1)) << kql::Num(c.n);
    // A change of resolution leaves the GUI size alone.
    EXPECT_TRUE(Calls("display_set_gui_size").empty());
    EXPECT_EQ(1, manager_->GetTimer(0)) << "the window is centred one step later";
  }
}

TEST_F(GameResolution, ChangeResolutionWithoutTheManagerIsARuntimeError) {
  // With the manager gone, the script run from the record instance must raise an error.
  Run_Room->DeleteInstance(manager_, true);
  kql::Self s(record_, record_);
  EXPECT_NE("", RaisedBy([&] { s.script(kql_Script_ChangeResolution, 1); }));
}

TEST_F(GameResolution, CameraIsCentredOnTheRoomAndSnappedToSurfacePixels) {
  ASSERT_EQ("", RaisedBy([&] { kql_Object_oResolutionManager_Create_0(manager_, manager_); }));
  kql::Self s(manager_, manager_);
  // The expected x values: 1366 gives 0; 1920 gives 277, half of 1920 - 1366; 1000 gives -366,
  // which is 1000 - 1366.
  const std::pair<int, double> rooms[] = {{1366, 0}, {1920, 277}, {1000, -366}};
  for (const auto& [width, x] : rooms) {
    Run_Room->m_width = width;
    Run_Room->m_height = 768;
    kql_Object_oResolutionManager_Step_0(manager_, manager_);
    EXPECT_EQ(x, kql::Num(s.global(viewX))) << width;
    EXPECT_EQ(0.0, kql::Num(s.global(viewY))) << width;
  }
  // At zoom 0.5 one surface pixel is two room pixels: the camera lands on even positions.
  g_surfaceWidth = 683;
  // For example 278.9 must land on 278 or 280, and -367 must land on -366 or -368.
  for (double x : {277.0, 278.9, 279.0, 281.2, -366.0, -367.0}) {
    g_calls.clear();
    s.setGlobal(viewX, kql::Real(x));
    kql_Object_oResolutionManager_Step_2(manager_, manager_);
    ASSERT_EQ(1u, Calls("camera_set_view_pos").size());
    // Argument 0 is the camera, so the x position is argument 1.
    double placed = Calls("camera_set_view_pos")[0].args[1];
    EXPECT_NEAR(0.0, std::fmod(std::fabs(std::round(placed)), 2.0), 1e-9) << x << " -> " << placed;
    EXPECT_LE(std::fabs(placed - x), 1.0 + 1e-9) << x;
    // The view size stays 1366 x 768 whatever the zoom.
    EXPECT_EQ((std::vector<double>{1366, 768}), (std::vector<double>{Calls("camera_set_view_size")[0].args[1],
                                                                     Calls("camera_set_view_size")[0].args[2]}));
  }
}

TEST_F(GameResolution, StartUpDepthTableFindsTheThreeObjectsByName) {
  kql::Self s(nullptr, nullptr);
  s.script(kql_Script___global_object_depths);
  // Only object 133 gets a depth; 134 and -1 fall outside the table and read 0. A length of 134
  // means indices 0 to 133.
  const std::pair<double, double> cases[] = {{133, 1000}, {51, 0}, {121, 0}, {2, 0}, {134, 0}, {-1, 0}};
  for (const auto& [object, depth] : cases)
    EXPECT_EQ(depth, kql::Num(s.script(kql_Script_object_get_depth, object))) << object;
  EXPECT_EQ(134.0, kql::Num(s.call(arrayLength, s.global(id2Depth))));
}

TEST_F(GameResolution, LegacyDrawDefaultsAndInstanceCreate) {
  kql::Self s(nullptr, nullptr);
  s.script(kql_Script___init_global);
  // The global init makes exactly these two recorded calls: the forced draw depth (1, 0), then
  // colour 0.
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ("layer_force_draw_depth", g_calls[0].name);
  EXPECT_EQ((std::vector<double>{1, 0}), g_calls[0].args);
  EXPECT_EQ("draw_set_colour", g_calls[1].name);
  EXPECT_EQ((std::vector<double>{0}), g_calls[1].args);

  // An object without a legacy depth of its own is created at depth 0 where it was asked for.
  s.script(kql_Script___global_object_depths);
  // After the depth table is built, an object without an entry in it is created at depth 0.
  kql::Value id = s.script(kql_Script_instance_create, 100, 200, obj::oEnemyBashful);
  CInstance* made = CInstance::ms_ID2Instance.Find(kql::Int(id));
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(obj::oEnemyBashful, made->i_objindex);
  EXPECT_EQ(100.0f, made->i_x);
  EXPECT_EQ(200.0f, made->i_y);
  EXPECT_EQ(0.0f, made->i_depth);
}

TEST_F(GameResolution, VersionBannerOnlyInTheTitleRoom) {
  kql::Self s(record_, record_);
  ASSERT_EQ("", RaisedBy([&] { kql_Object_oPermanentRecord_Step_0(record_, record_); }));
  // The flag is forced false after a first Step, so any banner drawn must come from what the Step
  // does in the room being tested.
  s.set(drawVersionInfo, kql::Bool(false));
  Run_Room->m_width = 1366;
  for (int room : {rm::roomSplashScreen, rm::roomTitleScreen, rm::roomPrepare}) {
    g_calls.clear();
    Current_Room = room;
    kql_Object_oPermanentRecord_Step_0(record_, record_);
    kql_Object_oPermanentRecord_Draw_64(record_, record_);
    std::vector<Call> texts = Calls("draw_text");
    if (room != rm::roomTitleScreen) {
      // Outside the title room the Step and the Draw make no recorded call at all.
      EXPECT_TRUE(g_calls.empty()) << "room " << room << " draws or changes the drawing state";
      continue;
    }
    ASSERT_EQ(1u, texts.size());
    // Right-aligned (halign 2) at 10 pixels in from the 1366-wide room.
    EXPECT_EQ(1356.0, texts[0].args[0]);
    EXPECT_EQ(10.0, texts[0].args[1]);
    EXPECT_EQ("TOLVIC VERSION 1.0.4", texts[0].text);
    EXPECT_EQ(double(0xFFFFFF), Calls("draw_set_colour").at(0).args[0]);
    EXPECT_EQ(2.0, Calls("draw_set_halign").at(0).args[0]);
    EXPECT_EQ(double(font::fntHud), Calls("draw_set_font").at(0).args[0]);
  }
}

}  // namespace
