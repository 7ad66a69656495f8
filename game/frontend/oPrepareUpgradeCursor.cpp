// The upgrade screen's cursor oPrepareUpgradeCursor: on the selected row while the screen is open.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeCursor_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  if (!kql::Truth(s.get(obj::oPrepareController, inUpgrade))) return;
  static constexpr double kRows[] = {224, 320, 416};
  s.set(y, kRows[SlotOfRow(s.get(obj::oPrepareController, upgradeMenuPosition))]);
}
