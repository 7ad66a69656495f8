// The stack and variable read instructions: Push with every operand type (a variable read in any
// scope), PushLocal, PushGlobal, PushBuiltin, PushImmediate, Dup and PopNull; and the variable
// reference decoding the stores share. See VM.h and VMVariable.h.
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function_JavaScript.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/OwnedRValue.h"
#include "core/ScriptConversion.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "core/VariableAccess.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "core/VariableTarget.h"
#include "run/Code.h"
#include "run/CodeTables.h"
#include "run/CommandLine.h"
#include "run/Function_Debug.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/VariableGlobal.h"
#include "run/VariableScope.h"
#include "run/VariableGlobalBuiltIn.h"
#include "core/ScriptException.h"
#include "data/DataFileBase.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"
#include "vm/VMFastPaths.h"
#include "vm/VMLocals.h"
#include "vm/VMVariable.h"

// Stack bytes taken by each item type code: 0 double 8, 1 float 4, 2 int 4, 3 long 8, 4 bool 4, 5
// variable 16, 6 string pointer 8. Any other type takes 0, so a caller skipping an unknown item
// moves nothing.
int ParamSizeOnStack(int type) {
  static const int kSizes[7] = {8, 4, 4, 8, 4, 16, 8};
  return static_cast<unsigned>(type) < 7u ? kSizes[type] : 0;
}

// Decodes a variable reference. With bit 30 clear, the scope is the low 16 bits sign-extended and
// nothing is read or popped. Otherwise the operand word gives the id and flags. The index is
// popped first (it lies on top), then the scope, unless the scope is fixed in the instruction. If
// the stack cannot yield those bytes, the result is false and sp has not moved.
bool VM_DecodeVarRef(uint32_t instr, const unsigned char* operand, unsigned char*& sp, VMExec* exec, bool forPush,
                     VMVarOperands& v) {
  v.prepareArray = false;
  v.prepareWrite = false;
  v.index = ARRAY_INDEX_NO_INDEX;
  if ((instr & 0x40000000u) == 0) {
    v.scope = static_cast<int16_t>(instr & 0xFFFF);
    v.varId = -1;
    return true;
  }
  uint32_t ref = VM_Read<uint32_t>(operand);
  v.varId = static_cast<int>(ref & VMVAR_ID_MASK);
  v.prepareArray = (ref & VMVAR_PREPARE_ARRAY) != 0;
  bool noIndex = (ref & VMVAR_NO_INDEX) != 0;
  // A push that prepares an array write without an index still pops an index word, which is why
  // takesIndex also covers prepareWrite.
  v.prepareWrite = forPush && noIndex && v.prepareArray;
  bool takesIndex = !noIndex || v.prepareWrite;
  bool takesScope = (ref & VMVAR_SCOPE_FIXED) == 0;
  // Four bytes per popped word. For example, an indexed reference whose scope is not fixed pops 8:
  // the index at sp and the scope at sp+4.
  if (!VM_CanPop(exec, sp, (takesIndex ? 4 : 0) + (takesScope ? 4 : 0))) return false;
  if (takesIndex) {
    v.index = VM_Read<int32_t>(sp);
    sp += 4;
  }
  if (takesScope) {
    v.scope = VM_Read<int32_t>(sp);
    sp += 4;
  } else {
    v.scope = static_cast<int16_t>(instr & 0xFFFF);
  }
  if (ref & VMVAR_INSTANCE_BASE) v.scope += 100000;
  return true;
}

const char* VM_VariableName(VMExec* exec, int scope, int varId) {
  const char* name = Code_Variable_Find_Name(VM_RunningCode(exec).name, scope, varId);
  return name != nullptr ? name : "<unknown variable>";
}

// The running code entry's static object is made on first use only when make is set. Without a
// running code entry there is none.
QZObjectBase* VM_StaticObject(VMExec* exec, bool make) {
  CCode* code = exec->pCCode;
  if (code == nullptr) return nullptr;
  if (code->m_pStatic == nullptr && make) code->m_pStatic = Code_CreateStatic();
  return code->m_pStatic;
}

