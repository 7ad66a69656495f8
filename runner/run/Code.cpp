// Code entries and their execution; see Code.h.
#include "run/Code.h"

#include <cstring>

#include "core/Error.h"
#include "run/CompiledCode.h"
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
