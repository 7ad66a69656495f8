// The upgrade screen's description oPrepareUpgradeDescription: what the selected row's equipped
// skill does, wrapped at 520 pixels on lines 22 apart.
#include "Hub.h"

namespace {

// Per-instance arrays that Create fills and Step reads. Each is indexed by skill number 0 to 3.
const kql::Var attackDesc("attackDesc");
const kql::Var defenseDesc("defenseDesc");
const kql::Var supportDesc("supportDesc");

// By slot, then skill number.
const char* const kDescriptions[3][4] = {
    {"EMERGENCY SHOT fires a shot forward that pierces foes. It cannot be upgraded.",
     "LASER BEAM fires a ray of death ahead of you. Upgrading increases its length. At max, duration is increased.",
     "TORNADO BOMB releases tornadoes around you. Upgrading increases the number. At max, duration and speed "
     "increased.",
     "FIREBALL fires a flaming orb ahead of you that explodes on impact. At max, the explosion is much larger."},
    {"EMERGENCY SHIELD makes a temporary barrier that protects you from one hit. It cannot be upgraded.",
     "PULSE EXPLOSION releases a pulse around you that erases enemies. Upgrading increases its range.",
     "FIREWALK leaves a trail of flames in your wake that destroys your enemies. Upgrading increases its duration.",
     "ORBITING SWORDS shields you with swords. Upgrading increases the number of swords created."},
    {"EMERGENCY TELEPORT rapidly moves you somewhere else nearby. It cannot be upgraded.",
     "STEALTH MODE makes you immune to enemies briefly. At max level, you can pickpocket from enemies you pass.",
     "TREASURE MAGNET pulls all nearby powerups towards you. Upgrading increases its duration.",
     "DEEP FREEZE disables all enemies for a time. At max level, touching frozen enemies shatters them."},
};
// Step indexes this by a SlotNo, and Create indexes it together with kDescriptions by the same
// number. Row i of both tables must therefore belong to the slot whose SlotNo is i.
const kql::Var* const kDescVars[3] = {&attackDesc, &defenseDesc, &supportDesc};

}  // namespace

// Copies all twelve descriptions into the instance arrays. currentText stays empty until the first
// Step picks one.
KQL_EVENT_FN(kql_Object_oPrepareUpgradeDescription_Create_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(textBGColor, ShadowColour(s));
  s.set(currentText, "");
  for (int slot = 0; slot < 3; ++slot)
    for (int i = 0; i < 4; ++i) s.setAt(*kDescVars[slot], i, kDescriptions[slot][i]);
}

// Chosen again every step, so moving the cursor or changing the loadout shows at once. The
// controller's upgradeMenuPosition gives the slot through SlotOfRow, and that slot's equipped
// skill number picks the entry. For example, on the defense slot with skill 2 equipped, the text
// is the FIREWALK line.
KQL_EVENT_FN(kql_Object_oPrepareUpgradeDescription_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  const SlotNo n = SlotOfRow(s.get(obj::oPrepareController, upgradeMenuPosition));
  s.set(currentText, s.getAt(*kDescVars[n], Equipped(s, SlotOf(n))));
}

KQL_EVENT_FN(kql_Object_oPrepareUpgradeDescription_Draw_0) {
  using namespace hub;
  kql::Self s(self, other);
  TextStyle(s, font::fntBody);
  const double px = kql::Num(s.get(x)), py = kql::Num(s.get(y));
  const kql::Value text = s.call(fn::string, s.get(currentText));
  s.call(fn::draw_set_colour, s.get(textBGColor));
  // The shadow goes first, 2 pixels down and right, so the white copy covers it. Both copies use
  // the same 22-pixel line spacing and 520-pixel width, so their wrapping matches.
  s.call(fn::draw_text_ext, px + 2, py + 2, text, 22, 520);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_text_ext, px, py, text, 22, 520);
}
