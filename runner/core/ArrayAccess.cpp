// Element and property access through values: growth, copy-on-write, nested-write preparation,
// array making and copying, property objects; see ArrayAccess.h.
#include "core/ArrayAccess.h"

#include <cstdarg>
#include <cstdint>

#include "core/Array.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"

// The owner identity that copy-on-write compares against: a write through an array whose m_pOwner
// differs from this value may copy the array first. Array_SetOwner hands it to arrays that have no
// owner yet.
int64_t g_CurrentArrayOwner = 0;
// When false, no write path here copies an array, and every write goes into the shared array in
// place.
bool g_fCopyOnWriteEnabled = true;
// The holder passed to DeterminePotentialRoot when GET_RValue's preparation makes or copies an
// array; null stands for g_pGlobal.
QZObjectBase* g_pGetRValueContainer = nullptr;
// The array whose cell a preparing GET_RValue last handed out as a pointer; a plain element read
// clears it to null.
RefDynamicArrayOfRValue* g_pArraySetContainer = nullptr;

// The last out-of-range access, filled by RecordOutOfRange: the flag, the first index, and the
// array length as the first maximum.
bool g_fIndexOutOfRange = false;
int g_nIndexOutOfRange1 = 0;
int g_nIndexOutOfRange2 = 0;
int g_nMaxIndexRange1 = 0;
int g_nMaxIndexRange2 = 0;

namespace {

// Only one dimension is recorded, so the second index is 0 and its maximum is -1.
void RecordOutOfRange(int index, int length) {
  g_fIndexOutOfRange = true;
  g_nIndexOutOfRange1 = index;
  g_nIndexOutOfRange2 = 0;
  g_nMaxIndexRange1 = length;
  g_nMaxIndexRange2 = -1;
}

inline QZObjectBase* OrGlobal(QZObjectBase* holder) { return holder != nullptr ? holder : g_pGlobal; }

inline bool HoldsArray(const RValue* v) { return RValue_Kind(v) == VALUE_ARRAY && v->pRefArray != nullptr; }

inline bool IsPropertyObject(const RValue* v) {
  return v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// v gives up what it holds and becomes a new array (count 1) with the given owner, stored under
// the barrier with holder.
RefDynamicArrayOfRValue* MakeArrayIn(RValue* v, QZObjectBase* holder, int64_t owner) {
  // What v held is released first. The new array arrives from ARRAY_RefAlloc with count 1, so v is
  // its one counted holder.
  FREE_RValue__Pre(v);
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->m_pOwner = owner;
  v->pRefArray = array;
  v->kind = VALUE_ARRAY;
  DeterminePotentialRoot(holder, array);
  return array;
}

// v's array is replaced by a copy owned by the current owner.
RefDynamicArrayOfRValue* CopyArrayIn(RValue* v, QZObjectBase* holder) {
  // The old array loses one count inside CopyRefArrayAndUnref but is not freed here. v keeps its
  // kind and flags; only its pointer changes.
  RefDynamicArrayOfRValue* copy = CopyRefArrayAndUnref(v->pRefArray, g_CurrentArrayOwner);
  v->pRefArray = copy;
  DeterminePotentialRoot(holder, copy);
  return copy;
}

inline QZObjectBase* PropertyPointer(QZObjectBase* property, int cell) {
  // Property objects keep their owner, getter and setter as VALUE_PTR cells 0, 1 and 2 (see
  // CreateProperty); a missing cell reads as null.
  RValue* v = property->InternalReadQZVar(cell);
  return v != nullptr ? static_cast<QZObjectBase*>(v->ptr) : nullptr;
}

inline PFUNC_PROPERTY PropertyFunction(QZObjectBase* property, int cell) {
  RValue* v = property->InternalReadQZVar(cell);
  return v != nullptr ? reinterpret_cast<PFUNC_PROPERTY>(v->ptr) : nullptr;
}

// The object a property's getter or setter runs on: the object it is bound to, else self.
// Reports an error and returns null when neither is set.
QZObjectBase* PropertyCallTarget(QZObjectBase* property, QZObjectBase* self) {
  QZObjectBase* owner = PropertyPointer(property, 0);
  QZObjectBase* target = owner != nullptr ? owner : self;
  if (target == nullptr) QZError("Dynamically bound property called with NULL self");
  return target;
}

// The index argument passed to a property's getter and setter.
RValue PropertyIndexArg(int index) {
  RValue indexValue;
  // ARRAY_INDEX_NO_INDEX passes through unchanged, which is how a getter such as
  // WeakRef_prop_GetRef tells a plain read from an indexed one.
  indexValue.v64 = index;
  indexValue.flags = 0;
  indexValue.kind = VALUE_INT64;
  return indexValue;
}

}  // namespace

// ---- Making arrays -------------------------------------------------------------------------

RefDynamicArrayOfRValue* ARRAY_RefAlloc() {
  RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
  // The array has no owner (0) until a read or write sets one.
  array->m_refCount = 1;
  return array;
}

RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* a, int64_t owner) {
  // Copying a null array gives null and changes no count.
  if (a == nullptr) return nullptr;
  RefDynamicArrayOfRValue* copy = new RefDynamicArrayOfRValue();
  copy->m_refCount = 1;
  copy->m_pOwner = owner;
  {
    // The elements are copied while the copy is pushed as the context holder. Resize first fills
    // every cell with real 0, and each cell is then overwritten.
    GCContextScope holder(copy);
    copy->Resize(a->m_length);
    for (int i = 0; i < a->m_length; ++i) COPY_RValue(&copy->m_pArray[i], &a->m_pArray[i]);
  }
  // The source loses the count of the value that now holds the copy. A count that reaches 0 does
  // not free the source; the collector does that.
  --a->m_refCount;
  return copy;
}

