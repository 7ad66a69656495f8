// QZObjectBase: variable cells, pooled allocation, release on the main and collector threads,
// marking, weak-reference lists and shared prototypes; see ScriptObject.h.
#include "core/ScriptObject.h"

#include <cstring>
#include <exception>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/Prefetch.h"
#include "core/RValue.h"
#include "core/ScriptCall.h"
#include "core/VariableBuiltIn.h"
#include "core/ValueConversion.h"
#include "core/VariableNames.h"
#include "core/RuntimeMode.h"

QZObjectBase* QZObjectBase::ms_pFreeList[OBJECT_KIND_COUNT];
PointerStack QZObjectBase::ms_recycled[OBJECT_KIND_COUNT];
uint32_t QZObjectBase::ms_currentCounter = 1;
// Starts at 2: a new function object's stamp (0) matches no count.
uint64_t g_callChainsVersion = 2;
int32_t g_callChainIds[2] = {-1, -1};

namespace {

inline bool IsUnset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }

inline bool IsPropertyObjectCell(const RValue* cell) {
  return cell->kind == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

inline bool InMarkBitmap(int slot, int bits) { return slot >= 0 && slot < bits; }

// The weak references that target an object, for the objects with QZOBJECT_FLAG_WEAKREFS: few
// objects are ever the target of one, so the list lives here rather than in every object. Main
// thread only, like the weak references themselves.
struct WeakRefList {
  CWeakRef** refs;
  uint32_t count;
};
typedef CHashMap<QZObjectBase*, WeakRefList, 3> WeakRefTable;

WeakRefTable& WeakRefLists() {
  // Made on first use: its buckets come from the memory manager, which is ready by then.
  static WeakRefTable* table = new WeakRefTable();
  return *table;
}

// The object's list, made empty when it has none.
WeakRefList& WeakRefsOf(const QZObjectBase* obj) {
  QZObjectBase* key = const_cast<QZObjectBase*>(obj);
  WeakRefTable& table = WeakRefLists();
  if (WeakRefList* list = table.Find(key)) return *list;
  table.Insert(key, WeakRefList{nullptr, 0});
  return *table.Find(key);
}

void DropWeakRefList(const QZObjectBase* obj) {
  QZObjectBase* key = const_cast<QZObjectBase*>(obj);
  WeakRefTable& table = WeakRefLists();
  WeakRefList* list = table.Find(key);
  if (list == nullptr) return;
  MemoryManager::Free(list->refs);
  table.Remove(key);
}

// False when no object of obj's prototype chain can answer "dispose": each reads its own variables
// through the default hook and none holds the name. Spares the lookup by name for nearly every
// struct released on the main thread; any other chain takes the full property read.
bool MayAnswerDispose(QZObjectBase* obj) {
  static CachedVariableId disposeId;
  const int id = Code_Variable_Find_Slot_Cached("dispose", disposeId);
  for (QZObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
    if (o->GetOwnPropertyHook() != JS_DefaultGetOwnProperty) return true;
    if (id >= 0 && o->OwnCell(id) != nullptr) return true;
  }
  return false;
}

}  // namespace

// Objects come from the 64-byte pool, one cache line each.
static_assert(sizeof(QZObjectBase) == 64);
static_assert(QZObjectBase::kValueUnset == static_cast<int>(VALUE_UNSET));
static_assert(OBJECT_KIND_COUNT <= 256, "m_kind is a byte");

QZObjectBase::QZObjectBase(int numSlots, int newVarKind)
    : m_pPrototype(nullptr),
      m_smallCells{nullptr, nullptr},
      m_smallIds{-1, -1},
      m_slot(-1),
      m_markCounter(0),
      m_createCounter(ms_currentCounter),
      m_numSlots(static_cast<uint32_t>(numSlots)),
      m_flags(QZOBJECT_FLAG_EXTENSIBLE),
      m_smallCount(0),
      m_gen(0),
      m_kind(OBJECT_KIND_STRUCT),
      m_newVarKind(kUnsetVarKind),
      m_hooks(0),
      m_classIndex(0) {
  SetNewVarKind(newVarKind);
}

