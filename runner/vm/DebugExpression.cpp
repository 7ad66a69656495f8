// Watches and breakpoint conditions: reading the IDE's compiled expressions and running them; see
// DebugExpression.h.
#include "vm/DebugExpression.h"

#include <cstring>

#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/Interpreter.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "run/Code.h"
#include "run/Instance.h"
#include "run/VMBuffer.h"
#include "vm/VMDebug.h"

// Set to the running expression's strings only while Debug_EvaluateExpression runs its code, then
// reset to null and 0.
char** g_ppDebugPatchStrings = nullptr;
uint32_t g_DebugPatchStringCount = 0;

namespace {

// Written over the word just before each string reference in the expression's code.
constexpr uint32_t kPatchStringPush = 0xC0070000u;
// The low 27 bits of a variable use's word hold the variable id; the high bits are kept when the
// id is patched in.
constexpr uint32_t kVariableIdBits = 0x07FFFFFFu;

// Reads within bytes[0, size) from *pos.
class Reader {
 public:
  Reader(const uint8_t* bytes, uint32_t size, uint32_t* pos) : m_bytes(bytes), m_size(size), m_pos(pos) {}
  bool U32(uint32_t* out) {
    // The second test catches a position past the end, where m_size - *m_pos would wrap to a huge
    // unsigned value and pass the first test.
    if (m_size - *m_pos < 4 || *m_pos > m_size) return false;
    std::memcpy(out, m_bytes + *m_pos, 4);
    *m_pos += 4;
    return true;
  }
  bool Bytes(uint32_t n, const uint8_t** out) {
    // n is compared with the bytes left rather than pos + n being compared with the size, as pos +
    // n could overflow 32 bits.
    if (*m_pos > m_size || n > m_size - *m_pos) return false;
    *out = m_bytes + *m_pos;
    *m_pos += n;
    return true;
  }
  // u32 n, then n bytes ending with the text's zero.
  bool String(const char** out) {
    uint32_t n = 0;
    const uint8_t* text = nullptr;
    // A zero length or a last byte that isn't zero is rejected, so the text ends within the
    // request and can be used as a C string.
    if (!U32(&n) || !Bytes(n, &text) || n == 0 || text[n - 1] != 0) return false;
    *out = reinterpret_cast<const char*>(text);
    return true;
  }

 private:
  const uint8_t* m_bytes;
  uint32_t m_size;
  uint32_t* m_pos;
};

// The 32-bit code word at offset, when it lies inside the code.
uint8_t* Word(VMBuffer* code, int64_t offset) {
  // The whole word must fit: with a code size of 16, offset 12 is accepted and offset 13 gives
  // null.
  return offset >= 0 && offset + 4 <= code->size ? code->pCode + offset : nullptr;
}

CInstance* g_pDummyInstance = nullptr;

CInstance* DummyInstance() {
  static uint32_t generation = 0;
  // A new instance is made when none exists yet or when g_globalObjectsGeneration has changed
  // since the last one was made.
  if (g_pDummyInstance == nullptr || generation != g_globalObjectsGeneration) {
    g_pDummyInstance = CInstance::Alloc(0.0f, 0.0f, 0, 0, false);
    AddGlobalObject(g_pDummyInstance);  // a root: it lives to the end of the run
    generation = g_globalObjectsGeneration;
  }
  return g_pDummyInstance;
}

}  // namespace

DebugExpression::~DebugExpression() {
  if (code != nullptr) {
    code->freeBuffer();
    delete code;  // frees its copy of the code bytes
  }
  // stringCount counts only fully copied strings, so a partly read string table frees just what
  // was allocated.
  for (uint32_t i = 0; i < stringCount; ++i) MemoryManager::Free(strings[i]);
  MemoryManager::Free(strings);
}

