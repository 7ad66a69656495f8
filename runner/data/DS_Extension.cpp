// Container functions for native extensions; see DS_Extension.h.
#include "data/DS_Extension.h"

#include "core/Function.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

namespace {

// The signature every ds built-in has here: the result slot, two instance pointers (always passed
// as null from this file), the argument count and the argument array.
typedef void (*Handler)(RValue&, CInstance*, CInstance*, int, RValue*);

// Handles, positions and int values all reach the built-ins as reals, so 7 becomes 7.0.
RValue Number(double d) {
  RValue v;
  DS_SetReal(&v, d);
  return v;
}

// Runs a handler on argc arguments and gives its result (the caller releases it).
RValue Run(Handler handler, int argc, RValue* args) {
  RValue result;
  // The result starts undefined, so when a handler writes nothing it still holds a value that
  // FREE_RValue can release.
  DS_SetUndefined(&result);
  handler(result, nullptr, nullptr, argc, args);
  return result;
}

// ds_map_add (or ds_map_add_list) of a string key and the value, which is taken over.
void MapAdd(Handler handler, int map, const char* key, RValue value) {
  RValue args[3];
  args[0] = Number(map);
  // The key slot is made undefined first, so the new string is written into a slot that holds
  // nothing to release.
  DS_SetUndefined(&args[1]);
  QZCreateString(&args[1], key);
  args[2] = value;
  RValue result = Run(handler, 3, args);
  FREE_RValue(&result);
  // Releasing the key and args[2] here ends this function's hold on both, which is what taking
  // over the value means for the caller.
  FREE_RValue(&args[1]);
  FREE_RValue(&args[2]);
}

// ds_list_add of one value, which is taken over.
void ListAdd(int list, RValue value) {
  RValue args[2] = {Number(list), value};
  RValue result = Run(F_DsListAdd, 2, args);
  FREE_RValue(&result);
  // As in MapAdd, the value is released once the built-in has run; the caller must not release it
  // again.
  FREE_RValue(&args[1]);
}

// Built as a 64-bit integer kind, not through Number, because a real keeps only 53 bits of
// mantissa and would round larger integers.
RValue Int64Value(int64_t n) {
  RValue v;
  v.v64 = n;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return v;
}

RValue TextValue(const char* text) {
  RValue v;
  DS_SetUndefined(&v);
  QZCreateString(&v, text);
  return v;
}

// ds_list_find_value of a position into a local value (the caller releases it).
RValue FindValue(int list, int position) {
  RValue args[2] = {Number(list), Number(position)};
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  // A real 0 is preset, so when the built-in writes nothing (bad handle, position outside the
  // list) the readers see 0.0.
  result.kind = VALUE_REAL;
  F_DsListFindValue(result, nullptr, nullptr, 2, args);
  return result;
}

int RunForHandle(Handler handler, int argc, RValue* args) {
  RValue result = Run(handler, argc, args);
  // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, and 3.9999999 gives 4.
  int h = static_cast<int>(REAL_RValue(&result) + (REAL_RValue(&result) >= 0 ? 0.5 : -0.5));
  FREE_RValue(&result);
  return h;
}

}  // namespace

extern "C" {

int dsMapCreate() { return RunForHandle(F_DsMapCreate, 0, nullptr); }

void dsMapClear(int map) {
  RValue arg = Number(map);
  RValue result = Run(F_DsMapClear, 1, &arg);
  FREE_RValue(&result);
}

void dsMapAddInt(int map, const char* key, int value) { MapAdd(F_DsMapAdd, map, key, Number(value)); }
void dsMapAddDouble(int map, const char* key, double value) { MapAdd(F_DsMapAdd, map, key, Number(value)); }
void dsMapAddInt64(int map, const char* key, int64_t value) { MapAdd(F_DsMapAdd, map, key, Int64Value(value)); }
void dsMapAddString(int map, const char* key, const char* value) { MapAdd(F_DsMapAdd, map, key, TextValue(value)); }

// The raw pointer is stored as a VALUE_PTR kind with no flags; nothing here owns or frees what it
// points to.
void dsMapAddPtr(int map, const char* key, void* value) {
  RValue v;
  v.ptr = value;
  v.flags = 0;
  v.kind = VALUE_PTR;
  MapAdd(F_DsMapAdd, map, key, v);
}

void dsMapAddList(int map, const char* key, int list) { MapAdd(F_DsMapAddList, map, key, Number(list)); }

void dsMapAddRValue(int map, const char* key, const RValue* value) {
  RValue copy;
  DS_SetUndefined(&copy);
  // A null value adds an undefined value under the key; otherwise a counted copy is added, and
  // MapAdd releases that copy, not the caller's value.
  if (value != nullptr) COPY_RValue(&copy, value);
  MapAdd(F_DsMapAdd, map, key, copy);
}

int dsListCreate() { return RunForHandle(F_DsListCreate, 0, nullptr); }

void dsListClear(int list) {
  RValue arg = Number(list);
  RValue result = Run(F_DsListClear, 1, &arg);
  FREE_RValue(&result);
}

void dsListAddInt(int list, int value) { ListAdd(list, Number(value)); }
void dsListAddInt64(int list, int64_t value) { ListAdd(list, Int64Value(value)); }
void dsListAddDouble(int list, double value) { ListAdd(list, Number(value)); }
void dsListAddString(int list, const char* value) { ListAdd(list, TextValue(value)); }

void dsListAddMap(int list, int map) {
  // The lock is held across the append and the mark, so Size() - 1 is still the appended element:
  // a list of 3 gets the map at 3, and that position is marked.
  DS_AutoMutex lock;
  ListAdd(list, Number(map));
  CDS_List* l = DS_GetList(list);
  // An invalid handle has already been reported by the append; there is nothing to mark.
  if (l == nullptr) return;
  RValue args[2] = {Number(list), Number(l->Size() - 1)};
  RValue result = Run(F_DsListMarkAsMap, 2, args);
  FREE_RValue(&result);
}

const char* dsListGetValueString(int list, int position) {
  RValue v = FindValue(list, position);
  // The list keeps its own reference to the string, so its text outlives this local copy.
  const char* text = (v.kind & MASK_KIND_RVALUE) == VALUE_STRING ? RValue_GetText(&v) : nullptr;
  FREE_RValue(&v);
  return text;
}

double dsListGetValueDouble(int list, int position) {
  RValue v = FindValue(list, position);
  // The payload is read as a real whatever the element's kind is.
  double d = v.val;
  FREE_RValue(&v);
  return d;
}

int dsListGetSize(int list) { return F_DsListSize_Internal(list); }

}  // extern "C"

bool F_DsMapAdd_Internal_Int64(int map, const char* key, int64_t value) {
  return F_DsMapAdd_Internal(map, key, static_cast<long long>(value), true);
}
