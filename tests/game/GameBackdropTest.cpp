// The title's starfield and the legacy background and view scripts on the game's data file in
// process: the stars' struct values after Create and across a frame's Draw (their sprite draws
// recorded at the drawing entry they go through), the compatibility layers in a room the tests lay out
// (a room made with room_add, addressed as the layer built-ins' target room), and the legacy view
// properties on a camera the tests give view 0.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "MazeFixture.h"
#include "core/BuiltinResult.h"

namespace {

using maze_test::ErrorOf;
using maze_test::SwapBuiltin;

// Handles to the starfield instance's variables and its stars' members, the two globals its Create
// sets, and the built-ins the tests call directly; each is looked up by the name given here.
const kql::Var vArrayOfStars("arrayOfStars");
const kql::Var vNumberOfStars("numberOfStars");
const kql::Var vStar("Star");
const kql::Var vStarX("starX");
const kql::Var vStarY("starY");
const kql::Var vZ("z");
const kql::Var vSpr("spr");
const kql::Var vColor("color");
const kql::Var vRender("renderTheStars");
const kql::Var vRoomWidth("room_width");
const kql::Var vRoomHeight("room_height");
const kql::Global gStarSpeed("starSpeed");
const kql::Global gAapcolors("aapcolors");
const kql::Builtin fCreateDepth("instance_create_depth");
const kql::Builtin fMakeColour("make_color_rgb");

// One recorded draw_sprite_ext call.
struct SpriteDraw {
  int sprite;
  float x, y, xscale, yscale;
  double colour;
};
// Filled in call order by RecordDraw, so entry i is the i-th sprite drawn; SetUp clears it after
// Create, so a test sees only its own frames' draws.
std::vector<SpriteDraw> g_draws;

// Has the drawing entry's signature; the instance and the unnamed int and float arguments are
// dropped, and the integer colour is widened to match SpriteDraw.
void RecordDraw(CInstance*, int sprite, int, float x, float y, float xscale, float yscale, float, int colour, float) {
  g_draws.push_back({sprite, x, y, xscale, yscale, static_cast<double>(colour)});
}

// The drawing entry replaced by a recorder for the life of the object.
class RecordSpriteDraws {
 public:
  // Saves the current entry before installing the recorder; the destructor puts it back, so the
  // swap lasts exactly as long as the object does.
  RecordSpriteDraws() : saved_(g_QZDrawEntries.drawSpriteExt) { g_QZDrawEntries.drawSpriteExt = RecordDraw; }
  ~RecordSpriteDraws() { g_QZDrawEntries.drawSpriteExt = saved_; }

 private:
  decltype(g_QZDrawEntries.drawSpriteExt) saved_;
};
// Built-in body that yields 0 for every call whatever its arguments; the depth-zero test installs
// it under the name irandom.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

class Starfield : public maze_test::MazeFixture {
 protected:
  // Makes one starfield at (0, 0), depth 0, which runs its Create, then reads the room size that
  // the position and depth bounds below are checked against.
  void SetUp() override {
    MazeFixture::SetUp();
    field_ = kql::Int(s_.call(fCreateDepth, 0, 0, 0, obj::oStarfield));
    w_ = kql::Num(s_.builtin(vRoomWidth));
    h_ = kql::Num(s_.builtin(vRoomHeight));
    g_draws.clear();
  }
  // Element i of the instance's arrayOfStars; Field and SetField read and write one member of that
  // struct as a real.
  kql::Value Star(int i) { return s_.getAt(field_, vArrayOfStars, i); }
  double Field(int i, const kql::Var& v) { return kql::Num(kql::Member(Star(i), v)); }
  void SetField(int i, const kql::Var& v, double x) { kql::SetMember(Star(i), v, kql::Real(x)); }
  template <typename Event>
  void Run(Event event) {
    // Runs the event once with self and other set by a with-loop over the single starfield
    // instance.
    for (kql::With w(s_, field_); w.next();) event(s_.self(), s_.other());
  }
  // One call is one frame: the object's Draw event moves and draws every star.
  void Draw() { Run(kql_Object_oStarfield_Draw_0); }

