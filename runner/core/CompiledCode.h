// The record through which the game's compiled code hands the runner its tables, filled by the
// compiled code's InitLLVM. The runner binds the slots and indices by name after loading the data file.
#pragma once

#include <cstdint>

#include "core/ScriptFunction.h"

class CInstance;
struct QZRValue;

// A variable the compiled code reads and writes through its slot (-1 until bound).
struct QZVarRecord {
  const char* pName;
  int32_t slot;
};

// A built-in the compiled code calls by index (-1 when the name is unknown).
struct QZFuncRecord {
  const char* pName;
  int32_t index;
};

// A script asset's record: its id starts as 100000 plus the code position and is rebound by name.
struct QZScriptRecord {
  const char* pName;
  int32_t id;
};

// Event and room-creation functions take (self, other); script functions also take the result,
// the argument count and the argument pointers, and return the result.
typedef void (*PFUNC_EVENT)(CInstance* self, CInstance* other);

struct QZCodeTriple {
  const char* pName;
  PFUNC_EVENT pFunc;          // a PFUNC_SCRIPT when the name marks a script
  QZScriptRecord* pScript;    // null for code that is no script asset
};

struct SLLVMVars {
  uint8_t* pWAD;                 // data file carried inside the compiled code, or null
  int32_t nWADFileLength;        // its length; used only with pWAD
  int32_t nGlobalVariables;
  int32_t nInstanceVariables;
  int32_t nCodeEntries;
  QZVarRecord** ppVars;          // null-terminated
  QZFuncRecord** ppFuncs;        // null-terminated
  QZCodeTriple* pCode;           // nCodeEntries entries, no terminator
  void* pCallStackHead;          // head of the compiled code's call-trace chain
};

// Provided by the game's compiled code (or by a test game in its place).
void InitLLVM(SLLVMVars* vars);
