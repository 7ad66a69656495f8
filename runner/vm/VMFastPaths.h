// The common cases of the hottest instructions, shared by their handlers and by the release loop,
// which runs them inline: each either does exactly what its handler would do and returns the new
// stack pointer, or does nothing and returns null (the handler then takes the general path).
// None of them can fail, so none reports an error or touches the frame's position.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableTarget.h"
#include "run/CommandLine.h"
#include "vm/VM.h"
#include "vm/VMLocals.h"
#include "vm/VMVariable.h"

// Kinds that hold no reference and are no property or array: a store just copies them.
VM_HOT inline bool VM_IsPlainNumber(uint32_t kind) {
  constexpr uint32_t kPlain =
      (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL) | (1u << VALUE_UNDEFINED);
  return kind < 32 && ((1u << kind) & kPlain) != 0;
}

// Whether bytes lie between sp and the innermost call header (what VM_CanPop asks, silently).
inline bool VM_HasItems(const VMExec* exec, const unsigned char* sp, int bytes) {
  return sp + bytes <= reinterpret_cast<const unsigned char*>(exec->pBP);
}

// PopNull of a whole value that holds nothing to release and is set (an unset one is an error):
// dropped.
VM_HOT inline unsigned char* VM_DropValue(unsigned char* sp, const VMExec* exec) {
  if (!VM_HasItems(exec, sp, 16)) return nullptr;
  RValue* v = VM_Cell(sp);
  if (RValue_Kind(v) == VALUE_UNSET || RValue_NeedsRelease(v->kind)) return nullptr;
  RValue_SetUndefined(v);
  return sp + 16;
}

// The cell of local variable id when it is set (a local read's common case), else null.
VM_HOT inline const RValue* VM_SetLocalCell(int id, VMExec* exec) {
  const RValue* cell = VM_RunningLocalCell(exec, id);
  if (cell == nullptr || RValue_Kind(cell) == VALUE_UNSET) return nullptr;
  return cell;
}

// The cell of a local read (PushLocal) in its common case: a local variable that is set.
VM_HOT inline const RValue* VM_LocalReadCell(const unsigned char* operand, VMExec* exec) {
  return VM_SetLocalCell(static_cast<int>(VM_Read<uint32_t>(operand) & VMVAR_ID_MASK), exec);
}

// The counted copy of a string, an array or a pointer into the stack at dst, out of line: the loop's
// push cases copy the other kinds (numbers, undefined, objects) as 16 plain bytes. Stack items lie
// at 4-byte steps, so the copy is made in an aligned value and its bytes moved into place.
[[gnu::noinline]] inline void VM_CopyCountedValue(unsigned char* dst, const RValue* src) {
  RValue copy;
  COPY_RValue_NoRelease(&copy, src);
  std::memcpy(dst, &copy, sizeof copy);
}

// The write barrier of an object copied while the context stack names a holder, out of line.
[[gnu::noinline]] inline void VM_BarrierForHolder(QZObjectBase* holder, QZObjectBase* stored) {
  DeterminePotentialRoot(holder, stored);
}

// Pushes a copy of cell at sp - 16, as COPY_RValue_NoRelease copies it. An object is copied as its
// 16 bytes, and passes the barrier only when the context stack names a holder (the barrier does
// nothing without one): method calls push their self and callee this way.
VM_HOT inline unsigned char* VM_PushCopy(unsigned char* sp, const RValue* cell) {
  sp -= 16;
  const uint32_t kind = cell->kind;
  if (!RValue_IsRefKind(kind) && (kind & MASK_KIND_RVALUE) != VALUE_PTR) {
    std::memcpy(sp, cell, 16);
  } else if ((kind & MASK_KIND_RVALUE) == VALUE_OBJECT) {
    std::memcpy(sp, cell, 16);
    if (QZObjectBase* holder = GetContextStackTop(); holder != nullptr) [[unlikely]]
      VM_BarrierForHolder(holder, cell->pObj);
  } else {
    VM_CopyCountedValue(sp, cell);
  }
  return sp;
}

// PushLocal of a local variable that is set.
inline unsigned char* VM_PushLocalFast(unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  const RValue* cell = VM_LocalReadCell(operand, exec);
  if (cell == nullptr) return nullptr;
  return VM_PushCopy(sp, cell);
}

// The cell of the local variable a local read or store names (operand: its reference word), found
// in the running call's locals object and kept in the instruction's record (VMGroupRecord); null
// when the call has no such variable, or, for a store, when the object has no variables (it keeps
// that count while it lives, so a kept store cell needs no test of it). Out of line: it runs once
// an epoch.
template <bool Store = false>
[[gnu::noinline]] inline RValue* VM_FindAndKeepLocalCell(VMGroupRecord& record, const unsigned char* operand,
                                                         VMExec* exec) {
  RValue* cell = VM_RunningLocalCell(exec, static_cast<int>(VM_Read<uint32_t>(operand) & VMVAR_ID_MASK));
  if (cell == nullptr) return nullptr;
  // A cell was found in the running call's locals object: pLocals is set.
  if (Store && exec->pLocals->m_numSlots == 0) return nullptr;
  record.cellsEpoch = g_VMLocalEpoch;
  record.cellsOwner = exec->pLocals;
  record.cells[0] = cell;
  return cell;
}

// The cell a local read or store alone names, from its record when the record keeps it for the
// running call's locals object.
template <bool Store = false>
VM_HOT inline RValue* VM_KeptLocalCell(VMGroupRecord& record, const unsigned char* operand, VMExec* exec) {
  if (record.cellsEpoch == g_VMLocalEpoch && record.cellsOwner == exec->pLocals) [[likely]] {
    RValue* cell = record.cells[0];
    if (cell == nullptr) __builtin_unreachable();
    return cell;
  }
  return VM_FindAndKeepLocalCell<Store>(record, operand, exec);
}

