// The script table and its lookups; see ScriptTable.h.
#include "core/ScriptTable.h"

#include <cstdio>
#include <cstring>

#include "core/CompiledCode.h"

int Script_Main_number = 0;
CScript** Script_Main_items = nullptr;
const char** Script_Main_names = nullptr;

namespace {
constexpr const char kScriptPrefix[] = "kql_Script_";
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;
}  // namespace

int Script_Find(const char* name) {
  if (!name) return -1;
  // Searching from the end means that, when two entries share a name, the later one is found.
  for (int i = Script_Main_number - 1; i >= 0; --i) {
    if (Script_Main_names[i] && !std::strcmp(Script_Main_names[i], name)) return i;
  }
  return -1;
}

int Script_Find_Id(const char* name) {
  if (!name) return -1;
  // snprintf cuts the prefixed form at 1023 characters, but the bare name is still compared in
  // full.
  char prefixed[1024];
  std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
  for (int i = Script_Main_number - 1; i >= 0; --i) {
    const char* n = Script_Main_names[i];
    // An entry matches under either form: a name "foo" stored at index 3 as "kql_Script_foo" or as
    // "foo" gives 100003.
    if (n && (!std::strcmp(n, prefixed) || !std::strcmp(n, name))) return 100000 + i;
  }
  return -1;
}

bool Script_Exists(int id) {
  // Both an id (100000 + index) and a bare index are accepted, so 100003 and 3 test the same
  // entry.
  if (id >= 100000) id -= 100000;
  return id >= 0 && id < Script_Main_number && Script_Main_items[id] != nullptr;
}

int Script_Number() { return Script_Main_number; }

const char* Script_Name(int index) {
  if (index < 0 || index >= Script_Main_number || !Script_Main_names[index]) return "<undefined>";
  return Script_Main_names[index];
}

const char* Script_Id_Name(int id) {
  if (id >= 100000) id -= 100000;
  const char* name = Script_Name(id);
  // "kql_Script_foo" gives "foo"; "<undefined>" and names without the prefix come back as they
  // are.
  if (!std::strncmp(name, kScriptPrefix, kScriptPrefixLength)) return name + kScriptPrefixLength;
  return name;
}

CScript* Script_FindCallQZC(void* function) {
  // The scan runs forward, so the first entry whose compiled function matches wins; entries
  // without a compiled entry are skipped.
  for (int i = 0; i < Script_Main_number; ++i) {
    CScript* s = Script_Main_items[i];
    if (s && s->m_pCompiled && reinterpret_cast<void*>(s->m_pCompiled->pFunc) == function) return s;
  }
  return nullptr;
}

