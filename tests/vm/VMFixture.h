// A fixture for interpreter tests: the instance fixture's world, a local-variable count, a script
// table of byte-code scripts, code entries built from the test assembler, and a few test built-ins
// (record self's id, add two numbers, call a script back from native code).
#pragma once

#include <deque>
#include <vector>

#include "support/ByteCodeAssembler.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Function.h"
#include "core/VariableAccess.h"
#include "core/OwnedRValue.h"
#include "core/ScriptTable.h"
#include "core/ValueConversion.h"
#include "run/Script.h"
#include "run/VMBuffer.h"
#include "support/InstanceFixture.h"
#include "vm/VM.h"

namespace vmtest {
// Ids of self recorded by the "vm_record" built-in.
inline std::vector<int>& Recorded() {
  static std::vector<int> ids;
  return ids;
}
// The "vm_countdown" built-in's counter: each call lowers it and returns it, undefined at 0.
inline int& Countdown() {
  static int n = 0;
  return n;
}
}  // namespace vmtest

class VMTest : public InstanceFixture {
 public:
  static int RecordId() { return Id("vm_record"); }

 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    savedLocals_ = g_nLocalVariables;
    g_nLocalVariables = 8;
    savedItems_ = Script_Main_items;
    savedNumber_ = Script_Main_number;
    savedNames_ = Script_Main_names;
    vmtest::Recorded().clear();
    RegisterBuiltins();
  }
  void TearDown() override {
    for (CCode* c : codes_) delete c;
    for (CScript* s : scripts_) delete s;
    Script_Main_items = savedItems_;
    Script_Main_number = savedNumber_;
    Script_Main_names = savedNames_;
    g_nLocalVariables = savedLocals_;
    InstanceFixture::TearDown();
  }

  // A code entry over the assembled words, declaring args arguments.
  CCode* Code(const bytecode::Assembler& a, int args = 0) {
    CCode* c = MakeCode(a, args);
    codes_.push_back(c);
    return c;
  }
  // A script running the assembled words; returns its script id (100000 + index).
  int Script(const bytecode::Assembler& a, int args = 0) {
    auto* s = new CScript();
    s->m_pCode = MakeCode(a, args);
    s->m_pName = "script";
    scripts_.push_back(s);
    names_.push_back("script");
    Script_Main_items = scripts_.data();
    Script_Main_names = names_.data();
    Script_Main_number = static_cast<int>(scripts_.size());
    return 100000 + static_cast<int>(scripts_.size()) - 1;
  }
  // Runs a code entry; the result (owned by the caller's OwnedRValue).
  void Run(CCode* c, OwnedRValue& result, QZObjectBase* self = nullptr, int argc = 0, RValue* args = nullptr) {
    VM::Exec(c, self, self, &result, nullptr, argc, args, 0, nullptr);
  }
  // Runs a code entry for its effects.
  void Exec(CCode* c, QZObjectBase* self = nullptr) {
    OwnedRValue r;
    Run(c, r, self);
  }
  double RunReal(CCode* c, QZObjectBase* self = nullptr) {
    OwnedRValue r;
    Run(c, r, self);
    return REAL_RValue(&r);
  }

  static int AddId() { return Id("vm_add"); }
  static int CallBackId() { return Id("vm_call_back"); }
  static int CountdownId() { return Id("vm_countdown"); }
  static int UnsetId() { return Id("vm_unset"); }
  // The id the next Script() call returns.
  int NextScriptId() const { return 100000 + static_cast<int>(scripts_.size()); }

 private:
  static int Id(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
  }
  static void RegisterBuiltins() {
    int id;
    if (Code_Function_Find("vm_record", &id)) return;
    Function_Add("vm_record", [](RValue& r, CInstance* self, CInstance*, int, RValue*) {
      vmtest::Recorded().push_back(self != nullptr ? self->i_id : -1);
      RValue_SetUndefined(&r);
    }, 0, false);
    Function_Add("vm_add", [](RValue& r, CInstance*, CInstance*, int, RValue* args) {
      r.val = QZGetReal(args, 0) + QZGetReal(args, 1);
      r.flags = 0;
      r.kind = VALUE_REAL;
    }, 2, false);
    Function_Add("vm_countdown", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
      if (vmtest::Countdown() <= 0) {
        RValue_SetUndefined(&r);
        return;
      }
      r.val = --vmtest::Countdown();
      r.flags = 0;
      r.kind = VALUE_REAL;
    }, 0, false);
    Function_Add("vm_unset", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
      r.v64 = 0;
      r.flags = 0;
      r.kind = VALUE_UNSET;
    }, 0, false);
    // Runs script argument 0 (an id) through the runner's script call, as native code would.
    Function_Add("vm_call_back", [](RValue& r, CInstance* self, CInstance* other, int, RValue* args) {
      Script_Perform(QZGetInt32(args, 0), self, other, 0, &r, nullptr);
    }, 1, false);
  }
  CCode* MakeCode(const bytecode::Assembler& a, int args) {
    blocks_.push_back(a.Words());
    std::vector<uint32_t>& w = blocks_.back();
    if (w.empty()) w.push_back(0);  // a valid address for an empty block
    CCode* c = new CCode(0, false);
    int size = static_cast<int>(a.Words().size()) * 4;
    c->m_pVMCode = new VMBuffer(reinterpret_cast<uint8_t*>(w.data()), size, 0, args);
    c->m_args = static_cast<uint16_t>(args);
    c->m_pName = "code";
    return c;
  }

  std::deque<std::vector<uint32_t>> blocks_;
  std::vector<CCode*> codes_;
  std::vector<CScript*> scripts_;
  std::vector<const char*> names_;
  int savedLocals_ = 0;
  CScript** savedItems_ = nullptr;
  const char** savedNames_ = nullptr;
  int savedNumber_ = 0;
};

// A real value, for argument arrays.
inline RValue Real(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
// A new string value; the caller releases it.
inline RValue TextValue(const char* text) {
  RValue v;
  RValue_SetUndefined(&v);
  QZCreateString(&v, text);
  return v;
}
// An object value (no reference is taken).
inline RValue ObjectValue(QZObjectBase* o) {
  RValue v;
  v.pObj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}
// Gives the instance's variable id a new empty array (the variable holds its only reference).
inline void SetNewArray(CInstance* self, int id) {
  RValue array;
  array.pRefArray = ARRAY_RefAlloc();
  array.flags = 0;
  array.kind = VALUE_ARRAY;
  Variable_SetValue_Direct(self, id, ARRAY_INDEX_NO_INDEX, &array);
  FREE_RValue(&array);
}