// PushLocal of a local variable that is set, its cell kept in the instruction's record.
VM_HOT inline unsigned char* VM_PushKeptLocal(VMGroupRecord& record, unsigned char* sp, const unsigned char* operand,
                                              VMExec* exec) {
  const RValue* cell = VM_KeptLocalCell(record, operand, exec);
  if (cell == nullptr || RValue_Kind(cell) == VALUE_UNSET) return nullptr;
  return VM_PushCopy(sp, cell);
}

// Whether a store's common case may write over the cell: it holds a number or is not set yet.
VM_HOT inline bool VM_IsNumberStoreCell(const RValue* cell) {
  return VM_IsPlainNumber(RValue_Kind(cell)) || RValue_Kind(cell) == VALUE_UNSET;
}

// Whether a store's common case moves the value into the cell: a number over a number or into a
// variable not set yet (VM_IsPlainNumber and VM_IsNumberStoreCell). Both kinds below 32 take one
// test of their bits; an unset variable's kind, which is not, is told apart after it.
VM_HOT inline bool VM_StoresNumber(const RValue* value, const RValue* cell) {
  constexpr uint32_t kPlain =
      (1u << VALUE_REAL) | (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL) | (1u << VALUE_UNDEFINED);
  const uint32_t v = value->kind, c = cell->kind;
  if (((v | c) & MASK_KIND_RVALUE & ~31u) == 0) [[likely]]
    return (((1u << (v & 31)) | (1u << (c & 31))) & ~kPlain) == 0;
  return VM_IsPlainNumber(RValue_Kind(value)) && RValue_Kind(cell) == VALUE_UNSET;
}

// The cell a local store without an index writes in its common case: a number or a variable not
// set yet, in a locals object with variables.
VM_HOT inline RValue* VM_LocalStoreCell(uint32_t ref, VMExec* exec) {
  RValue* cell = VM_RunningLocalCell(exec, static_cast<int>(ref & VMVAR_ID_MASK));
  // A cell was found in the running call's locals object: pLocals is set.
  if (cell == nullptr || exec->pLocals->m_numSlots == 0 || !VM_IsNumberStoreCell(cell)) return nullptr;
  return cell;
}

// Whether a local store's reference has a fixed scope and no index (nothing else on the stack).
inline bool VM_IsFixedLocalStore(uint32_t ref) {
  return (ref & (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX)) == (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX);
}

// Moves a number off the stack into a variable's cell (the store's common case).
inline void VM_MoveNumber(RValue* cell, RValue* value) {
  cell->flags = value->flags;
  cell->kind = value->kind;
  cell->v64 = value->v64;
  RValue_SetUndefined(value);
}

// Moves a number at sp into a local store's cell (found for the running call), the store's
// common case; null when the cell or the value is not one it takes.
VM_HOT inline unsigned char* VM_PopNumberInto(RValue* cell, unsigned char* sp, const VMExec* exec) {
  // A cell was found in the running call's locals object: pLocals is set.
  if (cell == nullptr || exec->pLocals->m_numSlots == 0 || !VM_IsNumberStoreCell(cell)) return nullptr;
  RValue* value = VM_Cell(sp);
  if (!VM_IsPlainNumber(RValue_Kind(value))) return nullptr;
  VM_MoveNumber(cell, value);
  return sp + 16;
}

// The local store with a fixed scope and without an index (what compiled code writes): a number
// over a number (or a variable not set yet), as the general store does it, without its array,
// property and reference cases. A scope on the stack takes the general store.
VM_HOT inline unsigned char* VM_PopLocalFast(unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  const uint32_t ref = VM_Read<uint32_t>(operand);
  if (!VM_IsFixedLocalStore(ref) || !VM_HasItems(exec, sp, 16)) return nullptr;
  return VM_PopNumberInto(VM_RunningLocalCell(exec, static_cast<int>(ref & VMVAR_ID_MASK)), sp, exec);
}

// The same store, its cell kept in the instruction's record (decoding gives the inline case only
// to a store with a fixed scope and no index). The number stays in the popped cell: from here on
// it lies below the stack pointer, where the frame's end and the unwinder release nothing, and a
// number holds nothing to release.
VM_HOT inline unsigned char* VM_PopKeptLocal(VMGroupRecord& record, unsigned char* sp, const unsigned char* operand,
                                             VMExec* exec) {
  if (!VM_HasItems(exec, sp, 16)) return nullptr;
  RValue* const cell = VM_KeptLocalCell<true>(record, operand, exec);
  if (cell == nullptr) return nullptr;
  const RValue* value = VM_Cell(sp);
  if (!VM_StoresNumber(value, cell)) return nullptr;
  cell->flags = value->flags;
  cell->kind = value->kind;
  cell->v64 = value->v64;
  return sp + 16;
}

// Whether a Push is a whole-value read of self's own variable or of an argument by a fixed
// reference without an index, the usual member and argument reads (instr: the word, ref: its
// operand).
inline bool VM_IsPlainVariableRead(uint32_t instr, uint32_t ref) {
  const uint32_t form = instr & 0x40FFFFFFu;
  constexpr uint32_t kForm = VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX | VMVAR_PREPARE_ARRAY | VMVAR_INSTANCE_BASE;
  return (form == 0x4005FFFFu || form == 0x4005FFF1u) && (ref & kForm) == (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX);
}

