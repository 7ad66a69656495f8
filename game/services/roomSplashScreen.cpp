// Creation code of the splash room: the splash track, once.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Room_roomSplashScreen_Create) {
  kql::Self(self, other).script(kql_Script_PlayMusic, snd::musSplash, kql::Bool(false));
}
