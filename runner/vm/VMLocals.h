// The running script call's locals object and a small cache of its variable cells.
//
// A call whose code may never touch its locals gets none at entry: VMExec::localsShared holds
// VM_LOCALS_OWED and the object is made by the first instruction that asks for it (VM_Locals).
// The cell cache maps a locals object and a local id to the variable's cell. It relies on a locals
// object's cells never moving or going away while it lives (scripts cannot name a locals object,
// so nothing removes its variables); VM_ForgetLocalCells runs wherever a locals object may go away
// (so that a new one at the same address finds nothing) and where a frame starts or ends. A script
// call that makes no locals object thus leaves its caller's cells cached. Main thread only.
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

// A cached cell is valid while its key holds the current epoch (high half) and the id asked about
// (low half), and it belongs to the locals object asked about; VM_ForgetLocalCells starts a new
// epoch. One 64-bit compare checks epoch and id together.
struct VMLocalCell {
  uint64_t key;
  const QZObjectBase* owner;
  RValue* cell;
};
constexpr int VM_LOCAL_CELLS = 16;
extern VMLocalCell g_VMLocalCells[VM_LOCAL_CELLS];
// The current epoch, shifted into a key's high half.
extern uint64_t g_VMLocalEpochKey;
// The number of epochs started (from 1, never coming round): what the fused runs' records keep
// their cells by (VMGroupRecord).
extern uint64_t g_VMLocalEpoch;

// The key of a cell of variable id cached in the current epoch.
inline uint64_t VM_LocalCellKey(int id) { return g_VMLocalEpochKey | static_cast<uint32_t>(id); }

// Forgets every cached cell.
void VM_ClearLocalCells();
inline void VM_ForgetLocalCells() {
  ++g_VMLocalEpoch;
  g_VMLocalEpochKey += uint64_t{1} << 32;
  if (g_VMLocalEpochKey == 0) VM_ClearLocalCells();  // an epoch number comes round again
}

// The release loop's fast paths are inlined whole into it (their calls cost as much as their work).
#define VM_HOT [[gnu::always_inline]]

// VM_LocalCell for a cell not cached: looks it up and caches it.
RValue* VM_LookUpLocalCell(QZObjectBase* locals, int id);

// Whether a cell of variable id in locals is cached, and then the cell: never null (only found
// cells are cached), which the compiler is told so that a caller's null test drops out of the
// cached path.
VM_HOT inline bool VM_CachedLocalCell(const QZObjectBase* locals, int id, RValue*& cell) {
  const VMLocalCell& c = g_VMLocalCells[static_cast<unsigned>(id) % VM_LOCAL_CELLS];
  if (c.key != VM_LocalCellKey(id) || c.owner != locals) return false;
  cell = c.cell;
  if (cell == nullptr) __builtin_unreachable();
  return true;
}

// The own cell of variable id in locals, a locals object of the running frame; null when it has
// none.
VM_HOT inline RValue* VM_LocalCell(QZObjectBase* locals, int id) {
  RValue* cell;
  if (VM_CachedLocalCell(locals, id, cell)) return cell;
  return VM_LookUpLocalCell(locals, id);
}

// The own cell of local variable id of the running call (its locals object made now when it was
// owed), or null when it has none or no such variable. A cached cell's owner is never null, so the
// cached path needs no test of the call's locals object.
VM_HOT inline RValue* VM_RunningLocalCell(VMExec* exec, int id) {
  RValue* cell;
  if (VM_CachedLocalCell(exec->pLocals, id, cell)) return cell;
  QZObjectBase* locals = VM_Locals(exec);
  return locals != nullptr ? VM_LookUpLocalCell(locals, id) : nullptr;
}
