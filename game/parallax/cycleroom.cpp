// The parallax demo's room controller cycleroom: makes the camera mover that view 0 follows,
// steps through the demo rooms on space, lets keys change the zoom, manual pan and debug texts of
// every parallax background, keeps view 0 and its port at the window's size, and draws a help line.
#include "game/GameApi.h"

namespace {

const kql::Var vBla("bla");
const kql::Var vX("x");
const kql::Var vY("y");
const kql::Var vRoom("room");
const kql::Var vRoomFirst("room_first");
const kql::Var vRoomLast("room_last");
const kql::Var vRoomWidth("room_width");
const kql::Var vRoomHeight("room_height");
const kql::Var vZoomfactor("zoomfactor");
const kql::Var vManualX("manual_x");
const kql::Var vManualY("manual_y");
const kql::Var vBgdebug("bgdebug");
const kql::Var kExamples[] = {kql::Var("Example_1"), kql::Var("Example_2"), kql::Var("Example_3"),
                              kql::Var("Example_4"), kql::Var("Example_5"), kql::Var("Example_6"),
                              kql::Var("Example_7"), kql::Var("Example_8")};
const kql::Builtin instance_exists("instance_exists");
const kql::Builtin instance_nearest("instance_nearest");
const kql::Builtin keyboard_check("keyboard_check");
const kql::Builtin keyboard_check_pressed("keyboard_check_pressed");
const kql::Builtin room_goto("room_goto");
const kql::Builtin room_goto_next("room_goto_next");
const kql::Builtin show_debug_overlay("show_debug_overlay");
const kql::Builtin window_get_width("window_get_width");
const kql::Builtin window_get_height("window_get_height");
const kql::Builtin draw_get_color("draw_get_color");
const kql::Builtin draw_set_font("draw_set_font");
const kql::Builtin draw_set_colour("draw_set_colour");
const kql::Builtin draw_text("draw_text");
const kql::Builtin draw_text_ext("draw_text_ext");
const kql::Builtin string_hash_to_newline("string_hash_to_newline");

enum Key { kSpace = 32, kA = 65, kD = 68, kG = 71, kH = 72, kS = 83, kW = 87, kF12 = 123 };

const char* const kCaptions[] = {
    "Simple stars (simple mode) or stars with nebulas (advanced mode) - Default preset - You can mess around with "
    "this preset within the object. ##You can also try out the experimental zoom feature with the G and H keys, "
    "right now it's more useful for special effects rather than true zooming. ##As of version v1.1, manual control "
    "has been added, it is enabled by default for the first room (this one), use W S A D to pan the background "
    "around. VISIT THE LAST ROOM FOR A COOL EXAMPLE!",
    "Red nebula with orange stars",
    "Clouds",
    "Lightning nebula",
    "Rainbow barf",
    "Nice stars",
    "Photo based clouds",
    "A cool fire effect, press W !",
};

// A new camera mover at the room's centre.
kql::Value NewMover(const kql::Self& s) {
  return s.script(kql_Script_instance_create, kql::Num(s.builtin(vRoomWidth)) * 0.5,
                  kql::Num(s.builtin(vRoomHeight)) * 0.5, obj::follow);
}

bool Held(const kql::Self& s, int key) { return kql::Truth(s.call(keyboard_check, key)); }

void Add(const kql::Self& s, const kql::Var& v, double d) { s.set(v, kql::Num(s.get(v)) + d); }

}  // namespace

KQL_EVENT_FN(kql_Object_cycleroom_Create_0) {
  kql::Self s(self, other);
  s.set(vBla, NewMover(s));
  s.script(kql_Script___view_set, 9, 0, s.get(vBla));
}

// Room start: view 0 follows the camera mover nearest to the controller (a new one when the one
// it had is gone).
KQL_EVENT_FN(kql_Object_cycleroom_Other_4) {
  kql::Self s(self, other);
  if (!kql::Truth(s.call(instance_exists, s.get(vBla)))) s.set(vBla, NewMover(s));
  s.set(vBla, s.call(instance_nearest, s.builtin(vX), s.builtin(vY), obj::follow));
  s.script(kql_Script___view_set, 9, 0, s.get(vBla));
}

KQL_EVENT_FN(kql_Object_cycleroom_Step_1) {
  kql::Self s(self, other);
  if (kql::Truth(s.call(keyboard_check_pressed, kSpace))) {
    if (s.builtin(vRoom) != s.builtin(vRoomLast)) s.call(room_goto_next);
    else s.call(room_goto, kql::Num(s.builtin(vRoomFirst)) + 1);
  }
  for (kql::With w(s, obj::DBobject); w.next();) {
    if (Held(s, kG)) Add(s, vZoomfactor, 0.01);
    if (Held(s, kH)) Add(s, vZoomfactor, -0.01);
    if (Held(s, kD)) Add(s, vManualX, 0.1);
    if (Held(s, kA)) Add(s, vManualX, -0.1);
    if (Held(s, kW)) Add(s, vManualY, -0.1);
    if (Held(s, kS)) Add(s, vManualY, 0.1);
    if (kql::Truth(s.call(keyboard_check_pressed, kF12))) {
      s.set(vBgdebug, kql::Truth(s.get(vBgdebug)) ? 0.0 : 1.0);
      s.call(show_debug_overlay, s.get(vBgdebug));
    }
  }
  // View 0 and its port take the window's size; the borders keep the mover at the view's centre.
  s.script(kql_Script___view_set, 3, 0, s.call(window_get_height));
  s.script(kql_Script___view_set, 2, 0, s.call(window_get_width));
  s.script(kql_Script___view_set, 14, 0, s.call(window_get_height));
  s.script(kql_Script___view_set, 13, 0, s.call(window_get_width));
  s.script(kql_Script___view_set, 5, 0, 0.5 * kql::Num(s.script(kql_Script___view_get, 2, 0)));
  s.script(kql_Script___view_set, 6, 0, 0.5 * kql::Num(s.script(kql_Script___view_get, 3, 0)));
}

// The help line and the caption of the room, in yellow, above the view's centre; the drawing
// colour comes back afterwards (kept in bla, which then holds a colour, not the mover).
KQL_EVENT_FN(kql_Object_cycleroom_Draw_0) {
  kql::Self s(self, other);
  s.set(vBla, s.call(draw_get_color));
  s.call(draw_set_font, font::fntHeading);  // font 1
  s.call(draw_set_colour, 65535);
  auto view = [&s](int property) { return kql::Num(s.script(kql_Script___view_get, property, 0)); };
  const double cx = view(0) + 0.5 * view(2), cy = view(1) + 0.5 * view(3);
  s.call(draw_text, cx, cy - 140,
         s.call(string_hash_to_newline,
                "Space to switch preset - Arrow keys to move around - F12 to toggle debug mode"));
  for (int n = 0; n < 8; ++n) {
    if (s.builtin(vRoom) != s.get(kExamples[n])) continue;
    const kql::Value caption = s.call(string_hash_to_newline, kCaptions[n]);
    if (n == 0) s.call(draw_text_ext, cx, cy - 400, caption, 20, 512);
    else s.call(draw_text, cx, cy - 200, caption);
  }
  s.call(draw_set_colour, s.get(vBla));
}
