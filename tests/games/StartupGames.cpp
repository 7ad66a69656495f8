// Test games for start-up: global scripts that print their turn, one of which ends the game.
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

}  // namespace
