// Arrays, weak references and function objects: construction, release on both threads, marking,
// and the array reference-count and owner entries; see Array.h.
#include "core/Array.h"

#include <new>

#include "core/ArrayAccess.h"
#include "core/Error.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"

// ---- Arrays ------------------------------------------------------------------------------

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue()
    : QZObjectBase(0, VALUE_UNSET),
      m_refCount(0),
      m_arrayFlags(0),
      m_pArray(nullptr),
      m_pOwner(0),
      m_arrayAux(0),
      m_length(0) {
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_ARRAY;
}

void* RefDynamicArrayOfRValue::operator new(size_t size) {
  // Arrays are made on the main thread only (they take a collector slot). A released array the
  // collector recycled (empty: no buffer, no variables, no weak references) is reused as storage.
  if (size == sizeof(RefDynamicArrayOfRValue))
    if (QZObjectBase* recycled = QZObjectBase::TakeFree(OBJECT_KIND_ARRAY)) return recycled;
  void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void RefDynamicArrayOfRValue::operator delete(void* p) { MemoryManager::Free(p); }

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int i = 0; i < m_length; ++i) FREE_RValue(&m_pArray[i]);
  MemoryManager::Free(m_pArray);
  m_pArray = nullptr;
  m_length = 0;
}

void RefDynamicArrayOfRValue::Resize(int length) {
  if (length == m_length) return;
  for (int i = length; i < m_length; ++i) FREE_RValue(&m_pArray[i]);
  // A buffer takes at least a whole cache line (the pool's 64-byte blocks are line-aligned). The
  // collector thread reads dead arrays' buffers to release them while the main thread fills new
  // ones: two small buffers sharing a line would send it back and forth between the cores.
  constexpr size_t kMinBufferBytes = 64;
  size_t bytes = sizeof(RValue) * static_cast<size_t>(length);
  if (bytes != 0 && bytes < kMinBufferBytes) bytes = kMinBufferBytes;
  m_pArray = static_cast<RValue*>(MemoryManager::ReAlloc(m_pArray, bytes, __FILE__, __LINE__, true));
  for (int i = m_length; i < length; ++i) {
    m_pArray[i].val = 0.0;
    m_pArray[i].flags = 0;
    m_pArray[i].kind = VALUE_REAL;
  }
  m_length = length;
}

bool RefDynamicArrayOfRValue::Mark4GC(unsigned* bitmap, int bits) {
  // The generation limit is ignored once, for this object (see QZObjectBase::Mark4GC).
  const bool ignoreGen = g_IgnoreGen;
  g_IgnoreGen = false;
  return GC_MarkArray(this, ignoreGen, bitmap, bits);
}

void GC_ArrayElementsMovedSlow(RefDynamicArrayOfRValue* array, int from, int to) {
  // The flag outlives a marking that was abandoned; queueing only matters while one runs.
  if (g_GCstate != GC_STATE_MARKING) return;
  if (to > array->m_length) to = array->m_length;
  for (int i = from < 0 ? 0 : from; i < to; ++i) AddGCRefRValue(&array->m_pArray[i]);
}

void RefDynamicArrayOfRValue::Free(bool keepMap) {
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void RefDynamicArrayOfRValue::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  for (int i = 0; i < m_length; ++i) {
    RValue* cell = &m_pArray[i];
    uint32_t kind = RValue_Kind(cell);
    if (context != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
      if (GC_ReleaseReferenceInContext(cell)) continue;
      // The main thread drops the reference (before it deletes this array).
      context->AddRValToDecRef(cell, false);
      m_arrayFlags |= ARRAY_FLAG_DEFERRED_CELLS;
      continue;
    }
    // Kinds without a reference are left as they are: the buffer is freed after this.
    if (RValue_NeedsRelease(kind)) FREE_RValue(cell);
  }
  // Deferred cells stay in the buffer for the main thread, which drops their references before it
  // deletes the array; with the length 0 the destructor releases nothing twice.
  m_length = 0;
  if (context == nullptr) {
    delete this;
    return;
  }
  context->AddArrayToFree(this);
}

