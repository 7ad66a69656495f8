// The opening cutscene oOpeningCutscene (room 10): seven pictures, the frames of its sprite, each
// fading in from black, held, and fading out to black; after the last one, or on a skip key, the
// title follows. The fades are the overlay objects oOpeningFromBlack and oOpeningToBlack.
#include "KeysPressed.h"

namespace {

const kql::Var currentFrame("currentFrame");
const kql::Var maxFrames("maxFrames");
const kql::Var frameDuration("frameDuration");
const kql::Var currentTick("currentTick");
const kql::Var currentAlpha("currentAlpha");
const kql::Var fadeIn("fadeIn");
const kql::Var fadeOut("fadeOut");
const kql::Var skip("skip");
const kql::Var room_speed("room_speed");
const kql::Var image_index("image_index");
const kql::Var image_alpha("image_alpha");
const kql::Var sprite_index("sprite_index");
const kql::Var x("x");
const kql::Var y("y");
const kql::Var image_xscale("image_xscale");
const kql::Var image_yscale("image_yscale");
const kql::Var image_angle("image_angle");
const kql::Var image_blend("image_blend");

bool NoneOf(const kql::Self& s, int object) { return kql::Eq(kql::Num(s.call(fn::instance_number, object)), 0); }

}  // namespace

KQL_EVENT_FN(kql_Object_oOpeningCutscene_Create_0) {
  kql::Self s(self, other);
  s.set(currentFrame, 0);
  s.set(maxFrames, 6);
  const double second = kql::Num(s.builtin(room_speed));
  const double seconds[] = {4, 4, 4, 4, 2, 2, 6};
  for (int i = 0; i < 7; ++i) s.setAt(frameDuration, i, second * seconds[i]);
  s.set(currentTick, 0);
  s.set(currentAlpha, 1);
  s.set(fadeIn, kql::Bool(true));
  s.set(fadeOut, kql::Bool(false));
  s.set(skip, kql::Bool(false));
}

// Fading in, holding, fading out, leaving. A skip waits for a running fade to finish.
KQL_EVENT_FN(kql_Object_oOpeningCutscene_Step_0) {
  kql::Self s(self, other);
  using namespace frontend::pad;
  if (frontend::AnyKeyPressed(s, {13, 90, 27}, {kStart, kFace1})) {
    s.set(skip, kql::Bool(true));
    s.set(fadeOut, kql::Bool(true));
    s.set(currentTick, 0);
  }
  s.set(currentTick, kql::Num(s.get(currentTick)) + 1);
  if (kql::Truth(s.get(fadeIn)) || kql::Truth(s.get(fadeOut))) {
    if (kql::Truth(s.get(fadeIn))) {
      if (NoneOf(s, obj::oOpeningFromBlack)) {
        s.set(fadeIn, kql::Bool(false));
        s.set(currentTick, 0);
      }
    } else if (NoneOf(s, obj::oOpeningToBlack)) {
      if (kql::Truth(s.get(skip)) || kql::Ge(kql::Num(s.get(currentFrame)), kql::Num(s.get(maxFrames))))
        s.call(fn::room_goto, rm::roomTitleScreen);
      s.set(currentFrame, kql::Num(s.get(currentFrame)) + 1);
      s.set(currentTick, 0);
      s.set(fadeOut, kql::Bool(false));
      s.set(fadeIn, kql::Bool(true));
    }
  } else {
    const double hold = kql::Num(s.getAt(frameDuration, kql::Int(s.get(currentFrame))));
    if (kql::Ge(kql::Num(s.get(currentTick)), hold)) {
      s.set(currentTick, 0);
      s.set(fadeOut, kql::Bool(true));
      s.call(fn::instance_create_layer, 0, 0, "instanceIntroOverlay", obj::oOpeningToBlack);
    }
  }
  s.set(image_index, s.get(currentFrame));
  s.set(image_alpha, s.get(currentAlpha));
}

// The picture as the runner's default drawing would show it.
KQL_EVENT_FN(kql_Object_oOpeningCutscene_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_sprite_ext, s.get(sprite_index), s.get(image_index), s.get(x), s.get(y), s.get(image_xscale),
         s.get(image_yscale), s.get(image_angle), s.get(image_blend), s.get(image_alpha));
}
