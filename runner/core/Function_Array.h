// The array script built-ins (lengths, 1D and 2D element get and set with their pre and post
// forms, equality, create, copy, resize, push, pop, insert, delete, sort) and the compiled-code
// element entries. InitMathFunctions registers them.
//
// Every built-in here changes the array it is given in place, whoever else holds it: none makes a
// copy-on-write copy. The get and set forms also accept a VALUE_PTR pointing at the value that
// holds the array. An array value with no array behind it is reported as not an array. Reports go
// through QZError; after one the built-in returns its default result. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ScriptObject.h"

// The comparator of the running array_sort (undefined outside a sort).
extern RValue g_pArraySortUserFunc;

void F_ArrayLength1D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayLength2D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayHeight2D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayGet2D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySet2D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySet2DPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySet2DPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayEquals(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayResize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayPush(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayPop(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayInsert(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArrayDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArraySetOwner(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled-code entries: element index of the array (a VALUE_PTR is followed); get with the
// reference flag of the read; set and 2D set write in place.
void QZKQL_array_get(RValue& result, RValue* array, int index, bool flag);
void QZKQL_array_set(RValue* array, int index, RValue* value);
void QZKQL_array_set_2D(RValue* array, int i, int j, RValue* value);
