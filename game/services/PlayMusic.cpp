// Script asset PlayMusic: asks the sound controller for a new music track. The controller stops
// every sound one step later and starts the track one step after that.
#include "game/GameApi.h"

namespace {

const kql::Var musicToPlay("musicToPlay");
const kql::Var loopMusic("loopMusic");
const kql::Var alarms("alarm");

}  // namespace

// PlayMusic(track, loop): records the track and whether it loops on the sound controller and sets
// its alarm 1 to one step.
KQL_SCRIPT_VOID(kql_Script_PlayMusic) {
  kql::Self s(self, other);
  constexpr int controller = obj::oSoundControl;
  s.set(controller, musicToPlay, kql::Argument(argc, args, 0));
  s.set(controller, loopMusic, kql::Argument(argc, args, 1));
  s.setAt(controller, alarms, 1, kql::Real(1));
}
