// The cutscene's fade to black: when its animation ends a fade from black takes its place.
#include "game/GameApi.h"

namespace {
const kql::Var x("x");
const kql::Var y("y");
}  // namespace

KQL_EVENT_FN(kql_Object_oOpeningToBlack_Other_7) {
  kql::Self s(self, other);
  s.script(kql_Script_instance_create, s.get(x), s.get(y), obj::oOpeningFromBlack);
  s.call(fn::instance_destroy);
}