int Array_GetRef(RefDynamicArrayOfRValue* array) { return array->m_refCount; }
void Array_IncRef(RefDynamicArrayOfRValue* array) { ++array->m_refCount; }
void Array_DecRef(RefDynamicArrayOfRValue* array) { --array->m_refCount; }
void Array_SetOwner(RefDynamicArrayOfRValue* array) {
  if (array->m_pOwner == 0) array->m_pOwner = g_CurrentArrayOwner;
}
int64_t Array_GetOwner(RefDynamicArrayOfRValue* array) { return array->m_pOwner; }
int Array_GetLength(RefDynamicArrayOfRValue* array) { return array->m_length; }
RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int index) { return &array->m_pArray[index]; }

// ---- Weak references ---------------------------------------------------------------------

CWeakRef::CWeakRef() : QZObjectBase(0, VALUE_UNSET), m_pTarget(nullptr) {
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_WEAKREF;
  RValue self;
  self.pObj = this;
  self.flags = 0;
  self.kind = VALUE_OBJECT;
  JS_GenericObjectConstructor(self, nullptr, nullptr, 0, nullptr);
  SetClassName("WeakRef");
  RValue property;
  RValue_SetUndefined(&property);
  RValue_AssignProperty(&property, this, WeakRef_prop_GetRef, nullptr);
  Add("ref", property, 0);
}

CWeakRef::~CWeakRef() = default;

void CWeakRef::Free(bool keepMap) {
  PreFree();
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void CWeakRef::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

void CWeakRef::PreFree() {
  if (m_pTarget != nullptr) {
    m_pTarget->DetachWeakReference(this);
    m_pTarget = nullptr;
  }
  ClearWeakReferences();
}

void CWeakRef::SetReference(QZObjectBase* target) {
  if (m_pTarget != nullptr && m_pTarget != target) m_pTarget->DetachWeakReference(this);
  m_pTarget = target;
}

QZObjectBase* CWeakRef::LiveTarget() const {
  return m_pTarget != nullptr && !GC_IsPendingRelease(m_pTarget) ? m_pTarget : nullptr;
}

void CWeakRef::DetachReference(QZObjectBase* obj) {
  QZObjectBase* _pRef = m_pTarget;
  QZ_INTERNAL_CHECK(_pRef == obj);
  m_pTarget = nullptr;
}

RValue& WeakRef_prop_GetRef(QZObjectBase* self, QZObjectBase*, RValue& result, int argc, RValue** args) {
  bool noIndex = argc < 1 || args == nullptr || args[0] == nullptr ||
                 static_cast<int>(args[0]->v64) == ARRAY_INDEX_NO_INDEX;
  if (!noIndex) {
    QZError("trying to index a property which is not an array");
    return result;
  }
  CWeakRef* weakRef = static_cast<CWeakRef*>(self);
  QZObjectBase* target = weakRef != nullptr ? weakRef->LiveTarget() : nullptr;
  FREE_RValue__Pre(&result);
  result.flags = 0;
  if (target != nullptr) {
    result.pObj = target;
    result.kind = VALUE_OBJECT;
  } else {
    result.v64 = 0;
    result.kind = VALUE_UNDEFINED;
  }
  return result;
}

// ---- Function objects --------------------------------------------------------------------

CScriptRef::CScriptRef(int numSlots, int newVarKind)
    : QZObjectBase(numSlots, newVarKind),
      m_pScript(nullptr),
      m_pNativeHandler(nullptr),
      m_pCompiledFunction(nullptr),
      m_pNewPrototype(nullptr),
      m_pHasInstance(nullptr),
      m_pConstruct(nullptr),
      m_pReserved(nullptr),
      m_callStamp(0) {
  m_boundSelf.v64 = 0;
  m_boundSelf.flags = 0;
  m_boundSelf.kind = VALUE_UNSET;
  m_scope.v64 = 0;
  m_scope.flags = 0;
  m_scope.kind = VALUE_UNSET;
  m_kind = OBJECT_KIND_SCRIPTREF;
  GC_RegisterNewObject(this);
}

CScriptRef::~CScriptRef() = default;
