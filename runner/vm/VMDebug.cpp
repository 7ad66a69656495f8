// The breakpoint table, the stepping test, the breakpoint trap, the source-line lookup of byte
// code and the names of the code a frame runs; see VMDebug.h and core/Interpreter.h
// (VM::DebugInfo, DebugLineNumber, DebugLine, VM_RunningCode).
#include "vm/VMDebug.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "core/UTF8.h"
#include "run/Code.h"
#include "run/Function_GameRoom.h"
#include "vm/VM.h"

const char* g_SingleStepCurrentScript = nullptr;
int g_SingleStepCurrentLine = -1;
int g_SingleStepRetCount = 0;
bool g_DoSingleStep = false;

namespace {

// An all-ones address marks a free entry, so GetBreakpoint(kFree) returns the first free one.
uint32_t* const kFree = reinterpret_cast<uint32_t*>(~uintptr_t{0});
constexpr int kSearched = VM_BREAKPOINTS - 1;  // the set, clear and get operations see 255 entries

VMBreakpoint g_breakpoints[VM_BREAKPOINTS];

// The default evaluator returns 1.0, above the 0.5 threshold, so every condition stops.
double ConditionHolds(const uint8_t*, uint32_t) { return 1.0; }
void NoMessageLoop() {}

}  // namespace

double (*Debug_ExecuteBreakCondition)(const uint8_t*, uint32_t) = ConditionHolds;
void (*DebuggerMessageLoop)() = NoMessageLoop;

namespace VM {

void ResetBreakpoints() {
  for (VMBreakpoint& b : g_breakpoints) {
    MemoryManager::Free(b.pCondition);
    b = {0, kFree, 0, nullptr};
  }
}

VMBreakpoint* GetBreakpoint(unsigned int* pWord) {
  for (int i = 0; i < kSearched; ++i)
    if (g_breakpoints[i].pWord == pWord) return &g_breakpoints[i];
  return nullptr;
}

void SetBreakpoint(unsigned int* pWord, unsigned int conditionLength, unsigned char* pCondition) {
  if (GetBreakpoint(pWord) != nullptr) return;
  VMBreakpoint* entry = GetBreakpoint(kFree);
  if (entry == nullptr) return;
  entry->pWord = pWord;
  // The word is copied as it stands now, so breakpoints must be set while the breakpoint words are
  // lifted, or the saved word would be a breakpoint word.
  std::memcpy(&entry->savedWord, pWord, 4);
  // A null condition stores length 0, and a zero length stores no copy even with a pointer.
  entry->conditionLength = pCondition != nullptr ? conditionLength : 0;
  entry->pCondition = nullptr;
  if (entry->conditionLength > 0) {
    entry->pCondition = static_cast<uint8_t*>(MemoryManager::Alloc(conditionLength, __FILE__, __LINE__, false));
    std::memcpy(entry->pCondition, pCondition, conditionLength);
  }
}

void ClearBreakpoint(unsigned int* pWord) {
  VMBreakpoint* entry = GetBreakpoint(pWord);
  if (entry == nullptr) return;
  MemoryManager::Free(entry->pCondition);
  *entry = {0, kFree, 0, nullptr};
}

void WriteBreakpointsToMemory() {
  if (g_DebuggerRestartingGame) return;
  for (VMBreakpoint& b : g_breakpoints)
    if (b.pWord != kFree) std::memcpy(b.pWord, &VM_BREAKPOINT_WORD, 4);
}

void ClearBreakpointsFromMemory() {
  for (int i = VM_BREAKPOINTS - 1; i >= 0; --i)
    if (g_breakpoints[i].pWord != kFree) std::memcpy(g_breakpoints[i].pWord, &g_breakpoints[i].savedWord, 4);
}

}  // namespace VM

int VM_CallDepth() {
  int depth = 0;
  // Each frame counts its retCount plus itself: two frames with retCount 0 and 2 give a depth of
  // 4.
  for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev) depth += e->retCount + 1;
  return depth;
}

