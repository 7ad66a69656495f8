// Creation code of the level-start room: passed through at once to the play room.
#include "game/GameApi.h"

namespace {
}

KQL_EVENT_FN(kql_Room_roomLevelStart_Create) { kql::Self(self, other).call(fn::room_goto, rm::roomLevel); }
