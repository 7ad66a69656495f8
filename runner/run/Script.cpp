// Script assets; see Script.h.
#include "run/Script.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/Interpreter.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "run/Code.h"
#include "run/DataFile.h"
#include "run/MainLoop.h"

// Owned CCode of each global script that has been run, allocated for g_numGlobalScripts entries;
// only the first g_numPreparedGlobals are filled.
CCode** g_ppGlobalScripts = nullptr;

namespace {

// Can stay below g_numGlobalScripts when game_end stops the loop in Script_Prepare;
// FreeGlobalScripts deletes only this many.
int g_numPreparedGlobals = 0;

// Heap copy including the terminator, freed later with MemoryManager::Free. The text must not be
// null, so callers pass "" instead.
char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

void FreeGlobalScripts() {
  for (int i = 0; i < g_numPreparedGlobals; ++i) delete g_ppGlobalScripts[i];
  MemoryManager::Free(g_ppGlobalScripts);
  g_ppGlobalScripts = nullptr;
  g_numPreparedGlobals = 0;
}

// Deletes each script and frees its name, then zeroes the count, so a second call finds nothing to
// free.
void FreeTable() {
  for (int i = 0; i < Script_Main_number; ++i) {
    delete Script_Main_items[i];
    MemoryManager::Free(Script_Main_names[i]);
  }
  MemoryManager::Free(Script_Main_items);
  MemoryManager::Free(Script_Main_names);
  Script_Main_items = nullptr;
  Script_Main_names = nullptr;
  Script_Main_number = 0;
}

}  // namespace

CScript::~CScript() { Clear(); }

// m_pCode is owned and deleted here; m_pCompiled points into the shared compiled table and is only
// forgotten.
void CScript::Clear() {
  delete m_pCode;
  m_pCode = nullptr;
  m_pCompiled = nullptr;
  m_codeIndex = -1;
  m_subFunctionOffset = 0;
}

// The record holds the name's offset at byte 0 and the code index at byte 4. When the name cannot
// be read, the script is left untouched because Clear comes after the check.
bool CScript::LoadFromChunk(const uint8_t* record, const uint8_t* base) {
  (void)base;
  bool ok = true;
  const char* name = WAD_String(WAD_U32(record), ok);
  if (!ok) return false;
  Clear();
  m_pName = name;
  // This runner runs compiled code: the second word is always the code index.
  m_codeIndex = WAD_I32(record + 4);
  return true;
}

bool CScript::Compile() {
  // The top bit is masked off for the compiled table, e.g. 0x80000005 gives entry 5. The
  // interpreted path below keeps the full value.
  int index = m_codeIndex & 0x7FFFFFFF;
  if (g_fQZC) {
    if (!g_pLLVMVars || !g_pLLVMVars->pCode || index >= g_nLLVMCodeEntries) return false;
    m_pCompiled = &g_pLLVMVars->pCode[index];
    return true;
  }
  if (!g_fCodeInFile) return false;
  delete m_pCode;
  m_pCode = new CCode(m_codeIndex, false);
  return true;
}

void Script_Init() {
  if (Script_Main_items) rel_csol->Output("Script_Init called with Script_Main_number %d\n", Script_Main_number);
  FreeTable();
}

bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base) {
  if (length < 4) return false;
  uint32_t count = WAD_U32(chunk);
  // The count must fit the words after it: a length of 12 allows at most 2 record offsets.
  if (count > (length - 4) / 4) return false;
  FreeTable();
  // The old table is already freed, so a count of 0 leaves an empty table and succeeds.
  if (count == 0) return true;
  Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*) * count, __FILE__, __LINE__, true));
  Script_Main_names = static_cast<const char**>(MemoryManager::Alloc(sizeof(char*) * count, __FILE__, __LINE__, true));
  // The count is set before the loop, so an early false still leaves every filled slot where
  // FreeTable can reach it.
  Script_Main_number = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    bool ok = true;
    const uint8_t* record = WAD_Ref(WAD_U32(chunk + 4 + 4 * i), 8, ok);
    if (!ok) return false;
    // A null record leaves both the script and its name null; Script_Prepare skips such slots.
    if (!record) continue;
    CScript* script = new CScript();
    Script_Main_items[i] = script;
    if (!script->LoadFromChunk(record, base)) return false;
    Script_Main_names[i] = CopyText(script->m_pName ? script->m_pName : "");
  }
  return true;
}

