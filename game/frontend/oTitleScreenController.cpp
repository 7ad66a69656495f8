// The title menu's logic oTitleScreenController: Esc ends the game; a confirm key starts the chosen
// entry; the direction keys toggle the cursor within its column or its row. Nothing is read while
// the play transition runs.
#include "KeysPressed.h"

namespace {
const kql::Var position("position");
}  // namespace

// Keys first, then gamepad 0's buttons: confirm is also start or face button 1, the directions
// also the d-pad; Esc has no button.
KQL_EVENT_FN(kql_Object_oTitleScreenController_Step_0) {
  kql::Self s(self, other);
  using namespace frontend::pad;
  if (kql::Ge(kql::Num(s.call(fn::instance_number, obj::oTransToPrepare)), 1)) return;
  if (frontend::AnyKeyPressed(s, {27})) s.call(fn::game_end);
  constexpr int selector = obj::oTitleScreenSelector;
  const double p = kql::Num(s.get(selector, position));
  const auto is = [p](int entry) { return kql::Eq(p, entry); };
  if (frontend::AnyKeyPressed(s, {13, 90}, {kStart, kFace1})) {
    s.call(fn::audio_play_sound, snd::sndAccept, 10, kql::Bool(false));
    if (is(0)) s.call(fn::instance_create_layer, 0, 0, "layerTitleScreenTransition", obj::oTransToPrepare);
    else if (is(1)) s.call(fn::room_goto, rm::roomOptions);
    else if (is(2)) s.call(fn::room_goto, rm::roomHowToPlay);
    else if (is(3)) s.call(fn::room_goto, rm::roomCredits);
  } else if (frontend::AnyKeyPressed(s, {38, 40, 83, 87}, {kUp, kDown})) {
    s.call(fn::audio_play_sound, snd::sndCursor, 10, kql::Bool(false));
    s.set(selector, position, kql::Real(is(0) ? 1 : is(1) ? 0 : is(2) ? 3 : is(3) ? 2 : p));
  } else if (frontend::AnyKeyPressed(s, {37, 39, 65, 68}, {kLeft, kRight})) {
    s.call(fn::audio_play_sound, snd::sndCursor, 10, kql::Bool(false));
    s.set(selector, position, kql::Real(is(0) ? 2 : is(1) ? 3 : is(2) ? 0 : is(3) ? 1 : p));
  }
}
