// The upgrade screen's price display oPrepareUpgradeCost, parent of one display per slot: the
// level the next upgrade reaches (counted from 1) over "UPGRADE:", and its price in stars, or
// "MAXIMUM" and "N/A" at the top level. The children set currentLevel before this Step runs.
#include <string>

#include "Hub.h"

namespace {
const kql::Var maxLevel("maxLevel");
const kql::Var upgradeCost("upgradeCost");
}  // namespace

KQL_EVENT_FN(kql_Object_oPrepareUpgradeCost_Create_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.set(currentLevel, 0);
  s.set(maxLevel, 8);
  s.set(currentText, "LEVEL");
  s.set(upgradeCost, "N/A");
  s.set(textBGColor, ShadowColour(s));
}

KQL_EVENT_FN(kql_Object_oPrepareUpgradeCost_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  const double level = kql::Num(s.get(currentLevel));
  const kql::Value cost = s.call(fn::power, 2, level + 3);
  if (kql::Lt(level, kql::Num(s.get(maxLevel)))) {
    const std::string text = std::string("LEVEL ") + kql::TextOf(s.call(fn::string, level + 1)) + "\nUPGRADE:";
    s.set(currentText, text.c_str());
    s.set(upgradeCost, s.call(fn::string, cost));
  } else {
    s.set(currentText, "LEVEL \nMAXIMUM");
    s.set(upgradeCost, "N/A");
  }
}

// Both shadows first, then both texts; the price 80 right of and 48 below the level text.
KQL_EVENT_FN(kql_Object_oPrepareUpgradeCost_Draw_0) {
  using namespace hub;
  kql::Self s(self, other);
  TextStyle(s, font::fntBody);
  const double px = kql::Num(s.get(x)), py = kql::Num(s.get(y));
  const kql::Value text = s.call(fn::string, s.get(currentText));
  const kql::Value cost = s.call(fn::string, s.get(upgradeCost));
  s.call(fn::draw_set_colour, s.get(textBGColor));
  s.call(fn::draw_text, px + 2, py + 2, text);
  s.call(fn::draw_text, px + 2 + 80, py + 2 + 48, cost);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_text, px, py, text);
  s.call(fn::draw_text, px + 80, py + 48, cost);
}
