// Variable access on one object: the read and write of a named variable that is not a local of
// the running function, on an instance, a struct, the global object or another script object.
// The forms that name their object by a target number are core/VariableTarget.h.
//
// Ids (see VariableNames.h): below 10000 and below g_nStartGlobalVariables, an id read or written
// on an instance is an instance built-in (its getter or setter in the built-in variable table does
// the work); other ids are map keys of the holding object, looked up in the object, then in its
// prototype, and created on write. Reads return true when the variable was found. Main thread
// only.
#pragma once

#include "core/RValue.h"

class QZObjectBase;
struct QZRValue;

// The global object: the holder of target -5 (kGlobal) variables.
extern QZObjectBase* g_pGlobal;

// Read from / write to one object.
bool Variable_GetValue_Direct(QZObjectBase* obj, int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
bool Variable_SetValue_Direct(QZObjectBase* obj, int id, int arrayIndex, RValue* value);
// The own cell of a variable, else its prototype's cell, or null; never creates.
RValue* Variable_FindCell(QZObjectBase* obj, int id);
// A missing variable read with prepare becomes an empty array cell on the object.
RValue* Variable_MakeArrayCell(QZObjectBase* obj, int id);
