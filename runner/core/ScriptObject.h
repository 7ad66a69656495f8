// QZObjectBase: the base of every garbage-collected object a script value can point at (structs,
// instances, arrays, function objects, weak references, accessors, property objects, the global
// container and the engine objects scripts see as structs).
//
// An object keeps its variables as value cells (from the 16-byte cell pool), keyed by variable id:
// the first two in the object itself, more in a variable map (see the fields); a cell of kind
// VALUE_UNSET counts as absent. No object has a slot array: m_numSlots only records the count. It
// has a prototype, a class name, three property hooks, the list of weak references that target it
// (the last three kept outside the object), and the fields through which the collector tracks it
// (slot, generation, mark counter). Objects are never deleted by
// their users: the collector releases them through QZObjectBase::Free (main thread) or
// QZObjectBase::ThreadFree (collector thread). Released objects of kinds 0, 2 and 4 wait on a
// per-kind free list for reuse by Alloc.
//
// Threads: made, read, written and marked on the main thread only; the collector thread runs
// ThreadFree on unreachable objects, recording reference drops in its GCContext.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ValueFwd.h"  // TRoutine
#include "core/HashMap.h"
#include "core/ObjectClassTable.h"
#include "core/PointerStack.h"

struct RValue;
class CInstance;
class CWeakRef;
class CScriptRef;
struct GCContext;
class QZObjectBase;

enum EObjectKind : int32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_SCRIPTREF = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
  OBJECT_KIND_SEQUENCE = 8,
  OBJECT_KIND_SEQUENCEINSTANCE = 9,
  OBJECT_KIND_SEQUENCETRACK = 10,
  OBJECT_KIND_ANIMCURVE = 11,
  OBJECT_KIND_ANIMCURVECHANNEL = 12,
  OBJECT_KIND_ANIMCURVEPOINT = 13,
  OBJECT_KIND_KEYFRAMESTORE = 14,
  OBJECT_KIND_KEYFRAME = 15,
  OBJECT_KIND_TRACKKEY = 16,
  OBJECT_KIND_TRACKEVALNODE = 18,
  OBJECT_KIND_NINESLICE = 20,
  OBJECT_KIND_FILTERHOST = 21,
  OBJECT_KIND_EFFECTINSTANCE = 22,
  OBJECT_KIND_COUNT = 23,
};

// m_flags bits.
constexpr uint32_t QZOBJECT_FLAG_EXTENSIBLE = 0x1;
constexpr uint32_t QZOBJECT_FLAG_DISPOSED = 0x2;
constexpr uint32_t QZOBJECT_FLAG_CONSTRUCTOR = 0x4;
constexpr uint32_t QZOBJECT_FLAG_GCQUEUED = 0x10;
// The object has weak references targeting it (listed in the side table of ScriptObject.cpp).
constexpr uint32_t QZOBJECT_FLAG_WEAKREFS = 0x20;
// A call through a function object proved the object's prototype chain free of the names it reads
// there (see g_callChainsVersion).
constexpr uint32_t QZOBJECT_FLAG_CALL_WATCHED = 0x40;

// A call through a function object reads "length" along the function's prototype chain and
// "[[BoundArgs]]" along its bound object's, and finds neither nearly always. It proves that once
// (no object of either chain has a cell under the name, and each takes the default or no
// get-own-property hook) and keeps the proof while this count stays as it was. The objects of a
// proved chain are marked (QZOBJECT_FLAG_CALL_WATCHED); the count moves on (by 2: a proof is stamped
// with the count, a failed try with the count + 1) when a marked object gains a cell under either
// name (their ids: g_callChainIds), changes its prototype or its property hooks, and when variable
// ids are given out anew. Main thread only.
extern uint64_t g_callChainsVersion;
extern int32_t g_callChainIds[2];
inline void QZObject_CallChainsChanged() { g_callChainsVersion += 2; }


// Property hooks (the script-object semantics, declared in ObjectClassTable.h): get-own-property
// writes a copy of the own cell into out or sets out unset; delete sets out to a bool; define
// returns 1 on success.

typedef CHashMap<int, RValue*, 3> CVarMap;

