// The text box widget Obj_Zuva_textbox: its sprite as the box and the label's text laid out inside
// it, 10 pixels from its top-left corner and wrapped 10 pixels before its right edge, one font size
// between lines. The label's alignment is not used.
#include "Widgets.h"

namespace {

const kql::Var bbox_left("bbox_left");
const kql::Var bbox_top("bbox_top");
const kql::Var sprite_width("sprite_width");
}  // namespace

KQL_EVENT_FN(kql_Object_Obj_Zuva_textbox_Draw_0) {
  using namespace widgets;
  kql::Self s(self, other);
  s.call(fn::draw_set_valign, 0);
  s.call(fn::draw_set_halign, 0);
  s.call(fn::draw_set_font, s.get(fontNo));
  s.call(fn::draw_set_colour, s.get(color));
  s.call(fn::draw_self);
  s.call(fn::draw_text_ext, s.get(bbox_left) + 10, s.get(bbox_top) + 10, s.get(text),
         s.call(fn::font_get_size, s.get(fontNo)), s.get(sprite_width) - 20);
}
