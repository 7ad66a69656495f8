// Script asset __view_get: reads one numbered property of a legacy view from the camera the view
// slot uses (rows 0 to 9) or from the view slot itself (rows 10 to 16).
#include <iterator>

#include "game/GameApi.h"

namespace {

// The getter of each row, in row order; rows below kFirstViewRow take the camera.
constexpr int kFirstViewRow = 10;
const kql::Builtin* const kGetters[] = {
    &fn::camera_get_view_x,        &fn::camera_get_view_y,
    &fn::camera_get_view_width,    &fn::camera_get_view_height,
    &fn::camera_get_view_angle,    &fn::camera_get_view_border_x,
    &fn::camera_get_view_border_y, &fn::camera_get_view_speed_x,
    &fn::camera_get_view_speed_y,  &fn::camera_get_view_target,
    &fn::view_get_visible,         &fn::view_get_xport,
    &fn::view_get_yport,           &fn::view_get_wport,
    &fn::view_get_hport,           &fn::view_get_camera,
    &fn::view_get_surface_id,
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
  if (row < kFirstViewRow) result = s.call(*kGetters[row], s.call(fn::view_get_camera, view));
  else result = s.call(*kGetters[row], view);
  return result;
}