void DEEP_COPY_RValue(RValue* dst, const RValue* src) {
  // dst is overwritten without releasing what it held, so it must already be empty or released.
  dst->flags = src->flags;
  dst->kind = src->kind;
  switch (RValue_Kind(src)) {
    case VALUE_STRING:
      dst->pRefString = src->pRefString;
      if (dst->pRefString != nullptr) dst->pRefString->inc();
      break;
    case VALUE_ARRAY:
      // The source keeps its reference: the copy's making must not take one away from it.
      if (src->pRefArray != nullptr) Array_IncRef(src->pRefArray);
      // The net count change on the source is zero. For example, a count of 2 becomes 3 by the
      // increment, and making the copy takes it back to 2. Only the top-level array is duplicated;
      // its elements go through COPY_RValue.
      dst->pRefArray = CopyRefArrayAndUnref(src->pRefArray, g_CurrentArrayOwner);
      DeterminePotentialRoot(GetContextStackTop(), dst->pRefArray);
      break;
    case VALUE_INT32:
      dst->v32 = src->v32;
      break;
    default:
      dst->v64 = src->v64;
      break;
  }
}

void CreateArray(RValue* v, int n, ...) {
  // Each extra argument is read as a double, so callers must pass floating-point values. An n of 0
  // or less leaves an empty array with a null buffer, since Resize(0) on length 0 returns early.
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(n > 0 ? n : 0);
  va_list args;
  va_start(args, n);
  for (int i = 0; i < n; ++i) array->m_pArray[i].val = va_arg(args, double);
  va_end(args);
  v->pRefArray = array;
  v->flags = 0;
  v->kind = VALUE_ARRAY;
  DeterminePotentialRoot(GetContextStackTop(), array);
}

void CreateArrayValOrString(RValue* v, int n, ...) {
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(n > 0 ? n : 0);
  va_list args;
  va_start(args, n);
  // Arguments come in (double, const char*) pairs. A null text stores the number; otherwise the
  // string is stored and the number is ignored.
  for (int i = 0; i < n; ++i) {
    double number = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    if (text != nullptr) {
      QZSetString(&array->m_pArray[i], text);
    } else {
      array->m_pArray[i].val = number;
    }
  }
  va_end(args);
  v->pRefArray = array;
  v->flags = 0;
  v->kind = VALUE_ARRAY;
  DeterminePotentialRoot(GetContextStackTop(), array);
}