class QZObjectBase {
 public:
  // The whole object is one cache line (with the table of virtual operations): marking, the
  // queueing test and member access read nothing else, and a walk over a large heap fetches one
  // line per object. What is rarely read lives outside: the class name and the property hooks as
  // small indices into process-wide tables (ObjectClassTable.h), the weak references that target
  // the object in a side table (QZOBJECT_FLAG_WEAKREFS says there are some).
  union {
    QZObjectBase* m_pPrototype;
    QZObjectBase* m_pNextFree;  // while the object waits on a free list (its prototype is cleared then)
  };
  // Variable storage. Up to kSmallVars variables live in the object itself: their ids in
  // m_smallIds and their cells in m_smallCells, oldest first, m_smallCount of them (the ids of
  // the slots not in use, and of both in the map form, are -1; OwnCell relies on it). One more
  // moves them, in that order, into a variable map (m_pVarMap, m_smallCount kVarsInMap), which the
  // object keeps until its variables are freed. A map of 8 buckets holding the same variables,
  // inserted in the same order, lays them out the way ForEachVar lists the small form, so scripts
  // see one order whichever form holds them. Cells are value cells in both forms: a variable's
  // cell never moves while the variable exists.
  union {
    CVarMap* m_pVarMap;
    RValue* m_smallCells[2];
  };
  int32_t m_smallIds[2];
  int32_t m_slot;
  uint32_t m_markCounter;
  uint32_t m_createCounter;
  uint32_t m_numSlots;
  uint8_t m_flags;
  int8_t m_smallCount;
  int8_t m_gen;
  uint8_t m_kind;
  uint8_t m_newVarKind;  // the value kind of a new cell, VALUE_UNSET stored as kUnsetVarKind
  uint8_t m_hooks;       // the three property hooks' indices (ObjectClassTable.h)
  uint16_t m_classIndex;  // the class name's index (ObjectClassTable.h)

  static constexpr int32_t kSmallVars = 2;
  static constexpr int32_t kVarsInMap = -1;
  // m_newVarKind's stand-in for VALUE_UNSET (RValue.h), the kind most objects give.
  static constexpr uint8_t kUnsetVarKind = 0xFF;
  static constexpr int kValueUnset = 0x00FFFFFF;

  // Objects of exactly this size come from the memory manager's pool of that size; others (the
  // larger subclasses) from the system allocator.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // One free list per object kind; objects of kinds 0, 2 and 4 released on the main thread wait here.
  static QZObjectBase* ms_pFreeList[OBJECT_KIND_COUNT];
  // Per kind, the objects the collector thread released (structs, accessors, script references,
  // properties, emptied arrays), taken over from its context after each batch; reused once the
  // free list is empty.
  static PointerStack ms_recycled[OBJECT_KIND_COUNT];
  // A waiting object of the kind for reuse (the free list first, then the recycled stack), or null.
  static QZObjectBase* TakeFree(int kind);
  // The collection counter (starts at 1).
  static uint32_t ms_currentCounter;

  // Fields zeroed except: extensible, no slot, numSlots recorded (no slot array is made), the
  // new-variable kind, the creation counter. Takes no collector slot (subclasses do).
  QZObjectBase(int numSlots, int newVarKind);

  // Virtual operations, in this order.
  virtual ~QZObjectBase();
  // The cell to read: own cell, else the prototype's own cell, else a new own cell. A property
  // object found there is read through its getter (the result is a nursery cell).
  virtual RValue* InternalGetQZVarRef(int id);
  // The cell to write: own cell, else a new own cell seeded with a copy of the prototype's value.
  virtual RValue* InternalGetQZVarRefL(int id);
  // Marks the object and queues what it refers to; true when it was marked now.
  // The collector marks objects of kind OBJECT_KIND_STRUCT (as this one does) and
  // OBJECT_KIND_ARRAY (as the array's does) itself, without the virtual call (GCMark.cpp): a class
  // that marks more must take a kind of its own.
  virtual bool Mark4GC(unsigned* bitmap, int bits);
  virtual void MarkThisOnly4GC(unsigned* bitmap, int bits);
  virtual void MarkOnlyChildren4GC(unsigned* bitmap, int bits);
  // PreFree then FreeVars (main thread).
  virtual void Free(bool keepMap);
  // FreeVars through the collector thread's context.
  virtual void ThreadFree(bool keepMap, GCContext* context);
  // Clears the weak references that target this object.
  virtual void PreFree();
  // The object's "@@Dispose@@" value (a counted copy) while the game runs, else unset.
  virtual RValue GetDispose();

