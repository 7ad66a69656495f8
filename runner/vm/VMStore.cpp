// The variable store instructions: Pop in its two layouts (the value above or below the reference
// operands), its delete, reset and swap forms, and the local-variable fast path. See VM.h and
// VMVariable.h.
#include <cstdio>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptConversion.h"
#include "core/ScriptException.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "core/VariableAccess.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "core/VariableTarget.h"
#include "run/CommandLine.h"
#include "run/Function_Debug.h"
#include "run/VariableGlobal.h"
#include "run/VariableScope.h"
#include "run/VariableGlobalBuiltIn.h"
#include "vm/VM.h"
#include "vm/VMFastPaths.h"
#include "vm/VMLocals.h"
#include "vm/VMVariable.h"

namespace {

// Writes value into cell through SET_RValue, with holder as the cell's owner and index as
// SET_RValue takes it. The GCContextScope for holder lasts for the whole write.
void StoreCell(RValue* cell, RValue* value, QZObjectBase* holder, int index) {
  GCContextScope context(holder);
  SET_RValue(cell, value, holder, index);
}

// A null object fails the store (false). Otherwise the answer is whatever Variable_SetValue_Direct
// returns.
bool StoreDirect(QZObjectBase* obj, const VMVarOperands& v, RValue* value) {
  return obj != nullptr && Variable_SetValue_Direct(obj, v.varId, v.index, value);
}

// Takes one stack item of the source type as a value (ownership moves to out); false when the type
// has no value form (after "Pop :: Execution Engine").
bool TakeItem(int type, unsigned char*& sp, VMExec* exec, bool longAsInt64, RValue* out) {
  // Bytes each source type takes on the stack: 0 double, 2 int32, 3 int64, 4 bool, 5 whole value,
  // 6 string pointer. Type 1 and any type above 6 are refused before the table is read.
  static const int kSizes[7] = {8, 0, 4, 8, 4, 16, 8};
  if (type == 1 || type > 6) {
    VMError(exec, "Pop :: Execution Engine");
    return false;
  }
  // The item's size is checked against the call's stack before anything is read.
  if (!VM_CanPop(exec, sp, kSizes[type])) return false;
  // Flags are cleared for the number and string forms; a whole value (case 5) overwrites them with
  // its own.
  out->flags = 0;
  switch (type) {
    case 0: out->val = VM_Read<double>(sp); out->kind = VALUE_REAL; break;
    case 2: out->val = VM_Read<int32_t>(sp); out->kind = VALUE_REAL; break;
    case 3:
      if (longAsInt64) {
        out->v64 = VM_Read<int64_t>(sp);
        out->kind = VALUE_INT64;
      } else {
        out->val = static_cast<double>(VM_Read<int64_t>(sp));
        out->kind = VALUE_REAL;
      }
      break;
    // Any nonzero 4-byte word becomes true (1.0), and zero becomes false.
    case 4: out->val = VM_Read<int32_t>(sp) != 0 ? 1.0 : 0.0; out->kind = VALUE_BOOL; break;
    case 5:
      // The whole 16-byte value moves into out. The stack cell is left undefined so that it no
      // longer holds what out now owns.
      std::memcpy(out, sp, 16);
      RValue_SetUndefined(VM_Cell(sp));
      break;
    case 6: out->pRefString = VM_Read<RefString*>(sp); out->kind = VALUE_STRING; break;
    default: break;
  }
  // Popping moves sp up by the item's size, since the stack grows downward (a push is sp -= 16).
  sp += kSizes[type];
  return true;
}

// Builds the message in a fixed 2048-byte buffer (snprintf truncates a longer one) and throws it
// as a TypeError. The indexed form prints name[key]; the other form prints obj.name.
void CannotResolveStore(VMExec* exec, const VMVarOperands& v, bool indexed) {
  char text[2048];
  std::snprintf(text, sizeof text, indexed ? "Variable %s[%s](%d, %d) cannot be resolved." : "Variable %s.%s(%d, %d) cannot be resolved.",
                Variable_GetObjectName(exec->pSelf, exec->pOther, v.scope, v.varId),
                VM_VariableName(exec, v.scope, v.varId), v.varId, v.index);
  JSThrowTypeError(text);
}

// A numeric target is taken as an int32 scope and stored through Variable_SetValue. A null object
// target is a silent success. Any other kind throws unless bad references are ignored, and returns
// true so that DoPop adds no second "set failed" error.
bool StoreStackTop(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* value) {
  switch (RValue_Kind(target)) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL:
      return Variable_SetValue(INT32_RValue(target), v.varId, v.index, value);
    case VALUE_PTR: case VALUE_OBJECT:
      return target->pObj == nullptr || StoreDirect(target->pObj, v, value);
    default:
      if (!g_fJSIgnoreBadRefs) CannotResolveStore(exec, v, false);
      return true;
  }
}

