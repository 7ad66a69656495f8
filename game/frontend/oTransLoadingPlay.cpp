// The arrival transition oTransLoadingPlay, played over the start of a run: while it exists the
// controller reads no keys and the enemies hold still. It removes itself when its animation ends.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oTransLoadingPlay_Other_7) { kql::Self(self, other).call(fn::instance_destroy); }
