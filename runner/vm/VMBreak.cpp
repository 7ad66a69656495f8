// The break words (top byte 0xFF), reached through PopNull: the extended operations that byte
// code uses for multi-dimensional array writes, element access through reference values,
// copy-on-write ownership, one-time static initialisation and a null test. See VM.h.
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/OwnedRValue.h"
#include "core/ScriptObject.h"
#include "vm/VM.h"
#include "vm/VMDebug.h"
#include "vm/VMVariable.h"

namespace {

// The variable of a static object that marks it initialised.
constexpr int g_staticSlotIndex = 99999;

// Holds g_pArraySetContainer between break -8, which saves it, and break -9, which puts it back
// and clears this copy.
QZObjectBase* g_pSavedArraySetContainer = nullptr;

// Arrays only a prepared element reference keeps alive, with the frame that holds the reference.
struct PreparedTemporary {
  // The frame whose end releases the array, through VM_ReleasePreparedArrays.
  VMExec* exec;
  // The reference PrepareNested took over from a stack cell instead of releasing it there.
  RefDynamicArrayOfRValue* array;
};
// Holds entries from every frame. VM_ReleasePreparedArrays removes only the entries of the frame
// it is given.
std::vector<PreparedTemporary> g_preparedTemporaries;

void ReportOutOfRange() { QZError("Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nMaxIndexRange1); }

// Reads the 4-byte index without popping it, so sp comes back unchanged. It reports an index below
// 0 or at or above 32000: 31999 passes and 32000 fails.
unsigned char* IndexCheck(unsigned char* sp, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 4)) return sp;
  int32_t index = VM_Read<int32_t>(sp);
  if (index < 0)
    VMError(exec, "Array index must be positive");
  else if (index >= 32000)
    VMError(exec, "Array index must be < %d", 32000);
  return sp;
}

// Pops the 4-byte index and replaces the 16-byte cell under it with element index. A reference
// cell is read through without taking its value. Any other value is moved into owned, which
// releases it after the read.
unsigned char* ElementRead(unsigned char* sp, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 20)) return sp;
  int32_t index = VM_Read<int32_t>(sp);
  sp += 4;
  RValue* slot = VM_Cell(sp);
  OwnedRValue owned;
  RValue source;
  if (RValue_Kind(slot) == VALUE_PTR) {
    if (slot->ptr == nullptr) {
      QZError("Array setup incorrect");
      RValue_SetUndefined(slot);
      return sp;
    }
    std::memcpy(&source, slot->ptr, 16);
  } else {
    std::memcpy(static_cast<RValue*>(&owned), slot, 16);
    source = owned;
  }
  // The cell is emptied before GET_RValue writes the element into it. The source was copied out
  // first, so nothing is lost.
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_UNSET;
  // A failed read with the out-of-range flag set gives real 0.0 rather than an unset cell.
  if (!GET_RValue(slot, &source, nullptr, index, false, false) && g_fIndexOutOfRange) {
    ReportOutOfRange();
    slot->val = 0.0;
    slot->kind = VALUE_REAL;
  }
  return sp;
}

// Pops 36 bytes: the index (4), the reference cell (16) and the value (16). The value is moved
// into value and its stack cell left undefined, so the stack no longer holds it.
unsigned char* ElementWrite(unsigned char* sp, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 36)) return sp;
  int32_t index = VM_Read<int32_t>(sp);
  RValue* ref = VM_Cell(sp + 4);
  OwnedRValue value;
  std::memcpy(static_cast<RValue*>(&value), sp + 20, 16);
  RValue_SetUndefined(VM_Cell(sp + 20));
  if (RValue_Kind(ref) != VALUE_PTR || ref->ptr == nullptr) {
    QZError("Array setup incorrect");
    return sp + 36;
  }
  // This is the container PrepareNested recorded. While collection is on it stays on the
  // collector's context stack during the write. It is cleared afterwards, so each prepare serves
  // one write.
  QZObjectBase* holder = g_pArraySetContainer;
  // The flag is reset first, so only this write's overflow is reported.
  g_fIndexOutOfRange = false;
  {
    bool pushed = holder != nullptr && g_fGarbageCollection;
    if (pushed) PushContextStack(holder);
    SET_RValue(static_cast<RValue*>(ref->ptr), &value, nullptr, index);
    if (pushed) PopContextStack(1);
  }
  g_pArraySetContainer = nullptr;
  if (g_fIndexOutOfRange) ReportOutOfRange();
  return sp + 36;
}