// The cell of self's own variable id (ids above the built-ins') or null; the caller has ruled out
// the debugger's trace.
VM_HOT inline const RValue* VM_SelfVariableCell(int id, VMExec* exec) {
  if (exec->pSelf == nullptr || id <= 9999) return nullptr;
  return exec->pSelf->OwnCell(id);
}

// The cell of the argument variable id names (argument0, argument1, ...) or null; the caller has
// ruled out the debugger's trace.
VM_HOT inline const RValue* VM_ArgumentCell(int id, VMExec* exec) {
  // One unsigned test rules out numbers below 0 and from the count on (the count is never below 0).
  const auto n = static_cast<uint32_t>(id - g_nStartGlobalVariables - 2);
  if (n >= static_cast<uint32_t>(exec->argCount)) return nullptr;
  const RValue* cell = &exec->pArgs[n];
  if (cell == nullptr) __builtin_unreachable();
  return cell;
}

// The cell a plain variable read names (self's own variable or an argument), or null when the
// read takes the general path.
[[gnu::always_inline, gnu::flatten]] inline const RValue* VM_PlainVariableCell(unsigned int instr, const unsigned char* operand, VMExec* exec) {
  const uint32_t ref = VM_Read<uint32_t>(operand);
  if (!VM_IsPlainVariableRead(instr, ref) || g_fVMDebug) return nullptr;
  const int id = static_cast<int>(ref & VMVAR_ID_MASK);
  if ((instr & 0xFFFFu) == 0xFFFFu) return VM_SelfVariableCell(id, exec);
  return VM_ArgumentCell(id, exec);
}

// A plain variable read: when the variable holds a number or a string, its value is pushed as the
// general read would push it.
VM_HOT inline unsigned char* VM_PushPlainVariable(unsigned int instr, unsigned char* sp, const unsigned char* operand,
                                                  VMExec* exec) {
  const RValue* cell = VM_PlainVariableCell(instr, operand, exec);
  if (cell == nullptr) return nullptr;
  const uint32_t kind = RValue_Kind(cell);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL && kind != VALUE_STRING)
    return nullptr;
  g_fInstanceNotFound = false;
  return VM_PushCopy(sp, cell);
}

// Whether a Push (instr: the word, ref: its operand) reads a member through an object on the stack
// (scope -9, o.name: fixed scope, no index), by an id above the built-ins' (those are read from the
// object's cells alone).
inline bool VM_IsMemberRead(uint32_t instr, uint32_t ref) {
  constexpr uint32_t kForm = VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX | VMVAR_PREPARE_ARRAY | VMVAR_INSTANCE_BASE;
  return (instr & 0x40FFFFFFu) == 0x4005FFF7u && (ref & kForm) == (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX) &&
         static_cast<int>(ref & VMVAR_ID_MASK) > 9999;
}

// The common case of such a member read, which a method call's callee takes, once its word is
// known to be one: the object's own cell, else its prototype's, as Variable_GetValue_Direct finds
// it, holding a number, a string or an object that is no property. The value replaces the object
// on the stack as the general read leaves it (an object copied with no holder for the barrier, as
// the general read's null context gives); null when the read takes the general way.
VM_HOT inline unsigned char* VM_PushKnownMember(unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  if (g_fVMDebug || !VM_HasItems(exec, sp, 16)) return nullptr;
  const int id = static_cast<int>(VM_Read<uint32_t>(operand) & VMVAR_ID_MASK);
  RValue* target = VM_Cell(sp);
  if (target->kind != VALUE_OBJECT || target->pObj == nullptr) return nullptr;
  QZObjectBase* obj = target->pObj;
  const RValue* cell = obj->OwnCell(id);
  if (cell == nullptr && obj->m_pPrototype != nullptr) cell = obj->m_pPrototype->OwnCell(id);
  if (cell == nullptr) return nullptr;
  const uint32_t kind = RValue_Kind(cell);
  if (kind == VALUE_OBJECT) {
    if (cell->pObj == nullptr || cell->pObj->m_kind == OBJECT_KIND_PROPERTY) return nullptr;
    std::memcpy(target, cell, 16);
  } else if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
             kind == VALUE_UNDEFINED || kind == VALUE_STRING) {
    VM_PushCopy(sp + 16, cell);
  } else {
    return nullptr;
  }
  g_fInstanceNotFound = false;
  return sp;
}

// A member read in its common case (above), from its word.
VM_HOT inline unsigned char* VM_PushMember(unsigned int instr, unsigned char* sp, const unsigned char* operand,
                                           VMExec* exec) {
  if (!VM_IsMemberRead(instr, VM_Read<uint32_t>(operand))) return nullptr;
  return VM_PushKnownMember(sp, operand, exec);
}

// A Push of a variable in the common cases above: self's own variable or an argument, or a member
// of an object on the stack.
VM_HOT inline unsigned char* VM_PushVariableFast(unsigned int instr, unsigned char* sp, const unsigned char* operand,
                                                 VMExec* exec) {
  if (unsigned char* plain = VM_PushPlainVariable(instr, sp, operand, exec)) return plain;
  return VM_PushMember(instr, sp, operand, exec);
}

// Whether a Pop is a whole-value store into self's own variable by a fixed reference without an
// index, the usual member store.
inline bool VM_IsSelfStore(uint32_t instr, uint32_t ref) {
  constexpr uint32_t kForm = VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX | VMVAR_PREPARE_ARRAY | VMVAR_INSTANCE_BASE;
  return (instr & 0x40FFFFFFu) == 0x4055FFFFu && (ref & kForm) == (VMVAR_SCOPE_FIXED | VMVAR_NO_INDEX) &&
         static_cast<int>(ref & VMVAR_ID_MASK) > 9999;
}

