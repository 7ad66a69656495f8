// The test game "mainloop": compiled event and room-creation functions that log what runs through
// show_debug_message's entry and drive the main loop (room changes, game_end, variables, alarms,
// asynchronous events). Each test's data file wires the functions it needs to objects and rooms by
// code index (the registration order below).
#include <cstdio>

#include <initializer_list>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

// The built-ins the game calls, bound by name when the runner takes its tables.
struct Builtins {
  // Filled by position from the braced list at the end of the constructor, so this member order
  // must match the order of the Builtin calls there; moving one without the other binds the wrong
  // built-in to a name.
  QZFuncRecord* showDebugMessage;
  QZFuncRecord* gameEnd;
  QZFuncRecord* roomGoto;
  QZFuncRecord* alarmSet;
  QZFuncRecord* dsMapCreate;
  QZFuncRecord* dsMapAdd;
  QZFuncRecord* eventPerformAsync;
} g_builtins;

// A built-in called with real arguments, or with one text.
QZRValue Call(CInstance* self, const QZFuncRecord* builtin, std::initializer_list<double> reals = {}) {
  QZRValue values[4];
  QZRValue* args[4] = {};
  int n = 0;
  for (double r : reals) {
    // At most four reals are passed, since values and args hold four; any further ones are
    // dropped, and {0, 1} gives two arguments.
    if (n == 4) break;
    values[n] = QZRValue(r);
    args[n] = &values[n];
    ++n;
  }
  return CallBuiltin(self, self, builtin, n, args);
}

void Log(const char* text) {
  QZRValue value(text);
  // Passes no instance as self or other, so any handler can log without an instance of its own.
  CallBuiltin(nullptr, nullptr, g_builtins.showDebugMessage, {&value});
}

// Declared ahead because LogRoom reads the room before GetBuiltin is defined below.
double GetBuiltin(CInstance* self, const char* name);

void LogRoom(CInstance* self, const char* what) {
  char line[64];
  // The line holds 63 characters at most; longer text is cut by snprintf, and the room is shown as
  // a whole number.
  std::snprintf(line, sizeof line, "%s %d", what, static_cast<int>(GetBuiltin(self, "room")));
  Log(line);
}

void EndGame(CInstance* self, int code) { Call(self, g_builtins.gameEnd, {static_cast<double>(code)}); }
void GotoRoom(CInstance* self, int room) { Call(self, g_builtins.roomGoto, {static_cast<double>(room)}); }

