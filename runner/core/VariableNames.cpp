// Variable name tables and the lookups between names and ids; see VariableNames.h.
#include "core/VariableNames.h"

#include <cstring>

#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/VariableBuiltIn.h"

namespace {

// Returned for every id that names nothing; it is a fixed string, so a caller must not free what
// the name lookups return.
const char kUnknownVariable[] = "<unknown variable>";

// The three pointer tables start with capacity 8 before start-up.
struct TablesInit {
  // s_tablesInit is defined after the three tables in this file, so their members are already set
  // when this constructor runs during static initialisation.
  TablesInit() {
    g_VarNamesInstance.SetCapacity(8);
    g_VarNamesGlobal.SetCapacity(8);
    g_VarNamesLocal.SetCapacity(8);
  }
};

// Ids found before may name other variables now: what was worked out from them is redone.
void NewLookupEpoch() {
  // 0 is the epoch of an empty CachedVariableId, so the wrap skips it: 0xFFFFFFFF + 1 gives 0,
  // which becomes 1.
  if (++g_instanceLookupEpoch == 0) g_instanceLookupEpoch = 1;
  QZObject_CallChainsChanged();
}

// A bucket with a non-zero hash holds a key, and each key is the copy that
// InsertToInstanceVarLookup made, so it is freed here before the map goes; null is accepted.
void FreeNameLookup(CNameLookup* lookup) {
  if (lookup == nullptr) return;
  for (int32_t i = 0; i < lookup->m_numBuckets; ++i)
    if (lookup->m_pBuckets[i].hash != 0) QZStrFree(lookup->m_pBuckets[i].k);
  delete lookup;
}

}  // namespace

uint32_t g_instanceLookupEpoch = 1;
uint32_t g_variableNamesGeneration = 1;
cARRAY_OF_POINTERS g_VarNamesInstance;
cARRAY_OF_POINTERS g_VarNamesGlobal;
cARRAY_OF_POINTERS g_VarNamesLocal;
CNameLookup* g_instanceVarLookup = nullptr;
CNameLookup* g_builtinVarLookup = nullptr;
char** VarNames = nullptr;
int VarNumb = 0;
SLocalVariableNames* g_localVariableNamesForFunctions = nullptr;
int g_numFunctionsForLocalVars = 0;
bool g_subFunctionsOption = true;
int g_nGlobalVariables = 0;
int g_nInstanceVariables = 0;
int g_nLocalVariables = 0;

static TablesInit s_tablesInit;

// ---- cARRAY_OF_POINTERS --------------------------------------------------------------------

