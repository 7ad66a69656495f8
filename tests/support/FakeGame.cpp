// The fake compiled game; see FakeGame.h. This file also supplies InitLLVM to every test binary.
#include "support/FakeGame.h"

#include <algorithm>

#include <cstdlib>
#include <map>

#include "core/QZKQL.h"

namespace {

// Set by Use and checked by InitLLVM before the QZ_TEST_GAME lookup; a game's destructor clears it
// so InitLLVM never sees a destroyed game here.
FakeGame* g_used = nullptr;

// A function-local static exists before its first use, so named games defined at namespace scope
// in any file can register during static initialisation whatever the order.
std::map<std::string, FakeGame*>& Registry() {
  static std::map<std::string, FakeGame*> registry;
  return registry;
}

}  // namespace

FakeGame::FakeGame(std::string name) : name_(std::move(name)) {
  // Unnamed games stay out of the registry and can be reached only through Use.
  if (!name_.empty()) Registry()[name_] = this;
}

FakeGame::~FakeGame() {
  if (!name_.empty()) Registry().erase(name_);
  if (g_used == this) g_used = nullptr;
}

// Deques keep earlier elements in place on push_back, so the returned record and its name pointer
// stay valid as more records are added; the index stays -1 until the runner binds it.
QZVarRecord* FakeGame::Variable(const char* name) {
  names_.emplace_back(name);
  vars_.push_back(QZVarRecord{names_.back().c_str(), -1});
  return &vars_.back();
}

QZFuncRecord* FakeGame::Builtin(const char* name) {
  names_.emplace_back(name);
  funcs_.push_back(QZFuncRecord{names_.back().c_str(), -1});
  return &funcs_.back();
}

// With a script record, the record's index is 100000 plus the entry's position: the third entry
// gets 100002. Without one this returns null and the code entry carries no record.
QZScriptRecord* FakeGame::Event(const char* name, PFUNC_EVENT fn, bool withScriptRecord) {
  code_.push_back(Code{name, fn, nullptr});
  Code& c = code_.back();
  if (withScriptRecord) {
    int position = static_cast<int>(code_.size() - 1);
    c.script = std::make_unique<QZScriptRecord>(QZScriptRecord{c.name.c_str(), 100000 + position});
  }
  return c.script.get();
}

QZScriptRecord* FakeGame::Script(const char* name, PFUNC_SCRIPT fn) {
  // The script function is stored under the event function type; going through void (*)() turns
  // one function pointer type into the other.
  return Event(name, reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(fn)), true);
}

// Rebuilds the lists on every call, so records added since the last Fill are included; the
// pointers handed over stay valid until the next Fill or the game's destruction.
void FakeGame::Fill(SLLVMVars* vars) {
  varList_.clear();
  for (QZVarRecord& v : vars_) varList_.push_back(&v);
  // The null entry ends the list for the reader, since no count of built-ins is passed.
  varList_.push_back(nullptr);
  funcList_.clear();
  for (QZFuncRecord& f : funcs_) funcList_.push_back(&f);
  funcList_.push_back(nullptr);
  triples_.clear();
  for (Code& c : code_) triples_.push_back(QZCodeTriple{c.name.c_str(), c.fn, c.script.get()});

  int records = static_cast<int>(vars_.size());
  vars->pWAD = nullptr;
  vars->nWADFileLength = 0;
  // A count left at -1 falls back to the number of variable records, so tests set one only to
  // differ from it.
  vars->nGlobalVariables = globalCount >= 0 ? globalCount : records;
  vars->nInstanceVariables = instanceCount >= 0 ? instanceCount : records;
  vars->nCodeEntries = static_cast<int>(triples_.size());
  vars->ppVars = varList_.data();
  vars->ppFuncs = funcList_.data();
  // With no entries the table is null rather than a pointer into an empty vector.
  vars->pCode = triples_.empty() ? nullptr : triples_.data();
  vars->pCallStackHead = nullptr;
}

void FakeGame::Use(FakeGame* game) { g_used = game; }

FakeGame* FakeGame::Find(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

// The game set by Use wins, then one named by QZ_TEST_GAME; if neither gives a game, a static
// empty game still supplies valid empty, null-ended lists.
void InitLLVM(SLLVMVars* vars) {
  FakeGame* game = g_used;
  if (!game) {
    const char* name = std::getenv("QZ_TEST_GAME");
    if (name) game = FakeGame::Find(name);
  }
  if (game) {
    game->Fill(vars);
    return;
  }
  static FakeGame empty;
  empty.Fill(vars);
}

QZRValue CallBuiltin(CInstance* self, CInstance* other, const QZFuncRecord* builtin, int argc, QZRValue** args) {
  QZRValue result;
  // The record's bound index picks the function, and the result is written back through `result`.
  QZKQL_CallLegacyFunction(self, other, result, argc, builtin->index, args);
  return result;
}

QZRValue CallBuiltin(CInstance* self, CInstance* other, const QZFuncRecord* builtin,
                     std::initializer_list<QZRValue*> args) {
  QZRValue* list[4] = {};
  // Arguments beyond the fourth are dropped: five given, four passed.
  const int argc = static_cast<int>(std::min<size_t>(args.size(), 4));
  std::copy_n(args.begin(), argc, list);
  return CallBuiltin(self, other, builtin, argc, list);
}
