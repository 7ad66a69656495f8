// Creation code of the game-over room: the game-over track, once.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Room_roomGameOver_Create) {
  kql::Self(self, other).script(kql_Script_PlayMusic, snd::musGameOver, kql::Bool(false));
}