// The cell a store into self's own variable id writes in its common case (a number there), or null.
VM_HOT inline RValue* VM_SelfNumberCell(int id, VMExec* exec) {
  if (exec->pSelf == nullptr || g_fVMDebug) return nullptr;
  RValue* cell = exec->pSelf->OwnCell(id);
  return cell != nullptr && VM_IsPlainNumber(RValue_Kind(cell)) ? cell : nullptr;
}

// The cell a self store writes in its common case (a number there), or null.
[[gnu::always_inline, gnu::flatten]] inline RValue* VM_SelfStoreCell(unsigned int instr, const unsigned char* operand, VMExec* exec) {
  const uint32_t ref = VM_Read<uint32_t>(operand);
  if (!VM_IsSelfStore(instr, ref)) return nullptr;
  return VM_SelfNumberCell(static_cast<int>(ref & VMVAR_ID_MASK), exec);
}

// A self store of a number over a number, copied as the general store would.
inline unsigned char* VM_StoreSelfNumber(unsigned int instr, unsigned char* sp, const unsigned char* operand,
                                         VMExec* exec) {
  if (!VM_HasItems(exec, sp, 16)) return nullptr;
  RValue* cell = VM_SelfStoreCell(instr, operand, exec);
  RValue* value = VM_Cell(sp);
  if (cell == nullptr || !VM_IsPlainNumber(RValue_Kind(value))) return nullptr;
  VM_MoveNumber(cell, value);
  g_fIndexOutOfRange = false;
  return sp + 16;
}

// Whether an arithmetic word takes two whole values in plain mode.
inline bool VM_IsPlainPair(uint32_t instr) { return (instr & 0x00FF0F00u) == 0x00550000u; }

