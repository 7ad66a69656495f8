/*
 * A choice selector for a permanent-record field. Create fills the names array and sets the fixed
 * label position. Step changes the field only while the controller's open flag is set, and Draw
 * shows the chosen name.
 */
#include "Selector.h"

namespace selector {

using namespace hub;

void Create(const kql::Self& s, const Choice& c) {
  s.set(tx, 608);
  s.set(ty, 142);
  for (int i = 0; i < c.count; ++i) s.setAt(c.names, i, c.texts[i]);
  s.set(textBGColor, ShadowColour(s));
}

void Step(const kql::Self& s, const Choice& c) {
  if (!kql::Truth(s.get(obj::oPrepareController, c.open))) return;
  const frontend::MenuPresses p = frontend::ReadMenuPresses(s, obj::oPrepareController);
  double value = kql::Num(s.get(obj::oPermanentRecord, c.field));
  if (p.up) value -= 1, Play(s, kMove);
  else if (p.down) value += 1, Play(s, kMove);
  // A maxField, when given, overrides the fixed most.
  const double most = c.maxField ? kql::Num(s.get(obj::oPermanentRecord, *c.maxField)) : c.most;
  // Values wrap around; for example, with most 3, a value of -1 becomes 3 and 4 becomes 0.
  if (kql::Lt(value, 0)) value = most;
  else if (kql::Gt(value, most)) value = 0;
  s.set(obj::oPermanentRecord, c.field, value);
}

void Draw(const kql::Self& s, const Choice& c) {
  s.call(fn::draw_self);
  TextStyle(s, font::fntMenu);
  const int at = kql::CaseOf(s.get(obj::oPermanentRecord, c.field), c.count);
  // A negative CaseOf result draws the sprite without a label.
  if (at < 0) return;
  DrawShadowed(s, s.get(tx), s.get(ty), s.getAt(c.names, at), 3);
}

}  // namespace selector
