// Script asset round_n: rounding to the nearest multiple (the resolution manager snaps the camera
// to whole application-surface pixels with it), and its binder.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("round_n");
const kql::Builtin round_("round");

}  // namespace

// round_n(v, m): round(v / m) * m. round takes halves to the even neighbour, so a value halfway
// between two multiples goes to the one whose quotient is even.
KQL_SCRIPT_FN(kql_Script_round_n) {
  kql::Self s(self, other);
  const kql::Value& v = kql::Argument(argc, args, 0);
  const kql::Value& m = kql::Argument(argc, args, 1);
  result = s.call(round_, v / m) * m;
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_round_n) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_round_n);
  return result;
}
