// Script asset display_write_specs: one line of text on the size of the display, the window, the
// GUI layer, the application surface or the view.
#include "game/GameApi.h"

namespace {

const kql::Global gView_w("view_w");
const kql::Global gView_h("view_h");
const kql::Var application_surface("application_surface");

}  // namespace

// display_write_specs(which): "<label><w> x <h> (<w / h>)" for which 0 display, 1 window, 2 GUI,
// 3 application surface, 4 view; "" for any other value.
KQL_SCRIPT_FN(kql_Script_display_write_specs) {
  kql::Self s(self, other);
  const kql::Value& which = kql::Argument(argc, args, 0);
  const char* label = nullptr;
  kql::Value w;
  kql::Value h;
  // Only a number can match a case: a string, undefined or any other kind gives "".
  const int kind = which.kind & MASK_KIND_RVALUE;
  const bool numeric = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
  const double n = numeric ? kql::Num(which) : -1;
  if (kql::Eq(n, 0)) {
    label = "Display: ";
    w = s.call(fn::display_get_width);
    h = s.call(fn::display_get_height);
  } else if (kql::Eq(n, 1)) {
    label = "Window: ";
    w = s.call(fn::window_get_width);
    h = s.call(fn::window_get_height);
  } else if (kql::Eq(n, 2)) {
    label = "GUI: ";
    w = s.call(fn::display_get_gui_width);
    h = s.call(fn::display_get_gui_height);
  } else if (kql::Eq(n, 3)) {
    label = "App Surface: ";
    w = s.call(fn::surface_get_width, s.builtin(application_surface));
    h = s.call(fn::surface_get_height, s.builtin(application_surface));
  } else if (kql::Eq(n, 4)) {
    label = "View: ";
    w = s.global(gView_w);
    h = s.global(gView_h);
  }
  if (label == nullptr) {
    result = kql::Text("");
    return result;
  }
  result = kql::Text(label) + s.call(fn::string, w) + kql::Text(" x ") + s.call(fn::string, h) + kql::Text(" (") +
           s.call(fn::string, w / h) + kql::Text(")");
  return result;
}
