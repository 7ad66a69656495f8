// Script asset __view_set_internal: writes one numbered property of a legacy view onto the camera
// the view slot uses (rows 0 to 9) or onto the view slot (rows 10 to 16), and its binder. The
// camera setters take both halves of a pair, so the half that stays is read back first.
#include <iterator>

#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("__view_set_internal");
const kql::Builtin view_get_camera("view_get_camera");
const kql::Builtin camera_get_view_x("camera_get_view_x");
const kql::Builtin camera_get_view_y("camera_get_view_y");
const kql::Builtin camera_get_view_width("camera_get_view_width");
const kql::Builtin camera_get_view_height("camera_get_view_height");
const kql::Builtin camera_get_view_border_x("camera_get_view_border_x");
const kql::Builtin camera_get_view_border_y("camera_get_view_border_y");
const kql::Builtin camera_get_view_speed_x("camera_get_view_speed_x");
const kql::Builtin camera_get_view_speed_y("camera_get_view_speed_y");
const kql::Builtin camera_set_view_pos("camera_set_view_pos");
const kql::Builtin camera_set_view_size("camera_set_view_size");
const kql::Builtin camera_set_view_angle("camera_set_view_angle");
const kql::Builtin camera_set_view_border("camera_set_view_border");
const kql::Builtin camera_set_view_speed("camera_set_view_speed");
const kql::Builtin camera_set_view_target("camera_set_view_target");

// Rows 10 to 16: one setter of the view slot each, taking (view, value).
constexpr int kFirstViewRow = 10;
const kql::Builtin kViewSetters[] = {
    kql::Builtin("view_set_visible"), kql::Builtin("view_set_xport"), kql::Builtin("view_set_yport"),
    kql::Builtin("view_set_wport"),   kql::Builtin("view_set_hport"), kql::Builtin("view_set_camera"),
    kql::Builtin("view_set_surface_id"),
};
constexpr int kRows = kFirstViewRow + static_cast<int>(std::size(kViewSetters));

// The camera rows in pairs: the setter, and the getters of its first and second half.
struct Pair {
  const kql::Builtin& set;
  const kql::Builtin& first;
  const kql::Builtin& second;
};
const Pair kPairs[] = {
    {camera_set_view_pos, camera_get_view_x, camera_get_view_y},
    {camera_set_view_size, camera_get_view_width, camera_get_view_height},
    {camera_set_view_border, camera_get_view_border_x, camera_get_view_border_y},
    {camera_set_view_speed, camera_get_view_speed_x, camera_get_view_speed_y},
};

// Sets one half of a camera pair: rows 0/1, 2/3, 5/6 and 7/8 (pair index, second half or not).
void SetHalf(const kql::Self& s, const Pair& p, bool second, const kql::Value& camera, const kql::Value& value) {
  if (second) s.call(p.set, camera, s.call(p.first, camera), value);
  else s.call(p.set, camera, value, s.call(p.second, camera));
}

}  // namespace

// __view_set_internal(property, view, value): 0; a number that selects no row changes nothing.
KQL_SCRIPT_FN(kql_Script___view_set_internal) {
  kql::Self s(self, other);
  const kql::Value& property = kql::Argument(argc, args, 0);
  const kql::Value& view = kql::Argument(argc, args, 1);
  const kql::Value& value = kql::Argument(argc, args, 2);
  result = kql::Real(0);
  const int row = kql::CaseOf(property, kRows);
  if (row < 0) return result;
  if (row >= kFirstViewRow) {
    s.call(kViewSetters[row - kFirstViewRow], view, value);
    return result;
  }
  const kql::Value camera = s.call(view_get_camera, view);
  switch (row) {
    case 4: s.call(camera_set_view_angle, camera, value); break;
    case 9: s.call(camera_set_view_target, camera, value); break;
    default: {
      // Rows 0 to 3 are pairs 0 and 1; rows 5 to 8 pairs 2 and 3.
      const int r = row < 4 ? row : row - 1;
      SetHalf(s, kPairs[r / 2], r % 2 == 1, camera, value);
    }
  }
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript___view_set_internal) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script___view_set_internal);
  return result;
}
