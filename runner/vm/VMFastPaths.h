// The common cases of the hottest instructions, shared by their handlers and by the release loop,
// which runs them inline: each either does exactly what its handler would do and returns the new
// stack pointer, or does nothing and returns null (the handler then takes the general path).
// None of them can fail, so none reports an error or touches the frame's position.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/ArrayAccess.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableTarget.h"
#include "run/CommandLine.h"
#include "vm/VM.h"
#include "vm/VMLocals.h"
#include "vm/VMVariable.h"

// Kinds that hold no reference and are no property or array: a store just copies them.
inline bool VM_IsPlainNumber(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
         kind == VALUE_UNDEFINED;
}

// Whether bytes lie between sp and the innermost call header (what VM_CanPop asks, silently).
inline bool VM_HasItems(const VMExec* exec, const unsigned char* sp, int bytes) {
  return sp + bytes <= reinterpret_cast<const unsigned char*>(exec->pBP);
}

// PushLocal of a local variable that is set.
inline unsigned char* VM_PushLocalFast(unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  QZObjectBase* locals = VM_Locals(exec);
  if (locals == nullptr) return nullptr;
  const RValue* cell = VM_LocalCell(locals, static_cast<int>(VM_Read<uint32_t>(operand) & VMVAR_ID_MASK));
  if (cell == nullptr || RValue_Kind(cell) == VALUE_UNSET) return nullptr;
  sp -= 16;
  COPY_RValue_NoRelease(VM_Cell(sp), cell);
  return sp;
}

// The local store without an index (a scope on the stack is dropped): a number over a number (or
// a variable not set yet), as the general store does it, without its array, property and
// reference cases.
inline unsigned char* VM_PopLocalFast(unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  const uint32_t ref = VM_Read<uint32_t>(operand);
  const int bytes = (ref & VMVAR_SCOPE_FIXED) ? 0 : 4;
  if ((ref & VMVAR_NO_INDEX) == 0 || !VM_HasItems(exec, sp, bytes + 16)) return nullptr;
  QZObjectBase* locals = VM_Locals(exec);
  if (locals == nullptr || locals->m_numSlots == 0) return nullptr;
  sp += bytes;
  RValue* value = VM_Cell(sp);
  RValue* cell = VM_LocalCell(locals, static_cast<int>(ref & VMVAR_ID_MASK));
  if (cell == nullptr || !VM_IsPlainNumber(RValue_Kind(value)) ||
      !(VM_IsPlainNumber(RValue_Kind(cell)) || RValue_Kind(cell) == VALUE_UNSET))
    return nullptr;
  cell->flags = value->flags;
  cell->kind = value->kind;
  cell->v64 = value->v64;
  RValue_SetUndefined(value);
  return sp + 16;
}

// A whole-value Push of self's own variable or of an argument by a fixed reference without an
// index, the usual member and argument reads: when the variable holds a number or a string, its
// value is pushed as the general read would push it.
inline unsigned char* VM_PushPlainVariable(unsigned int instr, unsigned char* sp, const unsigned char* operand,
                                           VMExec* exec) {
  const uint32_t form = instr & 0x40FFFFFFu;
  if ((form != 0x4005FFFFu && form != 0x4005FFF1u) || g_fVMDebug) return nullptr;
  const uint32_t ref = VM_Read<uint32_t>(operand);
  constexpr uint32_t kForm = VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX | VMVAR_PREPARE_ARRAY | VMVAR_INSTANCE_BASE;
  if ((ref & kForm) != (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX)) return nullptr;
  const int id = static_cast<int>(ref & VMVAR_ID_MASK);
  const RValue* cell = nullptr;
  if (form == 0x4005FFFFu) {
    if (exec->pSelf == nullptr || id <= 9999) return nullptr;
    cell = exec->pSelf->OwnCell(id);
  } else {
    const int n = id - g_nStartGlobalVariables - 2;  // argument0, argument1, ...
    if (n < 0 || n >= exec->argCount) return nullptr;
    cell = &exec->pArgs[n];
  }
  if (cell == nullptr) return nullptr;
  const uint32_t kind = RValue_Kind(cell);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL && kind != VALUE_STRING)
    return nullptr;
  g_fInstanceNotFound = false;
  sp -= 16;
  COPY_RValue_NoRelease(VM_Cell(sp), cell);
  return sp;
}

