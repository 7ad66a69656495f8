// The tables the game's compiled code hands to the runner: the variable and built-in records of the
// helper layer, and the code table, in the order the data-file recipe gives every code entry its
// index (assets/GameCode.h). InitLLVM (GameMain.cpp) hands them over; tests fill a record directly.
#include <iterator>

#include "GameApi.h"
#include "GameTables.h"
#include "assets/GameCode.h"

namespace {

// Script functions sit in the table in the event shape; the runner calls them with the script
// convention, which their names announce.
template <PFUNC_SCRIPT fn>
PFUNC_EVENT AsEntry() {
  return reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(fn));
}

#define KQL_ENTRY_PRECREATE(o) {"kql_Object_" #o "_PreCreate_0", kql_Object_##o##_PreCreate_0, nullptr},
#define KQL_ENTRY_EVENT(o, type, n) {"kql_Object_" #o "_" #type "_" #n, kql_Object_##o##_##type##_##n, nullptr},
#define KQL_ENTRY_COLLISION(o, other) {"kql_Object_" #o "_Collision_" #other, kql_Object_##o##_Collision_##other, nullptr},
#define KQL_ENTRY_ROOM(r) {"kql_Room_" #r "_Create", kql_Room_##r##_Create, nullptr},
#define KQL_ENTRY_ASSET(a) {"kql_GlobalScript_" #a, AsEntry<kql_GlobalScript_##a>(), nullptr},
#define KQL_ENTRY_SCRIPT(a, n) {"kql_Script_" #n, AsEntry<kql_Script_##n>(), nullptr},
#define KQL_ENTRY_CONSTRUCTOR(owner, n) KQL_ENTRY_SCRIPT(owner, n)
#define KQL_ENTRY_GLOBAL(n) {"kql_GlobalScript_" #n, AsEntry<kql_GlobalScript_##n>(), nullptr},

QZCodeTriple g_code[] = {
    TOLVIC_OBJECTS(KQL_ENTRY_PRECREATE)
    TOLVIC_EVENTS(KQL_ENTRY_EVENT, KQL_ENTRY_COLLISION)
    TOLVIC_ROOM_CODE(KQL_ENTRY_ROOM)
    TOLVIC_DEMO_ROOM_CODE(KQL_ENTRY_ROOM)
    TOLVIC_SCRIPT_ASSETS(KQL_ENTRY_ASSET)
    TOLVIC_SCRIPTS(KQL_ENTRY_SCRIPT)
    TOLVIC_CONSTRUCTORS(KQL_ENTRY_CONSTRUCTOR)
    TOLVIC_GLOBAL_SCRIPTS(KQL_ENTRY_GLOBAL)
};

#define KQL_COUNT_GLOBAL(n) +1
constexpr int kNumberedGlobals = 0 TOLVIC_GLOBAL_SCRIPTS(KQL_COUNT_GLOBAL);

// Every entry but the numbered global scripts has a script record, named like its function; its
// id starts as 100000 plus the entry's position and is rebound by name once the data file is in.
QZScriptRecord g_records[std::size(g_code)];

}  // namespace

void GameTables_Fill(SLLVMVars* vars) {
  vars->pWAD = nullptr;
  vars->nWADFileLength = 0;
  kql::FillBindingTables(vars);
  const int count = static_cast<int>(std::size(g_code));
  for (int i = 0; i < count - kNumberedGlobals; ++i) {
    g_records[i] = QZScriptRecord{g_code[i].pName, 100000 + i};
    g_code[i].pScript = &g_records[i];
  }
  vars->nCodeEntries = count;
  vars->pCode = g_code;
  vars->pCallStackHead = nullptr;
}
