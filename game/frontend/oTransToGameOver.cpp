// The departure transition oTransToGameOver: made by the dead hero's GameOver; when its animation ends the game goes to the game-over room.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oTransToGameOver_Other_7) { kql::Self(self, other).call(fn::room_goto, rm::roomGameOver); }
