// The game code's vocabulary over the compiled-code interface (core/QZKQL.h): variables bound to
// their ids and built-ins bound to their indices once at start-up, reads and writes of instance,
// object, instance-id and global variables, with-statements, built-in and script calls, and the
// comparisons within the maths tolerance that the game's logic is written in.
//
// Binding. A Var, Global or Builtin is a static record that registers itself when the program
// starts (so declare them at namespace scope, never as function-local statics); InitLLVM hands
// every record to the runner, which writes the id or index into it after the data file is loaded.
// No call ever looks a name up: each access costs one id or index read.
//
// Asset numbers come as named constants (GameAssets.h: obj::, spr::, snd::, rm::, font::, shd::)
// and every compiled function is declared (GameFunctions.h), so scripts call one another directly.
//
// Example: the permanent record's Create (services/oPermanentRecord.cpp) and a script with its
// binder (services/pal_swap_init_system.cpp).
//
// Targets, as in the game language: an object number (0..99999) reads the first instance of the
// object or of a descendant and writes every one; an instance id (100000 and above) names one
// instance; kAll (-3) every active instance; kGlobal (-5) the global object.
//
// Errors (a missing instance, a bad built-in index, a bad operand) go through the runner's error
// path (QZError), which may unwind as QZKQLException: everything here is safe to unwind through.
// Main thread only, inside events, scripts and room creation code.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "GameAssets.h"
#include "GameFunctions.h"
#include "core/QZKQL.h"

namespace kql {

using Value = QZRValue;

constexpr int kSelf = -1;
constexpr int kOther = -2;
constexpr int kAll = -3;
constexpr int kNoone = -4;
constexpr int kGlobal = -5;

// ---- Records bound at start-up ----------------------------------------------------------------

// A variable record: the id the runner bound the name to.
class VariableRecord {
 public:
  VariableRecord(const VariableRecord&) = delete;
  VariableRecord& operator=(const VariableRecord&) = delete;
  int id() const { return record_->slot; }
  const char* name() const { return record_->pName; }

 protected:
  explicit VariableRecord(QZVarRecord* record) : record_(record) {}
  QZVarRecord* record_;  // shared by every record of this name
};

// An instance variable (or a built-in variable such as x or sprite_index) of any instance.
class Var : public VariableRecord {
 public:
  explicit Var(const char* name);
};

// A variable of the global object.
class Global : public VariableRecord {
 public:
  explicit Global(const char* name);
};

// A built-in function, called by the index it is bound to.
class Builtin {
 public:
  explicit Builtin(const char* name);
  Builtin(const Builtin&) = delete;
  Builtin& operator=(const Builtin&) = delete;
  int index() const { return record_->index; }
  const char* name() const { return record_->pName; }

 private:
  QZFuncRecord* record_;  // shared by every record of this name
};

// Hands the records made so far to the runner's tables: globals first (the runner registers the
// first nGlobalVariables records as globals), then instance variables, then built-ins. The arrays
// live as long as the program.
void FillBindingTables(SLLVMVars* vars);

// ---- Values ---------------------------------------------------------------------------------

inline Value Real(double d) { return Value(d); }
inline Value Bool(bool b) { return Value::Bool(b); }
inline Value Text(const char* text) { return Value(text); }
// A new array holding the values, in order.
Value Array(std::initializer_list<double> values);
Value Array(std::initializer_list<const char*> values);
Value ArrayOf(std::initializer_list<Value> values);

double Num(const Value& v);   // the number of a value (the runner's real conversion)
int Int(const Value& v);      // its int32 conversion
bool Truth(const Value& v);   // the game language's truth (a number above 0.5, true, ...)
// The text of a string value ("" for any other kind); valid while the value lives.
const char* TextOf(const Value& v);

// Comparisons of numbers within the maths tolerance (1e-05): equal when the difference is within
// it; "greater" only when the first exceeds the second by more.
bool Eq(double a, double b);
bool Lt(double a, double b);
bool Le(double a, double b);
inline bool Gt(double a, double b) { return Lt(b, a); }
inline bool Ge(double a, double b) { return Le(b, a); }
inline bool Ne(double a, double b) { return !Eq(a, b); }
// The game language's div: integer division truncating toward zero (of the operands' whole parts).
double Div(double a, double b);
// The case a switch over 0, 1, ..., count - 1 takes for v (compared as the switch compares, within
// the tolerance: 2.0 and 2 select case 2), or -1 when v equals none of them.
int CaseOf(const Value& v, int count);

// ---- Arguments ----------------------------------------------------------------------------------

inline const Value& Arg(const Value& v) { return v; }
inline Value Arg(double d) { return Value(d); }
inline Value Arg(int i) { return Value(static_cast<double>(i)); }
inline Value Arg(const char* text) { return Value(text); }
Value Arg(bool) = delete;  // say Bool(b): a truth value is a kind of its own

// ---- The running code's self and other --------------------------------------------------------

// The context of one event, script or room creation code: its self and other. A With changes them
// for the body of the statement and puts them back at its end.
class Self {
 public:
  Self(CInstance* self, CInstance* other)
      : self_(reinterpret_cast<QZObjectBase*>(self)), other_(reinterpret_cast<QZObjectBase*>(other)) {}