void AddRValueToArray(RefDynamicArrayOfRValue* a, const RValue* v) {
  int length = a->m_length;
  // v may be an element of a itself: growing moves the storage.
  const RValue* oldStart = a->m_pArray;
  // Example: with length 3 and v at m_pArray[1], the offset is 1, and after Resize v points at the
  // same cell of the possibly moved buffer.
  bool inside = oldStart != nullptr && v >= oldStart && v < oldStart + length;
  ptrdiff_t offset = inside ? v - oldStart : 0;
  a->Resize(length + 1);
  if (inside) v = a->m_pArray + offset;
  // The new element is stored with the array as the context holder.
  GCContextScope holder(a);
  COPY_RValue(&a->m_pArray[length], v);
}

void AddRValueToArray(RValue* arrayValue, RValue* v) {
  // A value that holds no array, or holds a null one, is left unchanged.
  if (HoldsArray(arrayValue)) AddRValueToArray(arrayValue->pRefArray, v);
}

// ---- Property objects ----------------------------------------------------------------------

QZObjectBase* CreateProperty(QZObjectBase* owner, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter) {
  // Three slots hold the owner, getter and setter. The object has no prototype, uses the default
  // hooks and is extensible.
  QZObjectBase* property = QZObjectBase::Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY, false);
  property->SetClassName("Property");
  property->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
  property->m_pPrototype = nullptr;
  property->SetDefaultPropertyHooks();
  void* cells[3] = {owner, reinterpret_cast<void*>(getter), reinterpret_cast<void*>(setter)};
  for (int i = 0; i < 3; ++i) {
    RValue* cell = property->InternalGetQZVar(i);
    cell->ptr = cells[i];
    cell->flags = 0;
    cell->kind = VALUE_PTR;
  }
  return property;
}

void RValue_AssignProperty(RValue* v, QZObjectBase* owner, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter) {
  QZObjectBase* property = CreateProperty(owner, getter, setter);
  FREE_RValue__Pre(v);
  v->pObj = property;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
  DeterminePotentialRoot(GetContextStackTop(), property);
}

void GET_RValue_Property(RValue* out, RValue* cell, QZObjectBase* self, int index) {
  // A cell that holds no property object is a plain value and is copied out.
  if (!IsPropertyObject(cell)) {
    COPY_RValue(out, cell);
    return;
  }
  QZObjectBase* property = cell->pObj;
  PFUNC_PROPERTY getter = PropertyFunction(property, 1);
  if (getter == nullptr) {
    QZError("Unable to get property");
    return;
  }
  // The getter runs with the target as both self and other, and the index as its one argument. out
  // is released first, so the getter writes into an empty value.
  QZObjectBase* target = PropertyCallTarget(property, self);
  if (target == nullptr) return;
  RValue indexValue = PropertyIndexArg(index);
  RValue* args[1] = {&indexValue};
  FREE_RValue(out);
  getter(target, target, *out, 1, args);
  // A returned array, object or accessor is tied to the current context holder, as with other new
  // references stored here.
  uint32_t kind = RValue_Kind(out);
  if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && out->ptr != nullptr)
    DeterminePotentialRoot(GetContextStackTop(), static_cast<QZObjectBase*>(out->ptr));
}