bool VM_StepHere(VMExec* exec) {
  // With no step pending (step type below zero) nothing is looked up, and only an already set
  // g_DoSingleStep can stop here.
  const VMRunningCode running = g_DebugStepType >= 0 ? VM_RunningCode(exec) : VMRunningCode{};
  if (running.source != nullptr) {
    int line = VM::DebugLineNumber(VM::DebugInfo(running.debugInfo, exec->curOffs), running.source, nullptr);
    if (running.source != g_SingleStepCurrentScript || line != g_SingleStepCurrentLine) {
      int depth = VM_CallDepth();
      // Type 0 stops on any new line or script; type 1 only at the same or a shallower depth; type
      // 2 also needs a different source text.
      if (g_DebugStepType == 0 || (g_DebugStepType == 1 && depth <= g_SingleStepRetCount) ||
          (g_DebugStepType == 2 && running.source != g_SingleStepCurrentScript && depth <= g_SingleStepRetCount))
        g_DoSingleStep = true;
    }
  }
  if (!g_DoSingleStep) return false;
  // The step is consumed: the flag and the step type are cleared before returning true.
  g_DoSingleStep = false;
  g_DebugStepType = -1;
  g_pCurrentExec = exec;
  return true;
}

unsigned char* VM_BreakpointTrap(unsigned char* sp, VMExec* exec, bool fromTable) {
  bool stop = true;
  // The trap word is the instruction at curOffs (a trap word written into the code may carry an
  // operand, so offs need not be 4 past it).
  const int32_t trapOffs = exec->curOffs;
  auto* word = reinterpret_cast<uint32_t*>(exec->pCode + trapOffs);
  if (g_isVesk) {
    if (VMBreakpoint* entry = VM::GetBreakpoint(word); entry != nullptr && entry->pCondition != nullptr) {
      double value = Debug_ExecuteBreakCondition(entry->pCondition, entry->conditionLength);
      // A condition that raised an error clears the error flag and stops anyway, since stop stays
      // true.
      if (Code_Error_Occured)
        Code_Error_Occured = false;
      else
        stop = value > 0.5;
    }
  }
  // From the handler table the trap rereads the covered word at the trap's own offset.
  if (fromTable) exec->offs = trapOffs;
  // All breakpoint words are lifted so the debugger sees and runs the original code; they are
  // written back after the covered instruction.
  VM::ClearBreakpointsFromMemory();
  if (stop && g_pServer != nullptr) DebuggerMessageLoop();
  const uint8_t* at = exec->pCode + exec->offs;
  uint32_t saved;
  std::memcpy(&saved, at, 4);
  // Bit 30 marks an operand that follows the word: with type bits 2 the offset advances by 4 plus
  // g_paramSize[2].
  exec->offs += 4 + ((saved & 0x40000000u) ? g_paramSize[(saved >> 16) & 0xF] : 0);
  g_pCurrentExec = exec;
  // A trap word that no breakpoint covers (one written into the code itself) is not run again:
  // it would trap forever.
  const bool trapAgain = saved >= 0xFF000000u && (saved & 0xFFFF) == 0;
  unsigned char* result = trapAgain ? sp : g_instructions[(saved >> 24) & 0x1F](saved, sp, at + 4, exec);
  g_pCurrentExec = exec;
  VM::WriteBreakpointsToMemory();
  return result;
}

// ---- Source lines ------------------------------------------------------------------------------

namespace {

struct LineRecord {
  int32_t start;  // character index of the newline before the line (0 for line 1)
  int32_t line;
  char* file;     // from the last "#line" directive, or null
};

// The line table of one source text.
struct SScriptCacheInfo {
  int32_t count = 0;
  int64_t length = 0;
  LineRecord* records = nullptr;
};

// Keyed by the source text's address, not its contents; tables are built once and kept.
CHashMap<const void*, SScriptCacheInfo*, 7>* g_scriptSourceLookup = nullptr;

SScriptCacheInfo* BuildLines(const char* source) {
  auto* info = new SScriptCacheInfo();
  info->length = static_cast<int64_t>(std::strlen(source));
  int newlines = 0;
  for (const char* p = source; *p != '\0'; ++p) newlines += *p == '\n';
  info->count = newlines + 1;
  // One record per line plus a closing record, so the search can always read records[mid + 1].
  info->records = new LineRecord[static_cast<size_t>(info->count) + 1];
  info->records[0] = {0, 1, nullptr};
  int n = 1;
  int current = 1;
  char* file = nullptr;
  int32_t index = 0;
  // index counts UTF-8 characters, not bytes, matching the character positions LineText counts.
  for (const char* p = source; *p != '\0'; ++index) {
    unsigned c = utf8_extract_char(&p);
    if (c != '\n') continue;
    // A directive starts at the second character of the line after this newline.
    const char* line = p;
    if (line[0] != '\0' && line[0] != '\n' && std::strncmp(line + 1, "#line ", 6) == 0) {
      const char* q = line + 7;
      const char* end = q;
      while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) ++end;
      // Each directive gets its own name buffer, shared by every later record until the next
      // directive.
      file = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(end - q) + 1, __FILE__, __LINE__, false));
      std::memcpy(file, q, static_cast<size_t>(end - q));
      file[end - q] = '\0';
      while (*end == ' ' || *end == '\t') ++end;
      current = std::atoi(end) - 1;
    }
    if (n <= newlines) info->records[n++] = {index, current + 1, file};
    ++current;
  }
  // The closing record starts at the total character count, bounding the last line.
  info->records[n] = {index, current, nullptr};
  info->count = n;
  return info;
}

