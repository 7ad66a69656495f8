// Creation code of the level-start room: passed through at once to the play room.
#include "game/GameApi.h"

namespace {
const kql::Builtin room_goto("room_goto");
}

KQL_EVENT_FN(kql_Room_roomLevelStart_Create) { kql::Self(self, other).call(room_goto, rm::roomLevel); }
