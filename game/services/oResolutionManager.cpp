// The resolution manager oResolutionManager: keeps the logical screen of 1366 x 768 for the camera
// and the GUI layer while the window and the application surface take the zoomed size, gives
// view 0 a camera centred on the room that moves by whole application-surface pixels, and writes
// display diagnostics on the GUI layer. One persistent instance, placed in the start-up room; its
// Create sends the game on to the splash room.
#include "game/GameApi.h"

namespace {

const kql::Var ideal_width("ideal_width");
const kql::Var ideal_height("ideal_height");
const kql::Var zoom("zoom");
const kql::Var camera("camera");
const kql::Var alarms("alarm");
const kql::Var application_surface("application_surface");
const kql::Var view_camera("view_camera");
const kql::Var view_enabled("view_enabled");
const kql::Var view_visible("view_visible");
const kql::Var room_width("room_width");
const kql::Var room_height("room_height");

const kql::Global gView_x("view_x");
const kql::Global gView_y("view_y");
const kql::Global gView_w("view_w");
const kql::Global gView_h("view_h");

}  // namespace

KQL_EVENT_FN(kql_Object_oResolutionManager_Create_0) {
  kql::Self s(self, other);
  s.set(ideal_width, 1366);
  s.set(ideal_height, 768);
  s.set(zoom, 1);
  const kql::Value w = s.get(ideal_width) * s.get(zoom);
  const kql::Value h = s.get(ideal_height) * s.get(zoom);
  s.call(fn::window_set_size, w, h);
  s.call(fn::surface_resize, s.builtin(application_surface), w, h);
  s.call(fn::display_set_gui_size, s.get(ideal_width), s.get(ideal_height));
  s.setAt(alarms, 0, 1.0);
  s.set(camera, s.call(fn::camera_create));
  s.setGlobal(gView_x, kql::Real(0));
  s.setGlobal(gView_y, kql::Real(0));
  s.setGlobal(gView_w, s.get(ideal_width));
  s.setGlobal(gView_h, s.get(ideal_height));
  s.call(fn::room_goto, rm::roomSplashScreen);
}

// One step after a size change: the window is centred on the display.
KQL_EVENT_FN(kql_Object_oResolutionManager_Alarm_0) {
  kql::Self s(self, other);
  s.call(fn::window_center);
}

// The camera centred on the room and kept inside it; in a room smaller than the camera the
// camera's far edge lies on the room's far edge (a negative position).
KQL_EVENT_FN(kql_Object_oResolutionManager_Step_0) {
  kql::Self s(self, other);
  const kql::Value roomW = s.builtin(room_width);
  const kql::Value roomH = s.builtin(room_height);
  const kql::Value viewW = s.global(gView_w);
  const kql::Value viewH = s.global(gView_h);
  s.setGlobal(gView_x, roomW / 2 - viewW / 2);
  s.setGlobal(gView_y, roomH / 2 - viewH / 2);
  s.setGlobal(gView_x, s.call(fn::clamp, s.global(gView_x), 0, roomW - viewW));
  s.setGlobal(gView_y, s.call(fn::clamp, s.global(gView_y), 0, roomH - viewH));
}

// The camera's size and its position snapped to whole application-surface pixels.
KQL_EVENT_FN(kql_Object_oResolutionManager_Step_2) {
  kql::Self s(self, other);
  const kql::Value cam = s.builtin(view_camera, 0);
  const kql::Value viewW = s.global(gView_w);
  s.call(fn::camera_set_view_size, cam, viewW, s.global(gView_h));
  const kql::Value pixel = viewW / s.call(fn::surface_get_width, s.builtin(application_surface));
  s.call(fn::camera_set_view_pos, cam, s.script(kql_Script_round_n, s.global(gView_x), pixel),
         s.script(kql_Script_round_n, s.global(gView_y), pixel));
}

// Room Start: view 0 shows this instance's camera.
KQL_EVENT_FN(kql_Object_oResolutionManager_Other_4) {
  kql::Self s(self, other);
  s.setBuiltin(view_camera, s.get(camera), 0);
  s.setBuiltin(view_enabled, kql::Bool(true));
  s.setBuiltin(view_visible, kql::Bool(true), 0);
}

// Room End: view 0 loses the camera until the next Room Start; the camera lives on.
KQL_EVENT_FN(kql_Object_oResolutionManager_Other_5) {
  kql::Self s(self, other);
  s.setBuiltin(view_camera, kql::Real(-4), 0);
}

// The application-surface and view lines of the display diagnostics and the camera's position.
KQL_EVENT_FN(kql_Object_oResolutionManager_Draw_64) {
  kql::Self s(self, other);
  s.call(fn::draw_set_colour, 0);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntDiagnostics);
  s.call(fn::draw_set_halign, 0);
  kql::Value text = s.script(kql_Script_display_write_specs, 3);
  text = text + kql::Text("\n") + s.script(kql_Script_display_write_specs, 4);
  text = text + kql::Text("\nView Pos: ") + s.call(fn::string, s.global(gView_x)) + kql::Text(",") +
         s.call(fn::string, s.global(gView_y));
  s.call(fn::draw_text, 5, 450, text);
}
