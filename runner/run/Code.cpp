// Code entries and their execution; see Code.h.
#include "run/Code.h"

#include <cstring>

#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "run/DataFile.h"

CCode* CCode::ms_pFirst = nullptr;
int CCode::ms_count = 0;

CCode::CCode(int index, bool special) : m_kind(special ? 2 : 1), m_index(index & 0x7FFFFFFF) {
  m_value.v64 = 0;
  m_value.flags = 0;
  m_value.kind = VALUE_UNSET;
  if (g_fQZC && g_pLLVMVars && g_pLLVMVars->pCode && m_index < g_nLLVMCodeEntries) {
    m_pCompiled = &g_pLLVMVars->pCode[m_index];
    m_pName = m_pCompiled->pName;
    if (m_pName && (!std::strncmp(m_pName, "kql_Script", 10) || !std::strncmp(m_pName, "kql_GlobalScript", 16)))
      m_scriptConvention = 1;
  }
  m_pNext = ms_pFirst;
  ms_pFirst = this;
  ++ms_count;
}

CCode::~CCode() {
  for (CCode** p = &ms_pFirst; *p; p = &(*p)->m_pNext) {
    if (*p == this) {
      *p = m_pNext;
      break;
    }
  }
  --ms_count;
  FREE_RValue(&m_value);
}

bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  (void)flags;
  Code_Error_Occured = false;
  if (!code) return true;
  if (code->m_kind == 3) {
    FREE_RValue(result);
    COPY_RValue(result, &code->m_value);
    return true;
  }
  const QZCodeTriple* compiled = code->m_pCompiled;
  if (compiled && compiled->pFunc) {
    if (code->m_scriptConvention) {
      auto fn = reinterpret_cast<PFUNC_SCRIPT>(reinterpret_cast<void (*)()>(compiled->pFunc));
      fn(self, other, *reinterpret_cast<QZRValue*>(result), 0, nullptr);
    } else {
      compiled->pFunc(self, other);
    }
  }
  return true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  return ExecuteIt(self, other, code, result, flags);
}

bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  return ExecuteIt(self, other, code, result, flags);
}

// ---- The code-entry table -------------------------------------------------------------------

CCode** g_ppCodeEntries = nullptr;
int g_nCodeEntries = 0;
int g_nCodeCurrEntry = 0;

int Code_CreateEntry(unsigned index, bool special) {
  if (g_nCodeCurrEntry >= g_nCodeEntries) {
    int capacity = g_nCodeEntries == 0 && g_nLLVMCodeEntries > 0 ? g_nLLVMCodeEntries : (3 * g_nCodeEntries + 1) / 2;
    if (capacity <= g_nCodeCurrEntry) capacity = g_nCodeCurrEntry + 1;
    g_ppCodeEntries = static_cast<CCode**>(
        MemoryManager::ReAlloc(g_ppCodeEntries, sizeof(CCode*) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
    for (int i = g_nCodeEntries; i < capacity; ++i) g_ppCodeEntries[i] = nullptr;
    g_nCodeEntries = capacity;
  }
  bool hasCode = g_fQZC || g_fCodeInFile;
  g_ppCodeEntries[g_nCodeCurrEntry] = (index == 0xFFFFFFFFu || !hasCode) ? nullptr : new CCode(static_cast<int>(index), special);
  return g_nCodeCurrEntry++;
}

CCode* Code_GetEntry(int position) {
  return (position >= 0 && position < g_nCodeCurrEntry) ? g_ppCodeEntries[position] : nullptr;
}

void Code_FreeEntries() {
  for (int i = 0; i < g_nCodeCurrEntry; ++i) delete g_ppCodeEntries[i];
  MemoryManager::Free(g_ppCodeEntries);
  g_ppCodeEntries = nullptr;
  g_nCodeEntries = 0;
  g_nCodeCurrEntry = 0;
}
