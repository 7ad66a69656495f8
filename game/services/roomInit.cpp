// Creation code of the start-up room roomInit: the title menu starts with its cursor on the first
// entry, since no menu room was visited yet.
#include "game/GameApi.h"

namespace {
const kql::Global gRoom_from("room_from");
}

KQL_EVENT_FN(kql_Room_roomInit_Create) { kql::Self(self, other).setGlobal(gRoom_from, kql::Real(rm::roomInit)); }
