// Test games for start-up: global scripts that print their turn, one of which ends the game; and
// "firstmap", an object whose Create event (code 0) makes a ds_map and prints its index, whose
// Other 75 event (code 1) prints the index of the audio status event's map, and whose End Step
// (code 2) ends the game.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

QZRValue& Global(int n, QZRValue& result) {
  std::printf("global script %d ran\n", n);
  std::fflush(stdout);
  return result;
}

QZRValue& Global0(CInstance*, CInstance*, QZRValue& r, int, QZRValue**) { return Global(0, r); }
QZRValue& Global1(CInstance*, CInstance*, QZRValue& r, int, QZRValue**) { return Global(1, r); }
QZRValue& Global2(CInstance*, CInstance*, QZRValue& r, int, QZRValue**) { return Global(2, r); }
const QZFuncRecord* g_gameEnd = nullptr;

// Ends the game through game_end before a room has started.
QZRValue& GlobalEnd(CInstance* self, CInstance* other, QZRValue& r, int, QZRValue**) {
  std::printf("global script ends the game\n");
  std::fflush(stdout);
  return QZKQL_CallLegacyFunction(self, other, r, 0, g_gameEnd->index, nullptr);
}

struct GlobalsGame : FakeGame {
  GlobalsGame() : FakeGame("globals") {
    Script("kql_GlobalScript_0", Global0);    // code 0
    Script("kql_GlobalScript_1", Global1);    // code 1
    Script("kql_GlobalScript_end", GlobalEnd);  // code 2
    Script("kql_GlobalScript_2", Global2);    // code 3
    g_gameEnd = Builtin("game_end");
  }
} g_globalsGame;

struct FirstMapGame : FakeGame {
  FirstMapGame() : FakeGame("firstmap") {
    Event("kql_Object_firstmap_0", Create, false);
    Event("kql_Object_firstmap_1", Status, false);
    Event("kql_Object_firstmap_2", EndStep, false);
    mapCreate = Builtin("ds_map_create");
    gameEnd = Builtin("game_end");
  }
  static void Create(CInstance* self, CInstance* other);
  static void Status(CInstance* self, CInstance* other);
  static void EndStep(CInstance* self, CInstance* other);
  QZFuncRecord* mapCreate = nullptr;
  QZFuncRecord* gameEnd = nullptr;
} g_firstMapGame;

void FirstMapGame::Create(CInstance* self, CInstance* other) {
  std::printf("first room's map %g\n", CallBuiltin(self, other, g_firstMapGame.mapCreate).val);
  std::fflush(stdout);
}

void FirstMapGame::Status(CInstance* self, CInstance*) {
  QZRValue map;
  Variable_GetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(self), Variable_BuiltIn_Find("async_load"),
                             ARRAY_INDEX_NO_INDEX, &map);
  std::printf("audio status map %g\n", map.val);
  std::fflush(stdout);
}

void FirstMapGame::EndStep(CInstance* self, CInstance* other) { CallBuiltin(self, other, g_firstMapGame.gameEnd); }

}  // namespace
