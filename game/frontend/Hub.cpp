/*
 * Binds each skill slot's permanent-record fields and implements the hub's shared helpers. These
 * helpers cover slot lookup, reading the equipped skill and its level from oPermanentRecord, menu
 * sounds, save requests and shadowed or palette-swapped drawing.
 */
#include "Hub.h"

namespace hub {

namespace {

// These record field bindings stay file-local and are reached only through the slots in kSlots.
const kql::Var equippedAttackNo("equippedAttackNo");
const kql::Var equippedDefenseNo("equippedDefenseNo");
const kql::Var equippedSupportNo("equippedSupportNo");
const kql::Var unlockedAttacks("unlockedAttacks");
const kql::Var unlockedDefenses("unlockedDefenses");
const kql::Var unlockedSupport("unlockedSupport");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
const kql::Var attackNames("attackNames");
const kql::Var defenseNames("defenseNames");
const kql::Var supportNames("supportNames");
const kql::Var attackEquipped("attackEquipped");
const kql::Var defenseEquipped("defenseEquipped");
const kql::Var supportEquipped("supportEquipped");

// The rows follow SlotNo's order (kAttack 0, kDefense 1, kSupport 2), so SlotOf indexes the array
// directly; n must be one of the three.
const Slot kSlots[] = {
    {equippedAttackNo, unlockedAttacks, attackLevels, attackNames, attackEquipped},
    {equippedDefenseNo, unlockedDefenses, defenseLevels, defenseNames, defenseEquipped},
    {equippedSupportNo, unlockedSupport, supportLevels, supportNames, supportEquipped},
};

}  // namespace

const Slot& SlotOf(SlotNo n) { return kSlots[n]; }

SlotNo SlotOfRow(const kql::Value& row) {
  // A CaseOf result of 0 gives attack and 1 gives defense; every other result falls to support.
  switch (kql::CaseOf(row, 2)) {
    case 0: return kAttack;
    case 1: return kDefense;
    default: return kSupport;
  }
}

int Equipped(const kql::Self& s, const Slot& slot) { return kql::Int(s.get(obj::oPermanentRecord, slot.equippedNo)); }

// The level is the levels array entry at the equipped number; for example, equipped skill 2 reads
// levels[2].
double EquippedLevel(const kql::Self& s, const Slot& slot) {
  return kql::Num(s.getAt(obj::oPermanentRecord, slot.levels, Equipped(s, slot)));
}

// The Sound value is passed as the sound number, with priority 10 and no looping; for example,
// kAccept plays sound 32.
void Play(const kql::Self& s, Sound sound) { s.call(fn::audio_play_sound, static_cast<int>(sound), 10, kql::Bool(false)); }

void RequestSave(const kql::Self& s) { s.set(obj::oSaverLoader, shouldSave, kql::Bool(true)); }

kql::Value ShadowColour(const kql::Self& s) { return s.call(fn::make_color_rgb, 36, 159, 222); }

// Only alpha, font and horizontal alignment are set; the vertical alignment and colour stay as the
// previous drawing left them.
void TextStyle(const kql::Self& s, int font) {
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font);
  s.call(fn::draw_set_halign, 0);
}

// The shadow is drawn first so the white text lies over it. For example, offset 3 at (608, 142)
// puts the shadow at (611, 145).
void DrawShadowed(const kql::Self& s, const kql::Value& left, const kql::Value& top, const kql::Value& text, double offset) {
  s.call(fn::draw_set_colour, s.get(textBGColor));
  s.call(fn::draw_text, kql::Num(left) + offset, kql::Num(top) + offset, text);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_text, left, top, text);
}

// The swap is reset right after draw_self, so later drawing in the event is not palette-swapped.
void DrawSelfSwapped(const kql::Self& s, const kql::Value& sheet, const kql::Value& palette) {
  s.script(kql_Script_pal_swap_set, sheet, palette, kql::Bool(false));
  s.call(fn::draw_self);
  s.script(kql_Script_pal_swap_reset);
}

}  // namespace hub
