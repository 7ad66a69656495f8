// The options menu's cursor oOptionsCursor: on the controller's menu entry.
#include "Hub.h"

namespace {
const kql::Var menuPosition("menuPosition");
}  // namespace

// Entry 4, and any value that is no entry, stand at 560.
KQL_EVENT_FN(kql_Object_oOptionsCursor_Step_0) {
  kql::Self s(self, other);
  static constexpr double kRows[] = {208, 272, 384, 496, 560, 688};
  const int entry = kql::CaseOf(s.get(obj::oOptionsController, menuPosition), 6);
  s.set(hub::y, entry < 0 ? 560 : kRows[entry]);
}