// Turns the array cell under the index into a reference to element index. It grows the array when
// needed: index 3 on length 2 resizes to 4. If that element is not an array, it releases it and
// puts a new empty array there. Pops only the index.
unsigned char* PrepareNested(unsigned char* sp, VMExec* exec) {
  if (!VM_CanPop(exec, sp, 20)) return sp;
  int32_t index = VM_Read<int32_t>(sp);
  RValue* slot = VM_Cell(sp + 4);
  RValue* holderValue = RValue_Kind(slot) == VALUE_ARRAY                          ? slot
                        : RValue_Kind(slot) == VALUE_PTR && slot->ptr != nullptr ? static_cast<RValue*>(slot->ptr)
                                                                                  : nullptr;
  if (holderValue == nullptr || RValue_Kind(holderValue) != VALUE_ARRAY) {
    // The value stays as the result when the code goes on; an error leaving here releases it.
    try {
      QZError("variable is not an array");
    } catch (...) {
      FREE_RValue(slot);
      throw;
    }
    return sp + 4;
  }
  RefDynamicArrayOfRValue* array = holderValue->pRefArray;
  // Only an array with no owner yet takes the owner that break -5 set.
  if (array != nullptr && array->m_pOwner == 0) array->m_pOwner = g_CurrentArrayOwner;
  // The slot's own reference to the array goes when the slot becomes a reference to an element.
  // When it is the last one (the array is a temporary), the array is kept until the frame ends,
  // as the element written later lies inside it.
  if (holderValue == slot && array != nullptr) {
    if (array->m_refCount > 1)
      FREE_RValue(slot);
    else
      g_preparedTemporaries.push_back({exec, array});
    slot->kind = VALUE_UNDEFINED;
  }
  // Negative indexes stop here, before any resize.
  if (index < 0 || array == nullptr) {
    QZError("Variable Index [%d] out of range [%d]", index, array != nullptr ? array->m_length : 0);
    return sp + 4;
  }
  if (index >= array->m_length) array->Resize(index + 1);
  if (array->m_pArray == nullptr) {
    QZError("Variable Index [%d] out of range [%d]", index, array->m_length);
    return sp + 4;
  }
  RValue* element = &array->m_pArray[index];
  if (RValue_Kind(element) != VALUE_ARRAY) {
    FREE_RValue(element);
    RefDynamicArrayOfRValue* inner = ARRAY_RefAlloc();
    element->pRefArray = inner;
    element->flags = 0;
    element->kind = VALUE_ARRAY;
    DeterminePotentialRoot(array, inner);
  }
  slot->ptr = element;
  slot->flags = 0;
  slot->kind = VALUE_PTR;
  // ElementWrite reads this to keep the outer array on the context stack while it writes.
  g_pArraySetContainer = array;
  return sp + 4;
}

// True once break -7 has written the marker variable into the frame's static object.
bool StaticInitialised(VMExec* exec) {
  QZObjectBase* statics = VM_StaticObject(exec, true);
  return statics != nullptr && statics->InternalReadQZVar(g_staticSlotIndex) != nullptr;
}

}  // namespace

unsigned char* DoBreak(unsigned int instr, unsigned char, unsigned char* sp, const unsigned char*, VMExec* exec,
                       bool fromTable) {
  // The low 16 bits are read as a signed value, so 0xFFFD selects -3.
  switch (static_cast<int16_t>(instr & 0xFFFF)) {
    case 0: return VM_BreakpointTrap(sp, exec, fromTable);
    case -1: return IndexCheck(sp, exec);
    case -2: return ElementRead(sp, exec);
    case -3: return ElementWrite(sp, exec);
    case -4: return PrepareNested(sp, exec);
    case -5:
      if (!VM_CanPop(exec, sp, 4)) return sp;
      g_CurrentArrayOwner = VM_Read<int32_t>(sp);
      return sp + 4;
    case -6:
      // Break -6 pops nothing and pushes a 4-byte flag, which is 1 only when there is code running
      // and its statics are marked.
      sp -= 4;
      VM_Write<int32_t>(sp, exec->pCCode != nullptr && StaticInitialised(exec) ? 1 : 0);
      return sp;
    case -7:
      if (QZObjectBase* statics = VM_StaticObject(exec, true)) {
        // The old marker value is released before it is overwritten with real 1.0.
        RValue* cell = statics->InternalGetQZVar(g_staticSlotIndex);
        FREE_RValue(cell);
        cell->val = 1.0;
        cell->flags = 0;
        cell->kind = VALUE_REAL;
      }
      return sp;
    case -8:
      g_pSavedArraySetContainer = g_pArraySetContainer;
      return sp;
    case -9:
      g_pArraySetContainer = static_cast<RefDynamicArrayOfRValue*>(g_pSavedArraySetContainer);
      g_pSavedArraySetContainer = nullptr;
      return sp;
    case -10: {
      if (!VM_CanPop(exec, sp, 16)) return sp;
      const RValue* v = VM_Cell(sp);
      // Break -10 leaves the tested cell in place and pushes 1 for an undefined value or a null
      // reference.
      bool isNull = RValue_Kind(v) == VALUE_UNDEFINED || (RValue_Kind(v) == VALUE_PTR && v->ptr == nullptr);
      sp -= 4;
      VM_Write<int32_t>(sp, isNull ? 1 : 0);
      return sp;
    }
    default:
      VMError(exec, "Unhandled break instruction %08x", instr & 0xFFFF);
      return sp;
  }
}

// Compacts the list in place, keeping the order of other frames' entries. Each array of this frame
// is released by wrapping it in an array value and freeing that value.
void VM_ReleasePreparedArrays(VMExec* exec) {
  size_t kept = 0;
  for (size_t i = 0; i < g_preparedTemporaries.size(); ++i) {
    PreparedTemporary t = g_preparedTemporaries[i];
    if (t.exec != exec) {
      g_preparedTemporaries[kept++] = t;
      continue;
    }
    RValue value;
    value.pRefArray = t.array;
    value.flags = 0;
    value.kind = VALUE_ARRAY;
    FREE_RValue(&value);
  }
  g_preparedTemporaries.resize(kept);
}