void cARRAY_OF_POINTERS::SetCapacity(int capacity) {
  // When shrinking, the names beyond the new capacity are freed first, since the reallocation
  // drops their pointers.
  if (capacity < m_count) {
    for (int i = capacity; i < m_count; ++i) QZStrFree(m_pItems[i]);
    m_count = capacity;
  }
  m_pItems = static_cast<const char**>(
      MemoryManager::ReAlloc(m_pItems, sizeof(const char*) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
  // New slots start null, which is what AddPointer takes as a free position.
  for (int i = m_count; i < capacity; ++i) m_pItems[i] = nullptr;
  m_capacity = capacity;
}

void cARRAY_OF_POINTERS::Clear() {
  for (int i = 0; i < m_count; ++i) {
    QZStrFree(m_pItems[i]);
    m_pItems[i] = nullptr;
  }
  m_count = 0;
}

int cARRAY_OF_POINTERS::AddPointer(const char* p) {
  // Holes left by null entries are reused before the table grows. For example, with [a, null, c]
  // and count 3, the pointer goes to 1, 1 is returned and count stays 3.
  for (int i = 0; i < m_count; ++i) {
    if (m_pItems[i] == nullptr) {
      m_pItems[i] = p;
      return i;
    }
  }
  // With capacity 8 and m_growBy 8, the ninth pointer grows the table to 16; an m_growBy of 0 or
  // less falls back to 8.
  if (m_count >= m_capacity) SetCapacity(m_capacity + (m_growBy > 0 ? m_growBy : 8));
  m_pItems[m_count] = p;
  return m_count++;
}

// ---- Registration --------------------------------------------------------------------------

void Code_Variable_Init(int globals, int instances, int) {
  // The locals count is ignored, and a zero count keeps the current capacity. The old lookup is
  // freed with its copied keys; the new epoch makes every cached id be looked up again.
  g_VarNamesGlobal.Clear();
  if (globals != 0) g_VarNamesGlobal.SetCapacity(globals);
  g_VarNamesInstance.Clear();
  if (instances != 0) g_VarNamesInstance.SetCapacity(instances);
  FreeNameLookup(g_instanceVarLookup);
  g_instanceVarLookup = new CNameLookup();
  NewLookupEpoch();
  if (++g_variableNamesGeneration == 0) g_variableNamesGeneration = 1;
}

void InsertToInstanceVarLookup(const char* name, int id) {
  if (g_instanceVarLookup == nullptr) g_instanceVarLookup = new CNameLookup();
  // The epoch moves before the insertion, so a cache filled with -1 for this name, before it
  // existed, looks it up again.
  NewLookupEpoch();
  if (g_instanceVarLookup->Find(name) != nullptr) {
    // Replacing an entry keeps the map's existing copy of the name.
    *g_instanceVarLookup->Find(name) = id;
    return;
  }
  g_instanceVarLookup->Insert(QZStrDup(name), id);
}

int Code_Variable_Find_Slot_From_Global_Name(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < g_VarNamesGlobal.m_count; ++i) {
    const char* global = g_VarNamesGlobal.m_pItems[i];
    if (global != nullptr && strcmp(global, name) == 0) return i;
  }
  return -1;
}

// The order is global-name position, then an instance id that is not negative, then built-in row,
// then a new instance name. A new name goes directly at m_count, so there must be room left from
// Code_Variable_Init's capacity. For example, a count of 3 stores the name at 3 and returns
// 100003.
int Code_Variable_Find_Set(const char* name, int, int) {
  int global = Code_Variable_Find_Slot_From_Global_Name(name);
  if (global >= 0) return global;
  if (g_instanceVarLookup != nullptr) {
    int* id = g_instanceVarLookup->Find(name);
    if (id != nullptr && *id >= 0) return *id;
  }
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  int k = g_VarNamesInstance.m_count;
  QZ_INTERNAL_CHECK(k < g_VarNamesInstance.m_capacity);
  g_VarNamesInstance.m_pItems[k] = QZStrDup(name);
  g_VarNamesInstance.m_count = k + 1;
  InsertToInstanceVarLookup(name, VARIABLE_ID_INSTANCE_BASE + k);
  return VARIABLE_ID_INSTANCE_BASE + k;
}

// Unlike Code_Variable_Find_Set, this skips the global names, returns any id the lookup holds,
// even a negative one, and adds through AddPointer, which fills holes and grows the table.
int Code_Variable_FindAlloc_Slot_From_Name(QZObjectBase*, const char* name) {
  if (name == nullptr) return -1;
  if (g_instanceVarLookup != nullptr) {
    int* id = g_instanceVarLookup->Find(name);
    if (id != nullptr) return *id;
  }
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  int k = g_VarNamesInstance.AddPointer(QZStrDup(name));
  InsertToInstanceVarLookup(name, VARIABLE_ID_INSTANCE_BASE + k);
  return VARIABLE_ID_INSTANCE_BASE + k;
}

// ---- Lookups -------------------------------------------------------------------------------

int Code_Variable_Find_Slot_From_Name(QZObjectBase*, const char* name) {
  if (name == nullptr || g_instanceVarLookup == nullptr) return -1;
  int* id = g_instanceVarLookup->Find(name);
  return id != nullptr ? *id : -1;
}

// A new cache has epoch 0, which the global epoch never equals, so the first call always looks the
// name up. A -1 result is kept as well, until the next epoch.
int Code_Variable_Find_Slot_Cached(const char* name, CachedVariableId& cache) {
  if (cache.epoch != g_instanceLookupEpoch) {
    cache.id = Code_Variable_Find_Slot_From_Name(nullptr, name);
    cache.epoch = g_instanceLookupEpoch;
  }
  return cache.id;
}

// Local names share the instance lookup, so a local name and an instance name with the same text
// get the same id.
int Code_Variable_Find_Slot_From_Local_Name(const char* name) { return Code_Variable_Find_Slot_From_Name(nullptr, name); }

// Built-ins win in every scope. For eVT_Global and eVT_BuiltIn, a name that is not built-in gives
// -1.
int New_Code_Variable_Find(const char* name, EVariableType type) {
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  if (type == eVT_Self || type == eVT_Other || type == eVT_All || type == eVT_Local)
    return Code_Variable_Find_Slot_From_Name(nullptr, name);
  return -1;
}

const char* Code_Variable_Find_Name(const char* a, int b, int id) {
  if (id < VARIABLE_ID_INSTANCE_BASE) return Variable_BuiltIn_Find_Name(id);
  return Variable_GetName_Scope(a, b, id);
}

// For example, id 100005 is position 5 of g_VarNamesInstance when g_subFunctionsOption is set, and
// of VarNames otherwise.
const char* Variable_GetName_Scope(const char*, int, int id) {
  if (id < VARIABLE_ID_INSTANCE_BASE) return kUnknownVariable;
  int position = id - VARIABLE_ID_INSTANCE_BASE;
  if (g_subFunctionsOption) {
    if (position < g_VarNamesInstance.m_count && g_VarNamesInstance.m_pItems[position] != nullptr)
      return g_VarNamesInstance.m_pItems[position];
    return kUnknownVariable;
  }
  if (position < VarNumb && VarNames[position] != nullptr) return VarNames[position];
  return kUnknownVariable;
}

// ---- The older table -----------------------------------------------------------------------

int Variable_FindNameNoAlloc(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < VarNumb; ++i)
    if (VarNames[i] != nullptr && strcmp(VarNames[i], name) == 0) return VARIABLE_ID_INSTANCE_BASE + i;
  return -1;
}

