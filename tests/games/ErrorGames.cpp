// The test game "errors": an object oTest whose compiled Step handler adds a number to a string,
// which is a runtime error no script catches. Code 0 is that Step handler; code 1 is a Create
// handler that first sets an unhandled-exception handler returning 3. Code 2 is a Step handler that
// makes 10,000 short-lived structs a step and, in its fifth step, prints how many collections have
// run and then fails as code 0 does.
#include <cstdio>

#include "core/CallBridge.h"
#include "core/GarbageCollector.h"
#include "core/QZRValue.h"
#include "core/ObjectProperties.h"
#include "core/ScriptObject.h"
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

void ChurnStructsThenFail(CInstance* self, CInstance* other) {
  static int steps = 0;
  for (int i = 0; i < 10000; ++i) {
    RValue value;
    value.pObj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    JS_GenericObjectConstructor(value, nullptr, nullptr, 0, nullptr);
  }
  if (++steps < 5) return;
  std::printf("collections run: %d\n", g_GCframe);
  std::fflush(stdout);
  AddNumberToString(self, other);
}

struct ErrorGame : FakeGame {
  ErrorGame() : FakeGame("errors") {
    Event("kql_Object_oTest_Step_0", AddNumberToString, false);
    Event("kql_Object_oTest_Create_0", SetUnhandledHandler, false);
    Event("kql_Object_oTest_Step_1", ChurnStructsThenFail, false);
    setHandler = Builtin("exception_unhandled_handler");
  }
  static void SetUnhandledHandler(CInstance* self, CInstance* other);
  QZFuncRecord* setHandler = nullptr;
} g_errorGame;

void ErrorGame::SetUnhandledHandler(CInstance* self, CInstance* other) {
  QZRValue handler;
  QZSetScriptRef(&handler, AsCompiledFunction(ReturnThree), nullptr);
  QZRValue previous;
  QZRValue* args[1] = {&handler};
  QZKQL_CallLegacyFunction(self, other, previous, 1, g_errorGame.setHandler->index, args);
}

}  // namespace
