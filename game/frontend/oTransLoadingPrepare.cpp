// The arrival transition oTransLoadingPrepare: played over the hub's start; it removes itself when its animation ends.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oTransLoadingPrepare_Other_7) { kql::Self(self, other).call(fn::instance_destroy); }
