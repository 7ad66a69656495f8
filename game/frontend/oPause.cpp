// The pause object oPause: the player's pause, toggled by the pause key, and timestop, the one
// freeze flag the play objects read, taken once at the Begin Step so that every later stage of a
// step sees the same value. The hero's death ends any pause. While paused it draws the overlay.
#include "game/GameApi.h"

namespace {

const kql::Var vPause("pause");
const kql::Var hitpause("hitpause");
const kql::Var timestop("timestop");
const kql::Var isTolvicDead("isTolvicDead");
const kql::Var key_pause("key_pause");
const kql::Var room_width("room_width");
const kql::Var room_height("room_height");


constexpr int kBlack = 0x000000, kWhite = 0xFFFFFF, kCentre = 1;

}  // namespace

KQL_EVENT_FN(kql_Object_oPause_Create_0) {
  kql::Self s(self, other);
  s.set(vPause, kql::Bool(false));
  s.set(hitpause, kql::Bool(false));
  s.set(timestop, kql::Bool(false));
}

KQL_EVENT_FN(kql_Object_oPause_Step_1) {
  kql::Self s(self, other);
  s.set(timestop, kql::Bool(kql::Truth(s.get(vPause)) || kql::Truth(s.get(hitpause))));
}

KQL_EVENT_FN(kql_Object_oPause_Step_0) {
  kql::Self s(self, other);
  if (kql::Truth(s.get(obj::oDataStore, isTolvicDead))) {
    s.set(vPause, kql::Bool(false));
    s.set(hitpause, kql::Bool(false));
  } else if (kql::Truth(s.get(obj::oController, key_pause))) {
    s.set(vPause, kql::Bool(!kql::Truth(s.get(vPause))));
  }
}

// Draw: the whole room dimmed by half and "PAUSE" centred on it (top-aligned). The drawing state is
// left as set.
KQL_EVENT_FN(kql_Object_oPause_Draw_0) {
  kql::Self s(self, other);
  if (!kql::Truth(s.get(vPause))) return;
  const kql::Value w = s.builtin(room_width), h = s.builtin(room_height);
  s.call(fn::draw_set_colour, kBlack);
  s.call(fn::draw_set_alpha, 0.5);
  s.call(fn::draw_rectangle, 0, 0, w, h, kql::Bool(false));
  s.call(fn::draw_set_halign, kCentre);
  s.call(fn::draw_set_font, font::fntCredits);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_text, w / kql::Real(2), h / kql::Real(2), "PAUSE");
}
