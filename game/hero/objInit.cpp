// The room advance object objInit: created in a room, it sends the game on to the next room of the
// room order (in the last room the runner reports that there is none).
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_objInit_Create_0) { kql::Self(self, other).call(fn::room_goto_next); }
