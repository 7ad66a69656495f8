// The game code's vocabulary; see GameApi.h.
#include "GameApi.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace kql {

namespace {

// Records by name: every Var, Global or Builtin of one name shares one record, so each name is
// handed to the runner once and bound once. Ordered maps keep the tables the same on every run.
struct Registry {
  std::map<std::string, QZVarRecord*> globals;
  std::map<std::string, QZVarRecord*> vars;
  std::map<std::string, QZFuncRecord*> funcs;
  std::vector<QZVarRecord*> varTable;   // handed to the runner, null-terminated
  std::vector<QZFuncRecord*> funcTable;
};

// Made on first use: records register while the program's statics are constructed, in any order.
Registry& TheRegistry() {
  static Registry r;
  return r;
}

template <typename Record, typename Field>
Record* Intern(std::map<std::string, Record*>& table, const char* name, Field initial) {
  auto it = table.find(name);
  if (it != table.end()) return it->second;
  Record* record = new Record{name, initial};
  table.emplace(name, record);
  return record;
}

}  // namespace

Var::Var(const char* name) : VariableRecord(Intern(TheRegistry().vars, name, -1)) {}
Global::Global(const char* name) : VariableRecord(Intern(TheRegistry().globals, name, -1)) {}
Builtin::Builtin(const char* name) : record_(Intern(TheRegistry().funcs, name, -1)) {}

void FillBindingTables(SLLVMVars* vars) {
  Registry& r = TheRegistry();
  r.varTable.clear();
  r.funcTable.clear();
  for (auto& [name, record] : r.globals) r.varTable.push_back(record);
  for (auto& [name, record] : r.vars) r.varTable.push_back(record);
  for (auto& [name, record] : r.funcs) r.funcTable.push_back(record);
  r.varTable.push_back(nullptr);
  r.funcTable.push_back(nullptr);
  vars->nGlobalVariables = static_cast<int32_t>(r.globals.size());
  vars->nInstanceVariables = static_cast<int32_t>(r.globals.size() + r.vars.size());
  vars->ppVars = r.varTable.data();
  vars->ppFuncs = r.funcTable.data();
}

// ---- Values -------------------------------------------------------------------------------------

namespace {

Value NewArray() {
  Value v;
  v.pRefArray = ARRAY_RefAlloc();
  v.flags = 0;
  v.kind = VALUE_ARRAY;
  return v;
}

}  // namespace

Value Array(std::initializer_list<double> values) {
  Value v = NewArray();
  for (double d : values) {
    Value element(d);
    AddRValueToArray(v.pRefArray, &element);
  }
  return v;
}

Value Array(std::initializer_list<const char*> values) {
  Value v = NewArray();
  for (const char* text : values) {
    Value element(text);
    AddRValueToArray(v.pRefArray, &element);
  }
  return v;
}

Value ArrayOf(std::initializer_list<Value> values) {
  Value v = NewArray();
  for (const Value& element : values) AddRValueToArray(v.pRefArray, &element);
  return v;
}

double Num(const Value& v) { return REAL_RValue(&v); }
int Int(const Value& v) { return INT32_RValue(&v); }
bool Truth(const Value& v) { return BOOL_RValue(&v); }
const char* TextOf(const Value& v) {
  return (v.kind & MASK_KIND_RVALUE) == VALUE_STRING && v.pRefString != nullptr ? v.pRefString->m_thing : "";
}

bool Eq(double a, double b) { return std::fabs(a - b) <= g_KQLMathEpsilon; }
bool Lt(double a, double b) { return b - a > g_KQLMathEpsilon; }
bool Le(double a, double b) { return a - b <= g_KQLMathEpsilon; }

double Div(double a, double b) { return std::trunc(std::trunc(a) / std::trunc(b)); }

int CaseOf(const Value& v, int count) {
  for (int i = 0; i < count; ++i)
    if (v == i) return i;
  return -1;
}

// ---- Self ---------------------------------------------------------------------------------------

namespace {
constexpr int kFirstInstanceVariableId = 100000;
// Records must exist before the runner binds them: at namespace scope, never inside a function.
// The runner's struct constructor has a name no script could spell, so it is no fn:: record.
const Builtin g_newStruct("@@NewKQLObject@@");

PFUNC_COMPILED AsCompiled(PFUNC_SCRIPT fn) {
  // The runner's function objects hold the plain-value form of the same signature.
  return reinterpret_cast<PFUNC_COMPILED>(reinterpret_cast<void (*)()>(fn));
}
}  // namespace

// A whole variable (no index) goes through the member entries, whose common case is inline.
Value Self::Read(QZObjectBase* o, int id, int index) {
  Value out;
  if (o == nullptr) return out;
  if (index == kNoIndex) QZKQL_Member_Get(o, id, &out);
  else Variable_GetValue_Direct(o, id, index, &out, false, false);
  return out;
}

void Self::Write(QZObjectBase* o, int id, int index, const Value& x) {
  if (o == nullptr) return;
  if (index == kNoIndex) QZKQL_Member_Set(o, id, const_cast<Value*>(&x));
  else Variable_SetValue_Direct(o, id, index, const_cast<Value*>(&x));
}

Value Self::get(int target, const Var& v) const { return getAt(target, v, kNoIndex); }

