// The interpreter's scope chain: scope objects linked from the innermost (g_pScopeHead) outwards
// through their next link (m_pPrototype), and the reads, stores and deletes of a variable by id
// through it. A scope object whose slot count is 0 holds no variables and is skipped. Nothing in
// this runner links scope objects, so the chain is empty unless a caller sets its head. Main
// thread only.
#pragma once

#include "core/RValue.h"

class QZObjectBase;

extern QZObjectBase* g_pScopeHead;

// out becomes the first set value of the variable along the chain (an accessor read through its
// getter); it stays unset when no scope object holds it. The result is that of the last read
// (false for a chain without scope objects that hold variables).
bool Variable_Scope_GetVar(int id, int arrayIndex, RValue* out, bool prepareArray, bool prepareWrite);
// Stores into the first scope object whose cell is set, else into the innermost one (a new cell
// gets flags 7); an accessor cell gets the value through its setter. Nothing happens on an empty
// chain.
void Variable_Scope_SetVar(int id, int arrayIndex, RValue* value);
// The first scope object holding the variable decides: a deletable cell (flag 0x2) is unset and
// the result is true, else false. True when no scope object holds it.
bool Variable_Scope_DeleteVar(int id, int arrayIndex);
