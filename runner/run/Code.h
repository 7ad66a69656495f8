// Code entries: one runnable piece of game code (a compiled function of the game, a byte-code
// block for the interpreter, or a constant value) and ExecuteIt, which runs one.
//
// An entry takes its function from the compiled code's table (SLLVMVars) by index; a runner
// without compiled code makes it a byte-code entry over the data file's CODE record instead, which
// ExecuteIt hands to the interpreter (core/Interpreter.h). Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CInstance;
class QZObjectBase;
struct QZCodeTriple;
struct VMBuffer;

class CCode {
 public:
  // kind 1 + special; the compiled code's entry at (index & 0x7FFFFFFF) when there is one.
  CCode(int index, bool special);
  ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  const char* GetText() const { return m_pText; }

  int32_t m_kind;                   // 1 ordinary, 2 special, 3 constant value
  int32_t m_refFlag = 1;
  RValue m_value;                   // the constant of a kind-3 entry (unset otherwise)
  const char* m_pText = "";
  const char* m_pName = nullptr;
  int32_t m_index;
  const QZCodeTriple* m_pCompiled = nullptr;
  int32_t m_scriptConvention = 0;   // the compiled function takes script arguments
  CCode* m_pNext = nullptr;         // the list of all entries
  // Byte code (owned; null for compiled entries): the block, the debug-info pairs, the
  // local-variable count, the argument count (low 13 bits), the flags (the created value's top bit
  // or'ed with the record's top three argument-word bits) and where the entry starts in the block.
  VMBuffer* m_pVMCode = nullptr;
  VMBuffer* m_pVMDebugInfo = nullptr;
  uint16_t m_locals = 0;
  uint16_t m_args = 0;
  uint32_t m_codeFlags = 0;
  int32_t m_startOffset = 0;
  QZObjectBase* m_pStatic = nullptr;  // the static variables' object, made on first use

  // Makes the entry a byte-code entry over its CODE record (createdWith: the value the entry was
  // made with, whose top bit is a code flag); nothing when the record is missing or damaged.
  void LoadByteCode(int createdWith);

  static CCode* ms_pFirst;          // head of the list of all entries
  static int ms_count;
};

// Runs a code entry with self and other; result receives a script's result. Always true.
bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);

// ---- The code-entry table -------------------------------------------------------------------
// Entries made for code that data-file records name by code id (room creation code, instance
// creation and pre-create code). The table owns its entries.
extern CCode** g_ppCodeEntries;
extern int g_nCodeEntries;     // capacity
extern int g_nCodeCurrEntry;   // used count

// Appends an entry for the code id and returns its position; id 0xFFFFFFFF (-1), or a game whose
// code is neither compiled nor in the data file, appends a null entry. Grows to the compiled
// code's count the first time, then to (3 x capacity + 1) / 2.
int Code_CreateEntry(unsigned index, bool special);
// The entry at a position; null for a null entry or a position outside the used count.
CCode* Code_GetEntry(int position);
// Deletes every entry and frees the table.
void Code_FreeEntries();