  CInstance* self() const { return reinterpret_cast<CInstance*>(self_); }
  CInstance* other() const { return reinterpret_cast<CInstance*>(other_); }

  // Self's variables.
  Value get(const Var& v) const { return Read(self_, v.id(), kNoIndex); }
  void set(const Var& v, const Value& x) const { Write(self_, v.id(), kNoIndex, x); }
  void set(const Var& v, double x) const { set(v, Value(x)); }
  void set(const Var& v, int x) const { set(v, Value(static_cast<double>(x))); }
  void set(const Var& v, const char* x) const { set(v, Value(x)); }
  void set(const Var& v, bool) const = delete;
  // Element i of self's array variable (an element write past the end grows the array).
  Value getAt(const Var& v, int i) const { return Read(self_, v.id(), i); }
  void setAt(const Var& v, int i, const Value& x) const { Write(self_, v.id(), i, x); }
  void setAt(const Var& v, int i, double x) const { setAt(v, i, Value(x)); }
  void setAt(const Var& v, int i, const char* x) const { setAt(v, i, Value(x)); }

  // Other's variables.
  Value getOther(const Var& v) const { return Read(other_, v.id(), kNoIndex); }
  void setOther(const Var& v, const Value& x) const { Write(other_, v.id(), kNoIndex, x); }

  // By target: an object number, an instance id, kAll or kGlobal.
  Value get(int target, const Var& v) const;
  Value getAt(int target, const Var& v, int i) const;
  void set(int target, const Var& v, const Value& x) const;
  void set(int target, const Var& v, double x) const { set(target, v, Value(x)); }
  void set(int target, const Var& v, bool) const = delete;
  void setAt(int target, const Var& v, int i, const Value& x) const;

  // Global built-in variables (room, room_width, application_surface, view_camera[i], ...),
  // through their getters and setters.
  Value builtin(const Var& v, int i = kNoIndex) const;
  void setBuiltin(const Var& v, const Value& x, int i = kNoIndex) const;

  // Globals.
  Value global(const Global& g) const;
  void setGlobal(const Global& g, const Value& x) const;
  // Element i of a global array (an element write past the end grows the array).
  Value globalAt(const Global& g, int i) const { return Read(g_pGlobal, g.id(), i); }
  void setGlobalAt(const Global& g, int i, const Value& x) const { Write(g_pGlobal, g.id(), i, x); }
  void setGlobalAt(const Global& g, int i, double x) const { setGlobalAt(g, i, Value(x)); }
  void setGlobalAt(const Global& g, int i, const char* x) const { setGlobalAt(g, i, Value(x)); }

  // Built-in call by bound index; the result is a new value.
  template <typename... A>
  Value call(const Builtin& f, const A&... args) const {
    Value held[sizeof...(A) + 1] = {Arg(args)...};
    Value* ptrs[sizeof...(A) + 1];
    for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = &held[i];
    Value result;
    QZKQL_CallLegacyFunction(self(), other(), result, static_cast<int>(sizeof...(A)), f.index(), ptrs);
    return result;
  }

