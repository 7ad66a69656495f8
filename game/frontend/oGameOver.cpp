// The game-over object oGameOver (persistent, placed in room 1): banks the finished run into the
// permanent record as room 1 starts, shows "GAME OVER" high after a barrier death and in the middle
// otherwise, leaves on a confirm key for the clean-up room 0, and there removes the run's objects,
// goes on to the hub and ends with room 0.
#include "KeysPressed.h"

namespace {

const kql::Var yLoc("yLoc");
const kql::Var vRoom("room");
const kql::Var room_width("room_width");
const kql::Var room_height("room_height");
const kql::Var coinsCollected("coinsCollected");
const kql::Var powerCollected("powerCollected");
const kql::Var generations("generations");
const kql::Var coins("coins");
const kql::Var stars("stars");
const kql::Var maxPowerCollected("maxPowerCollected");
const kql::Var maxLevelAt("maxLevelAt");
const kql::Var lastDeathType("lastDeathType");


double RoomNow(const kql::Self& s) { return kql::Num(s.builtin(vRoom)); }

// The run's coins and stars into the record, its bests raised where beaten.
void Bank(kql::Self& s) {
  constexpr int record = obj::oPermanentRecord, run = obj::oDataStore;
  s.set(record, coins, s.get(record, coins) + s.get(run, coinsCollected));
  s.set(record, stars, s.get(record, stars) + s.get(run, powerCollected));
  const kql::Value power = s.get(run, powerCollected);
  if (kql::Gt(kql::Num(power), kql::Num(s.get(record, maxPowerCollected)))) s.set(record, maxPowerCollected, power);
  const double level = kql::Num(s.get(run, generations)) - 1;
  if (kql::Gt(level, kql::Num(s.get(record, maxLevelAt)))) s.set(record, maxLevelAt, level);
  const bool barrier = kql::Eq(kql::Num(s.get(record, lastDeathType)), 0);
  s.set(yLoc, s.builtin(room_height) / kql::Real(barrier ? 8 : 2));
}

}  // namespace

KQL_EVENT_FN(kql_Object_oGameOver_Create_0) {
  kql::Self s(self, other);
  s.set(yLoc, s.builtin(room_height) / kql::Real(2));
}

// Room start: banking in room 1; in the clean-up room the run objects go and the hub follows.
KQL_EVENT_FN(kql_Object_oGameOver_Other_4) {
  kql::Self s(self, other);
  if (kql::Eq(RoomNow(s), rm::roomGameOver)) Bank(s);
  if (kql::Eq(RoomNow(s), rm::roomCleanUp)) {
    s.call(fn::instance_destroy, obj::oDataStore);
    s.call(fn::instance_destroy, obj::oPause);
    s.call(fn::room_goto, rm::roomPrepare);
  }
}

// Enter, Z, gamepad 0's face button 1 or start leave room 1 (also while its arrival transition plays).
KQL_EVENT_FN(kql_Object_oGameOver_Step_0) {
  kql::Self s(self, other);
  if (!kql::Eq(RoomNow(s), rm::roomGameOver)) return;
  using namespace frontend::pad;
  if (frontend::AnyKeyPressed(s, {13, 90}, {kFace1, kStart})) s.call(fn::room_goto, rm::roomCleanUp);
}

KQL_EVENT_FN(kql_Object_oGameOver_Other_5) {
  kql::Self s(self, other);
  if (kql::Eq(RoomNow(s), rm::roomCleanUp)) s.call(fn::instance_destroy);
}

KQL_EVENT_FN(kql_Object_oGameOver_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_set_halign, 1);
  s.call(fn::draw_set_font, font::fntCredits);
  s.call(fn::draw_set_colour, 0xFFFFFF);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_text, s.builtin(room_width) / kql::Real(2), s.get(yLoc), "GAME OVER");
}
