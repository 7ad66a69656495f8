// Byte-code blocks and their pre-decoding; see VMBuffer.h.
#include "run/VMBuffer.h"

#include <cstring>

#include "core/MemoryManager.h"

const int g_paramSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

CHashMap<const unsigned char*, VMBuffer*, 3> g_VMBufferMap;

namespace {

// Leaves the stack pointer unchanged; it fills the spare slot after the last instruction and is
// the default choice.
unsigned char* DoNothing(unsigned int, unsigned char* sp, const unsigned char*, VMExec*) { return sp; }
VMHandler ChooseNothing(uint32_t, const uint8_t*, uint8_t* inlineCase) {
  *inlineCase = 0;
  return DoNothing;
}

// Read through memcpy, so code at any alignment can be read, in the host's byte order.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Bits 24 to 28: a word of 0x16000000 gives 22.
int Opcode(uint32_t word) { return static_cast<int>((word >> 24) & 0x1F); }
// Words whose top byte is 0xFF are break forms; they are never counted as reading an operand or
// branching.
bool IsBreakWord(uint32_t word) { return word >= 0xFF000000u; }

// Instructions whose handler reads the word after them whatever bit 30 says: constant pushes,
// the local, global and built-in pushes, and calls by id.
bool ReadsOperand(uint32_t word) {
  if (IsBreakWord(word)) return false;
  // The operand type sits in bits 16 to 19, the same field g_paramSize is indexed by.
  int type = static_cast<int>((word >> 16) & 0xF);
  switch (Opcode(word)) {
    case 0: return type <= 4 || type == 6 || type == 7;
    case 1: case 2: case 3: return true;
    case 25: return type == 2;
    default: return false;
  }
}

// Branches and the with-block pair carry a signed 23-bit word count relative to themselves (the
// break form of the block's end carries none).
bool HasBranchTarget(uint32_t word) {
  if (IsBreakWord(word)) return false;
  int op = Opcode(word);
  if (op == 27 && ((word >> 16) & 0xFF) == 0xF0) return false;
  return op == 22 || op == 23 || op == 24 || op == 26 || op == 27;
}

}  // namespace

VMHandlerChooser g_VMHandlerChooser = ChooseNothing;
VMStackChecker g_VMStackChecker = nullptr;
VMGroupChooser g_VMGroupChooser = nullptr;
uint64_t g_VMTablesVersion = 1;

// codeEnd rounds size down to whole words: 10 gives 8, and 0 or a negative size gives 0.
VMBuffer::VMBuffer(const uint8_t* code, int size_, int locals_, int argWord_)
    : size(size_),
      locals(locals_),
      argWord(argWord_),
      codeEnd(size_ > 0 ? size_ & ~3 : 0),
      pCode(const_cast<uint8_t*>(code)) {}

VMBuffer::~VMBuffer() {
  // A call's record may keep this block as its callee (VMCallRecord); freeing the tables below
  // changes the version only when this block registered them.
  ++g_VMTablesVersion;
  freeBuffer();
  if (ownsCode) MemoryManager::Free(pCode);
}

int VMBuffer::NextOffset(int offs) const {
  // Bit 30 marks an extra operand whose length g_paramSize gives by type: with bit 30 set, type 0
  // moves on 12 bytes and type 1 moves 8; without bit 30 every instruction is 4.
  uint32_t word = Word(pCode + offs);
  return offs + 4 + ((word & 0x40000000u) ? g_paramSize[(word >> 16) & 0xF] : 0);
}

