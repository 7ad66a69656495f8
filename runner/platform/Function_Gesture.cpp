// The gesture built-ins: setters and getters of the recognisers' tuning values (Gesture.h).
// Setters leave the call's result as it was; getters answer a real. Times are given in seconds and
// kept in whole microseconds.
#include <cmath>

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "platform/Gesture.h"
#include "platform/GestureEvents.h"

namespace {

// Seconds to whole microseconds, truncated; a value beyond the clock's range is held at its end
// (and NaN is 0) instead of overflowing the conversion.
int64_t Microseconds(double seconds) {
  // Truncation is toward zero. For example, 0.25 s gives 250000, 1.5e-7 s gives 0, and -1.5e-6 s
  // gives -1.
  const double us = std::trunc(seconds * 1000000.0);
  // Only NaN compares unequal to itself.
  if (!(us == us)) return 0;
  // 9.2e18 lies just below the largest int64_t, so the cast below always fits.
  if (us >= 9.2e18) return INT64_C(9200000000000000000);
  if (us <= -9.2e18) return -INT64_C(9200000000000000000);
  return static_cast<int64_t>(us);
}
// This is the inverse up to truncation: 250000 gives 0.25.
double Seconds(int64_t us) { return static_cast<double>(us) / 1000000.0; }

// The address of each global is a template argument, so one instantiation serves each tuning value
// and the table needs no hand-written handler per value.
template <int64_t* Time>
void SetTime(RValue&, CInstance*, CInstance*, int, RValue* a) { *Time = Microseconds(QZGetReal(a, 0)); }
template <int64_t* Time>
void GetTime(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, Seconds(*Time)); }
template <float* Value>
void SetValue(RValue&, CInstance*, CInstance*, int, RValue* a) { *Value = QZGetFloat(a, 0); }
template <float* Value>
void GetValue(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, *Value); }
// The tap count is kept as a flag, and its getter answers 1 or 0.
void SetTapCount(RValue&, CInstance*, CInstance*, int, RValue* a) { g_GestureUseTapCount = QZGetBool(a, 0); }
void GetTapCount(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, g_GestureUseTapCount ? 1.0 : 0.0); }

struct Row {
  const char* name;
  TRoutine handler;
  int argc;
};

// Setters take one argument and getters none. Each getter's name adds "get_" to its setter's name.
const Row kGestureRows[] = {
    {"gesture_drag_time", SetTime<&g_GestureDragTriggerTime>, 1},
    {"gesture_drag_distance", SetValue<&g_GestureDragTriggerDistance>, 1},
    {"gesture_flick_speed", SetValue<&g_GestureFlickTriggerSpeed>, 1},
    {"gesture_double_tap_time", SetTime<&g_GestureDoubleTapTriggerTime>, 1},
    {"gesture_double_tap_distance", SetValue<&g_GestureDoubleTapTriggerDistance>, 1},
    {"gesture_pinch_distance", SetValue<&g_GesturePinchTriggerDistance>, 1},
    {"gesture_pinch_angle_towards", SetValue<&g_GesturePinchPointAngleTowardsThreshold>, 1},
    {"gesture_pinch_angle_away", SetValue<&g_GesturePinchPointAngleAwayThreshold>, 1},
    {"gesture_rotate_time", SetTime<&g_GestureRotateTriggerTime>, 1},
    {"gesture_rotate_angle", SetValue<&g_GestureRotateTriggerAngle>, 1},
    {"gesture_tap_count", SetTapCount, 1},
    {"gesture_get_drag_time", GetTime<&g_GestureDragTriggerTime>, 0},
    {"gesture_get_drag_distance", GetValue<&g_GestureDragTriggerDistance>, 0},
    {"gesture_get_flick_speed", GetValue<&g_GestureFlickTriggerSpeed>, 0},
    {"gesture_get_double_tap_time", GetTime<&g_GestureDoubleTapTriggerTime>, 0},
    {"gesture_get_double_tap_distance", GetValue<&g_GestureDoubleTapTriggerDistance>, 0},
    {"gesture_get_pinch_distance", GetValue<&g_GesturePinchTriggerDistance>, 0},
    {"gesture_get_pinch_angle_towards", GetValue<&g_GesturePinchPointAngleTowardsThreshold>, 0},
    {"gesture_get_pinch_angle_away", GetValue<&g_GesturePinchPointAngleAwayThreshold>, 0},
    {"gesture_get_rotate_time", GetTime<&g_GestureRotateTriggerTime>, 0},
    {"gesture_get_rotate_angle", GetValue<&g_GestureRotateTriggerAngle>, 0},
    {"gesture_get_tap_count", GetTapCount, 0},
};

}  // namespace

// These register with false as the last Function_Add flag, unlike the gamepad and external
// families.
void AddGestureFunctions() {
  for (const Row& row : kGestureRows) Function_Add(row.name, row.handler, row.argc, false);
}