// ---- Class, hooks, new-variable kind --------------------------------------------------------

void QZObjectBase::SetDefaultPropertyHooks() {
  // The common triple's byte, worked out once.
  static const uint8_t defaults = ObjectHooks_WithDefine(
      ObjectHooks_WithDelete(ObjectHooks_WithGetOwn(0, JS_DefaultGetOwnProperty), JS_DeleteProperty),
      JS_DefineOwnProperty_Internal);
  SetHooks(defaults);
}

void QZObjectBase::SetNewVarKind(int kind) {
  // Value kinds other than VALUE_UNSET are small numbers (RValue.h).
  QZ_INTERNAL_CHECK(kind == kValueUnset || (kind >= 0 && kind < kUnsetVarKind));
  m_newVarKind = kind == kValueUnset ? kUnsetVarKind : static_cast<uint8_t>(kind);
}

void* QZObjectBase::operator new(size_t size) {
  if (size == sizeof(QZObjectBase)) {
    void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, true);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  return ::operator new(size);
}

void QZObjectBase::operator delete(void* p, size_t size) {
  if (size == sizeof(QZObjectBase)) MemoryManager::Free(p);
  else ::operator delete(p);
}

QZObjectBase::~QZObjectBase() {
  ForEachVar([](int, RValue* cell) {
    FREE_RValue(cell);
    FreeRValue(cell, nullptr);
  });
  ForgetVars();
  if ((m_flags & QZOBJECT_FLAG_WEAKREFS) != 0) DropWeakRefList(this);
  m_flags &= ~QZOBJECT_FLAG_WEAKREFS;
  m_numSlots = 0;
  m_pPrototype = nullptr;
}

// ---- Variable cells ------------------------------------------------------------------------

RValue* QZObjectBase::NewVarCell(int id) {
  if ((m_flags & QZOBJECT_FLAG_CALL_WATCHED) != 0 && (id == g_callChainIds[0] || id == g_callChainIds[1])) [[unlikely]]
    QZObject_CallChainsChanged();
  RValue* cell = GetRValue();
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = static_cast<uint32_t>(NewVarKind());
  if (m_smallCount >= 0 && m_smallCount < kSmallVars) {
    m_smallIds[m_smallCount] = id;
    m_smallCells[m_smallCount] = cell;
    ++m_smallCount;
    return cell;
  }
  if (m_smallCount == kSmallVars) MoveVarsToMap();
  m_pVarMap->Insert(id, cell);
  return cell;
}

void QZObjectBase::MoveVarsToMap() {
  const int32_t ids[2] = {m_smallIds[0], m_smallIds[1]};
  RValue* const cells[2] = {m_smallCells[0], m_smallCells[1]};
  CVarMap* map = new CVarMap();
  for (int i = 0; i < kSmallVars; ++i) map->Insert(ids[i], cells[i]);
  m_smallCells[1] = nullptr;
  m_smallIds[0] = m_smallIds[1] = -1;
  m_pVarMap = map;
  m_smallCount = kVarsInMap;
}

RValue* QZObjectBase::RemoveVar(int id) {
  if (m_smallCount < 0) {
    RValue** found = m_pVarMap->Find(id);
    if (found == nullptr) return nullptr;
    RValue* cell = *found;
    m_pVarMap->Remove(id);
    return cell;
  }
  for (int32_t i = 0; i < m_smallCount; ++i) {
    if (m_smallIds[i] != id) continue;
    RValue* cell = m_smallCells[i];
    // The younger moves up: the slots stay oldest first.
    for (int32_t j = i + 1; j < m_smallCount; ++j) {
      m_smallIds[j - 1] = m_smallIds[j];
      m_smallCells[j - 1] = m_smallCells[j];
    }
    --m_smallCount;
    m_smallIds[m_smallCount] = -1;
    m_smallCells[m_smallCount] = nullptr;
    return cell;
  }
  return nullptr;
}

void QZObjectBase::ForgetVars() {
  if (m_smallCount < 0) delete m_pVarMap;
  m_smallCells[0] = m_smallCells[1] = nullptr;
  m_smallIds[0] = m_smallIds[1] = -1;
  m_smallCount = 0;
}