  // As a member it is built before SetUp runs, so draws from Create also go to the recorder rather
  // than the real entry.
  RecordSpriteDraws draws_;
  int field_ = -1;
  double w_ = 0, h_ = 0;
};

TEST_F(Starfield, CreateMakesThreeThousandStarsInsideTheRoomWithTheTablesColours) {
  ASSERT_EQ(3000.0, kql::Num(s_.get(field_, vNumberOfStars)));
  EXPECT_EQ(15.0, kql::Num(s_.global(gStarSpeed)));
  std::set<double> palette;
  for (int i = 0; i < 64; ++i) palette.insert(kql::Num(s_.globalAt(gAapcolors, i)));
  EXPECT_EQ(64u, palette.size());
  EXPECT_EQ(kql::Num(s_.call(fMakeColour, 6, 6, 6)), kql::Num(s_.globalAt(gAapcolors, 0)));
  EXPECT_EQ(kql::Num(s_.call(fMakeColour, 32, 214, 199)), kql::Num(s_.globalAt(gAapcolors, 20)));
  EXPECT_EQ(kql::Num(s_.call(fMakeColour, 66, 57, 52)), kql::Num(s_.globalAt(gAapcolors, 63)));
  std::set<double> colours, sprites;
  for (int i = 0; i < 3000; ++i) {
    const double x = Field(i, vStarX), y = Field(i, vStarY), z = Field(i, vZ);
    // Create places x in [-w, w], y in [-h, h] and z in [0, w], all whole numbers.
    ASSERT_TRUE(x >= -w_ && x <= w_ && x == std::floor(x)) << i << ": " << x;
    ASSERT_TRUE(y >= -h_ && y <= h_ && y == std::floor(y)) << i << ": " << y;
    ASSERT_TRUE(z >= 0 && z <= w_ && z == std::floor(z)) << i << ": " << z;
    ASSERT_EQ(1u, palette.count(Field(i, vColor))) << i;
    colours.insert(Field(i, vColor));
    sprites.insert(Field(i, vSpr));
  }
  EXPECT_EQ((std::set<double>{spr::sStarA, spr::sStarB}), sprites);
  // With 3000 stars and 64 equally likely colours, fewer than 57 distinct colours would point to a
  // biased pick.
  EXPECT_GT(colours.size(), 56u) << "each of the 64 colours is as likely";
  // The methods are the constructor's statics, one function object shared by every star.
  EXPECT_EQ(nullptr, Star(0).pObj->InternalReadQZVar(vRender.id()));
  EXPECT_EQ(kql::Member(Star(0), vRender).pObj, kql::Member(Star(2999), vRender).pObj);
}

// Worked cases with speed 15: star 0 goes 500 to 485 with x 0, star 1 goes from 15 to 0 and is
// re-placed, and star 2 goes 16 to 1, so its x is 3/1*w + w/2 and its y is -2/1*w + h/2.
TEST_F(Starfield, AFrameMovesEveryStarByTheSpeedAndDrawsItsProjectionInIndexOrder) {
  SetField(0, vStarX, 0);  // on the centre line: scale 0
  SetField(0, vZ, 500);
  SetField(1, vZ, 15);     // reaches the viewer: re-placed before it is drawn
  SetField(2, vZ, 16);     // one unit away: drawn at depth 1
  SetField(2, vStarX, 3);
  SetField(2, vStarY, -2);
  std::vector<double> before;
  for (int i = 0; i < 3000; ++i) before.push_back(Field(i, vZ));
  Draw();
  // One draw per star, and entry i belongs to star i, which is how the index-order claim is
  // checked.
  ASSERT_EQ(3000u, g_draws.size());
  EXPECT_EQ(0.0, g_draws[0].xscale);
  EXPECT_EQ(0.0, g_draws[0].yscale);
  EXPECT_EQ(static_cast<float>(w_ / 2), g_draws[0].x);
  const double z1 = Field(1, vZ);
  EXPECT_TRUE(z1 >= 0 && z1 <= w_) << z1;
  // A freshly placed z may be 0, where the projection has no finite value, so the position is
  // compared only for z above 0.
  if (z1 > 0) {
    EXPECT_FLOAT_EQ(static_cast<float>(Field(1, vStarX) / z1 * w_ + w_ / 2), g_draws[1].x);
  }
  EXPECT_EQ(1.0, Field(2, vZ));
  EXPECT_FLOAT_EQ(static_cast<float>(3 * w_ + w_ / 2), g_draws[2].x);
  EXPECT_FLOAT_EQ(static_cast<float>(-2 * w_ + h_ / 2), g_draws[2].y) << "both axes scale by the room's width";
  EXPECT_EQ(3.0, g_draws[2].xscale);
  for (int i = 3; i < 3000; ++i) {
    const double z = Field(i, vZ);
    // A star that stays at depth 1 or more after subtracting 15 just moves; any other star is
    // re-placed somewhere in [0, w].
    if (before[i] - 15 >= 1) ASSERT_EQ(before[i] - 15, z) << i;
    else ASSERT_TRUE(z >= 0 && z <= w_) << i;
    ASSERT_EQ(Field(i, vSpr), g_draws[i].sprite) << i;
    ASSERT_EQ(Field(i, vColor), g_draws[i].colour) << i;
  }

  // The speed is read every frame: a new global changes every star's speed at once.
  s_.setGlobal(gStarSpeed, kql::Real(100));
  // Every star starts at 1000, so with speed 100 one frame must leave each one at 900.
  for (int i = 0; i < 3000; ++i) SetField(i, vZ, 1000);
  Draw();
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(900.0, Field(i, vZ)) << i;
}

// With irandom returning 0, star 0 goes from 10 to -5, which is below 1, so it is re-placed at 0;
// dividing by that depth gives non-finite scale and position.
TEST_F(Starfield, AStarReplacedAtDepthZeroDrawsNothingVisibleAndIsReplacedAgain) {
  SetField(0, vZ, 10);
  {
    // The swap is scoped to this block, so the second Draw uses the real irandom again.
    SwapBuiltin zero("irandom", F_Zero);
    Draw();
  }
  EXPECT_EQ(0.0, Field(0, vZ));
  EXPECT_FALSE(std::isfinite(g_draws[0].xscale));
  EXPECT_FALSE(std::isfinite(g_draws[0].x) && std::isfinite(g_draws[0].y));
  g_draws.clear();
  // From depth 0 the next step would give -15, so the star must be re-placed again.
  Draw();
  const double z = Field(0, vZ);
  EXPECT_TRUE(z >= 0 && z <= w_) << "placed again, not left at -15";
}

// Before CleanUp the instance's Star variable holds an object; after the event it reads undefined.
TEST_F(Starfield, CleanUpForgetsTheConstructor) {
  EXPECT_EQ(VALUE_OBJECT, RValue_Kind(&static_cast<const RValue&>(s_.get(field_, vStar))));
  Run(kql_Object_oStarfield_CleanUp_0);
  const kql::Value star = s_.get(field_, vStar);
  EXPECT_EQ(VALUE_UNDEFINED, RValue_Kind(&star));
}

// ---- Legacy backgrounds -------------------------------------------------------------------------

const kql::Builtin fRoomAdd("room_add");
const kql::Builtin fTargetRoom("layer_set_target_room");
const kql::Builtin fResetTarget("layer_reset_target_room");
const kql::Builtin fLayerId("layer_get_id");
const kql::Builtin fLayerDepth("layer_get_depth");
const kql::Builtin fLayerCreate("layer_create");
const kql::Builtin fLayerSetDepth("layer_depth");
const kql::Builtin fLayerX("layer_get_x");
const kql::Builtin fElements("layer_get_all_elements");
const kql::Builtin fArrayLength("array_length");
const kql::Builtin fBackgroundCreate("layer_background_create");
const kql::Builtin fVisible("layer_background_get_visible");
const kql::Builtin fBlend("layer_background_get_blend");
const kql::Builtin fAlpha("layer_background_get_alpha");
const kql::Builtin fSprite("layer_background_get_sprite");
const kql::Builtin fSpriteWidth("sprite_get_width");

class LegacyBackgrounds : public maze_test::MazeFixture {
 protected:
  // Layer built-ins act on a fresh empty room made here; TearDown resets the target before the
  // fixture's own teardown.
  void SetUp() override {
    MazeFixture::SetUp();
    s_.call(fTargetRoom, s_.call(fRoomAdd));
  }
  void TearDown() override {
    s_.call(fResetTarget);
    MazeFixture::TearDown();
  }
  // Arguments are (property, slot, value); the result is what the property holds afterwards, or -1
  // when the property or slot is not accepted.
  template <typename... A>
  kql::Value Set(const A&... args) {
    return s_.script(kql_Script___background_set, args...);
  }
  kql::Value Layer(const char* name) { return s_.call(fLayerId, name); }
  double Depth(const char* name) { return kql::Num(s_.call(fLayerDepth, Layer(name))); }
  // Element 0 of the script's returned array is the background element of that slot.
  kql::Value Element(int slot) { return *s_.script(kql_Script___background_get_element, slot)[0]; }
  // Number of elements on the layer, read as the length of layer_get_all_elements' array.
  int Elements(const kql::Value& layer) { return kql::Int(s_.call(fArrayLength, s_.call(fElements, layer))); }
};

TEST_F(LegacyBackgrounds, ASlotIsMadeOnFirstUseBehindEveryLayer) {
  EXPECT_EQ(1.0, kql::Num(Set(0, 3, kql::Bool(true))));
  ASSERT_NE(-1.0, kql::Num(Layer("Compatibility_Background_3")));
  // In a room with no other layers, slot 3's background layer sits at 2147483200.
  EXPECT_EQ(2147483200.0, Depth("Compatibility_Background_3"));
  EXPECT_EQ(1, Elements(Layer("Compatibility_Background_3")));
  const kql::Value e = Element(3);
  EXPECT_TRUE(kql::Truth(s_.call(fVisible, e)));
  EXPECT_EQ(16777215.0, kql::Num(s_.call(fBlend, e)));
  // An unknown property number is refused with -1 rather than an error.
  EXPECT_EQ(-1.0, kql::Num(Set(20, 3, 5))) << "no property 20";
  EXPECT_EQ(1.0, kql::Num(Set(0.000001, 3, kql::Bool(true)))) << "within the tolerance of 0";
}

TEST_F(LegacyBackgrounds, TheForegroundFlagRebuildsTheSlotInFrontKeepingItsProperties) {
  Set(3, 2, 40);                 // x offset
  Set(14, 2, 0.5);               // alpha
  Set(2, 2, spr::sStarA);        // sprite
  const kql::Value same = Set(1, 2, kql::Bool(false));
  EXPECT_FALSE(kql::Truth(same));
  const kql::Value before = Layer("Compatibility_Background_2");
  const kql::Value element = Element(2);
  Set(1, 2, 0.0);
  EXPECT_EQ(before, Layer("Compatibility_Background_2")) << "the same value keeps the layer";
  EXPECT_EQ(element, Element(2));

  const kql::Value front = Set(1, 2, kql::Bool(true));
  EXPECT_EQ(VALUE_BOOL, RValue_Kind(&front));
  EXPECT_TRUE(kql::Truth(front));
  EXPECT_EQ(-1.0, kql::Num(Layer("Compatibility_Background_2")));
  ASSERT_NE(-1.0, kql::Num(Layer("Compatibility_Foreground_2")));
  EXPECT_EQ(-2147482200.0, Depth("Compatibility_Foreground_2"));
  const kql::Value moved = Element(2);
  EXPECT_EQ(40.0, kql::Num(s_.call(fLayerX, Layer("Compatibility_Foreground_2"))));
  EXPECT_EQ(0.5, kql::Num(s_.call(fAlpha, moved)));
  EXPECT_EQ(double(spr::sStarA), kql::Num(s_.call(fSprite, moved)));
  EXPECT_EQ(16777215.0, kql::Num(s_.call(fBlend, moved)));
  // The width is read through the sprite, and setting it does nothing.
  const double width = kql::Num(s_.call(fSpriteWidth, spr::sStarA));
  // Property 5 returns the sprite's width and ignores the value passed: width + 7 is not kept.
  EXPECT_EQ(width, kql::Num(Set(5, 2, width + 7)));
}

TEST_F(LegacyBackgrounds, DepthsFollowTheRoomsOtherLayersWithinThe32BitRange) {
  s_.call(fLayerCreate, 100, "a");
  s_.call(fLayerCreate, -200, "b");
  Set(0, 0, kql::Bool(true));
  // Slot 0's background is at 2147483500 and slot 1's at 2147483400, so neighbouring slots are 100
  // apart.
  EXPECT_EQ(2147483500.0, Depth("Compatibility_Background_0"));
  Set(1, 0, kql::Bool(true));
  EXPECT_EQ(-2147482000.0, Depth("Compatibility_Foreground_0"));
  // Making another slot puts every compatibility layer back where its formula says.
  s_.call(fLayerSetDepth, Layer("Compatibility_Foreground_0"), 5);
  Set(0, 1, kql::Bool(true));
  EXPECT_EQ(-2147482000.0, Depth("Compatibility_Foreground_0"));
  EXPECT_EQ(2147483400.0, Depth("Compatibility_Background_1"));
  // Layers near the ends of the range push the computed depths past them: clamped.
  s_.call(fLayerCreate, 2147483000, "deep");
  s_.call(fLayerCreate, -2147483000, "shallow");
  Set(0, 7, kql::Bool(true));
  Set(1, 7, kql::Bool(true));
  // With a layer at 2147483000 the computed depth would pass the top of the 32-bit range, so it is
  // held at 2147483647; the foreground likewise is held at -2147483648.
  EXPECT_EQ(2147483647.0, Depth("Compatibility_Background_1"));
  EXPECT_EQ(-2147483648.0, Depth("Compatibility_Foreground_7"));
}

TEST_F(LegacyBackgrounds, TheColourLayerHoldsAnInvisibleElementTintedWithTheColour) {
  // The script returns the colour it set; the colour layer sits at 2147483600 and its element is
  // invisible, carrying the colour as its blend.
  EXPECT_EQ(255.0, kql::Num(s_.script(kql_Script___background_set_colour, 255)));
  const kql::Value pair = s_.script(kql_Script___background_get_colour_element);
  EXPECT_EQ(Layer("Compatibility_Colour"), *pair[1]);
  EXPECT_EQ(2147483600.0, Depth("Compatibility_Colour"));
  EXPECT_FALSE(kql::Truth(s_.call(fVisible, *pair[0])));
  EXPECT_EQ(255.0, kql::Num(s_.call(fBlend, *pair[0])));
  EXPECT_EQ(128.0, kql::Num(s_.script(kql_Script___background_set_colour, 128)));
  EXPECT_EQ(1, Elements(Layer("Compatibility_Colour"))) << "found again, not made twice";
}

TEST_F(LegacyBackgrounds, LayersNamedByHandAndBadSlots) {
  // Only the character after the prefix counts: "..._12" carries slot 1.
  const kql::Value twelve = s_.call(fLayerCreate, 10, "Compatibility_Background_12");
  // A background made by hand on a layer whose name ends "_12" is found as slot 1's element.
  const kql::Value element = s_.call(fBackgroundCreate, twelve, -1);
  EXPECT_EQ(element, Element(1));
  // A slot layer without a background element reads -1 and takes nothing.
  const kql::Value bare = s_.call(fLayerCreate, 20, "Compatibility_Background_4");
  // A slot layer with no element makes the x offset write return -1, and the layer's x stays 0.
  EXPECT_EQ(-1.0, kql::Num(Set(3, 4, 50)));
  EXPECT_EQ(0.0, kql::Num(s_.call(fLayerX, bare)));
  // Slots outside 0 to 7 make nothing, set nothing and read -1.
  for (double slot : {8.0, -1.0, 2.5}) {
    EXPECT_EQ(-1.0, kql::Num(Set(0, slot, kql::Bool(true)))) << slot;
    // Checks after each refused slot that no layer for slot 8 was made.
    EXPECT_EQ(-1.0, kql::Num(Layer("Compatibility_Background_8")));
  }
  // A value of the wrong kind is the built-in's runtime error.
  EXPECT_NE("", ErrorOf([&] { Set(3, 0, "left"); }));
  EXPECT_NE("", ErrorOf([&] { s_.script(kql_Script___background_set_internal, 3, 0, 5, 7); }));
}

// ---- Legacy views -------------------------------------------------------------------------------

const kql::Builtin fCameraCreateView("camera_create_view");
const kql::Builtin fCameraDestroy("camera_destroy");
const kql::Builtin fViewCamera("view_get_camera");
const kql::Builtin fViewSetCamera("view_set_camera");
const kql::Builtin fCamX("camera_get_view_x");
const kql::Builtin fCamY("camera_get_view_y");
const kql::Builtin fCamW("camera_get_view_width");
const kql::Builtin fCamH("camera_get_view_height");
const kql::Builtin fCamBorderX("camera_get_view_border_x");
const kql::Builtin fCamBorderY("camera_get_view_border_y");

class LegacyViews : public maze_test::MazeFixture {
 protected:
  // Saves view 0's camera, then gives the view a new camera at (10, 20), 640 by 480, with borders
  // 8 and 16; TearDown restores the saved camera before destroying this one.
  void SetUp() override {
    MazeFixture::SetUp();
    saved_ = s_.call(fViewCamera, 0);
    camera_ = s_.call(fCameraCreateView, 10, 20, 640, 480, 0, -1, -1, -1, 8, 16);
    s_.call(fViewSetCamera, 0, camera_);
  }
  void TearDown() override {
    s_.call(fViewSetCamera, 0, saved_);
    s_.call(fCameraDestroy, camera_);
    MazeFixture::TearDown();
  }
  // Arguments are (property, view) for Get and (property, view, value) for Set; each returns the
  // property's value, or -1 when the property is refused.
  template <typename... A>
  double Get(const A&... args) {
    return kql::Num(s_.script(kql_Script___view_get, args...));
  }
  template <typename... A>
  double Set(const A&... args) {
    return kql::Num(s_.script(kql_Script___view_set, args...));
  }
  double Cam(const kql::Builtin& f) { return kql::Num(s_.call(f, camera_)); }
  kql::Value saved_, camera_;
};

TEST_F(LegacyViews, PairedCameraRowsChangeOneHalf) {
  // Property 0 changes only x (y stays 20), property 3 only height (width stays 640), and property
  // 5 only border x (border y stays 16).
  EXPECT_EQ(100.0, Set(0, 0, 100));
  EXPECT_EQ(100.0, Cam(fCamX));
  EXPECT_EQ(20.0, Cam(fCamY));
  EXPECT_EQ(240.0, Set(3, 0, 240));
  EXPECT_EQ(640.0, Cam(fCamW));
  EXPECT_EQ(240.0, Cam(fCamH));
  EXPECT_EQ(32.0, Set(5, 0, 32));
  EXPECT_EQ(32.0, Cam(fCamBorderX));
  EXPECT_EQ(16.0, Cam(fCamBorderY));
  // A property number a hair above 2 still reads the width, 640.
  EXPECT_EQ(640.0, Get(2.0000001, 0)) << "property 2.0 acts as 2";
  EXPECT_EQ(kql::Num(camera_), Get(15, 0));
  for (double property : {17.0, -1.0, 0.5}) EXPECT_EQ(-1.0, Get(property, 0)) << property;
  EXPECT_EQ(-1.0, Set(17, 0, 5));
  EXPECT_EQ(100.0, Cam(fCamX));
}

TEST_F(LegacyViews, TheCameraRowIsReadAgainForEveryProperty) {
  const kql::Value other = s_.call(fCameraCreateView, 0, 0, 320, 200);
  // Property 15 swaps the view's camera; every later property reads and writes the new camera, so
  // width reads 320 and y changes only on it.
  EXPECT_EQ(kql::Num(other), Set(15, 0, other));
  EXPECT_EQ(320.0, Get(2, 0));
  EXPECT_EQ(50.0, Set(1, 0, 50));
  EXPECT_EQ(50.0, kql::Num(s_.call(fCamY, other)));
  EXPECT_EQ(20.0, Cam(fCamY)) << "the first camera is no longer the view's";
  // A view without a camera: every camera row reads -1 and takes nothing.
  Set(15, 0, -1);
  // With camera -1, rows 0 to 9 all refuse a write and return -1.
  for (int row = 0; row < 10; ++row) EXPECT_EQ(-1.0, Set(row, 0, 5)) << row;
  s_.call(fCameraDestroy, other);
  // A value of the wrong kind is the built-in's runtime error.
  s_.call(fViewSetCamera, 0, camera_);
  EXPECT_NE("", ErrorOf([&] { Set(0, 0, "left"); }));
}

}  // namespace

namespace {

const kql::Var wwrap("wwrap");
const kql::Var hwrap("hwrap");
const kql::Global roomborder("roomborder");

// The parallax background's room start in a room of the screen's size: a negative wrap area.
TEST_F(Starfield, ParallaxWrapAreaOfAScreenSizedRoom) {
  // A DBobject at depth 1000 with roomborder set to 1000, then its Other_4 event run once; the
  // wrap areas come out as -634 and -1232.
  const int bg = kql::Int(s_.call(fCreateDepth, 0, 0, 1000, obj::DBobject));
  s_.setGlobal(roomborder, kql::Real(1000));
  for (kql::With w(s_, bg); w.next();) kql_Object_DBobject_Other_4(s_.self(), s_.other());
  EXPECT_EQ(-634.0, kql::Num(s_.get(bg, wwrap)));
  EXPECT_EQ(-1232.0, kql::Num(s_.get(bg, hwrap)));
}

}  // namespace
