// Script asset dPolar_To_Cartesian: a distance and an angle in degrees to an [x, y] offset (the
// orbiting swords and the tornado place themselves with it), and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("dPolar_To_Cartesian");
const kql::Builtin dcos("dcos");
const kql::Builtin dsin("dsin");

}  // namespace

// dPolar_To_Cartesian(d, a): a new array [d * dcos(a), d * dsin(a)]; 90 degrees points down in room
// coordinates.
KQL_SCRIPT_FN(kql_Script_dPolar_To_Cartesian) {
  kql::Self s(self, other);
  const kql::Value& d = kql::Argument(argc, args, 0);
  const kql::Value& a = kql::Argument(argc, args, 1);
  kql::Value x = d * s.call(dcos, a);
  kql::Value y = d * s.call(dsin, a);
  result = kql::Array({kql::Num(x), kql::Num(y)});
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_dPolar_To_Cartesian) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_dPolar_To_Cartesian);
  return result;
}
