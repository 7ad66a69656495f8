// Script asset Cartesian_To_dPolar: an offset to its squared length and its angle in degrees.
#include <cmath>
#include <cstdint>

#include "game/GameApi.h"

// Cartesian_To_dPolar(x, y): a new array [squared length as a 64-bit integer (fraction dropped),
// angle from 0 to 360]. The angle is darctan(y / x) moved into the quadrant of (x, y); x = 0 gives
// 0, or 360 when y < 0.
KQL_SCRIPT_FN(kql_Script_Cartesian_To_dPolar) {
  kql::Self s(self, other);
  const kql::Value& x = kql::Argument(argc, args, 0);
  const kql::Value& y = kql::Argument(argc, args, 1);
  const int64_t r = static_cast<int64_t>(std::trunc(kql::Num(x * x + y * y)));
  const double xn = kql::Num(x);
  const double yn = kql::Num(y);
  double a = kql::Eq(xn, 0) ? 0.0 : kql::Num(s.call(fn::darctan, y / x));
  if (kql::Lt(xn, 0))
    a += 180;
  else if (kql::Lt(yn, 0))
    a += 360;
  result = kql::Array({0.0, a});
  *result[0] = kql::Value::Int64(r);
  return result;
}
