// The loadout screen's cursor oLoadoutSelector: on the selected row, with the editing look while
// the row's skill is being changed.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oLoadoutSelector_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  const bool changing = kql::Truth(s.get(obj::oPrepareController, loadoutChangingOption));
  s.set(sprite_index, changing ? spr::sLoadoutCursorEdit : spr::sLoadoutCursor);
  static constexpr double kRows[] = {544, 592, 640};
  s.set(y, kRows[SlotOfRow(s.get(obj::oPrepareController, loadoutMenuPosition))]);
}
