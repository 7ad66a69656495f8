// Script asset PlayMusic: asks the sound controller for a new music track, and its binder. The
// controller stops every sound one step later and starts the track one step after that.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("PlayMusic");
const kql::Var musicToPlay("musicToPlay");
const kql::Var loopMusic("loopMusic");
const kql::Var alarms("alarm");

}  // namespace

// PlayMusic(track, loop): records the track and whether it loops on the sound controller and sets
// its alarm 1 to one step.
KQL_SCRIPT_FN(kql_Script_PlayMusic) {
  kql::Self s(self, other);
  constexpr int controller = obj::oSoundControl;
  s.set(controller, musicToPlay, kql::Argument(argc, args, 0));
  s.set(controller, loopMusic, kql::Argument(argc, args, 1));
  s.setAt(controller, alarms, 1, kql::Real(1));
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_PlayMusic) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_PlayMusic);
  return result;
}
