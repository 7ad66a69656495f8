// What the cosmetics and character selectors (oCosmeticSelector, oCharacterSelector) share: while
// the controller has their screen open, up and down step a field of the permanent record through
// 0 to its highest allowed value, cycling at either end; they draw the chosen entry's name.
#pragma once

#include "Hub.h"
#include "MenuPresses.h"

namespace selector {

struct Choice {
  const kql::Var& open;        // the controller's open flag of the screen
  const kql::Var& field;       // the record field chosen
  const kql::Var* maxField;    // the record field holding the highest value, or null for `most`
  double most;
  const kql::Var& names;       // the selector's names array
  const char* const* texts;    // its entries, by value
  int count;
};

void Create(const kql::Self& s, const Choice& c);
void Step(const kql::Self& s, const Choice& c);
// The selector's sprite, then the name of the record's value at (tx, ty) over a shadow 3 pixels
// off; a value outside the names (a hand-edited save, before the screen's first step) draws no name.
void Draw(const kql::Self& s, const Choice& c);

}  // namespace selector