// Compiled code sees an instance as the object it is (the game's helper layer does the same).
QZObjectBase* AsObject(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

void SetBuiltin(CInstance* self, const char* name, double v) {
  QZRValue value(v);
  Variable_SetBuiltIn_Direct(AsObject(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
}

double GetBuiltin(CInstance* self, const char* name) {
  QZRValue value;
  // Looks the variable up by name on each call and returns only the real part of what it gives.
  Variable_GetBuiltIn_Direct(AsObject(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
  return value.val;
}

// ---- Stage order (codes 0-6) ----
void StagesCreate(CInstance* self, CInstance*) {
  // Alarm 0 gets 1 step and alarm 1 gets 0 steps, so the log shows how each count reaches the
  // alarm stage.
  Call(self, g_builtins.alarmSet, {0, 1});
  Call(self, g_builtins.alarmSet, {1, 0});
}
void StagesBegin(CInstance*, CInstance*) { Log("begin step"); }
void StagesAlarm0(CInstance*, CInstance*) { Log("alarm 0"); }
void StagesAlarm1(CInstance*, CInstance*) { Log("alarm 1"); }
void StagesStep(CInstance*, CInstance*) { Log("step"); }
void StagesEnd(CInstance* self, CInstance*) {
  // One counter shared by every instance running this code; its second call passes 0 to game_end,
  // so two rounds of stages are logged.
  static int steps = 0;
  Log("end step");
  if (++steps == 2) EndGame(self, 0);
}
void StagesDraw(CInstance*, CInstance*) { Log("draw"); }

// ---- Transitions (codes 7-15) ----
void GotoBegin(CInstance* self, CInstance*) {
  LogRoom(self, "begin in room");
  // Each Begin Step logs its room before asking for room 1, so the log shows the room before and
  // after the change.
  GotoRoom(self, 1);
}
void GotoStep(CInstance* self, CInstance*) { LogRoom(self, "step in room"); }
void PersCreate(CInstance*, CInstance*) { Log("create persistent"); }
void PersRoomStart(CInstance* self, CInstance*) { LogRoom(self, "persistent room start"); }
void PersRoomEnd(CInstance* self, CInstance*) { LogRoom(self, "persistent room end"); }
void PlainCreate(CInstance*, CInstance*) { Log("create plain"); }
void PlainRoomStart(CInstance* self, CInstance*) { LogRoom(self, "plain room start"); }
void RoomCode(CInstance* self, CInstance*) { LogRoom(self, "creation code of room"); }
// A persistent traveller: room 0 -> room 1 -> room 0 -> end.
void TravelEnd(CInstance* self, CInstance*) {
  // Counts calls across the whole run: the first goes to room 1, the second back to room 0, the
  // third ends the game, and later calls do nothing.
  static int steps = 0;
  ++steps;
  if (steps == 1) GotoRoom(self, 1);
  else if (steps == 2) GotoRoom(self, 0);
  else if (steps == 3) EndGame(self, 0);
}

// ---- Ending (codes 16-17) ----
void EndThenGoto(CInstance* self, CInstance*) {
  // game_end with 3 comes before room_goto in the same event, so the run shows what the later room
  // request does once the end is asked for.
  EndGame(self, 3);
  GotoRoom(self, 0);
}
void GotoMissing(CInstance* self, CInstance*) { GotoRoom(self, 999); }

// ---- Variables (codes 18-21) ----
void VarsCreate(CInstance* self, CInstance*) {
  // Sets lives to 1, then 0, then -1 in turn.
  SetBuiltin(self, "lives", 1);
  SetBuiltin(self, "lives", 0);
  SetBuiltin(self, "lives", -1);
  // Only a QZKQLException is caught, and the printed message comes from Error_LastMessage, not
  // from the exception.
  try {
    SetBuiltin(self, "room_speed", 0.4);
  } catch (const QZKQLException&) {
    std::printf("caught: %s\n", Error_LastMessage());
  }
  // The map id is read from the real part and passed back as a real to ds_map_add and
  // event_perform_async, which gets 70 and the map.
  const int map = static_cast<int>(Call(self, g_builtins.dsMapCreate).val);
  QZRValue mapValue(static_cast<double>(map)), key("k"), five(5.0);
  CallBuiltin(self, self, g_builtins.dsMapAdd, {&mapValue, &key, &five});
  Call(self, g_builtins.eventPerformAsync, {70, static_cast<double>(map)});
  char line[64];
  std::snprintf(line, sizeof line, "queued map %d", map);
  Log(line);
}
void VarsOther6(CInstance*, CInstance*) { Log("other 6"); }
void VarsAsync(CInstance* self, CInstance*) {
  char line[64];
  std::snprintf(line, sizeof line, "async event with map %g", GetBuiltin(self, "async_load"));
  Log(line);
}
void VarsEnd(CInstance* self, CInstance*) {
  char line[64];
  // Read again in End Step, after the asynchronous event, then the game ends with 0.
  std::snprintf(line, sizeof line, "async_load afterwards %g", GetBuiltin(self, "async_load"));
  Log(line);
  EndGame(self, 0);
}

struct MainLoopGame : FakeGame {
  MainLoopGame() : FakeGame("mainloop") {
    // Each function's place here is its code index and gives its name,
    // kql_Object_mainloop_<index>; inserting one shifts every later code in the data files.
    const PFUNC_EVENT events[] = {
        StagesCreate, StagesBegin, StagesAlarm0, StagesAlarm1, StagesStep, StagesEnd, StagesDraw,
        GotoBegin, GotoStep, PersCreate, PersRoomStart, PersRoomEnd, PlainCreate, PlainRoomStart, RoomCode, TravelEnd,
        EndThenGoto, GotoMissing,
        VarsCreate, VarsOther6, VarsAsync, VarsEnd,
    };
    int n = 0;
    for (PFUNC_EVENT fn : events) {
      char name[64];
      std::snprintf(name, sizeof name, "kql_Object_mainloop_%d", n++);
      Event(name, fn, false);
    }
    g_builtins = {Builtin("show_debug_message"), Builtin("game_end"), Builtin("room_goto"), Builtin("alarm_set"),
                  Builtin("ds_map_create"), Builtin("ds_map_add"), Builtin("event_perform_async")};
  }
} g_mainLoopGame;

}  // namespace
