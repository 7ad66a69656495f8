// The cutscene's fade from black: gone when its animation ends.
#include "game/GameApi.h"

namespace {
const kql::Builtin instance_destroy("instance_destroy");
}

KQL_EVENT_FN(kql_Object_oOpeningFromBlack_Other_7) { kql::Self(self, other).call(instance_destroy); }
