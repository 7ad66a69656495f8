// Array built-ins and compiled-code element entries; see Function_Array.h.
#include "core/Function_Array.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/CallBridge.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"

RValue g_pArraySortUserFunc = {{0}, 0, VALUE_UNDEFINED};

namespace {

inline QZObjectBase* AsObject(CInstance* o) { return reinterpret_cast<QZObjectBase*>(o); }

// A by-reference argument (VALUE_PTR to the value holding the array) is followed.
RValue* Target(RValue* v) {
  if (RValue_Kind(v) == VALUE_PTR && v->ptr != nullptr) return static_cast<RValue*>(v->ptr);
  return v;
}

// The array a value holds, or null (not an array, or an array value with no array behind it).
RefDynamicArrayOfRValue* HeldArray(const RValue* v) {
  return RValue_Kind(v) == VALUE_ARRAY ? v->pRefArray : nullptr;
}

bool IsImmutable(const RefDynamicArrayOfRValue* a) { return (a->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0; }

// Sets the owner stamp to the array's own owner for a scope, so that writes never copy.
class OwnerStamp {
 public:
  explicit OwnerStamp(const RefDynamicArrayOfRValue* a) : m_saved(g_CurrentArrayOwner) {
    if (a != nullptr) g_CurrentArrayOwner = a->m_pOwner;
  }
  ~OwnerStamp() { g_CurrentArrayOwner = m_saved; }
  OwnerStamp(const OwnerStamp&) = delete;
  OwnerStamp& operator=(const OwnerStamp&) = delete;

 private:
  int64_t m_saved;
};

// Sets the length to n cells (n >= 0): dropped elements are released, new cells are real 0.
void SetLength(RefDynamicArrayOfRValue* a, int n) {
  if (n > 0) {
    a->Resize(n);
    return;
  }
  for (int i = 0; i < a->m_length; ++i) FREE_RValue(&a->m_pArray[i]);
  MemoryManager::Free(a->m_pArray);
  a->m_pArray = nullptr;
  a->m_length = 0;
}

inline void ClearRaw(RValue* cells, int n) {
  for (int i = 0; i < n; ++i) {
    cells[i].val = 0.0;
    cells[i].flags = 0;
    cells[i].kind = VALUE_REAL;
  }
}

// Reads element index of the array value into result (real 0 and false when out of range).
bool ReadElement(RValue& result, RValue* arrayValue, QZObjectBase* self, int index) {
  RefDynamicArrayOfRValue* a = HeldArray(arrayValue);
  if (a == nullptr || index < 0 || index >= a->m_length) {
    Result_Real(result, 0.0);
    return false;
  }
  OwnerStamp stamp(a);
  return GET_RValue(&result, arrayValue, self, index, false, false);
}

// The checks and write of array_set and array_set_pre; true when the value was written.
bool SetChecked(const char* name, CInstance* self, int argc, RValue* args) {
  RValue* target = argc > 0 ? Target(&args[0]) : nullptr;
  if (argc != 3 || target == nullptr || HeldArray(target) == nullptr) {
    if (argc > 0 && args[0].kind == VALUE_ARRAY)
      QZError("%s :: takes 3 arguments", name);
    else
      QZError("%s :: argument 0 is not an array", name);
    return false;
  }
  int index = QZGetInt32(args, 1);
  RefDynamicArrayOfRValue* a = HeldArray(target);
  if (index < 0) {
    QZError("%s :: variable Index [%d] out of range [%d]", name, index, a->m_length);
    return false;
  }
  SET_RValue_Array(target, &args[2], AsObject(self), index);
  return true;
}

// Row i of a 2D array for reading (a row held by pointer is followed), or null.
RValue* RowForRead(RValue* arrayValue, int i) {
  RefDynamicArrayOfRValue* a = HeldArray(arrayValue);
  if (a == nullptr || i < 0 || i >= a->m_length) return nullptr;
  OwnerStamp stamp(a);
  return Target(&a->m_pArray[i]);
}

// Row i of a 2D array for writing: made an array when it is not one, growing the outer array.
// Null (after a report) when i is negative or the row holds no array.
RValue* RowForWrite(const char* name, const char* rowName, RValue* arrayValue, CInstance* self, int i) {
  RefDynamicArrayOfRValue* a = HeldArray(arrayValue);
  if (i < 0) {
    QZError("%s :: variable Index [%d] out of range [%d]", name, i, a->m_length);
    return nullptr;
  }
  RValue cellRef;
  RValue_SetUndefined(&cellRef);
  {
    OwnerStamp stamp(a);
    GET_RValue(&cellRef, arrayValue, AsObject(self), i, true, true);
  }
  RValue* row = RValue_Kind(&cellRef) == VALUE_PTR ? Target(static_cast<RValue*>(cellRef.ptr)) : nullptr;
  if (row == nullptr || HeldArray(row) == nullptr) {
    QZError("%s :: first referenced entry is not an array", rowName);
    return nullptr;
  }
  return row;
}

// The 2D set forms: "pre" returns the value, "post" the element before the write.
enum class SetResult { None, Pre, Post };

void Set2D(RValue& result, CInstance* self, RValue* arrayValue, int i, int j, RValue* value, const char* name,
           const char* rowName, SetResult mode) {
  RValue* row = RowForWrite(name, rowName, arrayValue, self, i);
  if (row == nullptr) return;
  RefDynamicArrayOfRValue* r = HeldArray(row);
  if (j < 0) {
    QZError("%s :: variable Index [%d] out of range [%d]", name, j, r->m_length);
    return;
  }
  if (mode == SetResult::Post) {
    if (j < r->m_length)
      COPY_RValue(&result, &r->m_pArray[j]);
    else
      Result_Real(result, 0.0);
  }
  if (mode == SetResult::Pre) COPY_RValue(&result, value);
  SET_RValue_Array(row, value, AsObject(self), j);
}

// Checks of the 2D set built-ins: exactly 4 arguments and an array in argument 0.
RValue* Checked2D(const char* name, int argc, RValue* args) {
  RValue* target = argc > 0 ? Target(&args[0]) : nullptr;
  if (argc != 4) {
    QZError("%s :: takes 4 arguments", name);
    return nullptr;
  }
  if (RValue_Kind(target) != VALUE_ARRAY) {
    QZError("%s :: argument 0 is not an array", name);
    return nullptr;
  }
  return HeldArray(target) != nullptr ? target : nullptr;
}

bool ArraysEqual(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b) {
  if (a == b) return true;
  if (a->m_length != b->m_length) return false;
  for (int i = 0; i < a->m_length; ++i) {
    const RValue* x = &a->m_pArray[i];
    const RValue* y = &b->m_pArray[i];
    RefDynamicArrayOfRValue* ax = HeldArray(x);
    RefDynamicArrayOfRValue* ay = HeldArray(y);
    if (RValue_Kind(x) == VALUE_ARRAY && RValue_Kind(y) == VALUE_ARRAY) {
      if (ax == ay) continue;
      if (ax == nullptr || ay == nullptr || !ArraysEqual(ax, ay)) return false;
      continue;
    }
    if (QZCompareVal(*x, *y, g_KQLMathEpsilon, false) != 0) return false;
  }
  return true;
}

// The array of argument 0 for the whole-array built-ins, or null after "<name> :: argument 0 is
// not an array".
RefDynamicArrayOfRValue* WholeArray(const char* name, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = argc > 0 ? HeldArray(&args[0]) : nullptr;
  if (a == nullptr) QZError("%s :: argument 0 is not an array", name);
  return a;
}

bool RefuseImmutable(RefDynamicArrayOfRValue* a) {
  if (!IsImmutable(a)) return false;
  QZError("Unable to resize an immutable array");
  return true;
}

}  // namespace

// ---- Lengths -------------------------------------------------------------------------------

void F_ArrayLength1D(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RefDynamicArrayOfRValue* a = args[0].kind == VALUE_ARRAY ? args[0].pRefArray : nullptr;
  if (a != nullptr) Result_Real(r, a->m_length);
}

void F_ArrayLength2D(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(r, 0.0);
  RefDynamicArrayOfRValue* a = HeldArray(&args[0]);
  int i = QZGetInt32(args, 1);
  if (a == nullptr || i < 0 || i >= a->m_length) return;
  RefDynamicArrayOfRValue* row = HeldArray(&a->m_pArray[i]);
  if (row != nullptr) Result_Real(r, row->m_length);
}

void F_ArrayHeight2D(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, 0.0);
  RefDynamicArrayOfRValue* a = argc == 1 ? HeldArray(&args[0]) : nullptr;
  if (a != nullptr) Result_Real(r, a->m_length);
}

