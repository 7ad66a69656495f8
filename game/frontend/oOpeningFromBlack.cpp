// The cutscene's fade from black: gone when its animation ends.
#include "game/GameApi.h"

namespace {
}

KQL_EVENT_FN(kql_Object_oOpeningFromBlack_Other_7) { kql::Self(self, other).call(fn::instance_destroy); }