namespace {

// A read starts from an unset value, so callers can tell whether any reader wrote a value.
void SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// The first instance a with-walk over a target yields.
QZObjectBase* FirstWithInstance(int target, VMExec* exec) {
  WithObjIterator it(target, reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther));
  return reinterpret_cast<QZObjectBase*>(*it);
}

// The container global is saved and restored around the read, so a read already in progress keeps
// its own container afterward.
bool ReadCell(RValue* result, RValue* cell, QZObjectBase* holder, const VMVarOperands& v) {
  QZObjectBase* saved = g_pGetRValueContainer;
  g_pGetRValueContainer = holder;
  bool ok = GET_RValue(result, cell, holder, v.index, v.prepareArray, v.prepareWrite);
  g_pGetRValueContainer = saved;
  return ok;
}

bool ReadSelf(QZObjectBase* obj, const VMVarOperands& v, RValue* result) {
  return obj != nullptr && Variable_GetValue_Direct(obj, v.varId, v.index, result, v.prepareArray, v.prepareWrite);
}

// Reading with prepareArray turns a local that is not an array into one. Its old value is freed,
// and the cell is fetched again because making the array cell may give a different cell.
bool ReadLocal(VMExec* exec, const VMVarOperands& v, RValue* result) {
  QZObjectBase* locals = VM_Locals(exec);
  if (locals == nullptr || locals->m_numSlots == 0) return false;
  RValue* cell = locals->InternalGetQZVar(v.varId);
  if (v.prepareArray && RValue_Kind(cell) != VALUE_ARRAY) {
    FREE_RValue(cell);
    cell = Variable_MakeArrayCell(locals, v.varId);
  }
  return ReadCell(result, cell, locals, v);
}

// Ids up to g_nStartGlobalVariables are not arguments. With start 500, id 501 with index 2 reads
// argument 2 whole (the index picks the argument and is then cleared), and id 504 also reads
// argument 2. An argument out of range yields undefined and false.
bool ReadArgument(VMExec* exec, VMVarOperands v, RValue* result) {
  if (v.varId <= g_nStartGlobalVariables) return false;
  int n;
  if (v.varId == g_nStartGlobalVariables + 1) {
    n = v.index;
    v.index = ARRAY_INDEX_NO_INDEX;
  } else {
    n = v.varId - g_nStartGlobalVariables - 2;
  }
  if (n < 0 || n >= exec->argCount) {
    RValue_SetUndefined(result);
    return false;
  }
  return GET_RValue(result, &exec->pArgs[n], nullptr, v.index, v.prepareArray, v.prepareWrite);
}

// An object variable (cell id) of obj, or null.
QZObjectBase* ObjectVar(QZObjectBase* obj, int id) {
  RValue* cell = obj != nullptr ? obj->InternalReadQZVar(id) : nullptr;
  return cell != nullptr && RValue_Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
}

// The low byte of varId is the argument number and the next byte is the depth. For example, 0x0203
// reads argument 3 two prototypes up. At depth 0 the runner's Argument array is read, and an
// argument out of range is undefined rather than a failure.
bool ReadOuterArgument(VMExec* exec, const VMVarOperands& v, RValue* result) {
  int k = v.varId & 0xFF;
  int depth = (v.varId >> 8) & 0xFF;
  if (depth == 0) {
    if (k >= g_ArgumentCount || Argument == nullptr) {
      RValue_SetUndefined(result);
      return true;
    }
    COPY_RValue(result, &Argument[k]);
    return true;
  }
  QZObjectBase* o = VM_Locals(exec);
  for (int i = 0; i < depth && o != nullptr; ++i) o = o->m_pPrototype;
  // The arguments object is reached through cell 0 of the outer locals object, which must hold an
  // object, then cell 1 of that object. Any step that is not an object fails the read.
  QZObjectBase* args = ObjectVar(ObjectVar(o, 0), 1);
  if (args == nullptr) return false;
  RValue* cell = args->InternalReadQZVar(k);
  if (cell == nullptr) return false;
  COPY_RValue(result, cell);
  return true;
}

