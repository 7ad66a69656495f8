// A stand-in for the game's compiled code: tests build the tables that InitLLVM hands the runner
// (variable records, built-in records, code entries with their functions) from test functions.
//
// In-process tests call FakeGame::Use(&game) before the runner starts. Games built into
// runner_testgame are registered by name with FakeGame's constructor and chosen at start-up by the
// environment variable QZ_TEST_GAME. With neither, InitLLVM hands over empty tables.
#pragma once

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/CompiledCode.h"

class FakeGame {
 public:
  // A named game is registered for runner_testgame; an unnamed one is only used through Use().
  explicit FakeGame(std::string name = {});
  ~FakeGame();
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;

  // Records live as long as the game; the runner writes the bound slot or index into them.
  QZVarRecord* Variable(const char* name);
  QZFuncRecord* Builtin(const char* name);
  // An event or room-creation function.
  QZScriptRecord* Event(const char* name, PFUNC_EVENT fn, bool withScriptRecord = true);
  // A script function (its name should start with "kql_Script" or "kql_GlobalScript").
  QZScriptRecord* Script(const char* name, PFUNC_SCRIPT fn);

  int globalCount = -1;    // -1: the number of variable records
  int instanceCount = -1;  // -1: the number of variable records

  void Fill(SLLVMVars* vars);
  const std::string& Name() const { return name_; }

  static void Use(FakeGame* game);  // the game InitLLVM hands over in this process (null: none)
  static FakeGame* Find(const std::string& name);

 private:
  struct Code {
    std::string name;
    PFUNC_EVENT fn;
    std::unique_ptr<QZScriptRecord> script;
  };
  std::string name_;
  std::deque<std::string> names_;  // stable storage for record names
  std::deque<QZVarRecord> vars_;
  std::deque<QZFuncRecord> funcs_;
  std::deque<Code> code_;
  std::vector<QZVarRecord*> varList_;
  std::vector<QZFuncRecord*> funcList_;
  std::vector<QZCodeTriple> triples_;
};

class CInstance;
struct QZRValue;
// Calls a built-in the game holds a record of, the way compiled code calls one; returns its
// result. The list form takes at most four arguments.
QZRValue CallBuiltin(CInstance* self, CInstance* other, const QZFuncRecord* builtin, int argc, QZRValue** args);
QZRValue CallBuiltin(CInstance* self, CInstance* other, const QZFuncRecord* builtin,
                     std::initializer_list<QZRValue*> args = {});