// ---- 1D get and set ------------------------------------------------------------------------

void F_ArrayGet(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue* target = Target(&args[0]);
  if (RValue_Kind(target) != VALUE_ARRAY) {
    QZError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(target->kind), target->kind);
    return;
  }
  if (target->pRefArray == nullptr) {
    QZError("array_get :: takes 2 arguments");
    return;
  }
  int index = QZGetInt32(args, 1);
  // The optional third argument is the reference flag of the read; element reads here always
  // deliver a counted copy, so it is read (and reported when of the wrong kind) and not used.
  if (argc >= 3) QZGetBool(args, 2);
  if (!ReadElement(r, target, AsObject(self), index))
    QZError("array_get :: Index [%d] out of range [%d]", index, target->pRefArray->m_length);
}

void F_ArraySet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { SetChecked("array_set", self, argc, args); }

void F_ArraySetPre(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  if (SetChecked("array_set_pre", self, argc, args)) COPY_RValue(&r, &args[2]);
}

void F_ArraySetPost(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
  RValue* target = Target(&args[0]);
  int index = QZGetInt32(args, 1);
  RefDynamicArrayOfRValue* a = HeldArray(target);
  if (a == nullptr) {
    // Reading an element of a value that is no array reports it.
    RValue ignored;
    RValue_SetUndefined(&ignored);
    GET_RValue(&ignored, target, AsObject(self), index, false, false);
    FREE_RValue(&ignored);
    return;
  }
  if (index < 0) {
    QZError("array_set_post :: variable Index [%d] out of range [%d]", index, a->m_length);
    return;
  }
  ReadElement(r, target, AsObject(self), index);
  SET_RValue_Array(target, &args[2], AsObject(self), index);
}

