// Script arrays and property objects reached through values: element reads and writes with their
// growth and copy-on-write rules, the nested-write preparation (a[i][j] = v), array making and
// copying, the out-of-range record the variable layer turns into messages, and the property
// objects whose getter and setter run instead of a plain read or write of a cell.
//
// Copy-on-write: an array shared by several values is copied before a write by code whose owner
// identity (g_CurrentArrayOwner, the instance or struct the running code belongs to) differs from
// the array's owner, so the other holders keep the old contents.
//
// Errors go through QZError (runtime errors). Main thread only.
#pragma once

#include <cstdint>

#include "core/ValueFwd.h"

class RefDynamicArrayOfRValue;
struct QZRValue;

// Passed as an index where the whole value is meant rather than an element.
constexpr int ARRAY_INDEX_NO_INDEX = static_cast<int>(0x80000000u);

// Identity of the instance or struct the running code belongs to (set on entry by compiled
// functions and events).
extern int64_t g_CurrentArrayOwner;
extern bool g_fCopyOnWriteEnabled;
// Holder for the write barrier of arrays GET_RValue makes or copies (the global object when null).
extern QZObjectBase* g_pGetRValueContainer;
// The array whose cell GET_RValue last handed out for writing (cleared by a plain read).
extern RefDynamicArrayOfRValue* g_pArraySetContainer;

// The out-of-range record of the last failed element access.
extern bool g_fIndexOutOfRange;
extern int g_nIndexOutOfRange1;
extern int g_nIndexOutOfRange2;
extern int g_nMaxIndexRange1;
extern int g_nMaxIndexRange2;

// ---- Making arrays -------------------------------------------------------------------------

// A new empty array: count 1, no owner.
RefDynamicArrayOfRValue* ARRAY_RefAlloc();
// A copy of a (count 1, the given owner, counted copies of the elements); a's count drops by one.
// Null gives null.
RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* a, int64_t owner);
// Copies flags and kind; strings are shared, arrays copied (owner g_CurrentArrayOwner).
void DEEP_COPY_RValue(RValue* dst, const RValue* src);
// v becomes a new array of n reals (the variadic arguments are doubles). v's old payload is not
// released: pass a fresh value.
void CreateArray(RValue* v, int n, ...);
// v becomes a new array of n elements, each given by a (double, const char*) pair: a non-null
// text makes a string element, else the number. v's old payload is not released.
void CreateArrayValOrString(RValue* v, int n, ...);
// Appends a counted copy of v.
void AddRValueToArray(RefDynamicArrayOfRValue* a, const RValue* v);
// The same when arrayValue holds an array, else nothing.
void AddRValueToArray(RValue* arrayValue, RValue* v);

// ---- Property objects ----------------------------------------------------------------------

// A new property object (kind 4, class "Property") with cells 0 owner, 1 getter, 2 setter.
QZObjectBase* CreateProperty(QZObjectBase* owner, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter);
// v becomes an object value (flags 0) pointing at a new property object.
void RValue_AssignProperty(RValue* v, QZObjectBase* owner, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter);
// Reads a cell: through the getter when it holds a property object, else a counted copy.
void GET_RValue_Property(RValue* out, RValue* cell, QZObjectBase* self, int index);
// Writes a cell: through the setter when it holds a property object, else a counted copy.
void SET_RValue_Property(RValue* cell, RValue* v, QZObjectBase* self, int index);

// ---- Element access ------------------------------------------------------------------------

// Reads element index of v into out, or with prepare set hands out the element for a write
// (out becomes a VALUE_PTR to the cell; with partOfSet the array grows and is copied on write
// first). True when an element (or the value) was delivered; false records the out-of-range
// access and gives the real 0.
bool GET_RValue(RValue* out, RValue* v, QZObjectBase* self, int index, bool prepare, bool partOfSet);
// Writes v into element index of target (into target itself for ARRAY_INDEX_NO_INDEX).
void SET_RValue(RValue* target, RValue* v, QZObjectBase* self, int index);
// Writes into an array value known to hold an array (grows; a negative index records the access).
void SET_RValue_Array(RValue* arrayValue, RValue* v, QZObjectBase* self, int index);
// The element cell for reading, or null.
RValue* ARRAY_RVAL_RValue(const RValue* v, int index);
// The element cell for writing (making, copying and growing as needed), or null for a negative
// index.
RValue* ARRAY_LVAL_RValue(RValue* v, int index);
