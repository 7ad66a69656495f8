// The test game "errors": an object oTest whose compiled Step handler adds a number to a string,
// which is a runtime error no script catches. Code 0 is that Step handler; code 1 is a Create
// handler that first sets an unhandled-exception handler returning 3. Code 2 is a Step handler that
// makes 10,000 short-lived structs a step and, in its fifth step, prints the collector's statistics
// and then fails as code 0 does.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

void AddNumberToString(CInstance*, CInstance*) {
  QZRValue text("abc");
  text += QZRValue(1.0);
}

QZRValue& ReturnThree(CInstance*, CInstance*, QZRValue& result, int, QZRValue**) {
  FREE_RValue(&result);
  result.val = 3.0;
  result.flags = 0;
  result.kind = VALUE_REAL;
  return result;
}

void ChurnStructsThenFail(CInstance* self, CInstance* other);

struct ErrorGame : FakeGame {
  ErrorGame() : FakeGame("errors") {
    Event("kql_Object_oTest_Step_0", AddNumberToString, false);
    Event("kql_Object_oTest_Create_0", SetUnhandledHandler, false);
    Event("kql_Object_oTest_Step_1", ChurnStructsThenFail, false);
    setHandler = Builtin("exception_unhandled_handler");
    jsonParse = Builtin("json_parse");
    gcGetStats = Builtin("gc_get_stats");
    toString = Builtin("string");
  }
  static void SetUnhandledHandler(CInstance* self, CInstance* other);
  QZFuncRecord* setHandler = nullptr;
  QZFuncRecord* jsonParse = nullptr;
  QZFuncRecord* gcGetStats = nullptr;
  QZFuncRecord* toString = nullptr;
} g_errorGame;

// Each step parses 10,000 one-member structs that die at once; the fifth step prints the
// collector's statistics and fails.
void ChurnStructsThenFail(CInstance* self, CInstance* other) {
  static int steps = 0;
  QZRValue text("{\"a\": 1}");
  for (int i = 0; i < 10000; ++i) CallBuiltin(self, other, g_errorGame.jsonParse, {&text});
  if (++steps < 5) return;
  QZRValue stats = CallBuiltin(self, other, g_errorGame.gcGetStats);
  QZRValue shown = CallBuiltin(self, other, g_errorGame.toString, {&stats});
  std::printf("%s\n", shown.kind == VALUE_STRING && shown.pRefString != nullptr ? shown.pRefString->m_thing : "");
  std::fflush(stdout);
  AddNumberToString(self, other);
}

void ErrorGame::SetUnhandledHandler(CInstance* self, CInstance* other) {
  QZRValue handler;
  QZSetScriptRef(&handler, AsCompiledFunction(ReturnThree), nullptr);
  QZRValue previous;
  QZRValue* args[1] = {&handler};
  QZKQL_CallLegacyFunction(self, other, previous, 1, g_errorGame.setHandler->index, args);
}

}  // namespace
