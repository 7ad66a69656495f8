// The text label widget Obj_Zuva_text, also the parent whose Create and Draw the button and the
// text box build on: its text drawn at its position with its font, colour and alignment.
#include "Widgets.h"

KQL_EVENT_FN(kql_Object_Obj_Zuva_text_Create_0) {
  using namespace widgets;
  kql::Self s(self, other);
  s.set(text, "");
  s.set(fontNo, font::fntWidget);
  s.set(color, 0xFFFFFF);
  s.set(halign, 1);
  s.set(valign, 1);
}

// The settings stay in force after the event.
KQL_EVENT_FN(kql_Object_Obj_Zuva_text_Draw_0) {
  using namespace widgets;
  kql::Self s(self, other);
  s.call(fn::draw_set_valign, s.get(valign));
  s.call(fn::draw_set_halign, s.get(halign));
  s.call(fn::draw_set_font, s.get(fontNo));
  s.call(fn::draw_set_colour, s.get(color));
  s.call(fn::draw_text, s.get(x), s.get(y), s.get(text));
}
