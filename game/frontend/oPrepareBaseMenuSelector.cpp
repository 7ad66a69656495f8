// The hub's base menu cursor oPrepareBaseMenuSelector: stands on the controller's base menu entry.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareBaseMenuSelector_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  static constexpr double kRows[] = {144, 208, 272, 336, 400};
  const int entry = kql::CaseOf(s.get(obj::oPrepareController, baseMenuPosition), 5);
  s.set(y, entry < 0 ? 688 : kRows[entry]);
}
