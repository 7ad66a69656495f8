// Global variables, the name of a variable access's target, and the value dump; see
// VariableGlobal.h.
#include "run/VariableGlobal.h"

#include <cmath>
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/VariableAccess.h"
#include "core/VariableTarget.h"
#include "core/VariableNames.h"
#include "data/Buffer.h"
#include "core/Error.h"
#include "core/ValueConversion.h"
#include "run/CodeTables.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Script.h"

cARRAY_STRUCTURE_bool globdecl;

namespace {

// Allocates a new table of length flags, with at least one byte even when length is zero. It
// copies the overlapping prefix of the old table and then frees the old one. Flags past the old
// length start cleared.
void ResizeDeclared(int length) {
  bool* items = static_cast<bool*>(MemoryManager::Alloc(length > 0 ? length : 1, __FILE__, __LINE__, true));
  if (globdecl.m_pItems && globdecl.m_length > 0)
    std::memcpy(items, globdecl.m_pItems, static_cast<size_t>(globdecl.m_length < length ? globdecl.m_length : length));
  MemoryManager::Free(globdecl.m_pItems);
  globdecl.m_pItems = items;
  globdecl.m_length = length;
}

// A global that holds nothing reads as the callable of the same name, when there is one: out
// becomes a method value for it. Built-ins go in the function object's native slot (their
// signature is not the compiled-code one) and scripts bring their own function (compiled, or the
// script itself for byte code); other ids (extension functions) make no method value.
bool ReadCallableOfName(int id, RValue* out) {
  // Looks up the id's variable name as a callable. Built-in indexes are handled first. Only then
  // is the index tested against the script range.
  int callable = -1;
  if (!Code_Function_Find(Code_Variable_Find_Name(nullptr, 0, id), &callable)) return false;
  if (Function_IsValidIndex(callable)) {
    const char* name = nullptr;
    void* handler = nullptr;
    int argc = 0;
    Code_Function_GET_the_function(callable, &name, &handler, &argc);
    // A built-in with no handler yields no method value, and out is left as it was.
    if (handler == nullptr) return false;
    QZSetScriptRef(out);
    static_cast<CScriptRef*>(out->pObj)->m_pNativeHandler = reinterpret_cast<TRoutine>(handler);
    return true;
  }
  // Script callables lie in [CALLABLE_SCRIPT_BASE, CALLABLE_EXTENSION_BASE) and are numbered from
  // zero after subtracting the base. For example, CALLABLE_SCRIPT_BASE + 3 reads script 3.
  if (callable < CALLABLE_SCRIPT_BASE || callable >= CALLABLE_EXTENSION_BASE) return false;
  CScript* script = Script_Data(callable - CALLABLE_SCRIPT_BASE);
  if (script == nullptr) return false;
  // Byte code takes precedence. The compiled function is used only for a script without m_pCode,
  // and only when both m_pCompiled and its pFunc are set.
  if (script->m_pCode != nullptr) {
    QZSetScriptRef(out);
    static_cast<CScriptRef*>(out->pObj)->m_pScript = script;
    return true;
  }
  if (script->m_pCompiled == nullptr || script->m_pCompiled->pFunc == nullptr) return false;
  QZSetScriptRef(out, reinterpret_cast<PFUNC_COMPILED>(reinterpret_cast<void (*)()>(script->m_pCompiled->pFunc)),
                 nullptr);
  return true;
}

const char* UnknownObjectName() {
  // Each path that returns the placeholder name also raises the not-found flag, so callers can
  // tell a real name from the fallback.
  g_fInstanceNotFound = true;
  return "<unknown_object>";
}

}  // namespace

void Variable_Global_Init() {
  // Frees any earlier table before sizing it to 10000. Calling Init twice therefore starts again
  // from a cleared table without keeping the old one.
  MemoryManager::Free(globdecl.m_pItems);
  globdecl.m_pItems = nullptr;
  globdecl.m_length = 0;
  ResizeDeclared(10000);
}

void Variable_Global_Free() {
  MemoryManager::Free(globdecl.m_pItems);
  globdecl.m_pItems = nullptr;
  globdecl.m_length = 0;
}

void Variable_Global_Declare(int id) {
  // Ids below 100000 have no entry and are ignored.
  if (id < 100000) return;
  int index = id - 100000;
  int length = globdecl.m_length;
  while (index >= length) length += 1000;
  if (length != globdecl.m_length) ResizeDeclared(length);
  globdecl.m_pItems[index] = true;
}

bool Variable_Global_Declared(int id) {
  // An id beyond the table reads as undeclared instead of indexing past its end.
  return id >= 100000 && id - 100000 < globdecl.m_length && globdecl.m_pItems[id - 100000];
}

