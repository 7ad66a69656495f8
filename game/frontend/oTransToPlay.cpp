// The departure transition oTransToPlay: made by the hub's play action; when its animation ends the game goes to the level-start room.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oTransToPlay_Other_7) { kql::Self(self, other).call(fn::room_goto, rm::roomLevelStart); }
