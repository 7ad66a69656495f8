// Creation code of the parallax demo's rooms: the border inside which the demo's camera mover and
// the background's stars wrap, set before the room's start events read it.
#include "game/GameApi.h"

namespace {
const kql::Global gRoomborder("roomborder");
}  // namespace

KQL_EVENT_FN(kql_Room_roomParallaxDemo_Create) {
  kql::Self s(self, other);
  s.setGlobal(gRoomborder, kql::Real(1000));
}