  // Pooled allocation: reuses an object from the kind's free list, else makes one; takes a
  // collector slot and generation.
  static QZObjectBase* Alloc(int numSlots, int newVarKind, int kind, bool makeSlots);
  // Release on the main thread (function objects are deleted; kinds 0, 2, 4 are recycled).
  static void Free(QZObjectBase* obj, bool keepMap);
  // Release on the collector thread.
  static void ThreadFree(QZObjectBase* obj, bool keepMap, GCContext* context);
  static void PreFree(QZObjectBase* obj) { obj->PreFree(); }
  static RValue GetDispose(QZObjectBase* obj);
  // Releases every variable (deferred through context when given) and the map (kept, emptied,
  // with keepMap when it has 8 buckets).
  static void FreeVars(QZObjectBase* obj, bool keepMap, GCContext* context);
  // Deletes every object waiting on the free lists.
  static void FreeAll();

  // The id's cell, made when missing; a new cell has kind m_newVarKind.
  RValue* InternalGetQZVar(int id);
  // The id's cell or null; never makes a cell.
  RValue* InternalReadQZVar(int id);
  // The id's own cell or null; makes nothing (the inline member access's lookup, and the call
  // through a function object's reads: inlined wherever it is asked).
  [[gnu::always_inline]] RValue* OwnCell(int id) const {
    // A small slot in use holds its variable's id; a free one, and both in the map form, hold -1,
    // which no variable has: a match is a hit without asking which form holds the variables.
    if (id >= 0) {
      if (m_smallIds[0] == id) return SmallCell(0);
      if (m_smallIds[1] == id) return SmallCell(1);
    }
    if (m_smallCount >= 0) [[likely]]
      return nullptr;
    RValue** found = m_pVarMap->Find(id);
    return found != nullptr ? *found : nullptr;
  }
  // The variable map, or null while the variables live in the object itself.
  CVarMap* VarMap() const { return m_smallCount < 0 ? m_pVarMap : nullptr; }
  // The number of variables (cells, unset ones included).
  int32_t VarCount() const { return m_smallCount < 0 ? m_pVarMap->m_numUsed : m_smallCount; }
  // Calls f(id, cell) for every variable, in the order of an 8-bucket map's buckets (small form)
  // or of the map's buckets.
  template <typename F>
  void ForEachVar(F&& f) const {
    // The storage is looked at again after each call: f may add variables (a getter run by it).
    if (m_smallCount < 0) {
      for (int32_t i = 0; i < m_pVarMap->m_numBuckets; ++i) {
        const CVarMap::Element& e = m_pVarMap->m_pBuckets[i];
        if (e.hash != 0) f(e.k, e.v);
      }
      return;
    }
    const int32_t count = m_smallCount;
    if (count == 0) return;
    const int32_t ids[2] = {m_smallIds[0], m_smallIds[1]};
    RValue* const cells[2] = {m_smallCells[0], m_smallCells[1]};
    const int first = count == 2 && SmallNewerFirst() ? 1 : 0;
    f(ids[first], cells[first]);
    if (count == 2) f(ids[1 - first], cells[1 - first]);
  }
  // Takes the id's variable out of the storage and returns its cell (null when absent); the cell
  // is the caller's to release.
  RValue* RemoveVar(int id);
  // Drops the storage without looking at the cells (their values were dealt with elsewhere).
  void ForgetVars();

  bool HasValue(const char* name);
  RValue* FindValue(const char* name);
  RValue* FindOrAllocValue(const char* name);
  void SetProperty(const char* name, bool isStatic, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter, uint32_t flags);

  // Adds or replaces a variable with the given property flags; nothing on a non-extensible object.
  void Add(const char* name, QZObjectBase* value, uint32_t flags);
  void Add(const char* name, bool value, uint32_t flags);
  void Add(const char* name, int value, uint32_t flags);
  void Add(const char* name, double value, uint32_t flags);
  void Add(const char* name, long long value, uint32_t flags);
  void Add(const char* name, const char* value, uint32_t flags);
  void Add(const char* name, void* value, uint32_t flags);
  void Add(const char* name, RValue& value, uint32_t flags);
  void AddNull(const char* name, uint32_t flags);

  bool IsExtensible() const { return (m_flags & QZOBJECT_FLAG_EXTENSIBLE) != 0; }

  // Changes the prototype of an object that may already be in use (a new object's is written
  // directly): a chain a call proved moves the proofs on.
  void SetPrototype(QZObjectBase* prototype) {
    if ((m_flags & QZOBJECT_FLAG_CALL_WATCHED) != 0 && prototype != m_pPrototype) [[unlikely]]
      QZObject_CallChainsChanged();
    m_pPrototype = prototype;
  }

