// The message pop-up oMessagePopup: its box, a heading and a message wrapped at 620 pixels, each
// drawn over a shadow 2 pixels right and below. It stays until its room ends or the hub removes it.
#include "game/GameApi.h"

namespace {

const kql::Var bigtext("bigtext");
const kql::Var messagetext("messagetext");
const kql::Var textBGColor("textBGColor");
const kql::Var xoff("xoff");
const kql::Var yoff("yoff");
const kql::Var linetwox("linetwox");
const kql::Var linetwoy("linetwoy");
const kql::Var vX("x");
const kql::Var vY("y");


constexpr int kWhite = 0xFFFFFF;
constexpr double kSeparation = 28, kWrap = 620;

}  // namespace

KQL_EVENT_FN(kql_Object_oMessagePopup_Create_0) {
  kql::Self s(self, other);
  s.set(bigtext, "MESSAGE:");
  s.set(messagetext, "???");
  s.set(textBGColor, s.call(fn::make_color_rgb, 36, 159, 222));
  s.set(xoff, -350);
  s.set(yoff, -70);
  s.set(linetwox, 20);
  s.set(linetwoy, 60);
}

KQL_EVENT_FN(kql_Object_oMessagePopup_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_self);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntPopupTitle);
  s.call(fn::draw_set_halign, 0);
  const kql::Value hx = s.get(vX) + s.get(xoff), hy = s.get(vY) + s.get(yoff);
  s.call(fn::draw_set_colour, s.get(textBGColor));
  s.call(fn::draw_text, hx + 2, hy + 2, s.get(bigtext));
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_text, hx, hy, s.get(bigtext));
  const kql::Value mx = hx + s.get(linetwox), my = hy + s.get(linetwoy);
  s.call(fn::draw_set_colour, s.get(textBGColor));
  s.call(fn::draw_set_font, font::fntMenu);
  s.call(fn::draw_text_ext, mx + 2, my + 2, s.get(messagetext), kSeparation, kWrap);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_text_ext, mx, my, s.get(messagetext), kSeparation, kWrap);
}
