// The level label oLevelInfo: its frame and "LEVEL:" with the number of the section reached.
#include "Hero.h"

namespace {

using namespace hero;

const kql::Var tx("tx");
const kql::Var ty("ty");
const kql::Var thetext("thetext");


}  // namespace

KQL_EVENT_FN(kql_Object_oLevelInfo_Create_0) {
  kql::Self s(self, other);
  s.set(tx, 32);
  s.set(ty, 7);
}

KQL_EVENT_FN(kql_Object_oLevelInfo_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_self);
  s.call(fn::draw_set_colour, 0xFFFFFF);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntHud);
  s.call(fn::draw_set_halign, 0);
  s.set(thetext, kql::Text("LEVEL:") + s.call(fn::string, s.get(obj::oDataStore, generations) + 1));
  s.call(fn::draw_text, s.get(x) + s.get(tx), s.get(y) + s.get(ty), s.get(thetext));
}
