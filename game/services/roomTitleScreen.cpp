// Creation code of the title room: the wrap margin of the parallax background's moving objects,
// and the title music, which carries on unrestarted when it is already the requested track.
#include "game/GameApi.h"

namespace {
const kql::Global gRoomborder("roomborder");
const kql::Var musicToPlay("musicToPlay");
}  // namespace

KQL_EVENT_FN(kql_Room_roomTitleScreen_Create) {
  kql::Self s(self, other);
  s.setGlobal(gRoomborder, kql::Real(1000));
  if (kql::Ne(kql::Num(s.get(obj::oSoundControl, musicToPlay)), snd::musTitle))
    s.script(kql_Script_PlayMusic, snd::musTitle, kql::Bool(true));
}