// ---- 2D get and set ------------------------------------------------------------------------

void F_ArrayGet2D(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue* target = argc > 0 ? Target(&args[0]) : nullptr;
  if (argc != 3 || HeldArray(target) == nullptr) {
    if (argc > 0 && RValue_Kind(target) == VALUE_ARRAY)
      QZError("array_get_2D :: takes 3 arguments");
    else
      QZError("array_get_2D :: argument 0 is not an array");
    return;
  }
  int i = QZGetInt32(args, 1);
  int j = QZGetInt32(args, 2);
  RefDynamicArrayOfRValue* a = HeldArray(target);
  if (i < 0 || i >= a->m_length) {
    Result_Real(r, 0.0);
    QZError("array_get_2d :: variable Index [%d] out of range [%d]", i, a->m_length);
    return;
  }
  RValue* row = RowForRead(target, i);
  RefDynamicArrayOfRValue* ra = row != nullptr ? HeldArray(row) : nullptr;
  if (ra == nullptr) {
    QZError("array_get_2D :: first referenced entry is not an array");
    return;
  }
  if (!ReadElement(r, row, AsObject(self), j))
    QZError("array_get_2d :: variable Index [%d] out of range [%d]", j, ra->m_length);
}

void F_ArraySet2D(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc != 4) {
    QZError("array_set_2d :: takes 4 arguments");
    return;
  }
  RValue* target = Target(&args[0]);
  if (RValue_Kind(target) != VALUE_ARRAY) {
    QZError("array_set_2d :: argument 0 is not an array");
    return;
  }
  if (HeldArray(target) == nullptr) return;
  Set2D(r, self, target, QZGetInt32(args, 1), QZGetInt32(args, 2), &args[3], "array_set_2d", "array_set_2D",
        SetResult::None);
}

void F_ArraySet2DPre(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue* target = Checked2D("array_set_2d_pre", argc, args);
  if (target == nullptr) return;
  Set2D(r, self, target, QZGetInt32(args, 1), QZGetInt32(args, 2), &args[3], "array_set_2d_pre", "array_set_2D_pre",
        SetResult::Pre);
}

void F_ArraySet2DPost(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue* target = Checked2D("array_set_2d_post", argc, args);
  if (target == nullptr) return;
  Set2D(r, self, target, QZGetInt32(args, 1), QZGetInt32(args, 2), &args[3], "array_set_2d_post",
        "array_set_2D_post", SetResult::Post);
}

// ---- Whole arrays --------------------------------------------------------------------------