  // Direct call of a compiled script function with this self and other.
  template <typename... A>
  Value script(PFUNC_SCRIPT fn, const A&... args) const {
    Value held[sizeof...(A) + 1] = {Arg(args)...};
    Value* ptrs[sizeof...(A) + 1];
    for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = &held[i];
    Value result;
    fn(self(), other(), result, static_cast<int>(sizeof...(A)), ptrs);
    return result;
  }

  // method(self, fn): a function object for the compiled function fn bound to this self.
  Value method(PFUNC_SCRIPT fn) const;

  // new c(args...): a new struct made by the constructor c (a function object whose script is a
  // constructor); the struct's prototype is the constructor's statics.
  template <typename... A>
  Value construct(const Value& c, const A&... args) const {
    return call(NewStructBuiltin(), c, args...);
  }

  // target.m(args...): the method m of the struct target (its own variable or its statics') called
  // with the struct as self and this code's self as other. A value that is no method is the
  // runner's runtime error.
  template <typename... A>
  Value invoke(const Value& target, const Var& m, const A&... args) const {
    Value held[sizeof...(A) + 1] = {Arg(args)...};
    Value* ptrs[sizeof...(A) + 1];
    for (size_t i = 0; i < sizeof...(A); ++i) ptrs[i] = &held[i];
    return Invoke(target, m, static_cast<int>(sizeof...(A)), ptrs);
  }

  // The event of the parent object (event_inherited) for this self and other.
  void inherited() const;

  // A chance test with probability p: draws random(1) from the runner's one generator and passes
  // when the draw is within the tolerance of p or below it.
  bool chance(double p) const;

 private:
  friend class With;
  static constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;
  static Value Read(QZObjectBase* o, int id, int index);
  static const Builtin& NewStructBuiltin();
  Value Invoke(const Value& target, const Var& m, int argc, Value** args) const;
  static void Write(QZObjectBase* o, int id, int index, const Value& x);

  QZObjectBase* self_;
  QZObjectBase* other_;
};

// ---- Functions and structs ---------------------------------------------------------------------

// A function object for the compiled function fn, bound to nothing: it runs with its caller's self
// (a static method of a constructor, shared by every struct it makes).
Value Function(PFUNC_SCRIPT fn);

// A variable of a struct held in a value (its own, else its statics'); the write goes to the
// struct itself. A value that holds no struct is the runner's runtime error.
Value Member(const Value& target, const Var& v);
void SetMember(const Value& target, const Var& v, const Value& x);

// The statics of the constructor that is running with s's self as the struct it makes: made once,
// on the constructor's first call, and shared by every struct it makes.
//   kql::Statics st(s);
//   if (!st.has(render)) st.set(render, kql::Function(kql_Script_render));
class Statics {
 public:
  explicit Statics(const Self& s);
  bool has(const Var& v) const;
  void set(const Var& v, const Value& x) const;

 private:
  QZObjectBase* statics_;
};

// A with-statement: for (With w(s, obj::oEnemy); w.next();) { ... s is each instance ... }
// The targets are fixed when it starts; self becomes each in turn and other the code's self.
// Self and other are restored when the With ends, also when an error unwinds through it.
class With {
 public:
  With(Self& s, int target);            // object number, instance id, kAll, kOther, ...
  With(Self& s, const Value& target);   // a number or an instance/struct value
  ~With();
  With(const With&) = delete;
  With& operator=(const With&) = delete;
  // Steps to the next target; false when there is none left.
  bool next();

 private:
  Self& s_;
  SWithIterator it_{};
  int count_ = 0;
  bool started_ = false;
};

// A script's argument i, or undefined past the count given.
inline const Value& Argument(int argc, Value** args, int i) {
  static const Value kUndefined;
  return i < argc ? *args[i] : kUndefined;
}

// Sets global g to a function reference to the compiled script fn (a binder's only work).
void Publish(const Global& g, PFUNC_SCRIPT fn);

}  // namespace kql