// Walks the locals object and its prototypes. The first object whose read gives a value other than
// unset supplies the result. The unsigned compare makes ids below 100000 wrap high, so every
// object is skipped. If nothing is found, result stays unset and ok holds the last read's outcome.
bool ReadOuterLocal(VMExec* exec, const VMVarOperands& v, RValue* result) {
  QZObjectBase* locals = VM_Locals(exec);
  if (locals == nullptr) return false;
  bool ok = false;
  for (QZObjectBase* o = locals; o != nullptr; o = o->m_pPrototype) {
    if (static_cast<uint32_t>(v.varId - 100000) >= o->m_numSlots) continue;
    OwnedRValue temp;
    SetUnset(&temp);
    ok = GET_RValue(&temp, o->InternalGetQZVar(v.varId), o, v.index, false, false);
    if (RValue_Kind(&temp) != VALUE_UNSET) {
      COPY_RValue(result, &temp);
      break;
    }
  }
  return ok;
}

// A variable missing from the statics object is read from the self object's prototype instead. The
// statics object is made here if it did not exist.
bool ReadStatic(VMExec* exec, const VMVarOperands& v, RValue* result) {
  QZObjectBase* statics = VM_StaticObject(exec, true);
  if (statics == nullptr) return false;
  if (RValue* cell = statics->InternalReadQZVar(v.varId)) return ReadCell(result, cell, statics, v);
  QZObjectBase* proto = exec->pSelf != nullptr ? exec->pSelf->m_pPrototype : nullptr;
  return proto != nullptr && Variable_GetValue_Direct(proto, v.varId, v.index, result, v.prepareArray, v.prepareWrite);
}

// "Variable %s.%s(%d, %d) cannot be resolved." for scope -9 and -10 targets.
void CannotResolve(VMExec* exec, const VMVarOperands& v, bool reference) {
  // The message is cut to fit the 2048-byte buffer. An unset target raises a reference error, any
  // other kind a type error.
  char text[2048];
  std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.",
                Variable_GetObjectName(exec->pSelf, exec->pOther, v.scope, v.varId),
                VM_VariableName(exec, v.scope, v.varId), v.varId, v.index);
  if (reference)
    JSThrowReferenceError(text);
  else
    JSThrowTypeError(text);
}

// Scope -9: the target names the object whose variable is read.
bool ReadStackTop(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* result) {
  // Numbers and strings name an instance or object index, and the first instance a with-walk
  // yields is read. A pointer or object is used as is. Undefined or unset either reads as
  // undefined, when bad references are ignored, or raises an error. When an index lookup of
  // another kind fails, true is returned and result stays unset, so the push reports it as not
  // set.
  QZObjectBase* obj = nullptr;
  switch (RValue_Kind(target)) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
      int id = INT32_RValue(target);
      obj = FirstWithInstance(id, exec);
      if (obj == nullptr) QZError("Unable to find instance for object index %d", id);
      break;
    }
    case VALUE_PTR: case VALUE_OBJECT:
      obj = target->pObj;
      break;
    case VALUE_UNDEFINED: case VALUE_UNSET:
      if (g_fJSIgnoreBadRefs) {
        RValue_SetUndefined(result);
        return true;
      }
      CannotResolve(exec, v, RValue_Kind(target) == VALUE_UNSET);
      return false;
    default: {
      int id = INT32_RValue(target);
      obj = QZKQL_GetObject(reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther), id);
      if (obj == nullptr) {
        QZError("Unable to get object for index %d\n", id);
        return true;
      }
    }
  }
  return obj != nullptr && Variable_GetValue_Direct(obj, v.varId, v.index, result, v.prepareArray, v.prepareWrite);
}

