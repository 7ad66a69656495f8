// The title's background drift oTitleScreenScroller: the camera of view 4 pans one pixel right and
// one pixel down every step.
#include "game/GameApi.h"

namespace {
const kql::Var view_camera("view_camera");
}  // namespace

KQL_EVENT_FN(kql_Object_oTitleScreenScroller_Step_0) {
  kql::Self s(self, other);
  const kql::Value camera = s.builtin(view_camera, 4);
  s.call(fn::camera_set_view_pos, camera, kql::Num(s.call(fn::camera_get_view_x, camera)) + 1,
         kql::Num(s.call(fn::camera_get_view_y, camera)) + 1);
}