bool VMBuffer::convertBuffer() {
  if (pHandlers != nullptr) return true;
  // Another block over the same code has already registered tables; this one shares them without
  // registering, so freeing it later only forgets them. A registered owner without tables makes
  // this call fail.
  if (VMBuffer** found = g_VMBufferMap.Find(pCode)) {
    if ((*found)->pHandlers == nullptr) return false;
    const VMBuffer& owner = **found;
    pHandlers = owner.pHandlers;
    pInline = owner.pInline;
    pOffsetMap = owner.pOffsetMap;
    count = owner.count;
    pShapes = owner.pShapes;
    pOffsets = owner.pOffsets;
    pJumps = owner.pJumps;
    pGroups = owner.pGroups;
    return true;
  }
  const int words = size > 0 ? size / 4 : 0;
  const int limit = words * 4;

  // Count, refusing an instruction (or its operand) that runs past the end.
  int n = 0;
  for (int o = 0; o < limit; ++n) {
    int next = NextOffset(o);
    if (next > limit || (ReadsOperand(Word(pCode + o)) && o + 8 > limit)) return false;
    // An operand-reading instruction must have bit 30 set; otherwise NextOffset would step onto
    // its operand and decode it as an instruction.
    if (ReadsOperand(Word(pCode + o)) && !(Word(pCode + o) & 0x40000000u)) return false;
    o = next;
  }

  auto* handlers = static_cast<VMHandler*>(
      MemoryManager::Alloc(sizeof(VMHandler) * static_cast<size_t>(n + 1), __FILE__, __LINE__, false));
  auto* map = static_cast<int32_t*>(
      MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(words + 1), __FILE__, __LINE__, false));
  auto* offsets = static_cast<int32_t*>(
      MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(n + 1), __FILE__, __LINE__, false));
  auto* inlineCases = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(n + 1), __FILE__, __LINE__, false));
  auto* jumps = static_cast<int32_t*>(
      MemoryManager::Alloc(sizeof(int32_t) * static_cast<size_t>(n + 1), __FILE__, __LINE__, true));
  // -1 marks words inside operands; the extra slot at words maps the block's end to n.
  for (int i = 0; i < words; ++i) map[i] = -1;
  map[words] = n;
  offsets[n] = limit;
  handlers[n] = DoNothing;
  inlineCases[n] = 0;
  for (int o = 0, i = 0; o < limit; ++i) {
    map[o / 4] = i;
    offsets[i] = o;
    // With fewer than 8 bytes left the chooser gets no operand rather than a read past the end.
    const uint8_t* operand = o + 8 <= limit ? pCode + o + 4 : nullptr;
    handlers[i] = g_VMHandlerChooser(Word(pCode + o), operand, &inlineCases[i]);
    o = NextOffset(o);
  }

  // Every jump must land on an instruction start inside the block (or exactly at its end).
  for (int o = 0, i = 0; o < limit; o = NextOffset(o), ++i) {
    uint32_t word = Word(pCode + o);
    if (!HasBranchTarget(word)) continue;
    // Shifting left 9 and then arithmetically right 9 sign-extends the low 23 bits: 0x7FFFFF gives
    // -1, so the target is o - 4. The 64-bit sum cannot wrap.
    int64_t target = o + 4 * static_cast<int64_t>(static_cast<int32_t>(word << 9) >> 9);
    // A target equal to limit is allowed (the spare slot); on failure every table allocated so far
    // is freed and no member is set.
    if (target < 0 || target > limit || (target < limit && map[target / 4] < 0)) {
      MemoryManager::Free(handlers);
      MemoryManager::Free(map);
      MemoryManager::Free(offsets);
      MemoryManager::Free(inlineCases);
      MemoryManager::Free(jumps);
      return false;
    }
    jumps[i] = map[target / 4];
  }
  pHandlers = handlers;
  pInline = inlineCases;
  pOffsetMap = map;
  pOffsets = offsets;
  pJumps = jumps;
  count = n;
  // The group chooser runs before the stack check, and a refused block frees its records as well
  // through FreeTables.
  if (g_VMGroupChooser != nullptr) g_VMGroupChooser(*this);
  if (g_VMStackChecker != nullptr && !g_VMStackChecker(*this)) {
    FreeTables();
    return false;
  }
  // Registered only after every check has passed, so blocks sharing this code can only receive
  // checked tables.
  g_VMBufferMap.Insert(pCode, this);
  return true;
}

void VMBuffer::FreeTables() {
  for (void* table : {static_cast<void*>(pHandlers), static_cast<void*>(pInline), static_cast<void*>(pOffsetMap),
                      static_cast<void*>(pOffsets), static_cast<void*>(pJumps), static_cast<void*>(pGroups)})
    if (table != nullptr) MemoryManager::Free(table);
  // The stack tables' arrays are freed before the struct that holds them.
  if (pShapes != nullptr) {
    for (void* table : {static_cast<void*>(pShapes->in), static_cast<void*>(pShapes->base),
                        static_cast<void*>(pShapes->items), static_cast<void*>(pShapes->seeds)})
      if (table != nullptr) MemoryManager::Free(table);
    delete pShapes;
  }
  ForgetTables();
}

void VMBuffer::ForgetTables() {
  // Bumping the version makes every answer kept against the old version stale, such as call
  // records and proved entries.
  ++g_VMTablesVersion;
  pHandlers = nullptr;
  pInline = nullptr;
  pOffsetMap = nullptr;
  pOffsets = nullptr;
  pJumps = nullptr;
  pGroups = nullptr;
  pShapes = nullptr;
}

void VMBuffer::freeBuffer() {
  VMBuffer** found = g_VMBufferMap.Find(pCode);
  // Only the registering block frees the tables and drops the registration; a block that shared
  // them just forgets its pointers, leaving the owner's tables in place.
  if (found != nullptr && *found == this) {
    FreeTables();
    g_VMBufferMap.Remove(pCode);
  }
  ForgetTables();
}
