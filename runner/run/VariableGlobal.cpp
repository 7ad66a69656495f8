// Global variables and the value dump; see VariableGlobal.h.
#include "run/VariableGlobal.h"

#include <cmath>
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Console.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"

cARRAY_STRUCTURE_bool globdecl;

namespace {

void ResizeDeclared(int length) {
  bool* items = static_cast<bool*>(MemoryManager::Alloc(length > 0 ? length : 1, __FILE__, __LINE__, true));
  if (globdecl.m_pItems && globdecl.m_length > 0)
    std::memcpy(items, globdecl.m_pItems, static_cast<size_t>(globdecl.m_length < length ? globdecl.m_length : length));
  MemoryManager::Free(globdecl.m_pItems);
  globdecl.m_pItems = items;
  globdecl.m_length = length;
}

}  // namespace

void Variable_Global_Init() {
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
  if (id < 100000) return;
  int index = id - 100000;
  int length = globdecl.m_length;
  while (index >= length) length += 1000;
  if (length != globdecl.m_length) ResizeDeclared(length);
  globdecl.m_pItems[index] = true;
}

bool Variable_Global_Declared(int id) {
  return id >= 100000 && id - 100000 < globdecl.m_length && globdecl.m_pItems[id - 100000];
}

void Variable_Global_SetVar(int id, int arrayIndex, RValue* value) {
  if (!g_pGlobal) return;
  GCContextScope scope(g_pGlobal);
  if (g_pGlobal->m_numSlots == 0) return;
  RValue* cell = g_pGlobal->InternalGetQZVar(id);
  uint32_t flags = (cell->kind & MASK_KIND_RVALUE) == VALUE_UNSET ? 7u : cell->flags;
  SET_RValue(cell, value, g_pGlobal, arrayIndex);
  cell->flags = flags;
}

bool Variable_Global_GetVar(int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet) {
  if (!g_pGlobal || g_pGlobal->m_numSlots == 0) return false;
  RValue* cell = g_pGlobal->InternalGetQZVar(id);
  if (prepare && (cell->kind & MASK_KIND_RVALUE) != VALUE_ARRAY) {
    FREE_RValue(cell);
    RValue fresh;
    fresh.pRefArray = ARRAY_RefAlloc();
    fresh.flags = 0;
    fresh.kind = VALUE_ARRAY;
    DeterminePotentialRoot(g_pGlobal, fresh.pRefArray);
    *cell = fresh;
  }
  g_pGetRValueContainer = g_pGlobal;
  bool result = GET_RValue(out, cell, g_pGlobal, arrayIndex, prepare, partOfSet);
  g_pGetRValueContainer = nullptr;
  return result;
}

void OutputValue(tagIConsole* console, RValue* value) {
  switch (value->kind) {
    case VALUE_REAL: {
      double v = value->val;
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
