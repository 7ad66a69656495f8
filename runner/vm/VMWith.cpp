// The with-block pair: DoPushEnv collects the instances a target names and runs the block's body
// once per instance with that instance as self (other is the self of the code around the block);
// DoPopEnv at the body's end moves to the next instance or restores self and other.
//
// The block keeps its state in 8-byte cells on the value stack, from the top: the saved self, the
// saved other, then one of: a 0 cell (one instance); a 0 cell and the instance still to run (two);
// the instance array, a cursor into it and the marker -1 (three or more). Because the stack holds
// no types, every open block is also recorded (frame, distance of its cells from the stack top) in
// a small table, and DoPopEnv refuses cells that no DoPushEnv of this frame left there: byte code
// is outside input, and the cells hold pointers that become self.
#include <cstring>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/OwnedRValue.h"
#include "core/ValueConversion.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "core/ArrayAccess.h"
#include "core/ScriptException.h"
#include "vm/VM.h"
#include "vm/VMStackShape.h"

namespace {

struct OpenBlock {
  VMExec* exec;
  int64_t fromTop;  // distance of the block's innermost cell from the top of the stack area
};
constexpr int kMaxOpenBlocks = 4096;
OpenBlock g_openBlocks[kMaxOpenBlocks];
int g_numOpenBlocks = 0;

int64_t FromTop(VMExec* exec, const unsigned char* sp) { return (exec->pStack + exec->stackSize) - sp; }

// Forgets the blocks of this frame whose cells lie below sp (left by code that jumped or returned
// out of them), and of frames that have ended.
void DropDeadBlocks(VMExec* exec, const unsigned char* sp) {
  while (g_numOpenBlocks > 0) {
    const OpenBlock& top = g_openBlocks[g_numOpenBlocks - 1];
    if (top.exec == exec && top.fromTop <= FromTop(exec, sp)) break;
    bool live = false;
    for (VMExec* e = g_pCurrentExec; e != nullptr; e = e->pPrev)
      if (e == top.exec && e != exec) live = true;
    if (live) break;
    --g_numOpenBlocks;
  }
}

bool IsLive(CInstance* inst) {
  return inst != nullptr && (inst->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

// The instances found, element 0 kept free for the null that ends the array form. A few fit in
// the list itself; more move to memory-manager storage, which the array form takes over.
struct Found {
  static constexpr int kInline = 8;
  QZObjectBase* inlineItems[kInline];
  QZObjectBase** items = inlineItems;
  int count = 0;
  int capacity = kInline;
  void Add(QZObjectBase* o) {
    if (count + 1 >= capacity) Grow(capacity * 2);
    items[1 + count++] = o;
  }
  void Grow(int to) {
    auto* grown = static_cast<QZObjectBase**>(
        MemoryManager::Alloc(sizeof(QZObjectBase*) * static_cast<size_t>(to), __FILE__, __LINE__, false));
    std::memcpy(grown, items, sizeof(QZObjectBase*) * static_cast<size_t>(count + 1));
    if (items != inlineItems) MemoryManager::Free(items);
    items = grown;
    capacity = to;
  }
  // Hands the list over as a memory-manager array.
  QZObjectBase** Take() {
    if (items == inlineItems) Grow(count + 1);
    QZObjectBase** taken = items;
    items = inlineItems;
    return taken;
  }
  ~Found() {
    if (items != inlineItems) MemoryManager::Free(items);
  }
};

void Collect(int target, VMExec* exec, Found& found) {
  auto* self = reinterpret_cast<CInstance*>(exec->pSelf);
  auto* other = reinterpret_cast<CInstance*>(exec->pOther);
  switch (target) {
    case -1: case -6:
      if (exec->pSelf != nullptr) found.Add(exec->pSelf);
      return;
    case -2:
      if (exec->pOther != nullptr) found.Add(exec->pOther);
      return;
    case -5:
      VMError(exec, "Cannot use global in with statement");
      return;
    case -7:
      VMError(exec, "Cannot use local in with statement");
      return;
    default:
      break;
  }
  if (target < 0 && target != -3) return;
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    if (IsLive(*it)) found.Add(reinterpret_cast<QZObjectBase*>(*it));
  }
}

void PushCell(unsigned char*& sp, int64_t v) {
  sp -= 8;
  VM_Write<int64_t>(sp, v);
}
int64_t PtrCell(QZObjectBase* o) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(o)); }
QZObjectBase* CellPtr(const unsigned char* p) { return reinterpret_cast<QZObjectBase*>(static_cast<intptr_t>(VM_Read<int64_t>(p))); }

unsigned char* Open(VMExec* exec, unsigned char* sp) {
  if (g_numOpenBlocks == kMaxOpenBlocks) {
    VMError(exec, "with statements nested too deeply");
    return sp;
  }
  g_openBlocks[g_numOpenBlocks++] = {exec, FromTop(exec, sp)};
  return sp;
}

}  // namespace

unsigned char* VM_WithBlockBelow(VMExec* exec, const unsigned char* above) {
  // Blocks open in order: the first of this frame whose cells start below `above`.
  const int64_t from = FromTop(exec, above);
  for (int i = 0; i < g_numOpenBlocks; ++i) {
    const OpenBlock& b = g_openBlocks[i];
    if (b.exec == exec && b.fromTop > from) return exec->pStack + exec->stackSize - b.fromTop;
  }
  return nullptr;
}