Value Self::getAt(int target, const Var& v, int i) const {
  if (target == kSelf) return Read(self_, v.id(), i);
  if (target == kOther) return Read(other_, v.id(), i);
  Value out;
  // Built-in variables (x, sprite_index, ...) need their getters; the compiled-code read only
  // finds variable cells.
  if (v.id() >= 0 && v.id() < kFirstInstanceVariableId)
    QZKQL_ErrCheck_Variable_GetValue(target, v.id(), i, &out);
  else
    QZKQL_Variable_GetValue(target, v.id(), i, &out, false, false);
  return out;
}

void Self::set(int target, const Var& v, const Value& x) const { setAt(target, v, kNoIndex, x); }

void Self::setAt(int target, const Var& v, int i, const Value& x) const {
  Value* value = const_cast<Value*>(&x);
  switch (target) {
    case kSelf: Write(self_, v.id(), i, x); return;
    case kOther: Write(other_, v.id(), i, x); return;
    case kGlobal: Write(g_pGlobal, v.id(), i, x); return;
    default:
      // Built-in variables (x, sprite_index, ...) need their setters; the compiled-code write
      // only fills variable cells.
      if (v.id() >= 0 && v.id() < kFirstInstanceVariableId)
        Variable_SetValue(target, v.id(), i, value);
      else
        QZKQL_Variable_SetValue(target, v.id(), i, value);
      return;
  }
}

Value Self::builtin(const Var& v, int i) const {
  Value out;
  Variable_GetBuiltIn_Direct(self_, v.id(), i, &out);
  return out;
}
void Self::setBuiltin(const Var& v, const Value& x, int i) const {
  Variable_SetBuiltIn_Direct(self_, v.id(), i, const_cast<Value*>(&x));
}
Value Self::global(const Global& g) const { return Read(g_pGlobal, g.id(), kNoIndex); }

void Self::setGlobal(const Global& g, const Value& x) const { Write(g_pGlobal, g.id(), kNoIndex, x); }

void Self::inherited() const { call(fn::event_inherited); }

bool Self::chance(double p) const { return Le(Num(call(fn::random, 1)), p); }

Value Self::method(PFUNC_SCRIPT fn) const {
  Value ref;
  QZSetScriptRef(&ref, AsCompiled(fn), self_);
  return ref;
}

const Builtin& Self::NewStructBuiltin() { return g_newStruct; }

Value Self::Invoke(const Value& target, const Var& m, int argc, Value** args) const {
  const Value method = Member(target, m);
  Value result;
  QZKQL_CallMethod(reinterpret_cast<CInstance*>(target.pObj), self(), result, argc, method, args);
  return result;
}

// ---- Functions and structs ----------------------------------------------------------------------

Value Function(PFUNC_SCRIPT fn) {
  Value ref;
  QZSetScriptRef(&ref, AsCompiled(fn), nullptr);
  return ref;
}

Value Member(const Value& target, const Var& v) {
  Value out;
  // A struct's own cell inline, else its statics through the direct read; any other value by
  // target, with its report.
  if ((target.kind & MASK_KIND_RVALUE) == VALUE_OBJECT && target.pObj != nullptr)
    QZKQL_Member_Get(target.pObj, v.id(), &out);
  else
    QZKQL_Member_Get(target, v.id(), &out);
  return out;
}

void SetMember(const Value& target, const Var& v, const Value& x) {
  QZKQL_Member_Set(target, v.id(), const_cast<Value*>(&x));
}

Statics::Statics(const Self& s)
    : statics_(QZKQL_GetStaticObject(s.self())) {}

bool Statics::has(const Var& v) const {
  if (statics_ == nullptr) return false;
  Value out;
  QZKQL_Member_Get(statics_, v.id(), &out);
  const uint32_t kind = out.kind & MASK_KIND_RVALUE;
  return kind != VALUE_UNSET && kind != VALUE_UNDEFINED;
}

void Statics::set(const Var& v, const Value& x) const {
  if (statics_ != nullptr) QZKQL_Member_Set(statics_, v.id(), const_cast<Value*>(&x));
}

// ---- With ---------------------------------------------------------------------------------------

With::With(Self& s, int target) : s_(s) {
  if (target >= 0 && target < 100000) {
    count_ = QZKQL_NewWithIteratorEx(&it_, &s_.self_, &s_.other_, target);
  } else {
    Value t(static_cast<double>(target));
    count_ = QZKQL_NewWithIterator(&it_, &s_.self_, &s_.other_, t);
  }
}

With::With(Self& s, const Value& target) : s_(s) {
  count_ = QZKQL_NewWithIterator(&it_, &s_.self_, &s_.other_, target);
}

With::~With() { QZKQL_DeleteWithIterator(&it_, &s_.self_, &s_.other_); }

bool With::next() {
  if (!started_) {
    started_ = true;
    return count_ > 0;
  }
  return count_ > 0 && QZKQL_WithIteratorNext(&it_, &s_.self_, &s_.other_);
}

}  // namespace kql

namespace fn {
#define KQL_DEFINE_BUILTIN(name) const kql::Builtin name(#name);
TOLVIC_BUILTINS(KQL_DEFINE_BUILTIN)
#undef KQL_DEFINE_BUILTIN
}  // namespace fn
