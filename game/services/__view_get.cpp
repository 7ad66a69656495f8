// Script asset __view_get: reads one numbered property of a legacy view from the camera the view
// slot uses (rows 0 to 9) or from the view slot itself (rows 10 to 16), and its binder.
#include <iterator>

#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("__view_get");
const kql::Builtin view_get_camera("view_get_camera");

// The getter of each row, in row order; rows below kFirstViewRow take the camera.
constexpr int kFirstViewRow = 10;
const kql::Builtin kGetters[] = {
    kql::Builtin("camera_get_view_x"),        kql::Builtin("camera_get_view_y"),
    kql::Builtin("camera_get_view_width"),    kql::Builtin("camera_get_view_height"),
    kql::Builtin("camera_get_view_angle"),    kql::Builtin("camera_get_view_border_x"),
    kql::Builtin("camera_get_view_border_y"), kql::Builtin("camera_get_view_speed_x"),
    kql::Builtin("camera_get_view_speed_y"),  kql::Builtin("camera_get_view_target"),
    kql::Builtin("view_get_visible"),         kql::Builtin("view_get_xport"),
    kql::Builtin("view_get_yport"),           kql::Builtin("view_get_wport"),
    kql::Builtin("view_get_hport"),           kql::Builtin("view_get_camera"),
    kql::Builtin("view_get_surface_id"),
};

}  // namespace

// __view_get(property, view): the property's value; -1 for a number that selects no row.
KQL_SCRIPT_FN(kql_Script___view_get) {
  kql::Self s(self, other);
  const kql::Value& property = kql::Argument(argc, args, 0);
  const kql::Value& view = kql::Argument(argc, args, 1);
  result = kql::Real(-1);
  const int row = kql::CaseOf(property, static_cast<int>(std::size(kGetters)));
  if (row < 0) return result;
  if (row < kFirstViewRow) result = s.call(kGetters[row], s.call(view_get_camera, view));
  else result = s.call(kGetters[row], view);
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___view_get) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___view_get);
  return result;
}
