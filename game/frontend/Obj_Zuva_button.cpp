// The push button widget Obj_Zuva_button: the label's text over its sprite, whose frame shows its
// state (0 held down with the mouse over it, 1 normal, 2 locked). What a press does is left to the
// object that watches it.
#include "Widgets.h"

namespace {

const kql::Var locked("locked");
const kql::Var image_speed("image_speed");
const kql::Var image_index("image_index");
const kql::Var bbox_left("bbox_left");
const kql::Var bbox_top("bbox_top");
const kql::Var bbox_right("bbox_right");
const kql::Var bbox_bottom("bbox_bottom");
const kql::Var mouse_x("mouse_x");
const kql::Var mouse_y("mouse_y");


constexpr int kLeftButton = 1;
constexpr int kHeld = 0, kNormal = 1, kLocked = 2;

}  // namespace

KQL_EVENT_FN(kql_Object_Obj_Zuva_button_Create_0) {
  kql::Self s(self, other);
  s.set(image_speed, 0);
  s.inherited();
  s.set(locked, kql::Bool(false));
}

KQL_EVENT_FN(kql_Object_Obj_Zuva_button_Step_0) {
  kql::Self s(self, other);
  if (kql::Truth(s.get(locked))) {
    s.set(image_index, kLocked);
    return;
  }
  const bool held = kql::Truth(s.call(fn::mouse_check_button, kLeftButton)) &&
                    kql::Truth(s.call(fn::point_in_rectangle, s.builtin(mouse_x), s.builtin(mouse_y),
                                      s.get(bbox_left), s.get(bbox_top), s.get(bbox_right), s.get(bbox_bottom)));
  s.set(image_index, held ? kHeld : kNormal);
}

KQL_EVENT_FN(kql_Object_Obj_Zuva_button_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_self);
  s.inherited();
}
