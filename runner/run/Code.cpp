// Code entries and their execution; see Code.h.
#include "run/Code.h"

#include <cstring>

#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "run/VariableGlobalBuiltIn.h"
#include "core/Interpreter.h"
#include "run/CodeTables.h"
#include "run/DataFile.h"
#include "run/DebugInfoTexts.h"
#include "run/VMBuffer.h"

// The head of a singly linked list of every live entry and its count, kept by the constructor and
// destructor.
CCode* CCode::ms_pFirst = nullptr;
int CCode::ms_count = 0;

// The top bit of index is dropped, so 0x80000005 gives m_index 5; special selects kind 2,
// otherwise 1.
CCode::CCode(int index, bool special) : m_kind(special ? 2 : 1), m_index(index & 0x7FFFFFFF) {
  m_value.v64 = 0;
  m_value.flags = 0;
  m_value.kind = VALUE_UNSET;
  // A compiled function is taken only when compiled code is enabled, its table exists and the
  // index lies below the table's count; otherwise the entry may fall back to byte code.
  if (g_fQZC && g_pLLVMVars && g_pLLVMVars->pCode && m_index < g_nLLVMCodeEntries) {
    m_pCompiled = &g_pLLVMVars->pCode[m_index];
    m_pName = m_pCompiled->pName;
    // The fixed lengths 10 and 16 are the prefix lengths, so any name beginning with either prefix
    // selects the script calling convention.
    if (m_pName && (!std::strncmp(m_pName, "kql_Script", 10) || !std::strncmp(m_pName, "kql_GlobalScript", 16)))
      m_scriptConvention = 1;
  } else if (!g_fQZC || g_fCodeInFile) {
    // An entry without a compiled function runs the data file's byte code, when it has some.
    LoadByteCode(index);
  }
  // New entries are pushed at the head, so the list runs from newest to oldest.
  m_pNext = ms_pFirst;
  ms_pFirst = this;
  ++ms_count;
}

void CCode::LoadByteCode(int createdWith) {
  if (g_pCodeChunk == nullptr || static_cast<uint32_t>(m_index) >= g_nQZCodeInFile) return;
  bool ok = true;
  // The record's offset is read from the CODE chunk's table (entry m_index after the 4-byte
  // count). The record must offer at least 8 bytes: its name offset and its code length.
  const uint8_t* record = WAD_Ref(WAD_U32(g_pCodeChunk + 4 + 4 * static_cast<uint32_t>(m_index)), 8, ok);
  if (record == nullptr) return;
  const char* name = WAD_String(WAD_U32(record), ok);
  if (!ok) return;
  int32_t length = WAD_I32(record + 4);
  const uint8_t* code = record + 8;
  uint32_t argWord = 0;
  if (g_subFunctionsOption) {
    // Newer layout: {locals, argument word, code offset from +12, start offset}.
    if (WAD_Ref(static_cast<uint32_t>(record - g_pWADBaseAddress), 20, ok) == nullptr || !ok) return;
    // The first word after the length packs the local count in its low 16 bits and the argument
    // word in its high 16 bits.
    m_locals = static_cast<uint16_t>(WAD_U32(record + 8) & 0xFFFF);
    argWord = WAD_U32(record + 8) >> 16;
    // The code offset is relative to record + 12, so a word of -100 places the code at record -
    // 88.
    code = record + 12 + WAD_I32(record + 12);
    m_startOffset = WAD_I32(record + 16);
    // A nonzero start offset also makes ExecuteIt's compiled-call test see a script convention,
    // though byte code is dispatched before that test is reached.
    m_scriptConvention = m_startOffset;
  }
  // The code must lie inside the file; the interpreter refuses a block it cannot decode.
  if (length < 0 || !WAD_InFile(code, static_cast<size_t>(length))) return;
  m_pName = name;
  // Only the low 13 bits count as arguments: an argument word of 0x2003 gives 3 arguments and
  // leaves 0x2000 for the flags.
  m_args = static_cast<uint16_t>(argWord & 0x1FFF);
  // A negative createdWith carries its top bit into the flags: 0x80000002 with argument word
  // 0x2003 gives 0x80002000.
  m_codeFlags = (static_cast<uint32_t>(createdWith) & 0x80000000u) | (argWord & 0xE000);
  m_pVMCode = new VMBuffer(code, length, m_locals, static_cast<int>(argWord));
  if (const char* source = GetDebugSource(m_index)) m_pText = source;
  if (const uint8_t* debug = GetDebugInfo(m_index)) {
    int32_t words = WAD_I32(debug);
    // The debug block is a word count followed by that many 4-byte words; a count of zero or less
    // gives an empty buffer.
    m_pVMDebugInfo = new VMBuffer(debug + 4, words > 0 ? 4 * words : 0, 0, 0);
  }
}

