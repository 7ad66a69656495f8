// Script asset ChangeResolution: applies one of the ten window sizes (the logical screen times a
// zoom) to the window and the application surface. The GUI layer and the camera keep the logical
// size and are scaled to the window.
#include "game/GameApi.h"

namespace {

const kql::Var ideal_width("ideal_width");
const kql::Var ideal_height("ideal_height");
const kql::Var zoom("zoom");
const kql::Var alarms("alarm");
const kql::Var application_surface("application_surface");

// Zoom by resolution number: the larger sizes 1 to 6, then the three smaller ones.
constexpr double kZoom[] = {1.0, 1.2, 1.3, 1.4, 1.6, 1.8, 2.0, 0.5, 0.6, 0.8};

}  // namespace

// ChangeResolution(n): n from 0 to 9 sets the zoom; any other value keeps it. Either way the size
// is applied again, and the window is centred one step later. The window and surface built-ins
// drop the fractions of the zoomed size.
KQL_SCRIPT_VOID(kql_Script_ChangeResolution) {
  kql::Self s(self, other);
  const kql::Value& n = kql::Argument(argc, args, 0);
  constexpr int manager = obj::oResolutionManager;
  const int kind = n.kind & MASK_KIND_RVALUE;
  // A string, undefined or any other kind equals no number.
  if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
    const double number = kql::Num(n);
    for (int i = 0; i < 10; ++i) {
      if (kql::Eq(number, i)) {
        s.set(manager, zoom, kZoom[i]);
        break;
      }
    }
  }
  const kql::Value w = s.get(manager, ideal_width) * s.get(manager, zoom);
  const kql::Value h = s.get(manager, ideal_height) * s.get(manager, zoom);
  s.call(fn::window_set_size, w, h);
  s.call(fn::surface_resize, s.builtin(application_surface), w, h);
  s.setAt(manager, alarms, 0, kql::Real(1));
}
