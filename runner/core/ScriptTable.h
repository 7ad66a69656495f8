// The script table: one entry per script asset (its name, its compiled function or byte-code
// entry), filled by the data-file loader at start-up, and the lookups by name, index and id that
// the built-in table, the call bridges and the method built-ins use. A script's id is its index +
// 100000. Loading and preparing the entries belongs to the loader (run/Script.h). Main thread only.
#pragma once

#include <cstdint>

class CCode;
struct QZCodeTriple;

// One entry. The loader (run/Script.cpp) defines the members that read, compile and free it.
class CScript {
 public:
  CScript() = default;
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // record: {name reference, code index}; false when the name is outside the file.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* base);
  // Takes the script's compiled function (by code index); false when there is none.
  bool Compile();
  CCode* GetCode() const { return m_pCode; }
  void Clear();

  CCode* m_pCode = nullptr;                  // byte-code entry (owned; null for compiled scripts)
  const QZCodeTriple* m_pCompiled = nullptr; // the compiled function's entry
  int32_t m_codeIndex = -1;
  const char* m_pName = nullptr;             // in the data file
  int32_t m_subFunctionOffset = 0;
};

extern int Script_Main_number;
extern CScript** Script_Main_items;
extern const char** Script_Main_names;      // the names (copies), parallel to the table

int Script_Find(const char* name);          // the last script with that exact name, or -1
int Script_Find_Id(const char* name);       // 100000 + index, matching name or "kql_Script_<name>"
bool Script_Exists(int id);
// The entry at index, or null outside the table (inline: every script call of the interpreter asks).
inline CScript* Script_Data(int index) {
  // (One unsigned comparison tests both ends: a negative index wraps past any count.)
  const auto at = static_cast<unsigned>(index);
  return at < static_cast<unsigned>(Script_Main_number) ? Script_Main_items[at] : nullptr;
}
int Script_Number();
const char* Script_Name(int index);         // "<undefined>" when none
const char* Script_Id_Name(int id);         // without a "kql_Script_" prefix
CScript* Script_FindCallQZC(void* function);
