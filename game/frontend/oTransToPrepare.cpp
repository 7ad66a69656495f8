// The departure transition oTransToPrepare: made by the title's first entry; when its animation ends the game goes to the hub.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oTransToPrepare_Other_7) { kql::Self(self, other).call(fn::room_goto, rm::roomPrepare); }
