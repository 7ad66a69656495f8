// Binding of the compiled code's tables by name, once every chunk of the data file is loaded:
// variable records get their variable ids, built-in records their built-in (or script) ids, and
// script records their script ids. See Binding.h.
#include <cstring>

#include "core/CompiledCode.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/VariableNames.h"
#include "run/Binding.h"
#include "run/CodeTables.h"
#include "run/DataFile.h"

namespace {

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

// A record already holding an instance-variable id: its name goes to that position of the
// instance-variable names (unless it is there already) and into the lookup.
void PlaceInstanceName(const char* name, int slot) {
  int position = slot - VARIABLE_ID_INSTANCE_BASE;
  if (position >= g_VarNamesInstance.m_capacity) g_VarNamesInstance.SetCapacity(position + 1);
  const char*& entry = g_VarNamesInstance.m_pItems[position];
  if (!entry || std::strcmp(entry, name) != 0) {
    MemoryManager::Free(entry);
    entry = CopyText(name);
  }
  if (position >= g_VarNamesInstance.m_count) g_VarNamesInstance.m_count = position + 1;
  if (Code_Variable_Find_Slot_From_Name(nullptr, name) != slot) InsertToInstanceVarLookup(name, slot);
}

}  // namespace

void BindCompiledCode() {
  SLLVMVars* vars = g_pLLVMVars;
  if (!vars) return;
  if (vars->nInstanceVariables > g_VarNamesInstance.m_capacity) g_VarNamesInstance.SetCapacity(vars->nInstanceVariables);

  if (vars->ppVars) {
    for (QZVarRecord** p = vars->ppVars; *p; ++p) {
      QZVarRecord* record = *p;
      if (!record->pName) continue;
      if (record->slot >= VARIABLE_ID_INSTANCE_BASE) {
        PlaceInstanceName(record->pName, record->slot);
      } else {
        // A built-in variable's index, else the instance variable's id (registered when new).
        record->slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, record->pName);
      }
    }
  }

  // A name no family registered is bound to an entry that reports the missing built-in when
  // called, so compiled code never calls through an index of -1.
  if (vars->ppFuncs) {
    for (QZFuncRecord** p = vars->ppFuncs; *p; ++p) {
      if ((*p)->pName) (*p)->index = Code_Function_Bind((*p)->pName);
    }
  }

  // A game without a code table (bindings alone) has no entries to name.
  const int entries = vars->pCode != nullptr ? g_nLLVMCodeEntries : 0;
  for (int i = 0; i < entries; ++i) {
    QZCodeTriple& triple = vars->pCode[i];
    if (!triple.pScript) continue;
    int id = -1;
    Code_Function_Find(triple.pName, &id);
    if (id > 0) triple.pScript->id = id;
  }
}
