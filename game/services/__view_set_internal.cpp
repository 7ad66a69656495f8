// Script asset __view_set_internal: writes one numbered property of a legacy view onto the camera
// the view slot uses (rows 0 to 9) or onto the view slot (rows 10 to 16). The camera setters take
// both halves of a pair, so the half that stays is read back first.
#include <iterator>

#include "game/GameApi.h"

namespace {

// Rows 10 to 16: one setter of the view slot each, taking (view, value).
constexpr int kFirstViewRow = 10;
const kql::Builtin* const kViewSetters[] = {
    &fn::view_set_visible, &fn::view_set_xport, &fn::view_set_yport,
    &fn::view_set_wport,   &fn::view_set_hport, &fn::view_set_camera,
    &fn::view_set_surface_id,
};
constexpr int kRows = kFirstViewRow + static_cast<int>(std::size(kViewSetters));

// The camera rows in pairs: the setter, and the getters of its first and second half.
struct Pair {
  const kql::Builtin& set;
  const kql::Builtin& first;
  const kql::Builtin& second;
};
const Pair kPairs[] = {
    {fn::camera_set_view_pos, fn::camera_get_view_x, fn::camera_get_view_y},
    {fn::camera_set_view_size, fn::camera_get_view_width, fn::camera_get_view_height},
    {fn::camera_set_view_border, fn::camera_get_view_border_x, fn::camera_get_view_border_y},
    {fn::camera_set_view_speed, fn::camera_get_view_speed_x, fn::camera_get_view_speed_y},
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
    s.call(*kViewSetters[row - kFirstViewRow], view, value);
    return result;
  }
  const kql::Value camera = s.call(fn::view_get_camera, view);
  switch (row) {
    case 4: s.call(fn::camera_set_view_angle, camera, value); break;
    case 9: s.call(fn::camera_set_view_target, camera, value); break;
    default: {
      // Rows 0 to 3 are pairs 0 and 1; rows 5 to 8 pairs 2 and 3.
      const int r = row < 4 ? row : row - 1;
      SetHalf(s, kPairs[r / 2], r % 2 == 1, camera, value);
    }
  }
  return result;
}