// Plain-mode arithmetic over two whole values that hold reals, the usual operands of script
// arithmetic: computed in place (the result is the real value the general path would place).
template <typename F>
inline unsigned char* VM_RealPair(unsigned int instr, unsigned char* sp, VMExec* exec, F f) {
  if (!VM_IsPlainPair(instr) || !VM_HasItems(exec, sp, 32)) return nullptr;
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
VM_HOT inline int VM_Decide(int kind, double d, double eps) {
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
VM_HOT inline int VM_CompareDoubles(int kind, double a, double b, double eps) {
  double d = a - b;
  if (std::isnan(d)) {
    if (std::isinf(a) && std::isinf(b)) d = 0;
    else if (std::isnan(a) && std::isnan(b)) d = 2 * eps;
  }
  return VM_Decide(kind, d, eps);
}

// Whether a comparison word compares two whole values by kind 1-6.
inline bool VM_IsOrderedCompare(uint32_t instr) {
  const uint32_t kind = (instr >> 8) & 0xFF;
  return (instr & 0x00FF0000u) == 0x00550000u && kind >= 1 && kind <= 6;
}

// A typed comparison (kinds 1-6) of two whole values holding reals or bools, the usual case of
// script comparisons: the 4-byte result replaces them.
inline unsigned char* VM_CompareReals(unsigned int instr, unsigned char* sp, VMExec* exec) {
  const int kind = static_cast<int>((instr >> 8) & 0xFF);
  if (!VM_IsOrderedCompare(instr) || !VM_HasItems(exec, sp, 32)) return nullptr;
  const RValue* r = VM_Cell(sp);
  const RValue* l = VM_Cell(sp + 16);
  const uint32_t rk = RValue_Kind(r), lk = RValue_Kind(l);
  if ((rk != VALUE_REAL && rk != VALUE_BOOL) || (lk != VALUE_REAL && lk != VALUE_BOOL)) return nullptr;
  VM_Write<int32_t>(sp + 28, VM_CompareDoubles(kind, l->val, r->val, g_KQLMathEpsilon));
  return sp + 28;
}

// ---- Fused groups ------------------------------------------------------------------------------
//
// Pre-decoding marks the first instruction of two kinds of four-instruction runs, the usual code
// of `a = b + c` and of a loop's `i < n` test (VM_ChooseGroups): two reads (a set local, or self's
// own variable or an argument) followed by plain real arithmetic and a store, or by a comparison
// and a conditional branch. Their operands are decoded then too, into the block's record of the
// run (VMGroupRecord), which the loop reads instead of the four instruction words. When every
// instruction of the run would take its common case, the release loop does the whole run at once,
// from the variables' cells and without the stack; otherwise the run's instructions go one at a
// time. Each of them keeps its own inline case, so a branch into the middle of a run lands on an
// ordinary instruction.

// How a run's read finds its cell: a local variable, self's own variable, or an argument.
enum VMGroupReadKind : uint8_t { kGroupReadLocal, kGroupReadSelf, kGroupReadArgument };

// Where an arithmetic run stores (VMGroupRecord::end): a local variable, or self's own variable.
// Of a comparison run, end is 1 when its branch is BranchTrue and 0 for BranchFalse.
enum VMGroupStoreKind : uint8_t { kGroupStoreLocal, kGroupStoreSelf };
// What a return run's reads are (its VMGroupRecord::end): any two the runs take, or two arguments
// one after the other (a function's `return a + b`), which it finds at their places.
enum VMGroupReturnKind : uint8_t { kGroupReturnReads, kGroupReturnArguments };

// The cell a group's read names (kind and id from its record), when its common case applies.
// plain is set for a variable read, whose push clears g_fInstanceNotFound.
VM_HOT inline const RValue* VM_GroupReadCell(uint8_t kind, int id, VMExec* exec, bool& plain) {
  if (kind == kGroupReadLocal) return VM_SetLocalCell(id, exec);
  plain = true;
  if (g_fVMDebug) return nullptr;
  if (kind == kGroupReadSelf) return VM_SelfVariableCell(id, exec);
  return VM_ArgumentCell(id, exec);
}

// The cells the record of a run over local variables keeps (VMGroupRecord), when they hold for
// the running call's locals object: left, right and the store's; else null.
VM_HOT inline RValue* const* VM_KeptLocalCells(const VMGroupRecord& record, const VMExec* exec) {
  if (record.cellsEpoch != g_VMLocalEpoch || record.cellsOwner != exec->pLocals) return nullptr;
  return record.cells;
}

// Keeps the cells a run over local variables found in the running call's locals object in its
// record, for its next runs in this epoch.
inline void VM_KeepLocalCells(VMGroupRecord& record, const VMExec* exec, const RValue* left, const RValue* right,
                              RValue* store) {
  record.cellsEpoch = g_VMLocalEpoch;
  record.cellsOwner = exec->pLocals;
  record.cells[0] = const_cast<RValue*>(left);
  record.cells[1] = const_cast<RValue*>(right);
  record.cells[2] = store;
}

// A read, read, Add/Sub/Mul, store run found ready to run at once: its operand cells, the cell it
// stores into and what the run clears besides.
struct VMArithmeticRun {
  const RValue* left;
  const RValue* right;
  RValue* store;
  uint32_t opcode;  // 8 Mul, 12 Add, 13 Sub
  bool plainRead;   // a variable read (its push clears g_fInstanceNotFound)
  bool selfStore;   // a store into self (clears g_fIndexOutOfRange)
};

// The two reads and the arithmetic of the run (its record) when they would take their common
// case, over reals; false when they must go one at a time.
VM_HOT inline bool VM_FindArithmeticOperands(const VMGroupRecord& record, VMExec* exec, VMArithmeticRun& run) {
  run.opcode = record.operation;
  // Decoding fused only these: the loop's arithmetic needs no other case.
  if (run.opcode != 8 && run.opcode != 12 && run.opcode != 13) __builtin_unreachable();
  // A variable read first (of self or an argument) and an argument second, as in a function's
  // `return a + b` or a method's `self.x = self.x + d`, tells its kinds apart once.
  if (record.rightKind == kGroupReadArgument && record.leftKind != kGroupReadLocal) {
    run.plainRead = true;
    if (g_fVMDebug) return false;
    run.left = record.leftKind == kGroupReadSelf ? VM_SelfVariableCell(record.leftId, exec)
                                                 : VM_ArgumentCell(record.leftId, exec);
    if (run.left == nullptr || RValue_Kind(run.left) != VALUE_REAL) return false;
    run.right = VM_ArgumentCell(record.rightId, exec);
    return run.right != nullptr && RValue_Kind(run.right) == VALUE_REAL;
  }
  run.plainRead = false;
  run.left = VM_GroupReadCell(record.leftKind, record.leftId, exec, run.plainRead);
  if (run.left == nullptr || RValue_Kind(run.left) != VALUE_REAL) return false;
  run.right = VM_GroupReadCell(record.rightKind, record.rightId, exec, run.plainRead);
  return run.right != nullptr && RValue_Kind(run.right) == VALUE_REAL;
}

// The operands of a return run over a call's two arguments in order (kGroupReturnArguments: its
// reads are of argument k and argument k + 1), when k is 0, the call has those two arguments only
// (args: their cells) and both hold reals, the debugger's trace being off: then the return has
// none of them to release.
VM_HOT inline bool VM_FindArgumentPair(const VMGroupRecord& record, const RValue* args, int n, VMArithmeticRun& run) {
  run.opcode = record.operation;
  if (run.opcode != 8 && run.opcode != 12 && run.opcode != 13) __builtin_unreachable();
  if (g_fVMDebug || n != 2 || record.leftId != g_nStartGlobalVariables + 2) return false;
  run.left = &args[0];
  run.right = &args[1];
  return ((args[0].kind | args[1].kind) & MASK_KIND_RVALUE) == VALUE_REAL;
}

// Finds the run (its record) when all of it would take its common case, over reals; false when it
// must go one instruction at a time. A run over local variables keeps the cells it found.
VM_HOT inline bool VM_FindArithmeticRun(VMGroupRecord& record, VMExec* exec, VMArithmeticRun& run) {
  if (RValue* const* kept = VM_KeptLocalCells(record, exec)) {
    run.left = kept[0];
    run.right = kept[1];
    run.store = kept[2];
    run.opcode = record.operation;
    if (run.opcode != 8 && run.opcode != 12 && run.opcode != 13) __builtin_unreachable();
    run.plainRead = false;
    run.selfStore = false;
    return RValue_Kind(run.left) == VALUE_REAL && RValue_Kind(run.right) == VALUE_REAL &&
           VM_IsNumberStoreCell(run.store);
  }
  if (!VM_FindArithmeticOperands(record, exec, run)) return false;
  run.selfStore = record.end == kGroupStoreSelf;
  if (!run.selfStore)
    run.store = VM_LocalStoreCell(record.storeId, exec);
  else if (record.storeId == record.leftId && record.leftKind == kGroupReadSelf)
    // self.x = self.x op y: the store's cell is the left read's, which holds a real.
    run.store = const_cast<RValue*>(run.left);
  else
    run.store = VM_SelfNumberCell(record.storeId, exec);
  if (run.store == nullptr) return false;
  if (record.leftKind == kGroupReadLocal && record.rightKind == kGroupReadLocal && !run.selfStore)
    VM_KeepLocalCells(record, exec, run.left, run.right, run.store);
  return true;
}

// Mul, Add or Sub (opcode 8, 12 or 13) of two reals.
VM_HOT inline double VM_RealArithmetic(uint32_t opcode, double a, double b) {
  return opcode == 12 ? a + b : opcode == 13 ? a - b : a * b;
}

// Stores a found run's result as its store instruction would, without the flags its instructions
// clear (VM_DoArithmeticRun).
VM_HOT inline void VM_StoreArithmeticResult(const VMArithmeticRun& run) {
  const double d = VM_RealArithmetic(run.opcode, run.left->val, run.right->val);
  run.store->val = d;
  run.store->flags = 0;
  run.store->kind = VALUE_REAL;
}

// Does a found run: stores the result as its store instruction would.
VM_HOT inline void VM_DoArithmeticRun(const VMArithmeticRun& run) {
  VM_StoreArithmeticResult(run);
  if (run.plainRead) g_fInstanceNotFound = false;
  if (run.selfStore) g_fIndexOutOfRange = false;
}

// A read, read, Add/Sub/Mul, store run over reals: stores the result and answers true, or does
// nothing and answers false.
VM_HOT inline bool VM_GroupArithmetic(VMGroupRecord& record, VMExec* exec) {
  VMArithmeticRun run;
  // A run over kept local cells clears no flag: its own way, apart from the finding's.
  if (VM_KeptLocalCells(record, exec) != nullptr) {
    if (!VM_FindArithmeticRun(record, exec, run)) return false;
    VM_StoreArithmeticResult(run);
    return true;
  }
  if (!VM_FindArithmeticRun(record, exec, run)) return false;
  VM_DoArithmeticRun(run);
  return true;
}

// A read, read, Add/Sub/Mul, store run that stores into the self variable it reads first,
// `self.x = self.x op y` with y self's own variable or an argument (decoding marks it:
// kInlineGroupSelfUpdate), over reals: stores the result and answers true, or does nothing and
// answers false. The store's cell is the left read's, so self's variable is found once, and only
// the right read's kind is left to choose by.
VM_HOT inline bool VM_GroupSelfUpdate(const VMGroupRecord& record, VMExec* exec) {
  const uint32_t opcode = record.operation;
  if (opcode != 8 && opcode != 12 && opcode != 13) __builtin_unreachable();
  if (g_fVMDebug) return false;
  // The store's id, the left read's, is above the built-ins' (a plain self store's).
  RValue* const cell = exec->pSelf != nullptr ? exec->pSelf->OwnCell(record.leftId) : nullptr;
  if (cell == nullptr || RValue_Kind(cell) != VALUE_REAL) return false;
  const RValue* const right = record.rightKind == kGroupReadSelf ? VM_SelfVariableCell(record.rightId, exec)
                                                                 : VM_ArgumentCell(record.rightId, exec);
  if (right == nullptr || RValue_Kind(right) != VALUE_REAL) return false;
  cell->val = VM_RealArithmetic(opcode, cell->val, right->val);
  cell->flags = 0;
  cell->kind = VALUE_REAL;
  // What the reads and the self store clear.
  g_fInstanceNotFound = false;
  g_fIndexOutOfRange = false;
  return true;
}

// A read, read, comparison, conditional branch run found ready to run at once.
struct VMCompareRun {
  const RValue* left;
  const RValue* right;
  int kind;         // comparison kind 1-6
  bool plainRead;   // a variable read (its push clears g_fInstanceNotFound)
  bool jumpIfTrue;  // BranchTrue (else BranchFalse)
};

// Whether a comparison run's operand holds a real or a bool (what the run compares at once).
VM_HOT inline bool VM_IsComparable(const RValue* cell) {
  return cell != nullptr && (RValue_Kind(cell) == VALUE_REAL || RValue_Kind(cell) == VALUE_BOOL);
}

// Whether a comparison run's operand cell holds a real or a bool.
VM_HOT inline bool VM_HoldsComparable(const RValue* cell) {
  return RValue_Kind(cell) == VALUE_REAL || RValue_Kind(cell) == VALUE_BOOL;
}

// Finds the run (its record) when all of it would take its common case, over reals or bools. A
// run over local variables keeps the cells it found.
VM_HOT inline bool VM_FindCompareRun(VMGroupRecord& record, VMExec* exec, VMCompareRun& run) {
  run.kind = record.operation;
  // Decoding fused only these: the comparison needs no other case.
  if (run.kind < 1 || run.kind > 6) __builtin_unreachable();
  run.jumpIfTrue = record.end != 0;
  run.plainRead = false;
  if (RValue* const* kept = VM_KeptLocalCells(record, exec)) {
    run.left = kept[0];
    run.right = kept[1];
    return VM_HoldsComparable(run.left) && VM_HoldsComparable(run.right);
  }
  run.left = VM_GroupReadCell(record.leftKind, record.leftId, exec, run.plainRead);
  if (!VM_IsComparable(run.left)) return false;
  run.right = VM_GroupReadCell(record.rightKind, record.rightId, exec, run.plainRead);
  if (!VM_IsComparable(run.right)) return false;
  if (record.leftKind == kGroupReadLocal && record.rightKind == kGroupReadLocal)
    VM_KeepLocalCells(record, exec, run.left, run.right, nullptr);
  return true;
}

// Whether a conditional branch on the comparison of a and b jumps.
VM_HOT inline bool VM_CompareJumps(const VMCompareRun& run, double a, double b) {
  const int result = VM_CompareDoubles(run.kind, a, b, g_KQLMathEpsilon);
  return run.jumpIfTrue ? result != 0 : result == 0;
}

// Does a found run: answers whether its branch jumps.
VM_HOT inline bool VM_DoCompareRun(const VMCompareRun& run) {
  if (run.plainRead) g_fInstanceNotFound = false;
  return VM_CompareJumps(run, run.left->val, run.right->val);
}

// A read, read, comparison, conditional branch run over reals or bools: answers whether the
// branch jumps, or -1 (nothing done).
VM_HOT inline int VM_GroupCompare(VMGroupRecord& record, VMExec* exec) {
  VMCompareRun run;
  // A run over kept local cells clears no flag: its own way, apart from the finding's. Where the
  // difference is a number and the epsilon not negative, the side of the epsilon it lies on picks
  // the answer from the record (what VM_CompareJumps works out by the kind).
  if (VM_KeptLocalCells(record, exec) != nullptr) {
    if (!VM_FindCompareRun(record, exec, run)) return -1;
    const double a = run.left->val, b = run.right->val, eps = g_KQLMathEpsilon;
    const double d = a - b;
    if (std::isnan(d) || !(eps >= 0)) [[unlikely]]
      return VM_CompareJumps(run, a, b) ? 1 : 0;
    const int state = d < -eps ? 0 : d > eps ? 2 : 1;
    return (record.jumpStates >> state) & 1;
  }
  if (!VM_FindCompareRun(record, exec, run)) return -1;
  return VM_DoCompareRun(run) ? 1 : 0;
}

// The end of a loop's body, `i = i + step` then the jump back to the loop's test: an arithmetic run
// at index, a Branch after it and a compare run at the Branch's target (VM_ChooseGroups marks it).
// What it did: nothing (kNone); the arithmetic run and the jump (kStepped: the test goes on one
// instruction at a time from its start, at resume); everything up to a run of the body that cannot
// be done at once (kResumed: it goes on one instruction at a time, at resume); or everything up to
// the test's branch (kTested: the branch at resume, jumping when taken).
enum class VMLoopEnd { kNone, kStepped, kResumed, kTested };

// The most arithmetic runs a loop's body may hold to go round inside VM_GroupLoop.
constexpr int VM_LOOP_BODY_RUNS = 8;

// Whether instructions from up to (not including) to are arithmetic runs only, few enough for a
// loop's body to go round inside its fused end (none at all: an empty body).
inline bool VM_IsLoopBody(const uint8_t* inlineCases, int from, int to) {
  if (from > to || (to - from) % 4 != 0 || (to - from) / 4 > VM_LOOP_BODY_RUNS) return false;
  for (int i = from; i < to; i += 4)
    if (inlineCases[i] != kInlineGroupArithmetic) return false;
  return true;
}

// The counter of an empty loop stepped by Add (Sub steps by the negated amount: the same sums)
// while the comparison of kind Kind against limit answers want; returns the counter's last value.
template <int Kind>
VM_HOT inline double VM_StepCounter(double x, double by, double limit, double eps, bool want) {
  for (;;) {
    x += by;
    const double d = x - limit;
    const int result = std::isnan(d) ? VM_CompareDoubles(Kind, x, limit, eps) : VM_Decide(Kind, d, eps);
    if ((result != 0) != want) return x;
  }
}

// The rounds of a loop whose test led back into its body (body: the first instruction, bodyRuns
// arithmetic runs up to the step), after the first round's step and test: the loop goes round here
// until the test leaves it. Nothing else runs meanwhile, and every run stores a real into a cell
// that already held a number, so the cells found on the first round stay where they are and keep
// kinds their runs take. With an empty body, a counter stepped by another variable and tested
// against a third is kept in a register and stored when the loop ends.
// stayWhenTaken: whether the loop goes on when the test's branch jumps (else when it does not).
VM_HOT inline VMLoopEnd VM_GoRound(VMGroupRecord* records, VMExec* exec,
                                   const VMArithmeticRun& step, const VMCompareRun& check, int body, int bodyRuns,
                                   bool stayWhenTaken, int& resume, bool& taken) {
  const bool stayOtherwise = !stayWhenTaken;
  RValue* counter = step.store;
  if (bodyRuns == 0 && step.opcode != 8 && step.left == counter && check.left == counter && step.right != counter &&
      check.right != counter) {
    // The loop goes on while the comparison answers want.
    const bool want = stayWhenTaken == check.jumpIfTrue;
    const double by = step.opcode == 12 ? step.right->val : -step.right->val;
    const double limit = check.right->val, eps = g_KQLMathEpsilon, x = counter->val;
    switch (check.kind) {
      case 1: counter->val = VM_StepCounter<1>(x, by, limit, eps, want); break;
      case 2: counter->val = VM_StepCounter<2>(x, by, limit, eps, want); break;
      case 3: counter->val = VM_StepCounter<3>(x, by, limit, eps, want); break;
      case 4: counter->val = VM_StepCounter<4>(x, by, limit, eps, want); break;
      case 5: counter->val = VM_StepCounter<5>(x, by, limit, eps, want); break;
      default: counter->val = VM_StepCounter<6>(x, by, limit, eps, want); break;
    }
    taken = VM_CompareJumps(check, counter->val, limit);
    return VMLoopEnd::kTested;
  }
  VMArithmeticRun runs[VM_LOOP_BODY_RUNS];
  for (int k = 0; k < bodyRuns; ++k) {
    if (!VM_FindArithmeticRun(records[body + 4 * k], exec, runs[k])) {
      resume = body + 4 * k;
      return VMLoopEnd::kResumed;
    }
    VM_DoArithmeticRun(runs[k]);
  }
  // Every run has cleared the flags its instructions clear by now, and nothing else sets them
  // while the loop goes round: the rounds only store and compare.
  for (;;) {
    VM_StoreArithmeticResult(step);
    taken = VM_CompareJumps(check, check.left->val, check.right->val);
    if (taken ? !stayWhenTaken : !stayOtherwise) return VMLoopEnd::kTested;
    for (int k = 0; k < bodyRuns; ++k) VM_StoreArithmeticResult(runs[k]);
  }
}

// A loop's step, its jump back and its test; when the test leads back into a body made of
// arithmetic runs only (or an empty one), the loop goes round in VM_GoRound. Out of line, so that
// the release loop's registers stay with its common cases.
// jumps: the block's branch targets (VMBuffer::pJumps).
[[gnu::noinline]] inline VMLoopEnd VM_GroupLoop(const int32_t* jumps, const uint8_t* inlineCases,
                                                VMGroupRecord* records, int index, VMExec* exec, int& resume,
                                                bool& taken) {
  VMArithmeticRun step;
  if (!VM_FindArithmeticRun(records[index], exec, step)) return VMLoopEnd::kNone;
  VM_DoArithmeticRun(step);
  const int test = jumps[index + 4];
  resume = test;
  VMCompareRun check;
  if (!VM_FindCompareRun(records[test], exec, check)) return VMLoopEnd::kStepped;
  taken = VM_DoCompareRun(check);
  resume = test + 3;
  // The body: from where the test leads up to the step, when it holds arithmetic runs only.
  const int jumpTarget = jumps[test + 3];
  const int body = taken ? jumpTarget : test + 4;
  // Both ways into the body: a loop without end, left to the instructions.
  if (jumpTarget == test + 4 || !VM_IsLoopBody(inlineCases, body, index)) return VMLoopEnd::kTested;
  const bool stayWhenTaken = taken;
  return VM_GoRound(records, exec, step, check, body, (index - body) / 4, stayWhenTaken, resume, taken);
}

// ---- Local reads before a call -----------------------------------------------------------------
//
// A call's arguments (and a method call's self and callee) are usually pushed from local variables
// just before it. Pre-decoding marks the first of two or three such reads (kInlineTwoLocalArguments
// or kInlineLocalArguments: a case each, so that the loop knows the count; kInlineTwoArgumentCall
// for two that push all of a script call's arguments, whose case goes on into the call) and gives
// it a record (VMGroupRecord) holding their count (operation) and variable ids (leftId, rightId,
// storeId, in push order), where the run keeps the cells it found, as the other runs over locals
// do. The release loop then copies the cells to the stack at once and goes on with the call. Each
// read, and the call, keeps its own inline case, so a jump into the middle lands on an ordinary
// read or call.

// The number of local reads a run of them pushes (from its record).
VM_HOT inline int VM_LocalArgumentCount(const VMGroupRecord& record) {
  const int n = record.operation;
  // Decoding marks runs of two or three reads only.
  if (n < 2 || n > 3) __builtin_unreachable();
  return n;
}

// The cells of a run of local reads, found in the running call's locals object and kept in its
// record; null when one of the variables is missing. Out of line: it runs once an epoch.
[[gnu::noinline]] inline RValue* const* VM_FindAndKeepArgumentCells(VMGroupRecord& record, VMExec* exec) {
  const int32_t ids[3] = {record.leftId, record.rightId, record.storeId};
  RValue* found[3] = {};
  const int n = VM_LocalArgumentCount(record);
  for (int k = 0; k < n; ++k) {
    found[k] = VM_RunningLocalCell(exec, ids[k]);
    if (found[k] == nullptr) return nullptr;
  }
  // Finding may have made the call's locals object, which starts a new epoch: kept after it. A run
  // of two keeps its second cell in the third place too (VM_PushLocalArguments).
  VM_KeepLocalCells(record, exec, found[0], found[1], found[n - 1]);
  return record.cells;
}

// The pushes of a run of N local reads (its record) when each would take its common case with a
// plain copy: a variable that is set and holds neither a string, an array nor a pointer (those
// are counted), nor an object while the context stack names a holder (that copy passes the
// barrier); the new stack pointer, or null with nothing pushed (the reads then go one at a time).
template <int N>
VM_HOT inline unsigned char* VM_PushLocalArguments(VMGroupRecord& record, unsigned char* sp, VMExec* exec) {
  RValue* const* cells = VM_KeptLocalCells(record, exec);
  if (cells == nullptr) [[unlikely]] {
    cells = VM_FindAndKeepArgumentCells(record, exec);
    if (cells == nullptr) return nullptr;
  }
  // Written out for three reads: a run of two copies its second cell a third time, 16 bytes below
  // the stack pointer it returns, where nothing is read (a loop over the count, or a test of it,
  // costs more than the copy). The reserve the loop keeps below the stack pointer holds it.
  const RValue* const first = cells[0];
  const RValue* const second = cells[1];
  const RValue* const third = cells[2];
  // One test of every kind word at once: the or of words below 32 stays below 32 (an unset
  // variable's does not, nor one with flags above its kind), and the or of their bits then says
  // which kinds are among them.
  const uint32_t a = first->kind, b = second->kind, c = third->kind;
  if ((a | b | c) >= 32) return nullptr;
  const uint32_t bits = (1u << a) | (1u << b) | (1u << c);
  constexpr uint32_t kCounted = (1u << VALUE_STRING) | (1u << VALUE_ARRAY) | (1u << VALUE_PTR);
  if ((bits & kCounted) != 0) return nullptr;
  if ((bits & (1u << VALUE_OBJECT)) != 0 && GetContextStackTop() != nullptr) [[unlikely]]
    return nullptr;
  std::memcpy(sp - 16, first, 16);
  std::memcpy(sp - 32, second, 16);
  std::memcpy(sp - 48, third, 16);
  return sp - 16 * N;
}