RValue* QZObjectBase::InternalGetQZVar(int id) {
  RValue* cell = OwnCell(id);
  return cell != nullptr ? cell : NewVarCell(id);
}

RValue* QZObjectBase::InternalReadQZVar(int id) { return OwnCell(id); }

RValue* QZObjectBase::InternalGetQZVarRef(int id) {
  RValue* own = OwnCell(id);
  RValue* cell = own;
  if ((cell == nullptr || IsUnset(cell)) && m_pPrototype != nullptr) {
    RValue* inherited = m_pPrototype->OwnCell(id);
    if (inherited != nullptr && !IsUnset(inherited)) cell = inherited;
  }
  if (cell == nullptr) cell = NewVarCell(id);
  if (IsPropertyObjectCell(cell)) {
    // The property's value is its getter's result, in a cell that lives until the frame ends.
    RValue* result = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    RValue_SetUndefined(result);
    GET_RValue(result, cell, this, ARRAY_INDEX_NO_INDEX, false, false);
    return result;
  }
  return cell;
}

RValue* QZObjectBase::InternalGetQZVarRefL(int id) {
  RValue* own = OwnCell(id);
  if (own != nullptr && !IsUnset(own)) return own;
  if (own == nullptr) own = NewVarCell(id);
  if (m_pPrototype != nullptr) {
    RValue* inherited = m_pPrototype->OwnCell(id);
    if (inherited != nullptr && !IsUnset(inherited)) {
      GCContextScope holder(this);
      COPY_RValue(own, inherited);
    }
  }
  return own;
}

bool QZObjectBase::HasValue(const char* name) {
  if (VarCount() == 0) return false;
  int id = Code_Variable_Find_Slot_From_Name(this, name);
  if (id < 0) return false;
  RValue* cell = OwnCell(id);
  return cell != nullptr && !IsUnset(cell);
}

RValue* QZObjectBase::FindValue(const char* name) {
  int id = Code_Variable_Find_Slot_From_Name(this, name);
  if (id < 0) return nullptr;
  return InternalGetQZVar(id);
}

RValue* QZObjectBase::FindOrAllocCell(const char* name) {
  int slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
  QZ_INTERNAL_CHECK(slot != -1);
  return InternalGetQZVar(slot);
}

RValue* QZObjectBase::FindOrAllocValue(const char* name) { return FindOrAllocCell(name); }

void QZObjectBase::SetProperty(const char* name, bool isStatic, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter,
                               uint32_t flags) {
  int slot = Variable_BuiltIn_Find(name);
  if (slot < 0) {
    slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    QZ_INTERNAL_CHECK(slot != -1);
  }
  RValue* cell = InternalGetQZVar(slot);
  FREE_RValue__Pre(cell);
  QZObjectBase* property = CreateProperty(isStatic ? nullptr : this, getter, setter);
  cell->pObj = property;
  cell->kind = VALUE_OBJECT;
  cell->flags = flags;
  DeterminePotentialRoot(this, property);
}

// ---- Add ---------------------------------------------------------------------------------

void QZObjectBase::Add(const char* name, QZObjectBase* value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  cell->pObj = value;
  cell->kind = VALUE_OBJECT;
  cell->flags = flags;
  DeterminePotentialRoot(this, value);
}

void QZObjectBase::Add(const char* name, bool value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  cell->val = value ? 1.0 : 0.0;
  cell->kind = VALUE_BOOL;
  cell->flags = flags;
}

void QZObjectBase::Add(const char* name, int value, uint32_t flags) { Add(name, static_cast<double>(value), flags); }

void QZObjectBase::Add(const char* name, double value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  cell->val = value;
  cell->kind = VALUE_REAL;
  cell->flags = flags;
}

void QZObjectBase::Add(const char* name, long long value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  cell->v64 = value;
  cell->kind = VALUE_INT64;
  cell->flags = flags;
}

void QZObjectBase::Add(const char* name, const char* value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  QZSetString(cell, value);
  cell->flags = flags;
}

