// Creation code of the play room: the first maze section fills the playfield and the second waits
// directly above it. The room's instances (the run object among them) have run their Create first.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Room_roomLevel_Create) {
  kql::Self s(self, other);
  s.script(kql_Script_makeQelGrid, 0, 0);
  s.script(kql_Script_makeQelGrid, 0, -20);
}