void VM_FreeWithArray(unsigned char* cells) {
  if (VM_Read<int64_t>(cells) != -1) return;
  MemoryManager::Free(CellPtr(cells + 16));
  VM_Write<int64_t>(cells, 0);
}

void VM_ForgetWithBlocks(VMExec* exec) {
  int kept = 0;
  for (int i = 0; i < g_numOpenBlocks; ++i)
    if (g_openBlocks[i].exec != exec) g_openBlocks[kept++] = g_openBlocks[i];
  g_numOpenBlocks = kept;
}

unsigned char* DoPushEnv(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  DropDeadBlocks(exec, sp);
  if (instr & 0x800000u) {
    if (!VM_CanPop(exec, sp, 16)) return sp;
    RValue* v = VM_Cell(sp);
    if (RValue_Kind(v) != VALUE_OBJECT || v->pObj == nullptr) {
      FREE_RValue(v);  // before the report, which may leave the handler
      VMError(exec, "FOo");
      return sp;
    }
    QZObjectBase* target = v->pObj;
    OwnedRValue owned;
    std::memcpy(static_cast<RValue*>(&owned), v, 16);
    VM_Write<int64_t>(sp + 8, PtrCell(exec->pSelf));
    VM_Write<int64_t>(sp, PtrCell(exec->pOther));
    exec->pOther = exec->pSelf;
    exec->pSelf = target;
    PushCell(sp, 0);
    return Open(exec, sp);
  }
  if (!VM_CanPop(exec, sp, 4)) return sp;
  int target = VM_Read<int32_t>(sp);
  sp += 4;
  Found found;
  if (target == -9) {
    if (!VM_CanPop(exec, sp, 16)) return sp;
    OwnedRValue value;
    std::memcpy(static_cast<RValue*>(&value), sp, 16);
    sp += 16;
    switch (RValue_Kind(&value)) {
      case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL:
        Collect(INT32_RValue(&value), exec, found);
        break;
      case VALUE_OBJECT:
        if (value.pObj != nullptr) found.Add(value.pObj);
        break;
      default:
        QZError("invalid with reference");
        break;
    }
  } else {
    Collect(target, exec, found);
  }
  if (exec->offs == exec->bufferSize) return sp;  // an error ended the code
  if (found.count == 0 || g_fDoExceptionUnwind) {
    VM_Jump(exec, exec->curOffs + VM_BranchDistance(instr));
    return sp;
  }
  PushCell(sp, PtrCell(exec->pSelf));
  PushCell(sp, PtrCell(exec->pOther));
  exec->pOther = exec->pSelf;
  if (found.count == 1) {
    exec->pSelf = found.items[1];
    PushCell(sp, 0);
  } else if (found.count == 2) {
    exec->pSelf = found.items[1];
    PushCell(sp, 0);
    PushCell(sp, PtrCell(found.items[2]));
  } else {
    exec->pSelf = found.items[found.count];
    found.items[0] = nullptr;
    QZObjectBase** array = found.Take();
    PushCell(sp, static_cast<int64_t>(reinterpret_cast<intptr_t>(array)));
    PushCell(sp, static_cast<int64_t>(reinterpret_cast<intptr_t>(array + found.count)));
    PushCell(sp, -1);
  }
  return Open(exec, sp);
}

namespace {

// Leaves the block whose cells start at sp; returns the stack pointer after them.
unsigned char* Close(VMExec* exec, unsigned char* sp) {
  int64_t top = VM_Read<int64_t>(sp);
  unsigned char* saved;
  if (top == -1) {
    MemoryManager::Free(CellPtr(sp + 16));
    saved = sp + 24;
  } else if (top == 0) {
    saved = sp + 8;
  } else {
    saved = sp + 16;
  }
  exec->pOther = CellPtr(saved);
  exec->pSelf = CellPtr(saved + 8);
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);
  --g_numOpenBlocks;
  return saved + 16;
}

}  // namespace

unsigned char* DoPopEnv(unsigned int instr, unsigned char* sp, const unsigned char*, VMExec* exec) {
  DropDeadBlocks(exec, sp);
  if (g_numOpenBlocks == 0 || g_openBlocks[g_numOpenBlocks - 1].exec != exec ||
      g_openBlocks[g_numOpenBlocks - 1].fromTop != FromTop(exec, sp)) {
    VMError(exec, "PopEnv :: no with statement is open");
    return sp;
  }
  if (((instr >> 16) & 0xFF) == 0xF0) return Close(exec, sp);
  int64_t top = VM_Read<int64_t>(sp);
  if (top == 0) return Close(exec, sp);
  if (top == -1) {
    auto** cursor = reinterpret_cast<QZObjectBase**>(static_cast<intptr_t>(VM_Read<int64_t>(sp + 8)));
    QZObjectBase* next = *--cursor;
    if (next == nullptr) return Close(exec, sp);
    VM_Write<int64_t>(sp + 8, static_cast<int64_t>(reinterpret_cast<intptr_t>(cursor)));
    exec->pSelf = next;
  } else {
    exec->pSelf = CellPtr(sp);
    sp += 8;
    g_openBlocks[g_numOpenBlocks - 1].fromTop = FromTop(exec, sp);
  }
  g_CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);
  VM_Jump(exec, exec->curOffs + VM_BranchDistance(instr));
  return sp;
}