void QZObjectBase::Add(const char* name, void* value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  cell->ptr = value;
  cell->kind = VALUE_PTR;
  cell->flags = flags;
}

void QZObjectBase::Add(const char* name, RValue& value, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  {
    GCContextScope holder(this);
    COPY_RValue(cell, &value);
  }
  cell->flags = flags;
}

void QZObjectBase::AddNull(const char* name, uint32_t flags) {
  if (!IsExtensible()) return;
  RValue* cell = FindOrAllocCell(name);
  FREE_RValue__Pre(cell);
  cell->v64 = 0;
  cell->kind = VALUE_NULL;
  cell->flags = flags;
}

// ---- Marking -----------------------------------------------------------------------------

bool QZObjectBase::Mark4GC(unsigned* bitmap, int bits) {
  // g_IgnoreGen holds for one object: the one marked now, not what it refers to.
  const bool ignoreGen = g_IgnoreGen;
  g_IgnoreGen = false;
  return GC_MarkObject(this, ignoreGen, bitmap, bits);
}

void QZObjectBase::MarkThisOnly4GC(unsigned* bitmap, int bits) {
  m_markCounter = ms_currentCounter;
  if (InMarkBitmap(m_slot, bits)) bitmap[m_slot >> 5] |= 1u << (m_slot & 31);
}

void QZObjectBase::MarkOnlyChildren4GC(unsigned* bitmap, int bits) {
  if (m_pPrototype != nullptr) m_pPrototype->MarkThisOnly4GC(bitmap, bits);
  auto markCell = [&](const RValue* cell) {
    uint32_t kind = RValue_Kind(cell);
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && cell->pObj != nullptr) cell->pObj->MarkThisOnly4GC(bitmap, bits);
  };
  ForEachVar([&](int, RValue* cell) { markCell(cell); });
}

// ---- Release -----------------------------------------------------------------------------

void QZObjectBase::Free(bool keepMap) {
  PreFree();
  FreeVars(this, keepMap, nullptr);
}

void QZObjectBase::ThreadFree(bool keepMap, GCContext* context) { FreeVars(this, keepMap, context); }

void QZObjectBase::PreFree() { ClearWeakReferences(); }

RValue QZObjectBase::GetDispose() {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  if (Run_Running && HasValue("@@Dispose@@")) {
    RValue* cell = FindValue("@@Dispose@@");
    result.kind = VALUE_UNDEFINED;
    COPY_RValue(&result, cell);
  }
  return result;
}

RValue QZObjectBase::GetDispose(QZObjectBase* obj) { return obj->GetDispose(); }

void QZObjectBase::ClearWeakReferences() {
  if ((m_flags & QZOBJECT_FLAG_WEAKREFS) == 0) return;
  const WeakRefList& list = WeakRefsOf(this);
  for (uint32_t i = 0; i < list.count; ++i) {
    CWeakRef* pWeakRef = list.refs[i];
    QZObjectBase* _pRef = this;
    QZ_INTERNAL_CHECK(_pRef == pWeakRef->m_pTarget);
    pWeakRef->m_pTarget = nullptr;
  }
  DropWeakRefList(this);
  m_flags &= ~QZOBJECT_FLAG_WEAKREFS;
}

void QZObjectBase::AddWeakReference(CWeakRef* weakRef) {
  WeakRefList& list = WeakRefsOf(this);
  for (uint32_t i = 0; i < list.count; ++i) QZ_INTERNAL_CHECK(list.refs[i] != weakRef);
  list.refs = static_cast<CWeakRef**>(
      MemoryManager::ReAlloc(list.refs, sizeof(CWeakRef*) * (list.count + 1), __FILE__, __LINE__, false));
  list.refs[list.count++] = weakRef;
  m_flags |= QZOBJECT_FLAG_WEAKREFS;
}

void QZObjectBase::DetachWeakReference(CWeakRef* weakRef) {
  if ((m_flags & QZOBJECT_FLAG_WEAKREFS) == 0) return;
  WeakRefList& list = WeakRefsOf(this);
  for (uint32_t i = 0; i < list.count; ++i) {
    if (list.refs[i] == weakRef) {
      list.refs[i] = list.refs[list.count - 1];
      --list.count;
      // The flag stays with the (possibly empty) list; release drops both.
      return;
    }
  }
}