// Scope -10: an element or property of a container, keyed by a second value.
void ReadIndexed(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* key, RValue* result) {
  // Reads an array element at the key truncated to an int, or an object property named by the key
  // as text. Objects of class "Array" go through the array getter instead. A key that fails to
  // convert, or a missing property, leaves result unset, and the last step turns that into
  // undefined.
  QZObjectBase* obj = nullptr;
  switch (RValue_Kind(target)) {
    case VALUE_ARRAY:
      GET_RValue(result, target, nullptr, static_cast<int>(REAL_RValue(key)), false, false);
      return;
    case VALUE_UNDEFINED:
      CannotResolve(exec, v, false);
      return;
    case VALUE_UNSET:
      RValue_SetUndefined(result);
      CannotResolve(exec, v, true);
      return;
    case VALUE_PTR: case VALUE_OBJECT:
      obj = target->pObj;
      break;
    default: {
      int id = INT32_RValue(target);
      obj = QZKQL_GetObject(reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther), id);
      if (obj == nullptr) {
        QZError("Unable to get object for index %d\n", id);
        RValue_SetUndefined(result);
        return;
      }
    }
  }
  if (obj == nullptr) {
    RValue_SetUndefined(result);
    return;
  }
  if (std::strcmp(obj->ClassName(), "Array") == 0) {
    JSArrayGet(target, key, result);
  } else {
    OwnedRValue text;
    if (F_JS_ToString(text, *key) == 0) {
      OwnedRValue out;
      F_JS_Object_Get(obj, &out, RValue_GetText(&text));
      COPY_RValue(result, &out);
    }
  }
  if (RValue_Kind(result) == VALUE_UNSET) RValue_SetUndefined(result);
}

// Builtin scope prefers a declared global of that id. Ids outside the builtin table (or above
// 9999) read as the self object's variable, and the rest use the table's getter. Implicit scope
// tries the locals object for ids of 100000 and up, falling back to self when that read fails or
// gives unset. Scope_Invalid succeeds with result still unset.
bool ReadVariable(VMExec* exec, const VMVarOperands& v, RValue* target, RValue* key, RValue* result) {
  switch (v.scope) {
    case Scope_Self: return ReadSelf(exec->pSelf, v, result);
    case Scope_Other: return ReadSelf(exec->pOther, v, result);
    case Scope_Noone:
      g_fInstanceNotFound = true;
      return false;
    case Scope_Global: return Variable_Global_GetVar(v.varId, v.index, result, v.prepareArray, v.prepareWrite);
    case Scope_Builtin:
      if (Variable_Global_Declared(v.varId))
        return Variable_Global_GetVar(v.varId, v.index, result, v.prepareArray, v.prepareWrite);
      if (v.varId > 9999 || v.varId < g_nStartGlobalVariables || v.varId >= builtin_numb)
        return ReadSelf(exec->pSelf, v, result);
      return builtin_variables[v.varId].f_get != nullptr &&
             builtin_variables[v.varId].f_get(reinterpret_cast<CInstance*>(exec->pSelf), v.index, result);
    case Scope_Local: return ReadLocal(exec, v, result);
    case Scope_Implicit:
      if (QZObjectBase* locals = v.varId >= 100000 ? VM_Locals(exec) : nullptr) {
        if (GET_RValue(result, locals->InternalGetQZVar(v.varId), locals, v.index, false, false) &&
            RValue_Kind(result) != VALUE_UNSET)
          return true;
      }
      return ReadSelf(exec->pSelf, v, result);
    case Scope_StackTop: return ReadStackTop(exec, v, target, result);
    case Scope_Indexed:
      ReadIndexed(exec, v, target, key, result);
      return true;
    case Scope_Chain: return Variable_Scope_GetVar(v.varId, v.index, result, v.prepareArray, v.prepareWrite);
    case Scope_OuterLocal: return ReadOuterLocal(exec, v, result);
    case Scope_OuterArgument: return ReadOuterArgument(exec, v, result);
    case Scope_Invalid: return true;
    case Scope_Argument: return ReadArgument(exec, v, result);
    case Scope_Static: return ReadStatic(exec, v, result);
    default: {
      bool ok = Variable_GetValue(v.scope, v.varId, v.index, result, v.prepareArray, v.prepareWrite);
      if (!ok && !g_fIndexOutOfRange && g_fInstanceNotFound)
        VMError(exec, "Unable to find any instance for object index '%d' name '%s'", v.scope, Object_Name(v.scope));
      return ok;
    }
  }
}

