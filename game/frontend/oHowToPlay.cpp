// The how-to-play screen oHowToPlay (room 3): a picture of the room's art; a skip key returns to the
// title, whose cursor then comes back on the entry that led here.
#include "KeysPressed.h"

namespace {
const kql::Global room_from("room_from");
}  // namespace

KQL_EVENT_FN(kql_Object_oHowToPlay_Create_0) { kql::Self(self, other).setGlobal(room_from, kql::Real(rm::roomHowToPlay)); }

KQL_EVENT_FN(kql_Object_oHowToPlay_Step_0) {
  kql::Self s(self, other);
  if (frontend::SkipKeyPressed(s)) s.call(fn::room_goto, rm::roomTitleScreen);
}