// A whole value stored into self's own variable by a fixed reference without an index, the usual
// member store: a number over a number is copied as the general store would.
inline unsigned char* VM_StoreSelfNumber(unsigned int instr, unsigned char* sp, const unsigned char* operand,
                                         VMExec* exec) {
  if ((instr & 0x40FFFFFFu) != 0x4055FFFFu || exec->pSelf == nullptr || g_fVMDebug || !VM_HasItems(exec, sp, 16))
    return nullptr;
  const uint32_t ref = VM_Read<uint32_t>(operand);
  constexpr uint32_t kForm = VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX | VMVAR_PREPARE_ARRAY | VMVAR_INSTANCE_BASE;
  const int id = static_cast<int>(ref & VMVAR_ID_MASK);
  if ((ref & kForm) != (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX) || id <= 9999) return nullptr;
  RValue* cell = exec->pSelf->OwnCell(id);
  RValue* value = VM_Cell(sp);
  if (cell == nullptr || !VM_IsPlainNumber(RValue_Kind(cell)) || !VM_IsPlainNumber(RValue_Kind(value))) return nullptr;
  cell->flags = value->flags;
  cell->kind = value->kind;
  cell->v64 = value->v64;
  RValue_SetUndefined(value);
  g_fIndexOutOfRange = false;
  return sp + 16;
}

// Plain-mode arithmetic over two whole values that hold reals, the usual operands of script
// arithmetic: computed in place (the result is the real value the general path would place).
template <typename F>
inline unsigned char* VM_RealPair(unsigned int instr, unsigned char* sp, VMExec* exec, F f) {
  if ((instr & 0x00FF0F00u) != 0x00550000u || !VM_HasItems(exec, sp, 32)) return nullptr;
  RValue* r = VM_Cell(sp);
  RValue* l = VM_Cell(sp + 16);
  if (RValue_Kind(r) != VALUE_REAL || RValue_Kind(l) != VALUE_REAL) return nullptr;
  const double d = f(l->val, r->val);
  l->v64 = 0;
  l->val = d;
  l->flags = 0;
  l->kind = VALUE_REAL;
  return sp + 16;
}

// The result of comparison kinds 1-6 for a difference d (NaN: every kind 0).
inline int VM_Decide(int kind, double d, double eps) {
  switch (kind) {
    case 1: return d < -eps;
    case 2: return d <= eps;
    case 3: return d >= -eps && d <= eps;
    case 4: return d < -eps || d > eps;
    case 5: return d >= -eps;
    case 6: return d > eps;
    default: return 0;
  }
}

// Kinds 1-6 for two doubles: equal infinities compare equal, two NaNs unequal.
inline int VM_CompareDoubles(int kind, double a, double b, double eps) {
  double d = a - b;
  if (std::isnan(d)) {
    if (std::isinf(a) && std::isinf(b)) d = 0;
    else if (std::isnan(a) && std::isnan(b)) d = 2 * eps;
  }
  return VM_Decide(kind, d, eps);
}

// A typed comparison (kinds 1-6) of two whole values holding reals or bools, the usual case of
// script comparisons: the 4-byte result replaces them.
inline unsigned char* VM_CompareReals(unsigned int instr, unsigned char* sp, VMExec* exec) {
  const int kind = static_cast<int>((instr >> 8) & 0xFF);
  if ((instr & 0x00FF0000u) != 0x00550000u || kind < 1 || kind > 6 || !VM_HasItems(exec, sp, 32)) return nullptr;
  const RValue* r = VM_Cell(sp);
  const RValue* l = VM_Cell(sp + 16);
  const uint32_t rk = RValue_Kind(r), lk = RValue_Kind(l);
  if ((rk != VALUE_REAL && rk != VALUE_BOOL) || (lk != VALUE_REAL && lk != VALUE_BOOL)) return nullptr;
  VM_Write<int32_t>(sp + 28, VM_CompareDoubles(kind, l->val, r->val, g_KQLMathEpsilon));
  return sp + 28;
}
