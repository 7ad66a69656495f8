// Variable name tables: the numbering of script variables and the lookups between names and ids.
//
// Ids: 0 up to the built-in count (under 500) are built-in variables (their row in the built-in
// variable table); 100000 + k is the k-th name of the instance-variable name table, used by
// instance variables, struct members and the global object's variables alike; a name listed
// among the global variable names is also found as its position there. Ids never change once
// given; the tables only grow until Code_Variable_Init empties them (a data file loaded), after
// which what kept ids of the old tables takes them afresh (see g_instanceLookupEpoch and
// g_variableNamesGeneration). Filled at load time and on first use, main thread.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

class QZObjectBase;

// Growable array of pointers (capacity, count, growth step, items).
struct cARRAY_OF_POINTERS {
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  int32_t m_growBy = 8;
  const char** m_pItems = nullptr;

  // Sets the capacity (keeping the first entries that fit).
  void SetCapacity(int capacity);
  // Frees every name held and empties the table (capacity kept).
  void Clear();
  // Stores a pointer at the first empty position, else at a new one at the end (growing by
  // m_growBy); returns the position.
  int AddPointer(const char* p);
};

typedef CHashMap<const char*, int, 7> CNameLookup;

constexpr int VARIABLE_ID_INSTANCE_BASE = 100000;

extern cARRAY_OF_POINTERS g_VarNamesInstance;
extern cARRAY_OF_POINTERS g_VarNamesGlobal;
extern cARRAY_OF_POINTERS g_VarNamesLocal;
// Instance-variable name -> id; every key is the map's own copy of the name.
extern CNameLookup* g_instanceVarLookup;
// Built-in variable name -> index (filled by the built-in variable table).
extern CNameLookup* g_builtinVarLookup;

// The older single name table: position p holds the name of id 100000 + p.
extern char** VarNames;
extern int VarNumb;

// Per-function local variable names read from the data file.
struct SLocalVariableNames {
  char* m_pName;
  int32_t m_count;
  char** m_ppNames;
};
extern SLocalVariableNames* g_localVariableNamesForFunctions;
extern int g_numFunctionsForLocalVars;

// Picks the tables that turn ids back into names: the newer ones when set, VarNames otherwise.
extern bool g_subFunctionsOption;

// The variable counts the code tables give (set while loading the data file): globals, the
// slots a fresh instance or struct starts with, and the slots of a locals object.
extern int g_nGlobalVariables;
extern int g_nInstanceVariables;
extern int g_nLocalVariables;

enum EVariableType { eVT_Self = 0, eVT_Other = 1, eVT_All = 2, eVT_Global = 3, eVT_Local = 4, eVT_BuiltIn = 5 };

// Empties the global- and instance-name tables (giving them the capacities when non-zero) and
// makes a new empty instance lookup of 128 buckets.
void Code_Variable_Init(int globals, int instances, int locals);
// The id of a name, registering it as an instance variable when new.
int Code_Variable_Find_Set(const char* name, int, int);
void InsertToInstanceVarLookup(const char* name, int id);
// The id of a name (instance lookup, then built-ins), registering it when new.
int Code_Variable_FindAlloc_Slot_From_Name(QZObjectBase* obj, const char* name);

// Lookups without registration: -1 when not found.
int Code_Variable_Find_Slot_From_Name(QZObjectBase* obj, const char* name);
int Code_Variable_Find_Slot_From_Local_Name(const char* name);
int Code_Variable_Find_Slot_From_Global_Name(const char* name);
int New_Code_Variable_Find(const char* name, EVariableType type);

// The id of a fixed name kept between calls, for paths that look the same name up for every object
// (the collector asking each released struct for its dispose method). The cache is taken afresh
// whenever the instance lookup changed since it was filled (a name added, the tables reset).
struct CachedVariableId {
  uint32_t epoch = 0;
  int id = -1;
};
int Code_Variable_Find_Slot_Cached(const char* name, CachedVariableId& cache);
// Changes whenever the instance lookup does; never 0, the empty cache's value.
extern uint32_t g_instanceLookupEpoch;
// Changes whenever the name tables are emptied (Code_Variable_Init), after which the ids given
// before may name other variables or none; never 0.
extern uint32_t g_variableNamesGeneration;
// The cached id while the lookup has not changed since it was filled, else -1 (without looking).
inline int Code_Variable_Cached_Id(const CachedVariableId& cache) {
  return cache.epoch == g_instanceLookupEpoch ? cache.id : -1;
}

// Id to name; "<unknown variable>" for ids that name nothing.
const char* Code_Variable_Find_Name(const char*, int, int id);
const char* Variable_GetName_Scope(const char*, int, int id);

// The older table.
int Variable_FindName(const char* name);
int Code_Variable_Find(const char* name);
int Variable_FindNameNoAlloc(const char* name);
const char* Variable_GetName(int id);

// Reads the FUNC chunk's local-variable name block; base is the start of the data file (names are
// offsets from it), block the start of the block, and size the bytes available from block on.
// False when the block is cut short (nothing is kept then).
bool Code_Variable_Read_Local_Names(const unsigned char* base, const unsigned char* block, size_t size);
void FINALIZE_Code_Variable();
