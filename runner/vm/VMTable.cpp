// The dispatch table, the handler names and the pre-decoder's handler choice, all expanded from
// the one opcode list (vm/Opcodes.h).
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/MemoryManager.h"
#include "vm/VM.h"
#include "vm/VMFastPaths.h"

#define VM_TABLE_ENTRY(op, name) name,
const VMHandler g_instructions[32] = {VM_OPCODES(VM_TABLE_ENTRY)};
#undef VM_TABLE_ENTRY

#define VM_NAME_ENTRY(op, name) #name,
const char* const g_instructionNames[32] = {VM_OPCODES(VM_NAME_ENTRY)};
#undef VM_NAME_ENTRY

namespace {

VMHandler Choose(uint32_t word, const uint8_t* operand) {
  const int opcode = static_cast<int>((word >> 24) & 0x1F);
  const bool hasOperand = (word & 0x40000000u) != 0 && operand != nullptr;
  if (opcode == 5 && (word & 0x40FFFFFFu) == 0x4055FFF9u && operand != nullptr) return DoPopLocalVariable;
  if (opcode == 7 && (word & 0x00FF0F00u) == 0x00520000u) return DoConvIntToVariable;
  if (opcode == 25 && ((word >> 16) & 0xF) == 2 && hasOperand && word < 0xFF000000u) {
    int32_t id;
    std::memcpy(&id, operand, 4);
    if (id < 100000) return DoCallLibrary;
    if (id >= 100000 && id <= 500000 && id != 499999) return DoCallKQL;
    return DoCall;
  }
  return g_instructions[opcode];
}

// The inline case of a handler: its fast path read the operand word, so an instruction without
// one (the end of the block) gets none.
uint8_t InlineCase(VMHandler handler, uint32_t word, const uint8_t* operand) {
  if (word >= 0xFF000000u) return kInlineNone;  // break words
  if (handler == DoBranch) return kInlineBranch;
  if (handler == DoBranchTrue) return kInlineBranchTrue;
  if (handler == DoBranchFalse) return kInlineBranchFalse;
  if (handler == DoAdd) return kInlineAdd;
  if (handler == DoSub) return kInlineSub;
  if (handler == DoMul) return kInlineMul;
  if (handler == DoSet) return kInlineCompare;
  if (handler == DoRet) return kInlineReturn;
  if (handler == DoCall && ((word >> 16) & 0xF) == 5) return kInlineCallValue;
  if (handler == DoPopNull && ((word >> 16) & 0xF) == 5) return kInlinePopNull;
  if (operand == nullptr || (word & 0x40000000u) == 0) return kInlineNone;
  if (handler == DoPushLocal) return kInlinePushLocal;
  if (handler == DoPopLocalVariable) {
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    // A scope or an index on the stack takes the general store.
    return VM_IsFixedLocalStore(ref) ? kInlinePopLocal : kInlineNone;
  }
  if (handler == DoPush) {
    uint32_t ref;
    std::memcpy(&ref, operand, 4);
    return VM_IsMemberRead(word, ref) ? kInlinePushMember : kInlinePush;
  }
  if (handler == DoPop) return kInlinePop;
  if (handler == DoCallKQL) return kInlineCallScript;
  return kInlineNone;
}

// Whether instruction i of a decoded block may open or continue a fused run as a read: a local
// read, or a plain read of self's own variable or an argument.
bool IsGroupRead(const VMBuffer& b, int i) {
  if (b.pInline[i] == kInlinePushLocal) return true;
  if (b.pInline[i] != kInlinePush) return false;
  const uint8_t* at = b.pCode + b.pOffsets[i];
  return VM_IsPlainVariableRead(VM_Read<uint32_t>(at), VM_Read<uint32_t>(at + 4));
}

// Whether instruction i is a store a fused run may end with: a local store with a fixed scope and no
// index, or a plain store into self's own variable.
bool IsGroupStore(const VMBuffer& b, int i) {
  // Only local stores with a fixed scope and no index have their inline case, and only stores
  // with an operand word have these.
  if (b.pInline[i] == kInlinePopLocal) return true;
  if (b.pInline[i] != kInlinePop) return false;
  const uint8_t* at = b.pCode + b.pOffsets[i];
  return VM_IsSelfStore(VM_Read<uint32_t>(at), VM_Read<uint32_t>(at + 4));
}

// Whether instruction i returns a whole value (a script's `return a + b`).
bool IsValueReturn(const VMBuffer& b, int i) {
  return b.pInline[i] == kInlineReturn && ((VM_Read<uint32_t>(b.pCode + b.pOffsets[i]) >> 16) & 0xFF) == 5;
}

// The word and the operand word of instruction i.
uint32_t WordAt(const VMBuffer& b, int i) { return VM_Read<uint32_t>(b.pCode + b.pOffsets[i]); }
uint32_t OperandAt(const VMBuffer& b, int i) { return VM_Read<uint32_t>(b.pCode + b.pOffsets[i] + 4); }

// How the group read at i finds its cell (by its word: the first read's inline case names the run
// by now), and the variable's id.
uint8_t ReadKind(const VMBuffer& b, int i) {
  const uint32_t word = WordAt(b, i);
  if (((word >> 24) & 0x1F) == 1) return kGroupReadLocal;  // PushLocal
  return (word & 0xFFFFu) == 0xFFFFu ? kGroupReadSelf : kGroupReadArgument;
}
int32_t VariableId(const VMBuffer& b, int i) { return static_cast<int32_t>(OperandAt(b, i) & VMVAR_ID_MASK); }

// The record of the run marked at i: its reads, its operation and its end (the store, or the kind
// of the branch), as the loop's group cases take them.
VMGroupRecord DecodeRun(const VMBuffer& b, int i) {
  VMGroupRecord r;
  r.leftKind = ReadKind(b, i);
  r.leftId = VariableId(b, i);
  r.rightKind = ReadKind(b, i + 1);
  r.rightId = VariableId(b, i + 1);
  const uint32_t op = WordAt(b, i + 2);
  if (b.pInline[i] == kInlineGroupCompare) {
    r.operation = static_cast<uint8_t>((op >> 8) & 0xFF);
    r.end = ((WordAt(b, i + 3) >> 24) & 0x1F) == 23 ? 1 : 0;  // BranchTrue
    // Kinds 1-6 (<, <=, ==, !=, >=, >) answer true for these of below, within and above.
    static constexpr uint8_t kTrueStates[7] = {0, 0b001, 0b011, 0b010, 0b101, 0b110, 0b100};
    const uint8_t states = kTrueStates[r.operation <= 6 ? r.operation : 0];
    r.jumpStates = r.end != 0 ? states : static_cast<uint8_t>(~states & 0b111);
    return r;
  }
  r.operation = static_cast<uint8_t>((op >> 24) & 0x1F);
  if (b.pInline[i] != kInlineGroupReturn) {
    r.end = b.pInline[i + 3] == kInlinePop ? kGroupStoreSelf : kGroupStoreLocal;
    r.storeId = VariableId(b, i + 3);
  } else {
    const bool arguments =
        r.leftKind == kGroupReadArgument && r.rightKind == kGroupReadArgument && r.rightId == r.leftId + 1;
    r.end = arguments ? kGroupReturnArguments : kGroupReturnReads;
  }
  return r;
}

// The record of the run of local reads marked at i: their count and variable ids, in push order.
VMGroupRecord DecodeLocalArguments(const VMBuffer& b, int i) {
  VMGroupRecord r;
  int32_t* const ids[3] = {&r.leftId, &r.rightId, &r.storeId};
  int n = 0;
  while (n < 3 && i + n < b.count && (n == 0 || b.pInline[i + n] == kInlinePushLocal)) {
    *ids[n] = VariableId(b, i + n);
    ++n;
  }
  r.operation = static_cast<uint8_t>(n);
  return r;
}

// Marks the local reads that push a call's arguments (and a method call's self and callee) right
// before it: two or three in a row ending at the call, or at a member read that fetches the callee
// of a call through a function object. A read already taken into a fused run is not a plain one.
void ChooseLocalArguments(VMBuffer& b) {
  for (int call = 0; call < b.count; ++call) {
    const uint8_t c = b.pInline[call];
    if (c != kInlineCallScript && c != kInlineCallValue) continue;
    const int end = c == kInlineCallValue && call > 0 && b.pInline[call - 1] == kInlinePushMember ? call - 1 : call;
    int n = 0;
    while (n < 3 && end - n > 0 && b.pInline[end - n - 1] == kInlinePushLocal) ++n;
    if (n < 2) continue;
    // Two reads that push all of a script call's arguments go on into the call at once.
    if (n == 2 && c == kInlineCallScript && (WordAt(b, call) & 0xFFFF) == 2)
      b.pInline[end - n] = kInlineTwoArgumentCall;
    else
      b.pInline[end - n] = n == 3 ? kInlineLocalArguments : kInlineTwoLocalArguments;
  }
}

// Whether an inline case opens a run of local reads before a call.
bool IsLocalArguments(uint8_t c) {
  return c == kInlineLocalArguments || c == kInlineTwoLocalArguments || c == kInlineTwoArgumentCall;
}

// Whether an inline case opens a fused run (and so reads the run's record).
bool IsGroupCase(uint8_t c) {
  return c == kInlineGroupArithmetic || c == kInlineGroupCompare || c == kInlineGroupLoop || c == kInlineGroupReturn ||
         IsLocalArguments(c) || c == kInlineGroupSelfUpdate;
}

// Whether the arithmetic run at i stores into the self variable it reads first, its other read
// being self's own variable or an argument: `self.x = self.x op y`.
bool IsSelfUpdate(const VMBuffer& b, int i) {
  return ReadKind(b, i) == kGroupReadSelf && ReadKind(b, i + 1) != kGroupReadLocal && b.pInline[i + 3] == kInlinePop &&
         VariableId(b, i) == VariableId(b, i + 3);
}

// Whether an inline case keeps a cell in its instruction's record: a local read or store alone.
bool KeepsLocalCell(uint8_t c) { return c == kInlinePushLocal || c == kInlinePopLocal; }

// Whether an inline case keeps its callee in its instruction's record: a call of a script by id.
bool KeepsCallee(uint8_t c) { return c == kInlineCallScript; }

// Gives the block a record for each run marked, each local read or store and each call of a script
// by id (no records when it has none of them).
void DecodeRuns(VMBuffer& b) {
  if (std::none_of(b.pInline, b.pInline + b.count,
                   [](uint8_t c) { return IsGroupCase(c) || KeepsLocalCell(c) || KeepsCallee(c); }))
    return;
  b.pGroups = static_cast<VMGroupRecord*>(
      MemoryManager::Alloc(sizeof(VMGroupRecord) * static_cast<size_t>(b.count), __FILE__, __LINE__, true));
  for (int i = 0; i < b.count; ++i)
    if (IsLocalArguments(b.pInline[i]))
      b.pGroups[i] = DecodeLocalArguments(b, i);
    else if (IsGroupCase(b.pInline[i]))
      b.pGroups[i] = DecodeRun(b, i);
    else if (KeepsCallee(b.pInline[i]))
      new (&b.pGroups[i]) VMCallRecord();
}

}  // namespace