void SET_RValue_Property(RValue* cell, RValue* v, QZObjectBase* self, int index) {
  if (!IsPropertyObject(cell)) {
    // A cell set to itself is left alone instead of being copied onto itself.
    if (cell != v) COPY_RValue(cell, v);
    return;
  }
  QZObjectBase* property = cell->pObj;
  PFUNC_PROPERTY setter = PropertyFunction(property, 2);
  if (setter == nullptr) {
    QZError("Unable to set property");
    return;
  }
  QZObjectBase* target = PropertyCallTarget(property, self);
  if (target == nullptr) return;
  RValue indexValue = PropertyIndexArg(index);
  // The setter receives the new value and the index. Whatever it writes to result is released and
  // dropped.
  RValue* args[2] = {v, &indexValue};
  RValue result;
  RValue_SetUndefined(&result);
  setter(target, target, result, 1, args);
  FREE_RValue(&result);
}

// ---- Element access ------------------------------------------------------------------------

bool GET_RValue(RValue* out, RValue* v, QZObjectBase* self, int index, bool prepare, bool partOfSet) {
  // Nested-write preparation (prepare with an index) turns a non-array v into a new empty array
  // with no owner, so the index that follows lands in it.
  if (prepare && index != ARRAY_INDEX_NO_INDEX && RValue_Kind(v) != VALUE_ARRAY)
    MakeArrayIn(v, OrGlobal(g_pGetRValueContainer), 0);

  // An indexed non-array that is not a property object reports an error, yet the read still goes
  // through the property path.
  if (RValue_Kind(v) != VALUE_ARRAY) {
    if (index != ARRAY_INDEX_NO_INDEX && !IsPropertyObject(v)) QZError("trying to index a variable which is not an array");
    GET_RValue_Property(out, v, self, index);
    return true;
  }

  RefDynamicArrayOfRValue* array = v->pRefArray;
  if (index == ARRAY_INDEX_NO_INDEX) {
    // Reading an array gives it the current owner if it has none. Without an index, the whole
    // value is copied out.
    if (array != nullptr) Array_SetOwner(array);
    COPY_RValue(out, v);
    return true;
  }
  if (array != nullptr) Array_SetOwner(array);
  if (index >= 0 && array != nullptr) {
    // Only a preparing write grows the array to index + 1, and it copies the array when another
    // owner holds it, with no count check here. Example: [1,2] owned elsewhere with index 4 is
    // grown to 5 cells and then replaced by a copy owned by the current owner.
    if (prepare && partOfSet) {
      if (index >= array->m_length) array->Resize(index + 1);
      if (g_fCopyOnWriteEnabled && array->m_pOwner != g_CurrentArrayOwner)
        array = CopyArrayIn(v, OrGlobal(g_pGetRValueContainer));
    }
    if (index < array->m_length) {
      RValue* cell = &array->m_pArray[index];
      if (!prepare) {
        GET_RValue_Property(out, cell, self, index);
        g_pArraySetContainer = nullptr;
        return true;
      }
      // This prepares a nested write such as a[i][j]. The cell becomes an empty array if it is not
      // one, out points at the cell (VALUE_PTR), and g_pArraySetContainer holds its array for the
      // store that follows.
      if (RValue_Kind(cell) != VALUE_ARRAY) MakeArrayIn(cell, array, 0);
      FREE_RValue__Pre(out);
      out->ptr = cell;
      out->flags = 0;
      out->kind = VALUE_PTR;
      g_pArraySetContainer = array;
      return true;
    }
  }
  // Reached for a negative index, a null array, or an index past the length without a growing
  // preparation. The access is recorded, out becomes real 0, and false is returned.
  RecordOutOfRange(index, array != nullptr ? array->m_length : 0);
  FREE_RValue__Pre(out);
  out->val = 0.0;
  out->kind = VALUE_REAL;
  return false;
}

