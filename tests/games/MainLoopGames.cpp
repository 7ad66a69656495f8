// The test game "mainloop": compiled event and room-creation functions that log what runs through
// show_debug_message's entry and drive the main loop (room changes, game_end, variables, alarms,
// asynchronous events). Each test's data file wires the functions it needs to objects and rooms by
// code index (the registration order below).
#include <cstdio>

#include "core/QZKQL.h"
#include "data/DS_Helpers.h"
#include "run/Function_GameRoom.h"
#include "run/Function_Misc.h"
#include "run/Instance.h"
#include "run/RunGlobals.h"
#include "support/FakeGame.h"

namespace {

void Log(const char* text) { QZKQL_show_debug_message(QZRValue(text)); }

void LogRoom(const char* what) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %d", what, Current_Room);
  Log(line);
}

void EndGame(int code) {
  QZRValue value(static_cast<double>(code));
  QZKQL_game_end(1, &value);
}

void SetBuiltin(CInstance* self, const char* name, double v) {
  QZRValue value(v);
  Variable_SetBuiltIn_Direct(self, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
}

double GetBuiltin(CInstance* self, const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(self, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
  return value.val;
}

// ---- Stage order (codes 0-6) ----
void StagesCreate(CInstance* self, CInstance*) {
  self->SetTimer(0, 1);
  self->SetTimer(1, 0);
}
void StagesBegin(CInstance*, CInstance*) { Log("begin step"); }
void StagesAlarm0(CInstance*, CInstance*) { Log("alarm 0"); }
void StagesAlarm1(CInstance*, CInstance*) { Log("alarm 1"); }
void StagesStep(CInstance*, CInstance*) { Log("step"); }
void StagesEnd(CInstance*, CInstance*) {
  static int steps = 0;
  Log("end step");
  if (++steps == 2) EndGame(0);
}
void StagesDraw(CInstance*, CInstance*) { Log("draw"); }

// ---- Transitions (codes 7-15) ----
void GotoBegin(CInstance*, CInstance*) {
  LogRoom("begin in room");
  Command_GotoRoom(1);
}
void GotoStep(CInstance*, CInstance*) { LogRoom("step in room"); }
void PersCreate(CInstance*, CInstance*) { Log("create persistent"); }
void PersRoomStart(CInstance*, CInstance*) { LogRoom("persistent room start"); }
void PersRoomEnd(CInstance*, CInstance*) { LogRoom("persistent room end"); }
void PlainCreate(CInstance*, CInstance*) { Log("create plain"); }
void PlainRoomStart(CInstance*, CInstance*) { LogRoom("plain room start"); }
void RoomCode(CInstance*, CInstance*) { LogRoom("creation code of room"); }
// A persistent traveller: room 0 -> room 1 -> room 0 -> end.
void TravelEnd(CInstance*, CInstance*) {
  static int steps = 0;
  ++steps;
  if (steps == 1) Command_GotoRoom(1);
  else if (steps == 2) Command_GotoRoom(0);
  else if (steps == 3) EndGame(0);
}

// ---- Ending (codes 16-17) ----
void EndThenGoto(CInstance*, CInstance*) {
  EndGame(3);
  Command_GotoRoom(0);
}
void GotoMissing(CInstance*, CInstance*) { Command_GotoRoom(999); }

// ---- Variables (codes 18-21) ----
void VarsCreate(CInstance* self, CInstance*) {
  SetBuiltin(self, "lives", 1);
  SetBuiltin(self, "lives", 0);
  SetBuiltin(self, "lives", -1);
  try {
    SetBuiltin(self, "room_speed", 0.4);
  } catch (const QZKQLException&) {
    std::printf("caught: %s\n", Error_LastMessage());
  }
  int map = CreateDsMap(1, "k", 5.0, static_cast<const char*>(nullptr));
  QZKQL_event_perform_async(self, self, 70, map);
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
  std::snprintf(line, sizeof line, "async_load afterwards %g", GetBuiltin(self, "async_load"));
  Log(line);
  EndGame(0);
}

struct MainLoopGame : FakeGame {
  MainLoopGame() : FakeGame("mainloop") {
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
  }
} g_mainLoopGame;

}  // namespace
