// The upgrade screen's column of the three equipped skills' names, oPrepareUpgradeText, 96 pixels
// apart from (tx, ty) in room coordinates.
#include "Hub.h"

KQL_EVENT_FN(kql_Object_oPrepareUpgradeText_Create_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(tx, 606);
  s.set(ty, 168);
  s.set(textBGColor, ShadowColour(s));
}

KQL_EVENT_FN(kql_Object_oPrepareUpgradeText_Draw_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.call(fn::draw_self);
  TextStyle(s, font::fntMenu);
  const double left = kql::Num(s.get(tx)), top = kql::Num(s.get(ty));
  for (SlotNo n : {kAttack, kDefense, kSupport}) {
    const Slot& slot = SlotOf(n);
    const kql::Value name = s.getAt(obj::oPermanentRecord, slot.names, Equipped(s, slot));
    DrawShadowed(s, kql::Real(left), kql::Real(top + 96 * n), name, 3);
  }
}
