// Creation code of the intro cutscene room: the intro track, once.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Room_roomIntroCutscene_Create) {
  kql::Self(self, other).script(kql_Script_PlayMusic, snd::musIntro, kql::Bool(false));
}