void Variable_Global_SetVar(int id, int arrayIndex, RValue* value) {
  if (!g_pGlobal) return;
  // The GC context is opened before the slot is fetched and is held through the write.
  GCContextScope scope(g_pGlobal);
  if (g_pGlobal->m_numSlots == 0) return;
  RValue* cell = g_pGlobal->InternalGetQZVar(id);
  // A cell that was unset gets flags 7. An existing cell keeps the flags it had before the write:
  // they are saved before SET_RValue and put back after it.
  uint32_t flags = (cell->kind & MASK_KIND_RVALUE) == VALUE_UNSET ? 7u : cell->flags;
  SET_RValue(cell, value, g_pGlobal, arrayIndex);
  cell->flags = flags;
}

namespace {

void WriteS32(IBuffer* buffer, int number) {
  // The buffer API writes RValues, so the integer is wrapped as a real; eBuffer_S32 selects the
  // stored type.
  RValue v;
  v.val = number;
  v.flags = 0;
  v.kind = VALUE_REAL;
  buffer->Write(eBuffer_S32, &v);
}

bool ReadS32(IBuffer* buffer, int* number) {
  RValue v;
  v.val = 0;
  v.flags = 0;
  v.kind = VALUE_REAL;
  // On any non-OK read, false is returned and *number is left untouched.
  if (buffer->Read(eBuffer_S32, &v) != BUFFER_OK) return false;
  *number = INT32_RValue(&v);
  return true;
}

}  // namespace

void Variable_Global_Serialise(IBuffer* buffer) {
  WriteS32(buffer, g_nGlobalVariables);
  for (int id = 0; id < g_nGlobalVariables; ++id) {
    // Every id from 0 to g_nGlobalVariables - 1 is written even without a global object. Undefined
    // fills in for missing cells, so the record count always matches the count written first.
    RValue* cell = (g_pGlobal != nullptr && g_pGlobal->m_numSlots != 0) ? g_pGlobal->InternalGetQZVar(id) : nullptr;
    if (cell != nullptr) {
      cell->Serialise(buffer);
    } else {
      RValue undefined;
      RValue_SetUndefined(&undefined);
      undefined.Serialise(buffer);
    }
  }
  WriteS32(buffer, globdecl.m_length);
  // Writes one S32 per flag, 1 or 0, after the table length.
  for (int i = 0; i < globdecl.m_length; ++i) WriteS32(buffer, globdecl.m_pItems[i] ? 1 : 0);
}

bool Variable_Global_DeSerialise(IBuffer* buffer) { return Variable_Global_DeSerialise(buffer, true); }

bool Variable_Global_DeSerialise(IBuffer* buffer, bool apply) {
  int count = 0;
  if (!ReadS32(buffer, &count)) return false;
  if (count != g_nGlobalVariables) {
    QZError("Save game format has changed");
    return false;
  }
  for (int id = 0; id < count; ++id) {
    // Checked inside the loop, so a saved count of zero succeeds even without a global object.
    if (g_pGlobal == nullptr || g_pGlobal->m_numSlots == 0) return false;
    if (!apply) {
      // With apply false each record is read into a scratch value and freed at once. Only a short
      // read matters here.
      RValue skipped;
      skipped.v64 = 0;
      skipped.flags = 0;
      skipped.kind = VALUE_UNDEFINED;
      const bool whole = skipped.DeSerialise(buffer);
      FREE_RValue(&skipped);
      if (!whole) return false;
      continue;
    }
    RValue* cell = g_pGlobal->InternalGetQZVar(id);
    // The old value is released before the record is read into the same cell, so the cell never
    // holds both.
    FREE_RValue(cell);
    GCContextScope scope(g_pGlobal);
    const bool whole = cell->DeSerialise(buffer);
    // A loaded array is registered as a potential root before the completeness check, so a partly
    // read array is registered too.
    if (RValue_Kind(cell) == VALUE_ARRAY) DeterminePotentialRoot(g_pGlobal, cell->pRefArray);
    if (!whole) return false;
  }
  int length = 0;
  if (!ReadS32(buffer, &length)) return false;
  // Each flag takes four bytes: a length the rest of the buffer cannot hold is a damaged stream.
  if (length < 0 || length > (buffer->m_Size - buffer->m_Seek) / 4) return false;
  // A saved length of zero frees the table outright instead of allocating a one-byte table.
  if (apply && length == 0) {
    Variable_Global_Free();
    return true;
  }
  // The table is resized before any flag is read. If the stream ends early, the flags not yet
  // reached keep their old values up to the old length, and the rest stay cleared.
  if (apply) ResizeDeclared(length);
  for (int i = 0; i < length; ++i) {
    RValue v;
    v.val = 0;
    v.flags = 0;
    v.kind = VALUE_REAL;
    if (buffer->Read(eBuffer_S32, &v) != BUFFER_OK) return false;
    if (apply) globdecl.m_pItems[i] = QZGetBool(&v, 0);
  }
  return true;
}

