// Script asset GetMultipleRandomNumbers: distinct random integers from 0 to n (the maze population
// picks spots for coins, power-ups and enemies with it).
#include <cmath>

#include "game/GameApi.h"

namespace {

bool Taken(const kql::Value& r, int i, double draw) {
  for (int j = 0; j < i; ++j)
    if (kql::Eq(kql::Num(*r[j]), draw)) return true;
  return false;
}

}  // namespace

// GetMultipleRandomNumbers(n, c): a new array of c distinct integers from 0 to n (n's fraction
// dropped), in the order they were drawn; a draw that repeats an earlier one is drawn again.
// There are only n + 1 such numbers: a larger c gives all of them in a random order, and c <= 0 or
// n < 0 gives an empty array, so the draw always ends.
KQL_SCRIPT_FN(kql_Script_GetMultipleRandomNumbers) {
  kql::Self s(self, other);
  const kql::Value& n = kql::Argument(argc, args, 0);
  const double c = kql::Num(kql::Argument(argc, args, 1));
  const double top = kql::Num(n);
  result = kql::Array(std::initializer_list<double>{});
  if (kql::Le(c, 0) || kql::Lt(top, 0)) return result;
  const double available = std::trunc(top) + 1;

  kql::Value draw = s.call(fn::irandom_range, 0, n);
  AddRValueToArray(&result, &draw);
  int i = 1;
  if (kql::Eq(c, 1)) return result;
  while (i < available) {
    draw = s.call(fn::irandom_range, 0, n);
    if (Taken(result, i, kql::Num(draw))) continue;
    AddRValueToArray(&result, &draw);
    ++i;
    if (kql::Le(c, i)) break;
  }
  return result;
}
