// The built-in variable table's rows and name lookup; see VariableBuiltIn.h.
#include "core/VariableBuiltIn.h"

#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/VariableNames.h"

// Rows are indexed by id; only the first builtin_numb rows are filled.
SBuiltinVariable builtin_variables[MAX_BUILTIN_VARIABLES];
int builtin_numb = 0;
int g_nStartGlobalVariables = 0;

void Variable_BuiltIn_Add(const char* name, PFUNC_BUILTIN_GET getter, PFUNC_BUILTIN_SET setter, bool) {
  // A dropped row gets no index, so Variable_BuiltIn_Find returns -1 for its name.
  if (builtin_numb >= MAX_BUILTIN_VARIABLES) {
    g_ErrorHooks.ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  SBuiltinVariable& row = builtin_variables[builtin_numb];
  // This frees any name still held by the slot before it is reused.
  QZStrFree(row.f_name);
  row.f_name = QZStrDup(name);
  row.f_get = getter;
  row.f_set = setter;
  // Whether a row is settable comes only from having a setter; the last parameter is ignored.
  row.f_canSet = setter != nullptr;
  // The lookup is created on the first registration and maps the name to this row's index.
  if (g_builtinVarLookup == nullptr) g_builtinVarLookup = new CNameLookup();
  g_builtinVarLookup->Insert(name, builtin_numb);
  ++builtin_numb;
}

int Variable_BuiltIn_Find(const char* name) {
  if (g_builtinVarLookup == nullptr || name == nullptr) return -1;
  int* index = g_builtinVarLookup->Find(name);
  return index ? *index : -1;
}

const char* Variable_BuiltIn_Find_Name(int index) {
  if (index < 0 || index >= builtin_numb) return "<unknown built-in variable>";
  return builtin_variables[index].f_name;
}

bool Variable_GetBuiltIn_Direct(QZObjectBase* obj, int index, int arrayIndex, RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
  // The unsigned cast also rejects negative indexes: -1 becomes 4294967295, which is greater than
  // 9999.
  if (static_cast<uint32_t>(index) > 9999 || index >= builtin_numb) return false;
  return builtin_variables[index].f_get(reinterpret_cast<CInstance*>(obj), arrayIndex, out);
}

bool Variable_SetBuiltIn_Direct(QZObjectBase* obj, int index, int arrayIndex, RValue* value) {
  if (static_cast<uint32_t>(index) > 9999 || index >= builtin_numb) return false;
  const SBuiltinVariable& row = builtin_variables[index];
  if (!row.f_canSet) {
    QZError("unable to set built in variable %s\n", row.f_name);
    return false;
  }
  return row.f_set(reinterpret_cast<CInstance*>(obj), arrayIndex, value);
}

void Variable_BuiltIn_Clear() {
  // The lookup object is kept and only emptied.
  if (g_builtinVarLookup == nullptr) g_builtinVarLookup = new CNameLookup();
  else g_builtinVarLookup->Clear();
  for (SBuiltinVariable& row : builtin_variables) {
    QZStrFree(row.f_name);
    // Every slot is reset, not only the filled ones, so later registrations find null names.
    row = SBuiltinVariable{nullptr, nullptr, nullptr, false};
  }
  builtin_numb = 0;
}
