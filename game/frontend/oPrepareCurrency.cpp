// The hub's coin and star counts oPrepareCurrency: white, right-aligned at fixed places, zero-padded
// to four and five digits.
#include "Hub.h"

namespace {

// string_format(value, width, 0) with its leading blanks made zeros.
kql::Value Padded(const kql::Self& s, const kql::Value& value, int width) {
  return s.call(fn::string_replace_all, s.call(fn::string_format, value, width, 0), " ", "0");
}

}  // namespace

KQL_EVENT_FN(kql_Object_oPrepareCurrency_Draw_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntMenu);
  s.call(fn::draw_set_halign, 2);
  s.call(fn::draw_text, 208, 50, Padded(s, s.get(obj::oPermanentRecord, coins), 4));
  s.call(fn::draw_text, 414, 50, Padded(s, s.get(obj::oPermanentRecord, stars), 5));
}