// Variable scopes Indexed and StackTop pop their target (and key) values into owned temporaries,
// which release them when the push returns.
unsigned char* PushVariable(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  GCContextScope context(nullptr);
  VMVarOperands v;
  if (!VM_DecodeVarRef(instr, operand, sp, exec, true, v)) return sp;
  OwnedRValue target, key;
  if (v.scope == Scope_Indexed || v.scope == Scope_StackTop) {
    int bytes = v.scope == Scope_Indexed ? 32 : 16;
    if (!VM_CanPop(exec, sp, bytes)) return sp;
    std::memcpy(static_cast<RValue*>(&target), sp, 16);
    if (v.scope == Scope_Indexed) std::memcpy(static_cast<RValue*>(&key), sp + 16, 16);
    sp += bytes;
  }
  // The result slot reuses stack space the popped target may have held. An Indexed read pops 32
  // bytes and pushes 16, a net move of 16. This is why the target and key were copied out first.
  sp -= 16;
  // Stack items lie at 4-byte steps: the value is read into an aligned cell and then moved into place.
  RValue value;
  RValue* result = &value;
  SetUnset(result);
  // Cleared so the failure messages below reflect only this read.
  g_fInstanceNotFound = false;
  if (g_fVMDebug)
    dbg_csol->Output("getting variable oind=%d, varind=%d, arrind=%d - global=(%d)(%d) - prepareArray=%d\n", v.scope,
                     v.varId, v.index, Variable_Global_Declared(v.varId) ? 1 : 0, 16, v.prepareArray ? 1 : 0);
  bool ok = ReadVariable(exec, v, &target, &key, result);
  // While an exception unwinds, the value is placed as it stands, with no error messages.
  if (g_fDoExceptionUnwind) {
    std::memcpy(sp, result, sizeof value);
    return sp;
  }
  // An unset result is reported and replaced by undefined, so the stack always gets a readable
  // value.
  if (RValue_Kind(result) == VALUE_UNSET) {
    VMError(exec, "Variable %s.%s(%d, %d) not set before reading it.",
            Variable_GetObjectName(exec->pSelf, exec->pOther, v.scope, v.varId), VM_VariableName(exec, v.scope, v.varId),
            v.varId, v.index);
    RValue_SetUndefined(result);
  } else if (!ok) {
    const char* name = VM_VariableName(exec, v.scope, v.varId);
    if (g_fIndexOutOfRange) {
      VMError(exec, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
              g_nIndexOutOfRange1, g_nMaxIndexRange1, v.scope, name, v.varId, v.index);
    } else if (g_fInstanceNotFound) {
      VMError(exec, "Unable to find any instance for object index '%d' name '%s'", v.scope, Object_Name(v.scope));
    } else {
      // For self scope the message shows the instance's id rather than the scope number.
      int shown = v.scope == Scope_Self && exec->pSelf != nullptr
                      ? static_cast<int>(reinterpret_cast<CInstance*>(exec->pSelf)->i_id)
                      : v.scope;
      VMError(exec, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, name, v.varId, v.index);
    }
    FREE_RValue(result);
    RValue_SetUndefined(result);
  }
  if (g_fVMDebug) {
    dbg_csol->Output("%s(%d)(%08x) == ", VM_VariableName(exec, v.scope, v.varId), v.varId,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(result)));
    dbg_csol->Output("%s\n", RValue_GetText(result) != nullptr ? RValue_GetText(result) : "");
  }
  std::memcpy(sp, result, sizeof value);
  return sp;
}

// A new string item holding a copy of the text (null: a string with no text).
RefString* NewString(const char* text) { return new RefString(text); }

}  // namespace