bool Script_Prepare() {
  JS_SetupStandardBuiltinFunctionPrototype();
  for (int i = 0; i < Script_Main_number; ++i) {
    CScript* script = Script_Main_items[i];
    if (!script) continue;
    // The first script that fails to compile reports its name with the last code error, and
    // preparation stops.
    if (!script->Compile()) {
      const char* why = Code_Error_String && Code_Error_String->m_thing ? Code_Error_String->m_thing : "";
      QZError("COMPILATION ERROR in Script: %s\n%s", Script_Main_names[i], why);
      return false;
    }
  }

  // The global scripts run in file order with the global object as self and other; a game ended
  // by one of them (game_end) stops the rest.
  FreeGlobalScripts();
  if (g_numGlobalScripts > 0) {
    g_ppGlobalScripts = static_cast<CCode**>(
        MemoryManager::Alloc(sizeof(CCode*) * g_numGlobalScripts, __FILE__, __LINE__, true));
  }
  CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
  // New_Room is checked before each script, so a game_end in one global script keeps the rest from
  // running.
  for (int i = 0; i < g_numGlobalScripts && New_Room != ROOM_ENDGAME; ++i) {
    CCode* code = new CCode(g_pGlobalScripts[i], false);
    g_ppGlobalScripts[g_numPreparedGlobals++] = code;
    RValue scratch;
    RValue_SetUndefined(&scratch);
    ExecuteIt(global, global, code, &scratch, 0);
    FREE_RValue(&scratch);
  }
  return true;
}

void Script_Free() {
  rel_csol->Output("Script_Free called with %d and global %d\n", Script_Main_number, g_numPreparedGlobals);
  FreeTable();
  FreeGlobalScripts();
}

void FINALIZE_Script_Main() { Script_Free(); }

bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
  // Ids from 100000 up are shifted down, e.g. 100003 runs script 3.
  if (id >= 100000) id -= 100000;
  CScript* script = Script_Data(id);
  if (!script) return false;
  if (script->m_pCode) {
    VM::Exec(script->m_pCode, reinterpret_cast<QZObjectBase*>(self), reinterpret_cast<QZObjectBase*>(other), result,
             nullptr, argc, args, 0, nullptr);
    return true;
  }
  // A compiled entry without a function counts as performed and leaves the result as it was.
  if (!script->m_pCompiled || !script->m_pCompiled->pFunc) return true;
  // Argument pointers live on the stack for the usual few arguments.
  QZRValue* local[16];
  std::vector<QZRValue*> heap;
  QZRValue** pointers = local;
  // More than 16 arguments use a heap vector sized to argc, e.g. 20 arguments give a vector of 20
  // pointers.
  if (argc > 16) {
    heap.resize(argc);
    pointers = heap.data();
  }
  for (int i = 0; i < argc; ++i) pointers[i] = reinterpret_cast<QZRValue*>(&args[i]);
  auto fn = reinterpret_cast<PFUNC_SCRIPT>(reinterpret_cast<void (*)()>(script->m_pCompiled->pFunc));
  fn(self, other, *reinterpret_cast<QZRValue*>(result), argc, argc > 0 ? pointers : nullptr);
  return true;
}

// Runs the script on one instance as both self and other, and throws the result away.
void Script_PerformOn(int index, CInstance* instance) {
  RValue result;
  RValue_SetUndefined(&result);
  Script_Perform(index, instance, instance, 0, &result, nullptr);
  FREE_RValue(&result);
}
