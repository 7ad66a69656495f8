// Variable access: every read and write of a named variable that is not a local of the running
// function: a variable of an instance, a struct or another script object, of the global object,
// of every instance of an object, or of every active instance.
//
// Ids (see VariableNames.h): below 10000 and below g_nStartGlobalVariables, an id read or written
// on an instance is an instance built-in (its getter or setter in the built-in variable table does
// the work); other ids are map keys of the holding object, looked up in the object, then in its
// prototype, and created on write. Targets: -5 global object, -4 noone, -3 every active instance,
// -2 other, -1 self, 0..99999 an object (its instances and those of its descendants), 100000 and
// above an instance id.
//
// Reads return true when the variable was found; failed compiled-code reads are reported through
// QZError. Main thread only.
#pragma once

#include "core/RValue.h"

class QZObjectBase;
struct QZRValue;

// The global object: the holder of target -5 (kGlobal) variables.
extern QZObjectBase* g_pGlobal;

// Set when a by-target read found no instance (cleared when such a read begins).
extern bool g_fInstanceNotFound;

// Read from / write to one object.
bool Variable_GetValue_Direct(QZObjectBase* obj, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
bool Variable_SetValue_Direct(QZObjectBase* obj, int id, int arrayIndex, RValue* value);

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