bool Variable_Global_GetVar(int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  if (!g_pGlobal || g_pGlobal->m_numSlots == 0) return false;
  RValue* cell = g_pGlobal->InternalGetQZVar(id);
  // With prepare set, a non-array cell is freed and replaced by a new empty array. The array is
  // registered as a potential root, so the indexed access that follows always finds an array.
  if (prepare && (cell->kind & MASK_KIND_RVALUE) != VALUE_ARRAY) {
    FREE_RValue(cell);
    RValue fresh;
    fresh.pRefArray = ARRAY_RefAlloc();
    fresh.flags = 0;
    fresh.kind = VALUE_ARRAY;
    DeterminePotentialRoot(g_pGlobal, fresh.pRefArray);
    *cell = fresh;
  }
  // The container pointer is set only for the duration of GET_RValue and is cleared straight after
  // it.
  g_pGetRValueContainer = g_pGlobal;
  bool result = GET_RValue(out, cell, g_pGlobal, arrayIndex, prepare, partOfSet);
  g_pGetRValueContainer = nullptr;
  // The callable fallback runs only when the read left out unset. It then returns true whatever
  // GET_RValue returned.
  if ((out->kind & MASK_KIND_RVALUE) == VALUE_UNSET && ReadCallableOfName(id, out)) return true;
  return result;
}

const char* Variable_GetObjectName(QZObjectBase* self, QZObjectBase* other, int target, int) {
  // Self and other may be structs: the walk only hands them back for -1 and -2.
  WithObjIterator it(target, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other));
  // Only the first object of the walk is used. The unnamed last parameter is ignored.
  QZObjectBase* first = *it;
  if (first == nullptr) return UnknownObjectName();
  switch (first->m_kind) {
    case OBJECT_KIND_SCRIPTREF: return "function";
    case OBJECT_KIND_ACCESSOR: return "accessor";
    case OBJECT_KIND_INSTANCE: {
      CObjectKQ* object = static_cast<CInstance*>(first)->i_pObject;
      return object != nullptr && object->m_pName != nullptr ? object->m_pName : UnknownObjectName();
    }
    default: break;
  }
  const char* name = first->ClassName();
  if (name == nullptr) return UnknownObjectName();
  // The 11-character prefix is stripped first, and then the anonymous-struct prefix is tested. For
  // example, "kql_Script_Foo" gives "Foo" and "___struct___7" gives "struct".
  if (std::strncmp(name, "kql_Script_", 11) == 0) name += 11;
  return std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name;
}

void OutputValue(tagIConsole* console, RValue* value) {
  switch (value->kind) {
    case VALUE_REAL: {
      double v = value->val;
      // A whole real below 9.2e18 in magnitude prints through the integer path. For example, 3.0
      // prints "3" and 2.5 prints "2.500000".
      if (v == std::nearbyint(v) && std::fabs(v) < 9.2e18)
        console->Output("%d", static_cast<int32_t>(static_cast<int64_t>(v)));
      else
        console->Output("%f", v);
      break;
    }
    case VALUE_STRING:
      console->Output("\"%s\"", RValue_GetText(value) ? RValue_GetText(value) : "");
      break;
    case VALUE_ARRAY: {
      console->Output("{ ");
      RefDynamicArrayOfRValue* array = value->pRefArray;
      if (array) {
        int n = array->m_length;
        // Nested arrays recurse and print their own braces. Example: 31 elements print the first
        // 30 followed by " ... ".
        for (int i = 0; i < n && i < 30; ++i) {
          if (i > 0) console->Output(" ,");
          OutputValue(console, &array->m_pArray[i]);
        }
        if (n > 30) console->Output(" ... ");
      }
      console->Output(" }");
      break;
    }
    case VALUE_PTR:
      console->Output("%p", value->ptr);
      break;
    case VALUE_UNDEFINED:
      console->Output("undefined");
      break;
    case VALUE_OBJECT:
      console->Output("[[Object %p]]", static_cast<void*>(value->pObj));
      break;
    case VALUE_INT32:
      console->Output("%d", value->v32);
      break;
    case VALUE_INT64:
      console->Output("%ld", static_cast<long>(value->v64));
      break;
    case VALUE_BOOL:
      console->Output("%s", value->val != 0.0 ? "true" : "false");
      break;
    case VALUE_ITERATOR:
      console->Output("iterator");
      break;
    case VALUE_UNSET:
      console->Output("unset");
      break;
    default:
      console->Output("UNKNOWN TYPE!!!");
      break;
  }
}