// Bits 16–19 of the instruction give the item type. Constant items are copied straight from the
// operand bytes. A variable push tries the fast path first and falls back when that returns null.
unsigned char* DoPush(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  switch ((instr >> 16) & 0xF) {
    case 0: case 3:
      sp -= 8;
      std::memcpy(sp, operand, 8);
      return sp;
    case 1: case 2: case 4:
      sp -= 4;
      std::memcpy(sp, operand, 4);
      return sp;
    case 5:
      if (unsigned char* fast = VM_PushVariableFast(instr, sp, operand, exec)) return fast;
      return PushVariable(instr, sp, operand, exec);
    case 6: {
      uint32_t index = VM_Read<uint32_t>(operand);
      const char* text = nullptr;
      if (index >= g_QZStringCount) {
        VMError(exec, "Push :: Execution Error - string index %u out of range", index);
        return sp;  // the code ends here
      }
      // A zero offset leaves text null, giving a string with no text.
      if (uint32_t offset = WAD_U32(g_ppQZString + 4 * index)) {
        bool ok = true;
        text = WAD_String(offset + 4, ok);
      }
      sp -= 8;
      VM_Write<RefString*>(sp, NewString(text));
      return sp;
    }
    case 7: {
      // A string constant of the debugger expression being evaluated (none outside one).
      const uint32_t index = VM_Read<uint32_t>(operand);
      const char* text =
          g_ppDebugPatchStrings != nullptr && index < g_DebugPatchStringCount ? g_ppDebugPatchStrings[index] : nullptr;
      sp -= 8;
      VM_Write<RefString*>(sp, NewString(text));
      return sp;
    }
    // The immediate is the instruction's low 16 bits sign-extended: 0xFFFF pushes -1 as a 4-byte
    // int.
    case 15:
      sp -= 4;
      VM_Write<int32_t>(sp, static_cast<int16_t>(instr & 0xFFFF));
      return sp;
    default:
      return sp;
  }
}

unsigned char* DoPushImmediate(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec*) {
  sp -= 4;
  VM_Write<int32_t>(sp, static_cast<int16_t>(instr & 0xFFFF));
  return sp;
}

namespace {

// Pushes a copy of a holder's own cell. A missing holder, a missing cell or an unset value is
// reported and pushes undefined instead. The copy needs no release of the slot, which is new stack
// space.
unsigned char* PushFrom(QZObjectBase* holder, unsigned char* sp, const unsigned char* operand, VMExec* exec,
                        bool local) {
  int id = static_cast<int>(VM_Read<uint32_t>(operand) & VMVAR_ID_MASK);
  sp -= 16;
  RValue* slot = VM_Cell(sp);
  const RValue* cell = holder != nullptr ? holder->OwnCell(id) : nullptr;
  if (cell != nullptr && RValue_Kind(cell) != VALUE_UNSET) {
    COPY_RValue_NoRelease(slot, cell);
    return sp;
  }
  if (local)
    VMError(exec, "local variable %s(%d) not set before reading it.", VM_VariableName(exec, Scope_Local, id), id);
  else
    VMError(exec, "global variable name '%s' index (%d) not set before reading it.",
            VM_VariableName(exec, Scope_Global, id), id);
  RValue_SetUndefined(slot);
  return sp;
}

}  // namespace

// The locals object, if owed, is made only when the fast path declines.
unsigned char* DoPushLocal(unsigned int, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  if (unsigned char* fast = VM_PushLocalFast(sp, operand, exec)) return fast;
  return PushFrom(VM_Locals(exec), sp, operand, exec, true);
}

unsigned char* DoPushGlobal(unsigned int, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  return PushFrom(g_pGlobal, sp, operand, exec, false);
}

// The slot is zeroed before the getter fills it; an id with no getter leaves it zeroed. Builtins
// pushed this way are read with no instance.
unsigned char* DoPushBuiltin(unsigned int, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  int id = static_cast<int>(VM_Read<uint32_t>(operand) & VMVAR_ID_MASK);
  sp -= 16;
  std::memset(sp, 0, 16);
  if (id < builtin_numb && builtin_variables[id].f_get != nullptr)
    builtin_variables[id].f_get(nullptr, ARRAY_INDEX_NO_INDEX, VM_Cell(sp));
  else if (id >= builtin_numb)
    VMError(exec, "DoPushBuiltin :: variable index is out of range %d max is %d", id, builtin_numb);
  return sp;
}

