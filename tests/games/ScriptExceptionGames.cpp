// Test games for script exceptions no script catches: a global script that throws the string "abc"
// as compiled code does (a QZKQLException carrying the value), and one that throws it through the
// "@@throw@@" built-in, which finds no try record and reports it.
#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

QZRValue& ThrowCompiled(CInstance*, CInstance*, QZRValue&, int, QZRValue**) {
  QZRValue abc("abc");
  throw QZKQLException(abc);
}

const QZFuncRecord* g_throw = nullptr;

QZRValue& ThrowBuiltin(CInstance* self, CInstance* other, QZRValue& r, int, QZRValue**) {
  QZRValue abc("abc");
  QZRValue* args[1] = {&abc};
  return QZKQL_CallLegacyFunction(self, other, r, 1, g_throw->index, args);
}

struct ThrowCompiledGame : FakeGame {
  ThrowCompiledGame() : FakeGame("throw_abc") { Script("kql_GlobalScript_throw", ThrowCompiled); }
} g_throwCompiled;

struct ThrowBuiltinGame : FakeGame {
  ThrowBuiltinGame() : FakeGame("throw_abc_builtin") {
    Script("kql_GlobalScript_throw", ThrowBuiltin);
    g_throw = Builtin("@@throw@@");
  }
} g_throwBuiltin;

}  // namespace