void F_ArrayEquals(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 2) {
    QZError("array_equals :: takes 2 arguments");
    return;
  }
  RefDynamicArrayOfRValue* a = HeldArray(&args[0]);
  if (a == nullptr) {
    QZError("array_equals :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* b = HeldArray(&args[1]);
  if (b == nullptr) {
    QZError("array_equals :: argument 1 is not an array");
    return;
  }
  Result_Bool(r, ArraysEqual(a, b));
}

void F_ArrayCreate(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  int n = argc > 0 ? QZGetInt32(args, 0) : 0;
  RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
  a->m_pOwner = g_CurrentArrayOwner;
  FREE_RValue__Pre(&r);
  r.pRefArray = a;
  r.flags = 0;
  r.kind = VALUE_ARRAY;
  if (n <= 0) return;
  const uint32_t fillKind = argc > 1 ? RValue_Kind(&args[1]) : VALUE_UNSET;
  if (argc > 1 && fillKind != VALUE_ARRAY && fillKind != VALUE_OBJECT) {
    // A plain fill value is copied into each element of the new array: what the element writes
    // below come to for it, without a write per element.
    a->Resize(n);
    for (int i = n - 1; i >= 0; --i) COPY_RValue(&a->m_pArray[i], &args[1]);
  } else if (argc > 1) {
    OwnerStamp stamp(a);
    for (int i = n - 1; i >= 0; --i) SET_RValue_Array(&r, &args[1], AsObject(self), i);
  } else {
    a->Resize(n);
  }
}

void F_ArrayCopy(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc != 5) {
    QZError("array_copy :: takes 5 arguments");
    return;
  }
  RefDynamicArrayOfRValue* dest = HeldArray(&args[0]);
  if (dest == nullptr) {
    QZError("array_copy :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* src = HeldArray(&args[2]);
  if (src == nullptr) {
    QZError("array_copy :: argument 2 is not an array");
    return;
  }
  const int destIndex = QZGetInt32(args, 1);
  const int srcIndex = QZGetInt32(args, 3);
  const int length = QZGetInt32(args, 4);
  if (length <= 0) return;
  OwnerStamp stamp(dest);
  // From the last element down, so a copy within one array to a later position reads every source
  // element before it is overwritten. The source cell is found again for each element: a write that
  // grows the destination may move the buffer both share.
  for (int k = length - 1; k >= 0; --k) {
    const int64_t s = static_cast<int64_t>(srcIndex) + k;
    if (s < 0 || s >= src->m_length) continue;
    SET_RValue_Array(&args[0], &src->m_pArray[s], AsObject(self), destIndex + k);
  }
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int n = QZGetInt32(args, 1);
  RefDynamicArrayOfRValue* a = WholeArray("array_resize", 1, args);
  if (a == nullptr || RefuseImmutable(a)) return;
  SetLength(a, n > 0 ? n : 0);
}

void F_ArrayPush(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = WholeArray("array_push", argc, args);
  if (a == nullptr) return;
  OwnerStamp stamp(a);
  const int base = a->m_length;
  for (int i = argc - 1; i >= 1; --i) SET_RValue_Array(&args[0], &args[i], AsObject(self), base + i - 1);
}

void F_ArrayPop(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = WholeArray("array_pop", argc, args);
  if (a == nullptr) return;
  if (a->m_length == 0) {
    Result_Undefined(r);
    return;
  }
  COPY_RValue(&r, &a->m_pArray[a->m_length - 1]);
  SetLength(a, a->m_length - 1);
}

void F_ArrayInsert(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  int index = argc > 1 ? QZGetInt32(args, 1) : 0;
  if (index < 0) {
    QZError("array_insert :: base index cannot be negative");
    return;
  }
  RefDynamicArrayOfRValue* a = WholeArray("array_insert", argc, args);
  if (a == nullptr || RefuseImmutable(a)) return;
  const int count = argc - 2;
  if (count <= 0) return;
  const int old = a->m_length;
  a->Resize(old + count);
  if (index < old) {
    std::memmove(&a->m_pArray[index + count], &a->m_pArray[index], sizeof(RValue) * static_cast<size_t>(old - index));
    ClearRaw(&a->m_pArray[index], count);  // the moved cells took their references along
  }
  OwnerStamp stamp(a);
  for (int k = count - 1; k >= 0; --k) SET_RValue_Array(&args[0], &args[2 + k], AsObject(self), index + k);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int index = QZGetInt32(args, 1);
  if (index < 0) {
    QZError("array_delete :: base index cannot be negative");
    return;
  }
  int count = QZGetInt32(args, 2);
  if (count < 0) {
    QZError("array_delete :: count delete cannot be negative");
    return;
  }
  RefDynamicArrayOfRValue* a = WholeArray("array_delete", argc, args);
  if (a == nullptr || RefuseImmutable(a)) return;
  if (index > a->m_length) {
    QZError("array_delete :: index is not within the array bounds");
    return;
  }
  const int n = std::min(count, a->m_length - index);
  if (n <= 0) return;
  for (int i = index; i < index + n; ++i) FREE_RValue(&a->m_pArray[i]);
  const int tail = a->m_length - index - n;
  std::memmove(&a->m_pArray[index], &a->m_pArray[index + n], sizeof(RValue) * static_cast<size_t>(tail));
  GC_ArrayElementsMoved(a, index, index + tail);
  ClearRaw(&a->m_pArray[a->m_length - n], n);
  SetLength(a, a->m_length - n);
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = WholeArray("array_sort", argc, args);
  if (a == nullptr || RefuseImmutable(a)) return;
  const RValue* order = &args[1];
  const uint32_t k = RValue_Kind(order);
  const bool user = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 ||
                    (k == VALUE_OBJECT && JS_IsCallable(order));
  const bool ascending = user || BOOL_RValue(order);
  if (a->m_length < 2) return;

  // The sort runs on a bitwise copy of the cells and the order is written back only when it
  // completes: a comparator that throws leaves the array exactly as it was, every element owned
  // once.
  std::vector<RValue> cells(a->m_pArray, a->m_pArray + a->m_length);
  RValue savedFunc = g_pArraySortUserFunc;
  g_pArraySortUserFunc = *order;  // borrowed for the sort; the argument keeps its reference
  struct Restore {
    RValue saved;
    ~Restore() { g_pArraySortUserFunc = saved; }
  } restore{savedFunc};

  if (user) {
    QZRValue comparator;
    COPY_RValue(&comparator, order);
    std::stable_sort(cells.begin(), cells.end(), [&](const RValue& x, const RValue& y) {
      QZRValue result;
      QZRValue* pair[2] = {static_cast<QZRValue*>(const_cast<RValue*>(&x)), static_cast<QZRValue*>(const_cast<RValue*>(&y))};
      QZKQL_CallMethod(self, other, result, 2, comparator, pair);
      return INT32_RValue(&result) < 0;
    });
  } else {
    std::stable_sort(cells.begin(), cells.end(), [ascending](const RValue& x, const RValue& y) {
      int c = QZCompareVal(x, y, g_KQLMathEpsilon, false);
      return ascending ? c < 0 : -c < 0;
    });
  }
  // A comparator that resized the array leaves its own contents; only an intact array is reordered.
  if (HeldArray(&args[0]) == a && a->m_length == static_cast<int>(cells.size())) {
    std::memcpy(a->m_pArray, cells.data(), sizeof(RValue) * cells.size());
    GC_ArrayElementsMoved(a, 0, a->m_length);
  }
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int, RValue* args) { g_CurrentArrayOwner = QZGetInt64(args, 0); }

// ---- Compiled-code entries -----------------------------------------------------------------

void QZKQL_array_get(RValue& result, RValue* array, int index, bool /*flag*/) {
  RValue* target = Target(array);
  if (HeldArray(target) == nullptr) {
    QZError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(target->kind), target->kind);
    return;
  }
  if (!ReadElement(result, target, GetContextStackTop(), index))
    QZError("array_get :: Index [%d] out of range [%d]", index, target->pRefArray->m_length);
}

void QZKQL_array_set(RValue* array, int index, RValue* value) {
  RValue* target = Target(array);
  RefDynamicArrayOfRValue* a = HeldArray(target);
  if (a == nullptr) {
    QZError("array_set :: argument 0 is not an array");
    return;
  }
  if (index < 0) {
    QZError("array_set :: variable Index [%d] out of range [%d]", index, a->m_length);
    return;
  }
  SET_RValue_Array(target, value, GetContextStackTop(), index);
}

void QZKQL_array_set_2D(RValue* array, int i, int j, RValue* value) {
  RValue* target = Target(array);
  if (RValue_Kind(target) != VALUE_ARRAY) {
    QZError("array_set_2d :: argument 0 is not an array");
    return;
  }
  if (HeldArray(target) == nullptr) return;
  RValue ignored;
  RValue_SetUndefined(&ignored);
  Set2D(ignored, nullptr, target, i, j, value, "array_set_2d", "array_set_2D", SetResult::None);
}
