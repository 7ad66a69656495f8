// The built-in variable table: one row per built-in variable (name, getter, setter), found by name
// through g_builtinVarLookup. A row's index is its registration position and is the variable's id:
// the instance built-ins first (0 .. g_nStartGlobalVariables - 1), then the global ones. Rows are
// registered once at start-up by the subsystems that own them, in the order run/KQLFunctions.cpp
// drives, and read-only afterwards. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class QZObjectBase;

// Getter: writes the value into out (set unset by the caller); arrayIndex is the element asked
// for, or ARRAY_INDEX_NO_INDEX. Setter: applies value.
typedef bool (*PFUNC_BUILTIN_GET)(CInstance* self, int arrayIndex, RValue* out);
typedef bool (*PFUNC_BUILTIN_SET)(CInstance* self, int arrayIndex, RValue* value);

struct SBuiltinVariable {
  char* f_name;
  PFUNC_BUILTIN_GET f_get;
  PFUNC_BUILTIN_SET f_set;
  bool f_canSet;
};

constexpr int MAX_BUILTIN_VARIABLES = 500;
extern SBuiltinVariable builtin_variables[MAX_BUILTIN_VARIABLES];
extern int builtin_numb;
// Index of the first global built-in (the number of instance built-ins).
extern int g_nStartGlobalVariables;

// Registers a row (the flag is not used; a row with a setter is settable). A 501st shows
// "INTERNAL ERROR: Adding too many variables" and is dropped.
void Variable_BuiltIn_Add(const char* name, PFUNC_BUILTIN_GET getter, PFUNC_BUILTIN_SET setter, bool flag);
// The index of a name, -1 when no row has it.
int Variable_BuiltIn_Find(const char* name);
// The row's name, or "<unknown built-in variable>".
const char* Variable_BuiltIn_Find_Name(int index);
// The row's getter on obj (out set unset first); false for an index that names no row.
bool Variable_GetBuiltIn_Direct(QZObjectBase* obj, int index, int arrayIndex, RValue* out);
// The row's setter on obj; false for an index that names no row, and for a read-only row after
// "unable to set built in variable %s\n".
bool Variable_SetBuiltIn_Direct(QZObjectBase* obj, int index, int arrayIndex, RValue* value);

// Frees every row's name and empties the table (the lookup is made on first use and kept).
void Variable_BuiltIn_Clear();