// An object target converts the key to text. A conversion result of 1 throws a TypeError, and any
// nonzero result stores nothing. A slot holding an accessor object has its setter called instead
// of a plain put. An array target stores at the key truncated to int.
void StoreIndexed(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* key, RValue* value) {
  switch (RValue_Kind(target)) {
    case VALUE_OBJECT: {
      QZObjectBase* obj = target->pObj;
      if (obj == nullptr) return;
      OwnedRValue text;
      int failed = F_JS_ToString(text, *key);
      if (failed == 1) JSThrowTypeError("could not convert array-style access key to a string");
      if (failed != 0) return;
      const char* name = RValue_GetText(&text);
      int slot = Code_Variable_Find_Slot_From_Name(obj, name);
      RValue* cell = slot >= 0 ? obj->InternalReadQZVar(slot) : nullptr;
      if (cell != nullptr && RValue_Kind(cell) == VALUE_OBJECT && cell->pObj != nullptr &&
          cell->pObj->m_kind == OBJECT_KIND_ACCESSOR)
        Call_Accessor_Set(obj, value, cell);
      else
        JS_Object_Put(obj, value, name, false);
      return;
    }
    case VALUE_ARRAY:
      SET_RValue(target, value, nullptr, static_cast<int>(REAL_RValue(key)));
      return;
    default:
      if (!g_fJSIgnoreBadRefs) CannotResolveStore(exec, v, true);
  }
}

// Walks locals and then each prototype. The unsigned cast makes any id below 100000 wrap to a huge
// value and skip every object: id 99999 gives 0xFFFFFFFF. The first set cell takes the value. With
// no locals the store counts as done; when no object holds the variable, the result is false,
// which DoPop reports.
bool StoreOuterLocal(VMExec* exec, const VMVarOperands& v, RValue* value) {
  QZObjectBase* locals = VM_Locals(exec);
  if (locals == nullptr) return true;
  for (QZObjectBase* o = locals; o != nullptr; o = o->m_pPrototype) {
    if (static_cast<uint32_t>(v.varId - 100000) >= o->m_numSlots) continue;
    RValue* cell = o->InternalReadQZVar(v.varId);
    if (cell == nullptr || RValue_Kind(cell) == VALUE_UNSET) continue;
    StoreCell(cell, value, o, v.index);
    return true;
  }
  return false;
}

// The id packs the argument number in its low byte and the depth in the next byte. For example,
// 0x0203 means argument 3 at depth 2. Depth 0 writes the global Argument array, bounded by
// g_ArgumentCount. Deeper levels walk depth prototypes from locals, then follow slot 0's object to
// that object's slot 1 to reach the arguments. If there are no arguments, nothing is written.
bool StoreOuterArgument(VMExec* exec, const VMVarOperands& v, RValue* value) {
  int k = v.varId & 0xFF;
  int depth = (v.varId >> 8) & 0xFF;
  RValue* cell = nullptr;
  if (depth == 0) {
    if (Argument == nullptr || k >= g_ArgumentCount) return false;
    cell = &Argument[k];
  } else {
    QZObjectBase* o = VM_Locals(exec);
    for (int i = 0; i < depth && o != nullptr; ++i) o = o->m_pPrototype;
    if (o == nullptr) {
      VMError(exec, "Unable to find any instance for argument scope '%d / %d'", k, depth);
      return true;
    }
    RValue* c0 = o->InternalReadQZVar(0);
    QZObjectBase* frame = c0 != nullptr && RValue_Kind(c0) == VALUE_OBJECT ? c0->pObj : nullptr;
    RValue* c1 = frame != nullptr ? frame->InternalReadQZVar(1) : nullptr;
    QZObjectBase* args = c1 != nullptr && RValue_Kind(c1) == VALUE_OBJECT ? c1->pObj : nullptr;
    if (args == nullptr) return true;
    cell = args->InternalGetQZVar(k);
  }
  COPY_RValue(cell, value);
  return true;
}

