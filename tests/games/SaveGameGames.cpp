// The test game "savegame": in room 0 a saver saves the game (score 5, at x 10), then changes the
// score and its place and moves to room 1, where a loader loads the save; the next step runs in
// room 0 again with the saved state, and the saver logs what it finds and ends the game. Create
// and Room Start log themselves, so a load that ran them would show. Codes: 0 Create, 1 Room
// Start, 2 saver's Step, 3 loader's Step.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct Builtins {
  QZFuncRecord *show, *gameSave, *gameLoad, *roomGoto, *gameEnd;
} g_b;

QZObjectBase* AsObject(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

double Get(CInstance* self, const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(AsObject(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
  return value.val;
}

void Set(CInstance* self, const char* name, double v) {
  QZRValue value(v);
  Variable_SetBuiltIn_Direct(AsObject(self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
}

void Log(const char* text) {
  QZRValue value(text);
  CallBuiltin(nullptr, nullptr, g_b.show, {&value});
}

void Create(CInstance*, CInstance*) { Log("create"); }
void RoomStart(CInstance*, CInstance*) { Log("room start"); }

void SaverStep(CInstance* self, CInstance*) {
  static bool saved = false;
  if (!saved) {
    saved = true;
    Set(self, "score", 5);
    Set(self, "x", 10);
    QZRValue name("slot.sav");
    CallBuiltin(self, self, g_b.gameSave, {&name});
    Log("saved");
    Set(self, "score", 9);
    Set(self, "x", 99);
    QZRValue room(1.0);
    CallBuiltin(self, self, g_b.roomGoto, {&room});
    return;
  }
  char line[96];
  std::snprintf(line, sizeof line, "after load: room %g score %g x %g", Get(self, "room"), Get(self, "score"),
                Get(self, "x"));
  Log(line);
  QZRValue code(0.0);
  CallBuiltin(self, self, g_b.gameEnd, {&code});
}

void LoaderStep(CInstance* self, CInstance*) {
  QZRValue name("slot.sav");
  CallBuiltin(self, self, g_b.gameLoad, {&name});
  Log("load queued");
}

struct SaveGameGame : FakeGame {
  SaveGameGame() : FakeGame("savegame") {
    const PFUNC_EVENT events[] = {Create, RoomStart, SaverStep, LoaderStep};
    int n = 0;
    for (PFUNC_EVENT fn : events) {
      char name[64];
      std::snprintf(name, sizeof name, "kql_Object_savegame_%d", n++);
      Event(name, fn, false);
    }
    g_b = {Builtin("show_debug_message"), Builtin("game_save"), Builtin("game_load"), Builtin("room_goto"),
           Builtin("game_end")};
  }
} g_saveGameGame;

}  // namespace
