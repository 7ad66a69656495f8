// Script asset round_n: rounding to the nearest multiple (the resolution manager snaps the camera
// to whole application-surface pixels with it).
#include "game/GameApi.h"

// round_n(v, m): round(v / m) * m. round takes halves to the even neighbour, so a value halfway
// between two multiples goes to the one whose quotient is even.
KQL_SCRIPT_FN(kql_Script_round_n) {
  kql::Self s(self, other);
  const kql::Value& v = kql::Argument(argc, args, 0);
  const kql::Value& m = kql::Argument(argc, args, 1);
  result = s.call(fn::round, v / m) * m;
  return result;
}
