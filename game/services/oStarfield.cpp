// The title's starfield oStarfield: 3,000 stars, each a struct made by the constructor Star, flying
// towards the viewer. A star is a point around the room's centre at depth z; every frame its Draw
// brings it starSpeed closer and draws it at its perspective projection, scaled by its horizontal
// offset over its depth; a star that reaches the viewer starts again somewhere new. The stars move
// only when they are drawn.
#include "game/GameApi.h"
#include "game/assets/PaletteColours.h"

namespace {

const kql::Global gStarSpeed("starSpeed");
const kql::Global gAapcolors("aapcolors");
const kql::Var vStar("Star");
const kql::Var vArrayOfStars("arrayOfStars");
const kql::Var vNumberOfStars("numberOfStars");
const kql::Var vStarX("starX");
const kql::Var vStarY("starY");
const kql::Var vZ("z");
const kql::Var vSpr("spr");
const kql::Var vColor("color");
const kql::Var vRenderTheStars("renderTheStars");
const kql::Var vResetTheStars("resetTheStars");
const kql::Var vRoomWidth("room_width");
const kql::Var vRoomHeight("room_height");
const kql::Builtin make_color_rgb("make_color_rgb");
const kql::Builtin irandom("irandom");
const kql::Builtin irandom_range("irandom_range");
const kql::Builtin choose("choose");

constexpr double kStarSpeed = 15;
constexpr int kNumberOfStars = 3000;


// A new place for the star that is self: an offset within the room's size each way from the
// centre and a depth from 0 to room_width, from the current room's size.
void Place(const kql::Self& s) {
  const double w = kql::Num(s.builtin(vRoomWidth)), h = kql::Num(s.builtin(vRoomHeight));
  s.set(vStarX, s.call(irandom_range, -w, w));
  s.set(vStarY, s.call(irandom_range, -h, h));
  s.set(vZ, s.call(irandom, w));
}

// resetTheStars(), a static method of Star: the star starts again somewhere new; its sprite and
// colour stay.
KQL_SCRIPT_FN(ResetTheStars) {
  (void)argc, (void)args;
  Place(kql::Self(self, other));
  result = kql::Value();
  return result;
}

// renderTheStars(), a static method of Star: one frame of the star's flight. Both axes scale by
// room_width; a star at depth 0 divides by zero and draws nothing visible.
KQL_SCRIPT_FN(RenderTheStars) {
  (void)argc, (void)args;
  kql::Self s(self, other);
  double z = kql::Num(s.get(vZ)) - kql::Num(s.global(gStarSpeed));
  s.set(vZ, z);
  if (z < 1) {
    s.script(ResetTheStars);
    z = kql::Num(s.get(vZ));
  }
  const double w = kql::Num(s.builtin(vRoomWidth)), h = kql::Num(s.builtin(vRoomHeight));
  const double starX = kql::Num(s.get(vStarX));
  const double sx = starX / z * w + w / 2;
  const double sy = kql::Num(s.get(vStarY)) / z * w + h / 2;
  const double scale = starX / z;
  const auto f = [](double d) { return static_cast<float>(d); };
  g_QZDrawEntries.drawSpriteExt(self, kql::Int(s.get(vSpr)), 0, f(sx), f(sy), f(scale), f(scale), 0,
                                static_cast<int>(kql::Num(s.get(vColor))), 1);
  result = kql::Value();
  return result;
}

}  // namespace

// Star(): a new star with self as its struct; the two methods are made once, as statics shared by
// every star.
KQL_SCRIPT_FN(kql_Script_Star) {
  (void)argc, (void)args;
  kql::Self s(self, other);
  const kql::Statics statics(s);
  if (!statics.has(vRenderTheStars)) {
    statics.set(vRenderTheStars, kql::Function(RenderTheStars));
    statics.set(vResetTheStars, kql::Function(ResetTheStars));
  }
  Place(s);
  s.set(vSpr, s.call(choose, spr::sStarA, spr::sStarB));
  s.set(vColor, s.globalAt(gAapcolors, kql::Int(s.call(irandom, 63))));
  result = kql::Value();
  return result;
}

KQL_EVENT_FN(kql_Object_oStarfield_Create_0) {
  kql::Self s(self, other);
  s.setGlobal(gStarSpeed, kql::Real(kStarSpeed));
  s.setGlobal(gAapcolors, kql::Array(std::initializer_list<double>{}));
  for (int i = 0; i < 64; ++i) {
    const unsigned char* rgb = kPaletteColours[i];
    s.setGlobalAt(gAapcolors, i, s.call(make_color_rgb, rgb[0], rgb[1], rgb[2]));
  }
  s.set(vStar, s.method(kql_Script_Star));
  s.set(vArrayOfStars, kql::Array(std::initializer_list<double>{}));
  s.set(vNumberOfStars, kNumberOfStars);
  const kql::Value star = s.get(vStar);
  const int n = kql::Int(s.get(vNumberOfStars));
  for (int i = 0; i < n; ++i) s.setAt(vArrayOfStars, i, s.construct(star));
}

// Every star's frame, in index order, so later stars cover earlier ones.
KQL_EVENT_FN(kql_Object_oStarfield_Draw_0) {
  kql::Self s(self, other);
  const kql::Value stars = s.get(vArrayOfStars);
  const int n = kql::Int(s.get(vNumberOfStars));
  for (int i = 0; i < n; ++i) s.invoke(*stars[i], vRenderTheStars);
}

KQL_EVENT_FN(kql_Object_oStarfield_CleanUp_0) {
  kql::Self s(self, other);
  s.set(vStar, kql::Value());
}
