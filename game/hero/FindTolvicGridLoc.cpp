// Script asset FindTolvicGridLoc: the hero's cell on the 16-pixel play grid.
#include <cmath>

#include "Hero.h"

namespace {

}  // namespace

// FindTolvicGridLoc(): a new array [column, row] = [(x - 320) div 16, (y - 64) div 16] of the hero,
// each difference truncated to a whole number first.
KQL_SCRIPT_FN(kql_Script_FindTolvicGridLoc) {
  using namespace hero;
  kql::Self s(self, other);
  (void)argc, (void)args;
  const double column = kql::Div(std::trunc(Num(s, obj::oTolvic, x) - 320), 16);
  const double row = kql::Div(std::trunc(Num(s, obj::oTolvic, y) - 64), 16);
  result = kql::Array({column, row});
  return result;
}
