// Property helpers of sequence and curve objects; see SequenceProperty.h.
#include "sequence/SequenceProperty.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"

// A null index argument means the accessor was reached for the whole property. It then maps to
// ARRAY_INDEX_NO_INDEX; otherwise the argument is read as an int32.
int SeqProp_Index(const RValue* indexArg) {
  return indexArg != nullptr ? INT32_RValue(indexArg) : ARRAY_INDEX_NO_INDEX;
}

bool SeqProp_ScalarIndexOk(const RValue* indexArg) {
  if (SeqProp_Index(indexArg) == ARRAY_INDEX_NO_INDEX) return true;
  QZError("trying to index a property which is not an array");
  return false;
}

const char* SeqProp_Text(const RValue* value) {
  return RValue_Kind(value) == VALUE_STRING ? RValue_GetText(value) : nullptr;
}

namespace {

// The cells are written raw as reals with flags 0. The old result is released only after the array
// is filled. The new array is then handed to DeterminePotentialRoot with the context stack top as
// its holder.
template <typename T>
void ResultReals(RValue& result, const T* values, int count) {
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(count);
  for (int i = 0; i < count; ++i) {
    RValue& cell = array->m_pArray[i];
    cell.val = values[i];
    cell.flags = 0;
    cell.kind = VALUE_REAL;
  }
  FREE_RValue__Pre(&result);
  result.pRefArray = array;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  DeterminePotentialRoot(GetContextStackTop(), array);
}

}  // namespace

void SeqProp_ResultReals(RValue& result, const float* values, int count) { ResultReals(result, values, count); }
void SeqProp_ResultReals(RValue& result, const int* values, int count) { ResultReals(result, values, count); }

// With an index, the bounds are checked against count and result is left untouched on error; for
// example, count 3 with index 3 reports the entry error. Whole, each cell refers to objects[i],
// and each object is passed to DeterminePotentialRoot with the array as holder.
void SeqProp_GetObjectArray(RValue& result, const RValue* indexArg, QZObjectBase* const* objects, int count) {
  const int index = SeqProp_Index(indexArg);
  if (index != ARRAY_INDEX_NO_INDEX) {
    if (index < 0 || index >= count) {
      QZError("Trying to access entry %d in an array with %d elements", index, count);
      return;
    }
    Result_Object(result, objects[index]);
    return;
  }
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(count);
  for (int i = 0; i < count; ++i) {
    RValue& cell = array->m_pArray[i];
    cell.pObj = objects[i];
    cell.flags = 0;
    cell.kind = VALUE_OBJECT;
    DeterminePotentialRoot(array, objects[i]);
  }
  FREE_RValue__Pre(&result);
  result.pRefArray = array;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  DeterminePotentialRoot(GetContextStackTop(), array);
}

// out and count are reset first, so every false path leaves them null and 0. A value that is not
// an array, or has no array, is ignored without a message. Every entry is checked before anything
// is allocated. An empty array succeeds with out null and count 0.
bool SeqProp_TakeObjectArray(const RValue* value, const RValue* indexArg, int kind, const SeqArrayTexts& texts,
                             QZObjectBase**& out, int& count) {
  out = nullptr;
  count = 0;
  if (SeqProp_Index(indexArg) != ARRAY_INDEX_NO_INDEX) {
    QZError("%s", texts.elementWrite);
    return false;
  }
  if (RValue_Kind(value) != VALUE_ARRAY || value->pRefArray == nullptr) return false;
  const RefDynamicArrayOfRValue* array = value->pRefArray;
  const int n = array->m_length;
  if (n > 0 && array->m_pArray == nullptr) {
    QZError("%s", texts.invalidArray);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const RValue& cell = array->m_pArray[i];
    if (RValue_Kind(&cell) != VALUE_OBJECT || cell.pObj == nullptr || cell.pObj->m_kind != kind) {
      QZError(texts.wrongEntry, i);
      return false;
    }
  }
  // The storage is allocated only for a non-empty array, so the caller frees only a non-null out.
  if (n > 0) {
    out = static_cast<QZObjectBase**>(
        MemoryManager::Alloc(sizeof(QZObjectBase*) * static_cast<size_t>(n), __FILE__, __LINE__, false));
    for (int i = 0; i < n; ++i) out[i] = array->m_pArray[i].pObj;
  }
  count = n;
  return true;
}

void SeqProp_FreeObjectArray(QZObjectBase** objects) { MemoryManager::Free(objects); }
