// What the loadout screen's three rows (oLoadoutAttack, oLoadoutDefense, oLoadoutSupport) share:
// each shows its slot's equipped skill as its sprite's frame and as a label with the skill's name.
#pragma once

#include "Hub.h"

namespace loadout {

// The label's top-left (tx, ty) and its shadow colour.
void RowCreate(const kql::Self& s, double tx, double ty);
// The frame follows the slot's equipped skill.
void RowStep(const kql::Self& s, hub::SlotNo slot);
// The row's sprite, then the label followed by the skill's name, over a shadow 3 pixels off.
void RowDraw(const kql::Self& s, hub::SlotNo slot, const char* label);

}  // namespace loadout
