/*
 * Each row keeps its label position from Create, takes the slot's equipped number as its frame
 * each step, and draws its sprite, then the label plus the skill's name.
 */
#include "LoadoutRow.h"

#include <string>

namespace loadout {

using namespace hub;

void RowCreate(const kql::Self& s, double left, double top) {
  s.set(tx, left);
  s.set(ty, top);
  s.set(textBGColor, ShadowColour(s));
}

void RowStep(const kql::Self& s, SlotNo n) { s.set(image_index, Equipped(s, SlotOf(n))); }

void RowDraw(const kql::Self& s, SlotNo n, const char* label) {
  const Slot& slot = SlotOf(n);
  s.call(fn::draw_self);
  TextStyle(s, font::fntMenu);
  // The name comes from the record's names array at the equipped index.
  const std::string text = label + std::string(kql::TextOf(s.getAt(obj::oPermanentRecord, slot.names, Equipped(s, slot))));
  DrawShadowed(s, s.get(tx), s.get(ty), kql::Text(text.c_str()), 3);
}

}  // namespace loadout