void VM_ChooseGroups(VMBuffer& b) {
  // The release loop reaches the code's end through the spare entry's case.
  b.pInline[b.count] = kInlineEnd;
  for (int i = 0; i + 3 < b.count; ++i) {
    if (!IsGroupRead(b, i) || !IsGroupRead(b, i + 1)) continue;
    const uint8_t op = b.pInline[i + 2];
    const uint32_t opWord = VM_Read<uint32_t>(b.pCode + b.pOffsets[i + 2]);
    const bool arithmetic = (op == kInlineAdd || op == kInlineSub || op == kInlineMul) && VM_IsPlainPair(opWord);
    if (arithmetic && IsGroupStore(b, i + 3))
      b.pInline[i] = kInlineGroupArithmetic;
    else if (arithmetic && IsValueReturn(b, i + 3))
      b.pInline[i] = kInlineGroupReturn;
    else if (op == kInlineCompare && VM_IsOrderedCompare(opWord) &&
             (b.pInline[i + 3] == kInlineBranchTrue || b.pInline[i + 3] == kInlineBranchFalse))
      b.pInline[i] = kInlineGroupCompare;
  }
  // The step of a counted loop followed by its jump back to the loop's test, when the test leads
  // (one way or the other) into a body of arithmetic runs ending at the step. A loop with any other
  // body gains nothing from the fused end: its runs go one by one.
  // The runs of such bodies stay plain arithmetic runs (the loop's end reads their cases).
  std::vector<bool> inBody(static_cast<size_t>(b.count), false);
  for (int i = 0; i + 4 < b.count; ++i) {
    if (b.pInline[i] != kInlineGroupArithmetic || b.pInline[i + 4] != kInlineBranch) continue;
    const int test = b.pJumps[i + 4];
    if (b.pInline[test] != kInlineGroupCompare) continue;
    const int jumpTarget = b.pJumps[test + 3];
    bool marked = false;
    for (const int body : {test + 4, jumpTarget}) {
      if (!VM_IsLoopBody(b.pInline, body, i)) continue;
      std::fill(inBody.begin() + body, inBody.begin() + i, true);
      marked = true;
    }
    if (marked) b.pInline[i] = kInlineGroupLoop;
  }
  // The other arithmetic runs that update a self variable in place take their own case.
  for (int i = 0; i + 3 < b.count; ++i)
    if (b.pInline[i] == kInlineGroupArithmetic && !inBody[static_cast<size_t>(i)] && IsSelfUpdate(b, i))
      b.pInline[i] = kInlineGroupSelfUpdate;
  ChooseLocalArguments(b);
  DecodeRuns(b);
}

VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand, uint8_t* inlineCase) {
  const VMHandler handler = Choose(word, operand);
  *inlineCase = InlineCase(handler, word, operand);
  return handler;
}
