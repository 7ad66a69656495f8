// The heads-up display oGUI: the hero's three hearts and the run's coin and star counts, in the
// margin left of the playfield.
#include "Hero.h"

namespace {

using namespace hero;

const kql::Var hide("hide");


constexpr double kHeartsY = 624, kCoinsY = kHeartsY + 20 + 32, kStarsY = kCoinsY + 24, kTextX = 48;
constexpr double kHeartX[3] = {98, 130, 162};

// A count as at least five digits, padded with zeros on the left.
kql::Value Padded(const kql::Self& s, const kql::Value& count) {
  return s.call(fn::string_replace_all, s.call(fn::string_format, count, 5, 0), " ", "0");
}

}  // namespace

KQL_EVENT_FN(kql_Object_oGUI_Create_0) { kql::Self(self, other).set(hide, kql::Bool(false)); }

KQL_EVENT_FN(kql_Object_oGUI_Draw_0) {
  kql::Self s(self, other);
  if (kql::Truth(s.get(hide))) return;
  s.call(fn::draw_set_colour, 0xFFFFFF);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntHud);
  s.call(fn::draw_set_halign, 0);
  const double hp = Num(s, obj::oDataStore, tolvicHP);
  for (int k = 1; k <= 3; ++k)
    s.call(fn::draw_sprite, spr::sHeart, kql::Ge(hp, k) ? 1 : 0, kHeartX[k - 1], kHeartsY);
  s.call(fn::draw_text, kTextX, kCoinsY, kql::Text("COINS:") + Padded(s, s.get(obj::oDataStore, coinsCollected)));
  s.call(fn::draw_text, kTextX, kStarsY, kql::Text("POWER:") + Padded(s, s.get(obj::oDataStore, powerCollected)));
}