uint32_t QZObjectBase::WeakRefCount() const {
  return (m_flags & QZOBJECT_FLAG_WEAKREFS) != 0 ? WeakRefsOf(this).count : 0;
}

CWeakRef* QZObjectBase::WeakRef(uint32_t index) const { return WeakRefsOf(this).refs[index]; }

void QZObjectBase::FreeVars(QZObjectBase* obj, bool keepMap, GCContext* context) {
  // One variable's release; true when the cell went back (or is recorded to go back) to the pool.
  auto release = [context](RValue* cell) {
    uint32_t kind = RValue_Kind(cell);
    if (context != nullptr) {
      // The collector thread only reads the map and its cells: the main thread empties a kept
      // map when it takes the object for reuse (TakeFree), and a cell is recorded without
      // being written, so these lines stay as the main thread left them (see PointerStack.h).
      if (kind == VALUE_STRING || kind == VALUE_ARRAY) {
        if (!GC_ReleaseReferenceInContext(cell)) {
          // The main thread drops the reference and returns the cell after the batch.
          context->AddRValToDecRef(cell, true);
          return;
        }
      } else if (RValue_NeedsRelease(kind)) {
        FREE_RValue(cell);
      }
      FreeRValue(cell, context);
      return;
    }
    FREE_RValue(cell);
    FreeRValue(cell, context);
  };
  CVarMap* map = obj->VarMap();
  const bool mapKept = map != nullptr && keepMap && map->m_numBuckets == 8;
  if (map != nullptr) {
    for (int32_t i = 0; i < map->m_numBuckets; ++i) {
      CVarMap::Element& e = map->m_pBuckets[i];
      if (e.hash == 0) continue;
      if (context == nullptr && keepMap) {
        e.hash = 0;
        --map->m_numUsed;
      }
      release(e.v);
    }
  } else {
    for (int32_t i = 0; i < obj->m_smallCount; ++i) release(obj->m_smallCells[i]);
  }
  if (!mapKept) obj->ForgetVars();
  if (obj->m_pPrototype != nullptr) obj->m_pPrototype = nullptr;
  // PreFree emptied the list before the variables go; a list still attached is a release-order
  // fault (named as the list's fields).
  if ((obj->m_flags & QZOBJECT_FLAG_WEAKREFS) != 0)
    QZInternalCheckFailed("_pO->m_pWeakRefs == NULL", __FILE__, __LINE__);
}

void QZObjectBase::Free(QZObjectBase* obj, bool keepMap) {
  if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
    GC_ReleaseSlot(obj);
    obj->PreFree();
    delete obj;
    return;
  }
  if (obj->m_slot != -1) {
    GC_ReleaseSlot(obj);
    obj->m_gen = 0;
  }

  // A struct's "dispose" runs before its variables go. An error raised by it is passed on once
  // the struct is released, so that an unwinding error never leaves a half-released object.
  std::exception_ptr disposeError;
  if (obj->m_kind == OBJECT_KIND_STRUCT && g_ShouldDispose && MayAnswerDispose(obj)) {
    RValue dispose;
    dispose.v64 = 0;
    dispose.flags = 0;
    dispose.kind = VALUE_UNSET;
    JS_GetProperty(obj, &dispose, "dispose");
    if (RValue_Kind(&dispose) == VALUE_OBJECT && dispose.pObj != nullptr && JS_IsCallable_Object(dispose.pObj)) {
      RValue result;
      RValue_SetUndefined(&result);
      try {
        Call_RValue(reinterpret_cast<CInstance*>(obj), result, &dispose, 0, nullptr);
      } catch (...) {
        disposeError = std::current_exception();
      }
      FREE_RValue(&result);
    }
  }

  obj->m_pPrototype = nullptr;
  obj->m_classIndex = 0;
  // The weak-reference flag stays until PreFree (in Free below) has detached the list.
  obj->m_flags = static_cast<uint8_t>(QZOBJECT_FLAG_EXTENSIBLE | (obj->m_flags & QZOBJECT_FLAG_WEAKREFS));
  int kind = obj->m_kind;
  obj->Free(keepMap);
  if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY) {
    QZObjectBase* head = ms_pFreeList[kind];
    obj->m_pNextFree = head;
    ms_pFreeList[kind] = obj;
  }
  if (disposeError) std::rethrow_exception(disposeError);
}

