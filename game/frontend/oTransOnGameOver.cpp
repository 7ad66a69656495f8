// The arrival transition oTransOnGameOver: played over the game-over room's start; it removes itself when its animation ends.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oTransOnGameOver_Other_7) { kql::Self(self, other).call(fn::instance_destroy); }
