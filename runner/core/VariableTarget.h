// Variable access by target, the compiled code's reads and writes of a named variable through a
// target number or value: -5 the global object, -4 noone, -3 every active instance, 0..99999 an
// object (its instances and those of its descendants), 100000 and above an instance id; a value
// target holding a script object is that object. One object's access is core/VariableAccess.h.
//
// Reads return true when the variable was found; failed compiled-code reads are reported through
// QZError. Main thread only.
//
// These are entries of the compiled-code interface (core/QZKQL.h). The instance layer defines them
// (run/VariableTarget.cpp), since every target but an object value is resolved through its
// instance lists; nothing in core calls them.
#pragma once

#include "core/RValue.h"

class QZObjectBase;
struct QZRValue;

// Set when a by-target read found no instance (cleared when such a read begins).
extern bool g_fInstanceNotFound;

// Compiled-code reads by target, reporting failures ("Variable Index [%d] out of range [%d] -
// %d.%d(%d,%d)", "Unable to find any instance for object index '%d' name '%s'", "Variable Get %d
// (%d, %d)" or, for a value target, "Unable to get variable %s from object %p\n").
bool QZKQL_Variable_GetValue(int target, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
bool QZKQL_Variable_GetValue(const QZRValue& target, int id, int arrayIndex, RValue* out, bool prepare,
                             bool partOfSet);
// The object and instance-id forms of the compiled-code read; they report nothing.
bool QZKQL_Variable_GetValue_OBJTYPE(int object, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
bool QZKQL_Variable_GetValue_INSTANCE_ID(int instanceId, int id, int arrayIndex, RValue* out, bool prepare,
                                         bool partOfSet);
// Compiled-code writes by target: each instance's own variable, no built-in dispatch; true.
bool QZKQL_Variable_SetValue(int target, int id, int arrayIndex, RValue* value);
bool QZKQL_Variable_SetValue(const QZRValue& target, int id, int arrayIndex, RValue* value);
// Reads that report a missing instance by name.
void QZKQL_ErrCheck_Variable_GetValue(int target, int id, int arrayIndex, RValue* out);
void QZKQL_ErrCheck_Variable_GetValue(const QZRValue& target, int id, int arrayIndex, RValue* out);

// Reads by target for the error-checking entry and the interpreter: set g_fInstanceNotFound when
// no instance is found; report nothing.
bool Variable_GetValue(int target, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
bool Variable_GetValue_OBJTYPE(int object, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
// Writes by target through Variable_SetValue_Direct, reporting targets that name no instance.
bool Variable_SetValue(int target, int id, int arrayIndex, RValue* value);
bool Variable_SetValue(const QZRValue& target, int id, int arrayIndex, RValue* value);

// The instance a target number names; null after "Unable to find any instance for object index
// '%d' name '%s'".
QZObjectBase* QZKQL_FindInstance(int target);
