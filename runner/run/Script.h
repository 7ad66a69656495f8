// Script assets: the table read from the data file's "SCPT" chunk, their preparation at start-up
// (which also runs the game's global scripts from "GLOB"), the lookups by name and id that the
// built-in table and the call bridges use, and Script_Perform. A script's id is its index +
// 100000. Script names point into the data file. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CCode;
class CInstance;
struct QZCodeTriple;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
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
extern CCode** g_ppGlobalScripts;          // code entries of the global scripts run at start-up

void Script_Init();
// Fills the table from the chunk; false when it is too short or refers outside the file.
bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base);
// Compiles every script, then runs the global scripts in order while the game has not ended.
bool Script_Prepare();
void Script_Free();
void FINALIZE_Script_Main();

int Script_Find(const char* name);          // the last script with that exact name, or -1
int Script_Find_Id(const char* name);       // 100000 + index, matching name or "kql_Script_<name>"
bool Script_Exists(int id);
CScript* Script_Data(int index);
int Script_Number();
const char* Script_Name(int index);         // "<undefined>" when none
const char* Script_Id_Name(int id);         // without a "kql_Script_" prefix
CScript* Script_FindCallQZC(void* function);

// Runs script id (or index) on self with argc arguments; false for a bad id.
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
