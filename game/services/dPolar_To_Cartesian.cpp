// Script asset dPolar_To_Cartesian: a distance and an angle in degrees to an [x, y] offset (the
// orbiting swords and the tornado place themselves with it).
#include "game/GameApi.h"

// dPolar_To_Cartesian(d, a): a new array [d * dcos(a), d * dsin(a)]; 90 degrees points down in room
// coordinates.
KQL_SCRIPT_FN(kql_Script_dPolar_To_Cartesian) {
  kql::Self s(self, other);
  const kql::Value& d = kql::Argument(argc, args, 0);
  const kql::Value& a = kql::Argument(argc, args, 1);
  kql::Value x = d * s.call(fn::dcos, a);
  kql::Value y = d * s.call(fn::dsin, a);
  result = kql::Array({kql::Num(x), kql::Num(y)});
  return result;
}