// Each new name reallocates VarNames to exactly one more entry, so ids run densely from 100000 in
// order of first use.
int Variable_FindName(const char* name) {
  int id = Variable_FindNameNoAlloc(name);
  if (id >= 0) return id;
  VarNames = static_cast<char**>(
      MemoryManager::ReAlloc(VarNames, sizeof(char*) * static_cast<size_t>(VarNumb + 1), __FILE__, __LINE__, false));
  VarNames[VarNumb] = QZStrDup(name);
  return VARIABLE_ID_INSTANCE_BASE + VarNumb++;
}

int Code_Variable_Find(const char* name) {
  int builtin = Variable_BuiltIn_Find(name);
  if (builtin >= 0) return builtin;
  return Variable_FindName(name);
}

const char* Variable_GetName(int id) {
  int position = id - VARIABLE_ID_INSTANCE_BASE;
  // Ids below the base give a negative position, so they are tested first, before VarNames is
  // indexed.
  if (id < VARIABLE_ID_INSTANCE_BASE || position >= VarNumb || VarNames[position] == nullptr) return kUnknownVariable;
  return VarNames[position];
}

// ---- Local names ---------------------------------------------------------------------------

namespace {

// Reads little-endian bytes one at a time, so neither the host's byte order nor the alignment of p
// matters.
uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The count is reset too, so a second call frees nothing twice.
void FreeLocalNames() {
  for (int i = 0; i < g_numFunctionsForLocalVars; ++i) {
    SLocalVariableNames& f = g_localVariableNamesForFunctions[i];
    QZStrFree(f.m_pName);
    for (int j = 0; j < f.m_count; ++j) QZStrFree(f.m_ppNames[j]);
    MemoryManager::Free(f.m_ppNames);
  }
  MemoryManager::Free(g_localVariableNamesForFunctions);
  g_localVariableNamesForFunctions = nullptr;
  g_numFunctionsForLocalVars = 0;
}

}  // namespace

bool Code_Variable_Read_Local_Names(const unsigned char* base, const unsigned char* block, size_t size) {
  // Every count and offset is checked against the bytes given; names are offsets from base.
  const size_t available = size;
  const size_t limit = static_cast<size_t>(block - base) + size;  // bytes of the data file from base
  // An offset of 0 means no name: the result is null and ok is left as it was. For example, with a
  // limit of 100 and an offset of 95, max is 5: "abcd\0" is copied, but "abcde" has no terminator
  // within the bytes and fails.
  auto nameAt = [&](uint32_t offset, bool& ok) -> char* {
    if (offset == 0) return nullptr;
    if (offset >= limit) {
      ok = false;
      return nullptr;
    }
    size_t max = limit - offset;
    const char* text = reinterpret_cast<const char*>(base + offset);
    size_t length = strnlen(text, max);
    if (length == max) {
      ok = false;
      return nullptr;
    }
    return QZStrDup(text);
  };

  if (available < 4) return false;
  uint32_t count = ReadU32(block);
  // Each record takes at least 8 bytes: a count the block cannot hold is a damaged block.
  if (count > (available - 4) / 8) return false;

  // The early returns above leave the names of an earlier load in place; from here on, a failure
  // frees them.
  FreeLocalNames();
  g_localVariableNamesForFunctions = static_cast<SLocalVariableNames*>(
      MemoryManager::Alloc(sizeof(SLocalVariableNames) * (count > 0 ? count : 1), __FILE__, __LINE__, true));
  size_t pos = 4;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    // A record is 8 bytes (a locals count, then a name offset), followed by that many 8-byte
    // entries.
    if (available - pos < 8) {
      ok = false;
      break;
    }
    uint32_t locals = ReadU32(block + pos);
    uint32_t nameOffset = ReadU32(block + pos + 4);
    pos += 8;
    if (locals > (available - pos) / 8) {
      ok = false;
      break;
    }
    SLocalVariableNames& f = g_localVariableNamesForFunctions[i];
    // The count grows before the record is filled, so the FreeLocalNames call that follows a
    // failure reaches this record too.
    g_numFunctionsForLocalVars = static_cast<int>(i + 1);
    f.m_pName = nameAt(nameOffset, ok);
    f.m_count = static_cast<int32_t>(locals);
    f.m_ppNames = static_cast<char**>(
        MemoryManager::Alloc(sizeof(char*) * (locals > 0 ? locals : 1), __FILE__, __LINE__, true));
    for (uint32_t j = 0; j < locals && ok; ++j) {
      // Only the second half of each entry, its name offset, is read.
      f.m_ppNames[j] = nameAt(ReadU32(block + pos + 4), ok);
      pos += 8;
    }
  }
  // One bad offset discards every function read so far, not only the current one.
  if (!ok) {
    FreeLocalNames();
    return false;
  }
  g_numFunctionsForLocalVars = static_cast<int>(count);
  return true;
}

// Does nothing; the local names are freed only by the next Code_Variable_Read_Local_Names.
void FINALIZE_Code_Variable() {}
