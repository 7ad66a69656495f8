// The three QZObjectBase subclasses that values refer to: the script array
// (RefDynamicArrayOfRValue, pointed at by VALUE_ARRAY), the weak reference (CWeakRef, a struct
// "WeakRef" with a "ref" property) and the function object (CScriptRef: a method, a bound script
// or a native built-in).
//
// Arrays are shared between values by reference; m_refCount counts the values holding one and only
// decides copy-on-write: it never frees the array. The collector frees unreachable arrays. Counts
// and owners change on the main thread only; the collector thread defers its reference drops
// through its GCContext.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ScriptObject.h"

class CScript;

// The array's immutable flag (m_arrayFlags bit 0).
constexpr int32_t ARRAY_FLAG_IMMUTABLE = 0x1;
// Set by ThreadFree on a released array whose buffer holds cells waiting in the context's decref
// list: only the main thread deletes it, after the drops.
constexpr int32_t ARRAY_FLAG_DEFERRED_CELLS = 0x40000000;
// Set while the collector's marking has a continuation of this array's scan on its work list
// (GCMark.cpp): elements moved within the array are queued again (GC_ArrayElementsMoved).
constexpr int32_t ARRAY_FLAG_GC_SCANNING = 0x20000000;
// Elements scanned per marking step of an array; a longer array is scanned in several steps.
constexpr int ARRAY_MARK_CHUNK = 1024;

class RefDynamicArrayOfRValue : public QZObjectBase {
 public:
  int32_t m_refCount;
  int32_t m_arrayFlags;
  RValue* m_pArray;
  int64_t m_pOwner;  // owner identity (g_CurrentArrayOwner at the first counted copy), 0 none
  int32_t m_arrayAux;
  int32_t m_length;

  // Empty (no buffer, length 0, count 0, no owner); takes a collector slot and generation.
  RefDynamicArrayOfRValue();
  // Arrays live in memory-manager pool storage (many are short-lived; the system allocator is
  // slower for them, above all when another thread frees).
  static void* operator new(size_t size);
  static void operator delete(void* p);
  // Releases every element and frees the buffer.
  ~RefDynamicArrayOfRValue() override;
  // Marks the array and scans its first ARRAY_MARK_CHUNK elements; a continuation entry on the
  // work list scans the rest (GCMark.cpp).
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // Resizes the buffer to length cells; new cells are the real 0.
  void Resize(int length);
};

int Array_GetRef(RefDynamicArrayOfRValue* array);
void Array_IncRef(RefDynamicArrayOfRValue* array);
void Array_DecRef(RefDynamicArrayOfRValue* array);
// Array operations that move elements to other indices of the same array without a store (delete
// shifting the tail down, sort) call this for the cells [from, to) that received moved elements:
// while marking scans the array in chunks, an element moved behind the scan would be missed.
void GC_ArrayElementsMovedSlow(RefDynamicArrayOfRValue* array, int from, int to);
inline void GC_ArrayElementsMoved(RefDynamicArrayOfRValue* array, int from, int to) {
  if ((array->m_arrayFlags & ARRAY_FLAG_GC_SCANNING) != 0) GC_ArrayElementsMovedSlow(array, from, to);
}
// The first owner sticks: only an array without one takes g_CurrentArrayOwner.
void Array_SetOwner(RefDynamicArrayOfRValue* array);
int64_t Array_GetOwner(RefDynamicArrayOfRValue* array);
int Array_GetLength(RefDynamicArrayOfRValue* array);
// The element's cell; no bounds check (index must be below the length).
RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int index);

class CWeakRef : public QZObjectBase {
 public:
  QZObjectBase* m_pTarget;

  // A struct of class "WeakRef" with the property "ref"; no target.
  CWeakRef();
  ~CWeakRef() override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;
  // Leaves the target's list, then clears the weak references to this one.
  void PreFree() override;

  // Leaves the old target's list (when different) and points at target; does not enter the new
  // target's list (the caller does, with target->AddWeakReference).
  void SetReference(QZObjectBase* target);
  // The target object is being released: m_pTarget becomes null.
  void DetachReference(QZObjectBase* obj);
  // What scripts see: the target, or null once it is gone (released, or found dead by the
  // collection in progress and waiting for release). Every script-visible read goes through here.
  QZObjectBase* LiveTarget() const;
};

// The "ref" property getter: the target as an object value, or undefined once it is gone.
RValue& WeakRef_prop_GetRef(QZObjectBase* self, QZObjectBase* other, RValue& result, int argc, RValue** args);

// Compiled game-code function (script form).
typedef RValue& (*PFUNC_COMPILED)(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// Has-instance hook: 0 false, 1 true, 2 failure.
typedef int (*HasInstanceFunc)(CScriptRef* function, RValue* value);

class CScriptRef : public QZObjectBase {
 public:
  CScript* m_pScript;
  TRoutine m_pNativeHandler;
  PFUNC_COMPILED m_pCompiledFunction;
  RValue m_boundSelf;
  RValue m_scope;
  QZObjectBase* m_pNewPrototype;
  HasInstanceFunc m_pHasInstance;
  TRoutine m_pConstruct;
  void* m_pReserved;
  // A built-in's declared argument count (0 when it takes any number): a call through this
  // reference with fewer arguments gives the handler undefined values for the rest to read.
  int32_t m_nativeArgs = 0;
  // g_callChainsVersion when a call proved this function's chain and its bound object's free of
  // the names a call reads there; that count + 1 when the proof failed (ScriptObject.h).
  uint64_t m_callStamp;

  // Function fields empty, bound self and scope unset; takes a collector slot and generation.
  CScriptRef(int numSlots, int newVarKind);
  ~CScriptRef() override;
};