// The request holds the code's length and bytes, then variable groups (name, then type and offset
// per use), functions (name, then offsets), strings and string references. It returns false on a
// truncated field. It returns true with valid false when a patch lands outside the code or a type
// is out of range. The code is copied because the patches write into it.
bool Debug_ReadExpression(const uint8_t* bytes, uint32_t size, uint32_t* pos, bool functionWordAfter,
                          DebugExpression* out) {
  Reader in(bytes, size, pos);
  bool inside = true;  // every patch lands inside the code
  uint32_t length = 0;
  const uint8_t* code = nullptr;
  if (!in.U32(&length) || !in.Bytes(length, &code)) return false;
  // The code size is rounded down to a multiple of 4 (length 10 gives 8), so Word never reaches
  // the 4 spare bytes.
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(length + 4, __FILE__, __LINE__, true));
  std::memcpy(copy, code, length);
  out->code = new VMBuffer(copy, static_cast<int>(length & 0x7FFFFFFCu), 0, 0);
  out->code->ownsCode = true;

  uint32_t groups = 0;
  if (!in.U32(&groups)) return false;
  for (uint32_t g = 0; g < groups; ++g) {
    const char* name = nullptr;
    uint32_t uses = 0;
    if (!in.String(&name) || !in.U32(&uses)) return false;
    for (uint32_t u = 0; u < uses; ++u) {
      uint32_t type = 0, offset = 0;
      if (!in.U32(&type) || !in.U32(&offset)) return false;
      // A variable's id goes in the word after the one at offset.
      uint8_t* word = Word(out->code, static_cast<int64_t>(offset) + 4);
      if (word == nullptr || type > eVT_BuiltIn) {
        inside = false;
        continue;
      }
      const int id = New_Code_Variable_Find(name, static_cast<EVariableType>(type));
      uint32_t w = 0;
      std::memcpy(&w, word, 4);
      w = (w & ~kVariableIdBits) | (static_cast<uint32_t>(id) & kVariableIdBits);
      std::memcpy(word, &w, 4);
    }
  }

  uint32_t functions = 0;
  if (!in.U32(&functions)) return false;
  for (uint32_t f = 0; f < functions; ++f) {
    const char* name = nullptr;
    uint32_t uses = 0;
    if (!in.String(&name) || !in.U32(&uses)) return false;
    int id = -1;
    // id starts at -1 and is written as Code_Function_Find leaves it.
    Code_Function_Find(name, &id);
    for (uint32_t u = 0; u < uses; ++u) {
      uint32_t offset = 0;
      if (!in.U32(&offset)) return false;
      // functionWordAfter picks the word at offset or the one after it; breakpoint conditions pass
      // true.
      uint8_t* word = Word(out->code, static_cast<int64_t>(offset) + (functionWordAfter ? 4 : 0));
      if (word == nullptr) {
        inside = false;
        continue;
      }
      std::memcpy(word, &id, 4);
    }
  }

  uint32_t strings = 0;
  if (!in.U32(&strings)) return false;
  // Each string takes at least 5 bytes of the request: a count past that is a lie.
  if (strings > (size - *pos) / 5 + 1) return false;
  // One slot more than the count is allocated; stringCount grows only after each copy, so the
  // destructor frees exactly those.
  out->strings = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * (strings + 1), __FILE__, __LINE__, true));
  for (uint32_t s = 0; s < strings; ++s) {
    const char* text = nullptr;
    if (!in.String(&text)) return false;
    const size_t n = std::strlen(text) + 1;
    out->strings[s] = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(out->strings[s], text, n);
    out->stringCount = s + 1;
  }

  uint32_t refs = 0;
  if (!in.U32(&refs)) return false;
  for (uint32_t r = 0; r < refs; ++r) {
    uint32_t offset = 0;
    if (!in.U32(&offset)) return false;
    // A reference at offset rewrites the word before it, and both words must lie inside the code.
    uint8_t* push = Word(out->code, static_cast<int64_t>(offset) - 4);
    if (push == nullptr || Word(out->code, offset) == nullptr) {
      inside = false;
      continue;
    }
    std::memcpy(push, &kPatchStringPush, 4);
  }
  // A skipped patch doesn't stop parsing but marks the expression invalid, so
  // Debug_EvaluateExpression answers "Unable to evaluate" instead of running partly patched code.
  out->valid = inside;
  return true;
}