// Ids above g_nStartGlobalVariables name arguments. The id start+1 takes the argument number from
// the index and stores the whole argument. Any later id is argument id-start-2: with start S, id
// S+4 is argument 2. An out-of-range number gives false.
bool StoreArgument(VMExec* exec, VMVarOperands v, RValue* value) {
  if (v.varId <= g_nStartGlobalVariables) return false;
  int n;
  if (v.varId == g_nStartGlobalVariables + 1) {
    n = v.index;
    v.index = ARRAY_INDEX_NO_INDEX;
  } else {
    n = v.varId - g_nStartGlobalVariables - 2;
  }
  if (n < 0 || n >= exec->argCount) return false;
  SET_RValue(&exec->pArgs[n], value, nullptr, v.index);
  return true;
}

// A missing statics object counts as done. An existing cell is written in place; otherwise the
// direct set decides.
bool StoreStatic(VMExec* exec, const VMVarOperands& v, RValue* value) {
  QZObjectBase* statics = VM_StaticObject(exec, true);
  if (statics == nullptr) return true;
  if (RValue* cell = statics->InternalReadQZVar(v.varId)) {
    StoreCell(cell, value, statics, v.index);
    return true;
  }
  return StoreDirect(statics, v, value);
}

// Dispatches on the scope. False makes DoPop report a failed set, while true is also returned on
// paths that already reported their own error.
bool StoreVariable(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* key, RValue* value) {
  switch (v.scope) {
    case Scope_Self: return StoreDirect(exec->pSelf, v, value);
    case Scope_Other: return StoreDirect(exec->pOther, v, value);
    case Scope_All: case Scope_Noone: case Scope_Invalid:
      VMError(exec, "Pop :: Execution Error - Variable references invalid object (%d).%s", v.scope,
              VM_VariableName(exec, v.scope, v.varId));
      return true;
    case Scope_Global:
      Variable_Global_SetVar(v.varId, v.index, value);
      return true;
    case Scope_Builtin:
      if (Variable_Global_Declared(v.varId)) {
        Variable_Global_SetVar(v.varId, v.index, value);
        return true;
      }
      // Ids from g_nStartGlobalVariables to 9999 are built-ins. A built-in with no setter, or one
      // past builtin_numb, is logged and fails.
      if (v.varId >= g_nStartGlobalVariables && v.varId <= 9999) {
        if (v.varId < builtin_numb && builtin_variables[v.varId].f_set != nullptr)
          return builtin_variables[v.varId].f_set(reinterpret_cast<CInstance*>(exec->pSelf), v.index, value);
        QZError("unable to set built in variable %s\n", Variable_BuiltIn_Find_Name(v.varId));
        return false;
      }
      return StoreDirect(exec->pSelf, v, value);
    case Scope_Local:
      // A locals object with no slots silently drops the store.
      if (QZObjectBase* locals = VM_Locals(exec); locals != nullptr && locals->m_numSlots != 0)
        StoreCell(locals->InternalGetQZVar(v.varId), value, locals, v.index);
      return true;
    case Scope_Implicit:
      if (Variable_Global_Declared(v.varId)) {
        Variable_Global_SetVar(v.varId, v.index, value);
        return true;
      }
      return StoreDirect(exec->pSelf, v, value);
    case Scope_StackTop: return StoreStackTop(exec, v, target, value);
    case Scope_Indexed:
      StoreIndexed(exec, v, target, key, value);
      return true;
    case Scope_Chain:
      Variable_Scope_SetVar(v.varId, v.index, value);
      return true;
    case Scope_OuterLocal: return StoreOuterLocal(exec, v, value);
    case Scope_OuterArgument: return StoreOuterArgument(exec, v, value);
    case Scope_Argument: return StoreArgument(exec, v, value);
    case Scope_Static: return StoreStatic(exec, v, value);
    default:
      // A non-negative scope is passed to Variable_SetValue as the object to store into; a
      // negative one matching no case is an error.
      if (v.scope >= 0) return Variable_SetValue(v.scope, v.varId, v.index, value);
      VMError(exec, "Pop :: Execution Error - Variable references invalid object (%d).%s", v.scope,
              VM_VariableName(exec, v.scope, v.varId));
      return true;
  }
}