  // The class name ("Object", "WeakRef", "Property", a constructor script's name, ...), or null.
  const char* ClassName() const { return ObjectClass_Name(m_classIndex); }
  void SetClassName(const char* name) { m_classIndex = ObjectClass_Intern(name); }
  // The object's own property hooks (null: inherited along the prototype chain).
  GetOwnPropertyFunc GetOwnPropertyHook() const { return ObjectHooks_GetOwn(m_hooks); }
  DeletePropertyFunc DeletePropertyHook() const { return ObjectHooks_Delete(m_hooks); }
  DefineOwnPropertyFunc DefineOwnPropertyHook() const { return ObjectHooks_Define(m_hooks); }
  void SetGetOwnPropertyHook(GetOwnPropertyFunc f) { SetHooks(ObjectHooks_WithGetOwn(m_hooks, f)); }
  void SetDeletePropertyHook(DeletePropertyFunc f) { SetHooks(ObjectHooks_WithDelete(m_hooks, f)); }
  void SetDefineOwnPropertyHook(DefineOwnPropertyFunc f) { SetHooks(ObjectHooks_WithDefine(m_hooks, f)); }
  // A struct's hooks: JS_DefaultGetOwnProperty, JS_DeleteProperty, JS_DefineOwnProperty_Internal.
  void SetDefaultPropertyHooks();
  // The value kind given to a cell the object creates.
  int NewVarKind() const { return m_newVarKind == kUnsetVarKind ? kValueUnset : m_newVarKind; }
  void SetNewVarKind(int kind);

  // Weak references targeting this object (unordered list, kept outside the object).
  void AddWeakReference(CWeakRef* weakRef);
  void DetachWeakReference(CWeakRef* weakRef);
  uint32_t WeakRefCount() const;
  // The index-th of them (below WeakRefCount()).
  CWeakRef* WeakRef(uint32_t index) const;

 protected:
  // The clearing of weak references shared by PreFree of every kind.
  void ClearWeakReferences();
  // The cell for a name whose id must exist (internal check "slot != -1").
  RValue* FindOrAllocCell(const char* name);
  // A new own cell (kind m_newVarKind, payload 0) under id.
  RValue* NewVarCell(int id);

 private:
  // The cell of a small slot in use, which is never null (callers' tests for null fold away).
  [[gnu::always_inline]] RValue* SmallCell(int slot) const {
    RValue* cell = m_smallCells[slot];
    if (cell == nullptr) __builtin_unreachable();
    return cell;
  }
  // With two variables in the object: whether the newer one comes first in bucket order. In an
  // 8-bucket map the older sits in its home bucket, the newer in its own, or in the next bucket
  // when both share a home.
  bool SmallNewerFirst() const {
    const uint32_t older = CVarMap::StoredHash(m_smallIds[0]) & 7u;
    const uint32_t newer = CVarMap::StoredHash(m_smallIds[1]) & 7u;
    const uint32_t placed = newer == older ? (older + 1u) & 7u : newer;
    return placed < older;
  }
  // Moves the two variables of the small form into a new map, oldest first.
  void MoveVarsToMap();
  void SetHooks(uint8_t hooks) {
    if ((m_flags & QZOBJECT_FLAG_CALL_WATCHED) != 0 && hooks != m_hooks) [[unlikely]]
      QZObject_CallChainsChanged();
    m_hooks = hooks;
  }
};

// A native property entry of a shared prototype.
struct PropListEntry {
  const char* name;
  PFUNC_PROPERTY getter;
  PFUNC_PROPERTY setter;
};

// The shared prototype of an engine class, the variable-name generation its property cells were
// keyed under (ids given before the name tables were emptied name other variables, or none) and
// the global-objects generation it was kept alive under.
struct SharedPrototype {
  QZObjectBase* object = nullptr;
  uint32_t namesGeneration = 0;
  uint32_t objectsGeneration = 0;
};

// Gives an engine object struct behaviour with a shared prototype made on first use in
// *prototype (kept alive through the global container), and made anew for the first object after
// the variable-name tables were emptied or the container was let go; objects made before keep the
// one they have.
void JS_SharedPrototypeObjectConstructor(QZObjectBase* obj, SharedPrototype* prototype, const char* className,
                                         const char* prototypeClassName, PropListEntry* properties, int count);
// "toString" of the shared prototypes: "{ name : value, ... }" over self and its prototype chain.
void F_Shared_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
