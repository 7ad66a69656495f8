// The numbers the world, the room drawing, the producers of asynchronous events and the shell
// share: event types and their subtypes, the bits of an instance's flag word, and the states of the
// shell's start-up machine. They sit at the bottom so that every layer writes them by name; no
// other file spells one of them as a number.
#pragma once

#include <cstdint>

// ---- Events: a type and a subtype whose meaning depends on the type ----

enum EEventType : int {
  ev_create = 0,
  ev_destroy = 1,
  ev_alarm = 2,     // subtype: the alarm, 0 to 11
  ev_step = 3,
  ev_collision = 4,  // subtype: the other object's index
  ev_keyboard = 5,  // subtype: the key code
  ev_mouse = 6,
  ev_other = 7,
  ev_draw = 8,
  ev_keypress = 9,
  ev_keyrelease = 10,
  ev_cleanup = 12,
  ev_gesture = 13,  // subtype: the gesture kind
  ev_precreate = 14,
};

constexpr int MAX_EVENT_TYPE = ev_precreate;
constexpr int EVENT_TYPE_COUNT = MAX_EVENT_TYPE + 1;
constexpr int EVENT_SUBTYPE_COUNT = 256;

// The event type of the current-event context while a timeline moment or a room's creation code
// runs (neither is an object's event).
constexpr int EVENT_TYPE_TIMELINE = 100000;
constexpr int EVENT_TYPE_ROOM_CREATION = -2;

enum EStepSubtype : int {
  ev_step_normal = 0,
  ev_step_begin = 1,
  ev_step_end = 2,
};

enum EMouseSubtype : int {
  ev_left_button = 0,  // 0 to 2: a button held over the instance (left, right, middle)
  ev_no_button = 3,
  ev_left_press = 4,     // 4 to 6: pressed over the instance
  ev_left_release = 7,   // 7 to 9: released over the instance
  ev_mouse_enter = 10,
  ev_mouse_leave = 11,
  ev_global_press = 12,    // any button pressed, anywhere
  ev_global_release = 13,  // any button released, anywhere
  ev_global_left_button = 50,   // 50 to 52: held anywhere
  ev_global_left_press = 53,    // 53 to 55: pressed anywhere
  ev_global_left_release = 56,  // 56 to 58: released anywhere
  ev_mouse_wheel_up = 60,
  ev_mouse_wheel_down = 61,
};

enum EOtherSubtype : int {
  ev_outside = 0,
  ev_boundary = 1,
  ev_game_start = 2,
  ev_game_end = 3,
  ev_room_start = 4,
  ev_room_end = 5,
  ev_no_more_lives = 6,
  ev_animation_end = 7,
  ev_end_of_path = 8,
  ev_no_more_health = 9,
  ev_user0 = 10,           // 10 + n: user event n
  ev_outside_view0 = 40,   // 40 + v: outside view v
  ev_boundary_view0 = 50,  // 50 + v: on view v's boundary
  ev_animation_update = 58,
  ev_animation_event = 59,
  // 60 to 75: asynchronous events, raised with the map their producer fills.
  ev_async_first = 60,
  ev_async_web = 62,  // HTTP requests and progress
  ev_async_dialog = 63,
  ev_async_skipped = 65,  // not raised by the asynchronous dispatch
  ev_async_networking = 68,
  ev_async_save_load = 72,
  ev_async_audio_recording = 73,
  ev_async_audio_playback = 74,
  ev_async_system = 75,
  ev_async_last = 75,
  ev_broadcast_message = 76,
};

enum EDrawSubtype : int {
  ev_draw_normal = 0,
  ev_gui = 64,
  ev_draw_resize = 65,
  ev_draw_begin = 72,
  ev_draw_end = 73,
  ev_gui_begin = 74,
  ev_gui_end = 75,
  ev_draw_pre = 76,
  ev_draw_post = 77,
};

// ---- An instance's flag word (i_flags) ----

constexpr uint32_t INSTANCE_FLAG_MARKED = 0x1;  // marked for deletion
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROY_BEGUN = 0x80;
constexpr uint32_t INSTANCE_FLAG_CARRIED = 0x100;
constexpr uint32_t INSTANCE_FLAG_PRECISE = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_FLAG_UNTRANSFORMED = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_FROM_SEQUENCE = 0x10000;  // made by a sequence
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGED = 0x40000;
constexpr uint32_t INSTANCE_FLAG_IN_DEACTIVE_LIST = 0x80000;
// Held in g_InstanceChangeArray, g_InstanceChangeDepth, g_InstanceActivateDeactive: each array
// marks its members so that a membership test costs no walk of the array.
constexpr uint32_t INSTANCE_FLAG_IN_CHANGE_ARRAY = 0x200000;
constexpr uint32_t INSTANCE_FLAG_IN_DEPTH_ARRAY = 0x400000;
constexpr uint32_t INSTANCE_FLAG_IN_ACTIVATION_ARRAY = 0x800000;
constexpr uint32_t INSTANCE_FLAG_IN_CHANGE_ARRAYS =
    INSTANCE_FLAG_IN_CHANGE_ARRAY | INSTANCE_FLAG_IN_DEPTH_ARRAY | INSTANCE_FLAG_IN_ACTIVATION_ARRAY;

// ---- The shell's start-up machine (engineState) ----

enum EEngineState : int {
  ENGINE_FETCH_GAME = 0,
  ENGINE_DOWNLOADING = 1,
  ENGINE_DOWNLOADED = 2,
  ENGINE_EXPAND_ARCHIVE = 3,
  ENGINE_DOWNLOAD_FAILED = 4,
  ENGINE_START_RUNNER = 5,
  ENGINE_SPLASH_DELAY = 6,
  ENGINE_SPLASH_SHOWN = 7,
  ENGINE_SPLASH_HOLD = 8,
  ENGINE_SECOND_PASS = 9,
  ENGINE_NO_ROLE = 10,  // the first of the states that draw and present frames
  ENGINE_RUNNING = 11,
  ENGINE_SHUT_DOWN = 12,
  ENGINE_FINISHED = 13,
};