// Walks the list with a pointer to each link so the head and inner nodes unlink the same way; the
// cost grows with the number of live entries.
CCode::~CCode() {
  for (CCode** p = &ms_pFirst; *p; p = &(*p)->m_pNext) {
    if (*p == this) {
      *p = m_pNext;
      break;
    }
  }
  --ms_count;
  FREE_RValue(&m_value);
  delete m_pVMCode;
  delete m_pVMDebugInfo;
}

bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  (void)flags;
  // The error flag is cleared before anything else, so even a null entry leaves it false.
  Code_Error_Occured = false;
  if (!code) return true;
  if (code->m_kind == 3) {
    FREE_RValue(result);
    // The old result is freed before copying, so whatever it held is released rather than
    // overwritten.
    COPY_RValue(result, &code->m_value);
    return true;
  }
  // Byte code is checked before compiled code, so an entry with a non-empty block runs in the
  // interpreter even if it also has a compiled function.
  if (code->m_pVMCode != nullptr && code->m_pVMCode->size > 0) {
    VM::Exec(code, reinterpret_cast<QZObjectBase*>(self), reinterpret_cast<QZObjectBase*>(other), result, nullptr,
             g_ArgumentCount, Argument, flags, nullptr);
    return true;
  }
  const QZCodeTriple* compiled = code->m_pCompiled;
  if (compiled && compiled->pFunc) {
    // Script-convention functions receive the result and an empty argument list; other compiled
    // functions take only self and other, leaving result untouched.
    if (code->m_scriptConvention) {
      auto fn = reinterpret_cast<PFUNC_SCRIPT>(reinterpret_cast<void (*)()>(compiled->pFunc));
      fn(self, other, *reinterpret_cast<QZRValue*>(result), 0, nullptr);
    } else {
      compiled->pFunc(self, other);
    }
  }
  return true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  return ExecuteIt(self, other, code, result, flags);
}

// Runs through the same path as Code_Execute; the entry's kind alone decides how it runs.
bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
  return ExecuteIt(self, other, code, result, flags);
}

// ---- The code-entry table -------------------------------------------------------------------

CCode** g_ppCodeEntries = nullptr;
int g_nCodeEntries = 0;
int g_nCodeCurrEntry = 0;

int Code_CreateEntry(unsigned index, bool special) {
  if (g_nCodeCurrEntry >= g_nCodeEntries) {
    // With no compiled entries the first growth computes 0 and the next line raises it to 1; after
    // that capacity grows 1, 2, 3, 5, 8.
    int capacity = g_nCodeEntries == 0 && g_nLLVMCodeEntries > 0 ? g_nLLVMCodeEntries : (3 * g_nCodeEntries + 1) / 2;
    if (capacity <= g_nCodeCurrEntry) capacity = g_nCodeCurrEntry + 1;
    g_ppCodeEntries = static_cast<CCode**>(
        MemoryManager::ReAlloc(g_ppCodeEntries, sizeof(CCode*) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
    // New slots are nulled so positions never hold stale pointers.
    for (int i = g_nCodeEntries; i < capacity; ++i) g_ppCodeEntries[i] = nullptr;
    g_nCodeEntries = capacity;
  }
  bool hasCode = g_fQZC || g_fCodeInFile;
  // A null entry still takes a position, so positions stay aligned with the records that name
  // them.
  g_ppCodeEntries[g_nCodeCurrEntry] = (index == 0xFFFFFFFFu || !hasCode) ? nullptr : new CCode(static_cast<int>(index), special);
  return g_nCodeCurrEntry++;
}

CCode* Code_GetEntry(int position) {
  return (position >= 0 && position < g_nCodeCurrEntry) ? g_ppCodeEntries[position] : nullptr;
}

// Deletes every entry, then resets all three globals so a later Code_CreateEntry starts from an
// empty table.
void Code_FreeEntries() {
  for (int i = 0; i < g_nCodeCurrEntry; ++i) delete g_ppCodeEntries[i];
  MemoryManager::Free(g_ppCodeEntries);
  g_ppCodeEntries = nullptr;
  g_nCodeEntries = 0;
  g_nCodeCurrEntry = 0;
}