// Bits 16–23 give the type, and types above 6 do nothing. With bit 15 of the immediate clear, the
// top (imm & 0x7FFF)+1 items are duplicated below themselves. For example, imm 1 with type 2
// copies the top 8 bytes.
unsigned char* DoDup(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  int type = static_cast<int>((instr >> 16) & 0xFF);
  if (type > 6) return sp;
  int size = type == 5 ? 16 : (type == 0 || type == 3 || type == 6) ? 8 : 4;
  int imm = static_cast<int>(instr & 0xFFFF);
  if ((imm & 0x8000) == 0) {
    int n = (imm & 0x7FFF) + 1;
    int bytes = n * size;
    if (!VM_CanPop(exec, sp, bytes) || !VM_CanPush(exec, sp, bytes)) return sp;
    unsigned char* to = sp - bytes;
    std::memcpy(to, sp, static_cast<size_t>(bytes));
    // The copies must own their own references. A variable holding a reference gets it counted
    // again, and each string is duplicated into a new string item.
    if (type == 5) {
      for (int i = 0; i < n; ++i)
        if (RValue_IsRefKind(VM_Cell(to + 16 * i)->kind)) COPY_RValue_do__Post(VM_Cell(to + 16 * i), VM_Cell(sp + 16 * i));
    } else if (type == 6) {
      for (int i = 0; i < n; ++i) {
        RefString* s = VM_Read<RefString*>(sp + 8 * i);
        VM_Write<RefString*>(to + 8 * i, s != nullptr ? NewString(s->get()) : nullptr);
      }
    }
    return to;
  }
  // Swap mode moves the top a items (low 11 bits) below the next b items (bits 11–14). Only int
  // and variable items are swapped. With type 5, a=1 and b=1 swap the top two values.
  if (type != 2 && type != 5) {
    QZError("Argument type %d currently unhandled by DoDup swap mode", type);
    return sp;
  }
  int a = (imm & 0x7FF) * size;
  int b = ((imm >> 11) & 0xF) * size;
  // The moved items pass through a 1024-byte buffer, so larger swaps do nothing.
  if (!VM_CanPop(exec, sp, a + b) || a + b > 1024) return sp;
  unsigned char moved[1024];
  std::memcpy(moved, sp, static_cast<size_t>(a));
  std::memmove(sp, sp + a, static_cast<size_t>(b));
  std::memcpy(sp + b, moved, static_cast<size_t>(a));
  return sp;
}

// Instructions from 0xFF000000 up are breaks. A variable is first offered to the fast drop path,
// and a string item's reference is released as it is popped.
unsigned char* DoPopNull(unsigned int instr, unsigned char* sp, const unsigned char* operand, VMExec* exec) {
  if (instr >= 0xFF000000u) return DoBreak(instr, 0, sp, operand, exec, true);
  const unsigned type = (instr >> 16) & 0xF;
  if (type == 5) {
    if (unsigned char* dropped = VM_DropValue(sp, exec)) return dropped;
  }
  switch (type) {
    case 0: case 3:
      return VM_CanPop(exec, sp, 8) ? sp + 8 : sp;
    case 1: case 2: case 4:
      return VM_CanPop(exec, sp, 4) ? sp + 4 : sp;
    case 6: {
      if (!VM_CanPop(exec, sp, 8)) return sp;
      if (RefString* s = VM_Read<RefString*>(sp)) s->dec();
      return sp + 8;
    }
    case 5: {
      if (!VM_CanPop(exec, sp, 16)) return sp;
      RValue* v = VM_Cell(sp);
      // An unset value is made undefined before the reference error, so releasing it later does
      // nothing. While unwinding, the item stays on the stack.
      if (RValue_Kind(v) == VALUE_UNSET) {
        RValue_SetUndefined(v);
        JSThrowReferenceError("DoPopNull : Could not find variable");
        return g_fDoExceptionUnwind ? sp : sp + 16;
      }
      FREE_RValue(v);
      RValue_SetUndefined(v);
      return sp + 16;
    }
    default:
      return sp;
  }
}