SScriptCacheInfo* LinesOf(const char* source) {
  if (g_scriptSourceLookup == nullptr) g_scriptSourceLookup = new CHashMap<const void*, SScriptCacheInfo*, 7>();
  if (SScriptCacheInfo** found = g_scriptSourceLookup->Find(source)) return *found;
  SScriptCacheInfo* info = BuildLines(source);
  g_scriptSourceLookup->Insert(source, info);
  return info;
}

char g_lineText[256];

// Pairs are 8 bytes each; the last in-order pair at or before offset wins: with pairs at 0, 12 and
// 40, offset 20 gives the pair at 12.
VMDebugInfo* FindPair(VMBuffer* debugInfo, int offset) {
  if (debugInfo == nullptr || debugInfo->size < 8) return nullptr;
  auto* pairs = reinterpret_cast<VMDebugInfo*>(debugInfo->pCode);
  const int n = debugInfo->size / 8;
  if (pairs[0].codeOffset > offset) return nullptr;
  int i = 0;
  // Pairs are sorted by code offset; a pair out of order ends the scan.
  while (i + 1 < n && pairs[i + 1].codeOffset <= offset && pairs[i + 1].codeOffset >= pairs[i].codeOffset) ++i;
  return &pairs[i];
}

int LineNumber(VMDebugInfo* pair, const char* source, char** file) {
  if (pair == nullptr || source == nullptr) return -1;
  SScriptCacheInfo* info = LinesOf(source);
  if (info->count < 1) return -1;
  int lo = 0, hi = info->count - 1;
  const int pos = pair->sourcePos;
  // Binary search for the record whose range [start, next start) holds the source position.
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (pos < info->records[mid].start) {
      hi = mid - 1;
    } else if (pos >= info->records[mid + 1].start) {
      lo = mid + 1;
    } else {
      // The caller owns the duplicated file name.
      if (file != nullptr && info->records[mid].file != nullptr) *file = QZStrDup(info->records[mid].file);
      return info->records[mid].line;
    }
  }
  return -1;
}

// The text goes into one static buffer, cut to 255 bytes and overwritten by the next call.
const char* LineText(VMDebugInfo* pair, const char* source) {
  if (pair == nullptr || source == nullptr) return "<unknown source line>";
  int characters = 0;
  for (const char* p = source; *p != '\0'; ++characters) utf8_extract_char(&p);
  // A position past the end is clamped to the last character.
  int n = pair->sourcePos <= characters ? pair->sourcePos : characters - 1;
  const char* p = source;
  const char* lineStart = source;
  for (int i = 0; i < n && *p != '\0'; ++i) {
    if (utf8_extract_char(&p) == '\n') lineStart = p;
  }
  size_t len = 0;
  while (lineStart[len] != '\0' && lineStart[len] != '\n' && len < sizeof g_lineText - 1) ++len;
  std::memcpy(g_lineText, lineStart, len);
  g_lineText[len] = '\0';
  return g_lineText;
}

// A code entry's name, its source text (none when empty) and its debug-info pairs.
VMRunningCode CodeNames(const CCode* code) {
  const char* text = code->GetText();
  return {code->m_pName, text != nullptr && text[0] != '\0' ? text : nullptr, code->m_pVMDebugInfo};
}

}  // namespace

// Installs the lookups above into the interpreter's debug hooks.
void VM_InstallDebugInfo() {
  g_Interpreter.CodeNames = CodeNames;
  g_Interpreter.DebugInfo = FindPair;
  g_Interpreter.DebugLineNumber = LineNumber;
  g_Interpreter.DebugLine = LineText;
}