void QZObjectBase::ThreadFree(QZObjectBase* obj, bool keepMap, GCContext* context) {
  int kind = obj->m_kind;
  obj->ThreadFree(keepMap, context);
  // Recorded, not linked: the object itself is not written here (see PointerStack.h).
  if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_SCRIPTREF ||
      kind == OBJECT_KIND_PROPERTY)
    context->m_objects[kind].Push(obj);
}

void QZObjectBase::FreeAll() {
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind)
    while (QZObjectBase* obj = TakeFree(kind)) delete obj;
}

// ---- Pooled allocation -------------------------------------------------------------------

QZObjectBase* QZObjectBase::TakeFree(int kind) {
  // The main thread's own releases first: last released, first reused, while still in its cache.
  if (QZObjectBase* obj = ms_pFreeList[kind]) {
    ms_pFreeList[kind] = obj->m_pNextFree;
    return obj;
  }
  PointerStack& recycled = ms_recycled[kind];
  if (recycled.Empty()) return nullptr;
  QZObjectBase* obj = static_cast<QZObjectBase*>(recycled.Pop());
  // These objects were last touched on the collector thread's core. Their addresses are known
  // ahead, so the next ones are fetched in stages while this one is used: the object a few places
  // down, the variable map of one whose object line has arrived, and that map's entries.
  if (const char* far = static_cast<const char*>(recycled.Peek(11))) {
    PrefetchForWrite(far);
    PrefetchForWrite(far + 64);
  }
  if (auto* mid = static_cast<const QZObjectBase*>(recycled.Peek(7)); mid != nullptr && mid->VarMap() != nullptr)
    PrefetchForWrite(mid->VarMap());
  if (auto* near = static_cast<const QZObjectBase*>(recycled.Peek(3));
      near != nullptr && near->VarMap() != nullptr && near->VarMap()->m_pBuckets != nullptr) {
    const char* buckets = reinterpret_cast<const char*>(near->VarMap()->m_pBuckets);
    PrefetchForWrite(buckets);
    PrefetchForWrite(buckets + 64);
  }
  // A map the collector thread kept still lists the released variables (it only read them).
  if (CVarMap* map = obj->VarMap(); map != nullptr && map->m_numUsed != 0) map->Forget();
  return obj;
}

QZObjectBase* QZObjectBase::Alloc(int numSlots, int newVarKind, int kind, bool makeSlots) {
  // Objects keep their variables in their own storage: no slot array is ever made.
  QZ_INTERNAL_CHECK(!makeSlots);
  QZObjectBase* obj = TakeFree(kind);
  if (obj != nullptr) {
    obj->m_numSlots = static_cast<uint32_t>(numSlots);
    obj->SetNewVarKind(newVarKind);
    obj->m_kind = static_cast<uint8_t>(kind);
    obj->m_pNextFree = nullptr;
    obj->m_pPrototype = nullptr;
  } else {
    obj = new QZObjectBase(numSlots, newVarKind);
    obj->m_kind = static_cast<uint8_t>(kind);
  }
  GC_RegisterNewObject(obj);
  obj->m_flags = QZOBJECT_FLAG_EXTENSIBLE;
  return obj;
}

// ---- Shared prototypes -------------------------------------------------------------------

