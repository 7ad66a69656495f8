// The running script call's locals object and a small cache of its variable cells.
//
// A call whose code may never touch its locals gets none at entry: VMExec::localsShared holds
// VM_LOCALS_OWED and the object is made by the first instruction that asks for it (VM_Locals).
// The cell cache maps a local id to its cell in the running call's locals object; it is valid
// only while that object stays the running call's (VM_ForgetLocalCells runs wherever
// VMExec::pLocals changes) and relies on a locals object's cells never moving or going away while
// it lives (scripts cannot name a locals object, so nothing removes its variables). Main thread
// only.
#pragma once

#include <cstdint>

#include "core/Interpreter.h"
#include "core/ScriptObject.h"

// VMExec::localsShared of a call whose locals object is made on first use (pLocals is null), with
// the running code entry's local count (a script call) or the runner's (g_nLocalVariables: a
// frame's own code and calls through a function object).
constexpr int32_t VM_LOCALS_OWED = 2;
constexpr int32_t VM_LOCALS_OWED_RUNNER = 3;

// Makes the owed locals object of the running call (then owned by the call: localsShared 0).
QZObjectBase* VM_MakeOwedLocals(VMExec* exec);

// The running call's locals object (made now when it was owed), or null when it has none.
inline QZObjectBase* VM_Locals(VMExec* exec) {
  if (exec->pLocals == nullptr && exec->localsShared >= VM_LOCALS_OWED) return VM_MakeOwedLocals(exec);
  return exec->pLocals;
}

// A cached cell is valid while its epoch is the current one; each change of the running call's
// locals object starts a new epoch.
struct VMLocalCell {
  uint32_t epoch;
  int32_t id;
  RValue* cell;
};
constexpr int VM_LOCAL_CELLS = 16;
extern VMLocalCell g_VMLocalCells[VM_LOCAL_CELLS];
extern uint32_t g_VMLocalEpoch;

// Forgets every cached cell (the running call's locals object changes or is freed).
void VM_ClearLocalCells();
inline void VM_ForgetLocalCells() {
  if (++g_VMLocalEpoch == 0) VM_ClearLocalCells();  // an epoch number comes round again
}

// The own cell of variable id in locals, the running call's locals object; null when it has none.
inline RValue* VM_LocalCell(QZObjectBase* locals, int id) {
  VMLocalCell& c = g_VMLocalCells[static_cast<unsigned>(id) % VM_LOCAL_CELLS];
  if (c.epoch == g_VMLocalEpoch && c.id == id) return c.cell;
  RValue* cell = locals->OwnCell(id);
  if (cell != nullptr) c = {g_VMLocalEpoch, id, cell};
  return cell;
}