void ExecuteDebugScript(const char*, VMBuffer* block, RValue* result) {
  CInstance* dummy = DummyInstance();
  RValue_SetUnset(result);
  const bool savedSuppress = g_fSuppressErrors;
  const bool savedDisplay = option_displayerrors;
  g_fSuppressErrors = true;
  option_displayerrors = false;
  VMExec* current = g_pCurrentExec;
  // With no running script the dummy instance stands in for self and other, and no locals are
  // passed.
  QZObjectBase* self = current != nullptr ? current->pSelf : dummy;
  QZObjectBase* other = current != nullptr ? current->pOther : dummy;
  QZObjectBase* locals = current != nullptr ? current->pLocals : nullptr;
  // Cleared so that only an error raised by this expression is seen afterwards.
  Code_Error_Occured = false;

  // A code entry of our own over the block: the interpreter's frame set-up, with the current
  // frame's locals shared (fresh ones, freed afterwards, without a frame).
  CCode entry(-1, false);
  entry.m_pName = "watch";
  entry.m_pVMCode = block;
  entry.m_startOffset = 0;
  const int savedStep = g_DebugStepType;
  const bool savedProfile = g_bProfile;  // the expression is no script of the game: not profiled
  // Stepping and profiling are switched off only while the expression runs and restored right
  // after it.
  g_DebugStepType = -1;
  g_bProfile = false;
  try {
    VM::Exec(&entry, self, other, result, locals, 0, nullptr, 0, nullptr);
  } catch (...) {
    Code_Error_Occured = true;  // a value thrown out of the expression
  }
  entry.m_pVMCode = nullptr;  // the caller's block
  // The run may leave g_pCurrentExec changed; the frame that was current before is put back.
  g_pCurrentExec = current;
  g_DebugStepType = savedStep;
  g_bProfile = savedProfile;
  if (Code_Error_Occured) {
    FREE_RValue(result);
    QZCreateString(result, "Unable to evaluate");
  }
  // The error flags are restored only after the failed result has been replaced, so that
  // replacement raises nothing visible.
  g_fSuppressErrors = savedSuppress;
  option_displayerrors = savedDisplay;
}

void Debug_EvaluateExpression(DebugExpression& expression, RValue* result) {
  if (!expression.valid) {
    RValue_SetUnset(result);
    QZCreateString(result, "Unable to evaluate");
    Code_Error_Occured = true;
    return;
  }
  // The strings are published for this run only and cleared right after it.
  g_ppDebugPatchStrings = expression.strings;
  g_DebugPatchStringCount = expression.stringCount;
  ExecuteDebugScript(nullptr, expression.code, result);
  g_ppDebugPatchStrings = nullptr;
  g_DebugPatchStringCount = 0;
}

// The condition holds a u32 n and n bytes of text, then the expression, with function ids in the
// word after each offset. With length 20 and n 12, the expression is read from byte 16. The result
// is returned as a real; on failure the return is 0 with Code_Error_Occured set.
double Debug_EvaluateBreakCondition(const uint8_t* condition, uint32_t length) {
  VMExec* current = g_pCurrentExec;
  uint32_t pos = 0;
  uint32_t n = 0;
  // The condition's text (not used), then the expression.
  if (length >= 4) std::memcpy(&n, condition, 4);
  DebugExpression expression;
  if (length < 4 || n > length - 4) {
    Code_Error_Occured = true;
    return 0.0;
  }
  pos = 4 + n;
  Debug_ReadExpression(condition, length, &pos, true, &expression);
  RValue result;
  Debug_EvaluateExpression(expression, &result);
  g_pCurrentExec = current;
  const bool failed = Code_Error_Occured;
  double value = 0.0;
  if (!failed) {
    const bool savedSuppress = g_fSuppressErrors;
    g_fSuppressErrors = true;
    // Errors raised while converting the result to a real are suppressed.
    value = REAL_RValue(&result);
    g_fSuppressErrors = savedSuppress;
  }
  FREE_RValue(&result);
  // A conversion error also marks the condition as failed.
  Code_Error_Occured = failed || Code_Error_Occured;
  return value;
}
