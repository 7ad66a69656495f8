// Test games for the high-score table's start-up and shut-down wiring: one adds a score and ends,
// the other only prints the table's first place and the answers outside the ten places, then ends.
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct HighScoreGame : FakeGame {
  HighScoreGame(const char* name, PFUNC_SCRIPT script);
  QZFuncRecord *add, *value, *name, *gameEnd;
};

// Calls a bound built-in with the arguments, as compiled code does.
QZRValue Call(CInstance* self, QZFuncRecord* f, std::initializer_list<QZRValue> values) {
  std::vector<QZRValue> args(values);
  std::vector<QZRValue*> pointers;
  for (QZRValue& a : args) pointers.push_back(&a);
  QZRValue result;
  QZKQL_CallLegacyFunction(self, self, result, static_cast<int>(pointers.size()), f->index, pointers.data());
  return result;
}

QZRValue& AddAndEnd(CInstance* self, CInstance*, QZRValue& r, int, QZRValue**);
QZRValue& ReadAndEnd(CInstance* self, CInstance*, QZRValue& r, int, QZRValue**);

HighScoreGame g_adder("hiscore_add", AddAndEnd);
HighScoreGame g_reader("hiscore_read", ReadAndEnd);

QZRValue& AddAndEnd(CInstance* self, CInstance*, QZRValue& r, int, QZRValue**) {
  Call(self, g_adder.add, {QZRValue("ada"), QZRValue(500.0)});
  std::printf("added\n");
  std::fflush(stdout);
  Call(self, g_adder.gameEnd, {});
  return r;
}

QZRValue& ReadAndEnd(CInstance* self, CInstance*, QZRValue& r, int, QZRValue**) {
  const HighScoreGame& g = g_reader;
  QZRValue first = Call(self, g.name, {QZRValue(1.0)});
  QZRValue outside = Call(self, g.name, {QZRValue(0.0)});
  std::printf("first %s %g; place 11 %g; place 0 \"%s\"\n", RValue_GetText(&first),
              Call(self, g.value, {QZRValue(1.0)}).val, Call(self, g.value, {QZRValue(11.0)}).val,
              RValue_GetText(&outside));
  std::fflush(stdout);
  Call(self, g.gameEnd, {});
  return r;
}

HighScoreGame::HighScoreGame(const char* gameName, PFUNC_SCRIPT script) : FakeGame(gameName) {
  add = Builtin("highscore_add");
  value = Builtin("highscore_value");
  name = Builtin("highscore_name");
  gameEnd = Builtin("game_end");
  Script("kql_GlobalScript_hiscore", script);
}

}  // namespace
