// What the variable instructions share: the decoding of the variable reference word (VMVarRef)
// that follows a Push or Pop, the scope numbers, and the name lookups their error texts use.
// Main thread only.
#pragma once

#include <cstdint>

struct VMExec;
class QZObjectBase;

// The scopes of a variable instruction (values at or above 0 are object or instance numbers).
enum eVM_Scope : int32_t {
  Scope_Self = -1,
  Scope_Other = -2,
  Scope_All = -3,
  Scope_Noone = -4,
  Scope_Global = -5,
  Scope_Builtin = -6,
  Scope_Local = -7,
  Scope_Implicit = -8,
  Scope_StackTop = -9,
  Scope_Indexed = -10,
  Scope_Chain = -11,
  Scope_OuterLocal = -12,
  Scope_OuterArgument = -13,
  Scope_Invalid = -14,
  Scope_Argument = -15,
  Scope_Static = -16,
};

// Bits of the reference word.
constexpr uint32_t VMVAR_ID_MASK = 0x07FFFFFF;
constexpr uint32_t VMVAR_PREPARE_ARRAY = 0x10000000;
constexpr uint32_t VMVAR_SCOPE_FIXED = 0x20000000;
constexpr uint32_t VMVAR_INSTANCE_BASE = 0x40000000;
constexpr uint32_t VMVAR_NO_INDEX = 0x80000000;

struct VMVarOperands {
  int scope;
  int varId;
  int index;          // ARRAY_INDEX_NO_INDEX when the instruction has none
  bool prepareArray;
  bool prepareWrite;  // a Push that prepares an element for a following store
};

// Takes the index and the scope off the stack as the word asks; false (after "Stack underflow")
// when they are not there. forPush: the Push rule that both noIndex and prepareArray still take an
// index.
bool VM_DecodeVarRef(uint32_t instr, const unsigned char* operand, unsigned char*& sp, VMExec* exec, bool forPush,
                     VMVarOperands& v);

// The name of variable varId in a scope, for messages.
const char* VM_VariableName(VMExec* exec, int scope, int varId);
// The code entry's static object, made on first use; null without a code entry.
QZObjectBase* VM_StaticObject(VMExec* exec, bool make);
