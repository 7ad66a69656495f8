// The splash screen oSplashScreen (room 7): after four seconds the opening cutscene follows; a skip
// key leads straight to the title. The picture is the room's art.
#include "KeysPressed.h"

namespace {
const kql::Var alarms("alarm");
const kql::Var room_speed("room_speed");
}  // namespace

KQL_EVENT_FN(kql_Object_oSplashScreen_Create_0) {
  kql::Self s(self, other);
  s.setAt(alarms, 0, s.builtin(room_speed) * 4);
}

KQL_EVENT_FN(kql_Object_oSplashScreen_Alarm_0) { kql::Self(self, other).call(fn::room_goto, rm::roomIntroCutscene); }

// Enter, Z, Esc, X; then gamepad 0's start, select and face buttons 1 and 2.
KQL_EVENT_FN(kql_Object_oSplashScreen_Step_0) {
  kql::Self s(self, other);
  if (frontend::SkipKeyPressed(s)) s.call(fn::room_goto, rm::roomTitleScreen);
}