void SET_RValue(RValue* target, RValue* v, QZObjectBase* self, int index) {
  if (index == ARRAY_INDEX_NO_INDEX) {
    // Without an index, a non-array target takes v through the property path. An array target is
    // replaced by v as a whole, and an unowned array in v takes the current owner.
    if (RValue_Kind(target) != VALUE_ARRAY) {
      SET_RValue_Property(target, v, self, index);
      return;
    }
    if (HoldsArray(v) && v->pRefArray->m_pOwner == 0) v->pRefArray->m_pOwner = g_CurrentArrayOwner;
    COPY_RValue(target, v);
    return;
  }

  // An indexed store into a property object goes to its setter together with the index.
  if (target->kind == VALUE_OBJECT && IsPropertyObject(target)) {
    SET_RValue_Property(target, v, self, index);
    return;
  }
  if (target->kind != VALUE_OBJECT && HoldsArray(target) && target->pRefArray->m_pArray != nullptr) {
    RefDynamicArrayOfRValue* array = target->pRefArray;
    // The array is copied only when it is owned by someone else and also held by more than one
    // value; a sole holder writes in place whatever its owner.
    if (g_fCopyOnWriteEnabled && array->m_pOwner != g_CurrentArrayOwner && array->m_refCount != 1)
      CopyArrayIn(target, OrGlobal(GetContextStackTop()));
  } else {
    // A target with no array, or with an array that has no buffer, is replaced by a fresh unowned
    // array.
    MakeArrayIn(target, GetContextStackTop(), 0);
  }
  Array_SetOwner(target->pRefArray);
  SET_RValue_Array(target, v, self, index);
}

void SET_RValue_Array(RValue* arrayValue, RValue* v, QZObjectBase* self, int index) {
  memLogPushContext("Array Set Value");
  RefDynamicArrayOfRValue* array = arrayValue->pRefArray;
  // Immutable arrays are rejected before any growth.
  if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0) {
    memLogPopContext();
    QZError("Unable to write to immutable array");
    return;
  }
  // Growing to index + 1 re-points v when it lies in the moving buffer, as in AddRValueToArray. A
  // negative index never grows the array, since it is below the length.
  if (index >= array->m_length) {
    const RValue* oldStart = array->m_pArray;
    bool inside = oldStart != nullptr && v >= oldStart && v < oldStart + array->m_length;
    ptrdiff_t offset = inside ? v - oldStart : 0;
    array->Resize(index + 1);
    if (inside) v = array->m_pArray + offset;
  }
  // Every exit pops the memLog context pushed above.
  if (index < 0) {
    RecordOutOfRange(index, array->m_length);
    memLogPopContext();
    return;
  }
  {
    GCContextScope holder(array);
    // The store goes through SET_RValue_Property, so a property object already in the cell
    // receives the value through its setter.
    SET_RValue_Property(&array->m_pArray[index], v, self, index);
  }
  memLogPopContext();
}

RValue* ARRAY_RVAL_RValue(const RValue* v, int index) {
  // Only an unset value reports an error. A non-array or an out-of-range index gives null
  // silently, with nothing recorded.
  if (RValue_Kind(v) == VALUE_UNSET) {
    QZError("ARRAY argument is unset");
    return nullptr;
  }
  if (!HoldsArray(v) || index < 0 || index >= v->pRefArray->m_length) return nullptr;
  return &v->pRefArray->m_pArray[index];
}

RValue* ARRAY_LVAL_RValue(RValue* v, int index) {
  RefDynamicArrayOfRValue* array;
  // Unlike the other paths, a fresh array made here takes the current owner at once.
  if (!HoldsArray(v) || v->pRefArray->m_pArray == nullptr) {
    array = MakeArrayIn(v, OrGlobal(GetContextStackTop()), g_CurrentArrayOwner);
  } else {
    array = v->pRefArray;
    if (g_fCopyOnWriteEnabled && array->m_pOwner != g_CurrentArrayOwner && array->m_refCount != 1)
      array = CopyArrayIn(v, OrGlobal(GetContextStackTop()));
  }
  // The immutable check comes after any making or copying, so v may already hold a new or copied
  // array when null is returned.
  if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0) {
    QZError("Unable to write to immutable array");
    return nullptr;
  }
  if (index >= array->m_length) array->Resize(index + 1);
  // A negative index gives null after the array was made or copied, and no out-of-range record is
  // kept.
  if (index < 0) return nullptr;
  return &array->m_pArray[index];
}
