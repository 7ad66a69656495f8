// The title menu's cursor oTitleScreenSelector: owns the selected entry (0 play, 1 options, 2 how to
// play, 3 credits, a two-by-two grid) and stands on it. It starts on the entry that leads back to
// the room the player came from.
#include "game/GameApi.h"

namespace {
const kql::Var position("position");
const kql::Var x("x");
const kql::Var y("y");
const kql::Global gRoom_from("room_from");
}  // namespace

KQL_EVENT_FN(kql_Object_oTitleScreenSelector_Create_0) {
  kql::Self s(self, other);
  const kql::Value from = s.global(gRoom_from);
  int entry = 0;
  if (from == rm::roomOptions) entry = 1;
  else if (from == rm::roomHowToPlay) entry = 2;
  else if (from == rm::roomCredits) entry = 3;
  s.set(position, entry);
}

// Left column for entries 0 and 1, top row for entries 0 and 2.
KQL_EVENT_FN(kql_Object_oTitleScreenSelector_Step_0) {
  kql::Self s(self, other);
  const double p = kql::Num(s.get(position));
  s.set(x, kql::Eq(p, 0) || kql::Eq(p, 1) ? 192 : 736);
  s.set(y, kql::Eq(p, 0) || kql::Eq(p, 2) ? 544 : 640);
}