void JS_SharedPrototypeObjectConstructor(QZObjectBase* obj, SharedPrototype* prototype, const char* className,
                                         const char* prototypeClassName, PropListEntry* properties, int count) {
  obj->SetClassName(className);
  obj->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  obj->SetDefaultPropertyHooks();
  if (prototype == nullptr) return;
  // The container that kept it is gone (a game ended): the collector may have taken it already.
  if (prototype->object != nullptr && prototype->objectsGeneration != g_globalObjectsGeneration)
    prototype->object = nullptr;
  if (prototype->object != nullptr && prototype->namesGeneration != g_variableNamesGeneration) {
    // Its properties sit under the ids of emptied name tables, where a member assignment by name
    // no longer finds them. The objects that have it keep it alive.
    RemoveGlobalObject(prototype->object);
    prototype->object = nullptr;
  }
  if (prototype->object == nullptr) {
    RValue protoValue;
    RValue_SetUndefined(&protoValue);
    QZSetInstance(&protoValue);
    QZObjectBase* proto = protoValue.pObj;
    proto->m_pPrototype = nullptr;
    proto->SetClassName(prototypeClassName);
    proto->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
    proto->SetDefaultPropertyHooks();
    proto->Add("toString", static_cast<QZObjectBase*>(JS_SetupFunction(F_Shared_prototype_toString, 0, false)), 6);
    for (int i = 0; i < count; ++i)
      proto->SetProperty(properties[i].name, true, properties[i].getter, properties[i].setter, 0);
    AddGlobalObject(proto);
    prototype->object = proto;
    prototype->namesGeneration = g_variableNamesGeneration;
    prototype->objectsGeneration = g_globalObjectsGeneration;
  }
  obj->SetPrototype(prototype->object);
  DeterminePotentialRoot(obj, prototype->object);
}

namespace {

bool StringHasBeenVisited(const void* obj) {
  for (int i = 0; i < g_stringVisitedCurrent; ++i)
    if (g_stringVisitedList != nullptr && g_stringVisitedList[i] == obj) return true;
  return false;
}

// Appends raw text to the growable buffer STRING_RValue also writes into.
void AppendText(char** pos, char** buf, int* capacity, const char* text) {
  size_t used = *buf != nullptr ? static_cast<size_t>(*pos - *buf) : 0;
  size_t length = strlen(text);
  if (used + length + 1 > static_cast<size_t>(*capacity)) {
    int newCapacity = static_cast<int>((used + length + 1) * 2);
    *buf = static_cast<char*>(MemoryManager::ReAlloc(*buf, static_cast<size_t>(newCapacity), __FILE__, __LINE__, false));
    *capacity = newCapacity;
  }
  memcpy(*buf + used, text, length + 1);
  *pos = *buf + used + length;
}

}  // namespace

void F_Shared_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  char* buf = nullptr;
  char* pos = nullptr;
  int capacity = 0;
  AppendText(&pos, &buf, &capacity, "{ ");
  bool first = true;
  // The getters of the prototypes' accessors read the object toString was called on, never the
  // prototype itself (a plain struct that the getters would take for an engine object).
  QZObjectBase* const target = reinterpret_cast<QZObjectBase*>(self);
  QZObjectBase* obj = target;
  while (obj != nullptr) {
    obj->ForEachVar([&](int id, RValue* cell) {
      if (IsUnset(cell)) return;
      if (!first) AppendText(&pos, &buf, &capacity, ", ");
      first = false;
      AppendText(&pos, &buf, &capacity, Code_Variable_Find_Name(nullptr, 0, id));
      AppendText(&pos, &buf, &capacity, " : ");
      uint32_t kind = RValue_Kind(cell);
      if (kind == VALUE_UNDEFINED) {
        AppendText(&pos, &buf, &capacity, "undefined");
      } else if (kind == VALUE_OBJECT && cell->pObj != nullptr && StringHasBeenVisited(cell->pObj)) {
        AppendText(&pos, &buf, &capacity, "\"Warning: recursive struct found\"");
      } else {
        RValue value;
        RValue_SetUndefined(&value);
        GET_RValue(&value, cell, target, ARRAY_INDEX_NO_INDEX, false, false);
        STRING_RValue(&pos, &buf, &capacity, &value);
        FREE_RValue(&value);
      }
    });
    QZObjectBase* next = obj->m_pPrototype;
    if (next != nullptr) {
      if (!first) AppendText(&pos, &buf, &capacity, ", ");
      first = true;
    }
    obj = next;
  }
  AppendText(&pos, &buf, &capacity, " }");
  QZCreateString(&result, buf);
  MemoryManager::Free(buf);
}