// The delete form: whether the variable was deleted (or, for locals, is undefined); false for the
// scopes that have no delete. A local walk that finds no holder reports the failed set (and gives
// no result: -1).
int DeleteVariable(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* key) {
  switch (v.scope) {
    case Scope_Local: {
      QZObjectBase* locals = VM_Locals(exec);
      if (locals == nullptr || locals->m_numSlots == 0) return 0;
      // Nothing is freed here: the answer is 1 only when the local already holds undefined.
      return RValue_Kind(locals->InternalGetQZVar(v.varId)) == VALUE_UNDEFINED ? 1 : 0;
    }
    case Scope_Indexed: {
      if (RValue_Kind(target) != VALUE_OBJECT || target->pObj == nullptr) return 0;
      OwnedRValue text;
      if (F_JS_ToString(text, *key) != 0) return 0;
      // Without a delete-property hook on the object, the answer is false; otherwise the hook's
      // result, read as a bool, is the answer.
      DeletePropertyFunc hook = target->pObj->DeletePropertyHook();
      if (hook == nullptr) return 0;
      OwnedRValue result;
      hook(target->pObj, &result, RValue_GetText(&text), false);
      return QZGetBool(&result, 0) ? 1 : 0;
    }
    case Scope_Chain: return Variable_Scope_DeleteVar(v.varId, v.index) ? 1 : 0;
    case Scope_OuterLocal: {
      QZObjectBase* locals = VM_Locals(exec);
      if (locals == nullptr) return 0;
      for (QZObjectBase* o = locals; o != nullptr; o = o->m_pPrototype) {
        RValue* cell = o->InternalReadQZVar(v.varId);
        if (cell == nullptr || RValue_Kind(cell) == VALUE_UNSET) continue;
        // A cell without the configurable flag is kept and the answer is false. A configurable
        // cell is freed and left undefined.
        if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) == 0) return 0;
        FREE_RValue(cell);
        RValue_SetUndefined(cell);
        return 1;
      }
      VMError(exec, "Pop :: Execution Error - Variable set failed %s - read only variable?",
              VM_VariableName(exec, v.scope, v.varId));
      return -1;
    }
    default: return 0;
  }
}

// Bits 20-23 give the item type, whose stack size is s; the signed low byte is k and the next
// signed byte is h. When 4*k equals s, the top two items of size s swap places: for a 16-byte
// value, k must be 4. Then h 4-byte words are dropped.
unsigned char* PopSwap(unsigned int instr, unsigned char* sp, VMExec* exec) {
  int s = ParamSizeOnStack(static_cast<int>((instr >> 20) & 0xF));
  int k = static_cast<int8_t>(instr & 0xFF);
  int h = static_cast<int8_t>((instr >> 8) & 0xFF);
  if (s > 0 && 4 * k == s) {
    if (!VM_CanPop(exec, sp, 2 * s)) return sp;
    unsigned char temp[16];
    std::memcpy(temp, sp, static_cast<size_t>(s));
    std::memcpy(sp, sp + s, static_cast<size_t>(s));
    std::memcpy(sp + s, temp, static_cast<size_t>(s));
  }
  if (h > 0 && !VM_CanPop(exec, sp, 4 * h)) return sp;
  return sp + 4 * h;
}

}  // namespace

// Bits 16-19 choose the layout. In layout 2 the value lies above the reference operands and is
// taken first. In layout 5 it lies below them; there source 8 deletes and source 9 resets, and any
// other source is taken after the operands. Layout 15 swaps.
unsigned char* DoPop(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  if (unsigned char* fast = VM_StoreSelfNumber(instr, sp, operand, exec)) return fast;
  const int dest = static_cast<int>((instr >> 16) & 0xF);
  const int src = static_cast<int>((instr >> 20) & 0xF);
  if (dest == 15) return PopSwap(instr, sp, exec);
  if (dest != 2 && dest != 5) {
    VMError(exec, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  OwnedRValue value, target, key;
  // The value stays unset when no item is taken for it.
  value.kind = VALUE_UNSET;
  if (dest == 2 && !TakeItem(src, sp, exec, false, &value) && g_fDoExceptionUnwind) return sp;
  VMVarOperands v;
  if (!VM_DecodeVarRef(instr, operand, sp, exec, false, v)) return sp;
  // In layout 2 with prepareArray, a whole value is stored without its configurable flag.
  if (dest == 2 && v.prepareArray && src == 5) value.flags &= ~RVALUE_FLAG_CONFIGURABLE;
  // An indexed store pops the target and then the key (32 bytes), while a stack-top store pops
  // only the target.
  if (v.scope == Scope_Indexed || v.scope == Scope_StackTop) {
    int bytes = v.scope == Scope_Indexed ? 32 : 16;
    if (!VM_CanPop(exec, sp, bytes)) return sp;
    std::memcpy(static_cast<RValue*>(&target), sp, 16);
    if (v.scope == Scope_Indexed) std::memcpy(static_cast<RValue*>(&key), sp + 16, 16);
    sp += bytes;
  }
  if (dest == 5) {
    if (src == 8) {
      // Deleting through a stack target that is unset throws a ReferenceError.
      if ((v.scope == Scope_StackTop || v.scope == Scope_Indexed) && RValue_Kind(&target) == VALUE_UNSET) {
        JSThrowReferenceError("Cannot find variable to delete");
        return sp;
      }
      int deleted = DeleteVariable(exec, v, &target, &key);
      if (deleted < 0 || g_fDoExceptionUnwind) return sp;
      // The delete's answer is pushed as a bool in a new 16-byte cell.
      sp -= 16;
      RValue* result = VM_Cell(sp);
      result->val = deleted > 0 ? 1.0 : 0.0;
      result->flags = 0;
      result->kind = VALUE_BOOL;
      return sp;
    }
    if (src == 9) {
      // A reset of an outer local writes undefined into the current locals (id 100000 is skipped)
      // and stops there. Resets in other scopes go on to the store.
      if (v.scope == Scope_OuterLocal) {
        QZObjectBase* locals = v.varId != 100000 ? VM_Locals(exec) : nullptr;
        if (locals != nullptr && locals->m_numSlots != 0) {
          RValue undefined;
          RValue_SetUndefined(&undefined);
          StoreCell(locals->InternalGetQZVar(v.varId), &undefined, locals, ARRAY_INDEX_NO_INDEX);
        }
        return sp;
      }
    } else if (!TakeItem(src, sp, exec, true, &value) && g_fDoExceptionUnwind) {
      return sp;
    }
  }
  // The flag is cleared first so that only an out-of-range index from this store is reported.
  g_fIndexOutOfRange = false;
  bool ok = StoreVariable(exec, v, &target, &key, &value);
  // A pending script exception ends the instruction without a second error.
  if (g_fDoExceptionUnwind) return sp;
  if (!ok || g_fIndexOutOfRange) {
    const char* name = VM_VariableName(exec, v.scope, v.varId);
    if (g_fIndexOutOfRange)
      VMError(exec, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_nIndexOutOfRange1,
              g_nMaxIndexRange1, v.scope, name, v.varId, v.index);
    else
      VMError(exec, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
  }
  if (g_fVMDebug && v.varId > 0 && VM_RunningCode(exec).name != nullptr)
    dbg_csol->Output("%s == %s\n", VM_VariableName(exec, v.scope, v.varId),
                     RValue_GetText(&value) != nullptr ? RValue_GetText(&value) : "");
  return sp;
}

// The operand says whether an index word and a scope word sit on the stack above the value. With
// both present, 8 bytes of operands plus the 16-byte value are checked. The index, when present,
// is the top word.
unsigned char* DoPopLocalVariable(unsigned int, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  if (unsigned char* fast = VM_PopLocalFast(sp, operand, exec)) return fast;
  uint32_t ref = VM_Read<uint32_t>(operand);
  int bytes = ((ref & VMVAR_NO_INDEX) ? 0 : 4) + ((ref & VMVAR_SCOPE_FIXED) ? 0 : 4);
  if (!VM_CanPop(exec, sp, bytes + 16)) return sp;
  int index = (ref & VMVAR_NO_INDEX) ? ARRAY_INDEX_NO_INDEX : VM_Read<int32_t>(sp);
  sp += bytes;
  RValue* value = VM_Cell(sp);
  QZObjectBase* locals = VM_Locals(exec);
  if (locals != nullptr && locals->m_numSlots != 0)
    StoreCell(locals->InternalGetQZVar(static_cast<int>(ref & VMVAR_ID_MASK)), value, locals, index);
  // The stack's cell is released and left undefined whether or not a locals object took the value.
  FREE_RValue(value);
  RValue_SetUndefined(value);
  return sp + 16;
}
