// Stand-ins for the stack, queue, priority-queue and grid built-ins and the secure map save and
// load, which are registered under their final names already. Until those containers exist each
// one prints a notice naming the built-in and gives the real 0; no container of those kinds is
// ever created, so their tables stay empty.
#include "core/Console.h"
#include "core/Function.h"
#include "data/DS_Common.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

namespace {

void NotAvailableYet(RValue& result) {
  rel_csol->Output("%s is not available yet\n", g_pFunction != nullptr ? g_pFunction->f_name : "data structure built-in");
  FREE_RValue(&result);
  DS_SetReal(&result, 0.0);
}

}  // namespace

#define DS_PENDING(name) \
  void name(RValue& result, CInstance*, CInstance*, int, RValue*) { NotAvailableYet(result); }

DS_PENDING(F_DsMapSecureSave)
DS_PENDING(F_DsMapSecureLoad)
DS_PENDING(F_DsMapSecureLoadBuffer)
DS_PENDING(F_DsMapSecureSaveBuffer)

DS_PENDING(F_DsStackCreate)
DS_PENDING(F_DsStackDestroy)
DS_PENDING(F_DsStackClear)
DS_PENDING(F_DsStackCopy)
DS_PENDING(F_DsStackSize)
DS_PENDING(F_DsStackEmpty)
DS_PENDING(F_DsStackPush)
DS_PENDING(F_DsStackPop)
DS_PENDING(F_DsStackTop)
DS_PENDING(F_DsStackWrite)
DS_PENDING(F_DsStackRead)

DS_PENDING(F_DsQueueCreate)
DS_PENDING(F_DsQueueDestroy)
DS_PENDING(F_DsQueueClear)
DS_PENDING(F_DsQueueCopy)
DS_PENDING(F_DsQueueSize)
DS_PENDING(F_DsQueueEmpty)
DS_PENDING(F_DsQueueEnqueue)
DS_PENDING(F_DsQueueDequeue)
DS_PENDING(F_DsQueueHead)
DS_PENDING(F_DsQueueTail)
DS_PENDING(F_DsQueueWrite)
DS_PENDING(F_DsQueueRead)

DS_PENDING(F_DsPriorityCreate)
DS_PENDING(F_DsPriorityDestroy)
DS_PENDING(F_DsPriorityClear)
DS_PENDING(F_DsPriorityCopy)
DS_PENDING(F_DsPrioritySize)
DS_PENDING(F_DsPriorityEmpty)
DS_PENDING(F_DsPriorityAdd)
DS_PENDING(F_DsPriorityChangePriority)
DS_PENDING(F_DsPriorityFindPriority)
DS_PENDING(F_DsPriorityDeleteValue)
DS_PENDING(F_DsPriorityDeleteMin)
DS_PENDING(F_DsPriorityFindMin)
DS_PENDING(F_DsPriorityDeleteMax)
DS_PENDING(F_DsPriorityFindMax)
DS_PENDING(F_DsPriorityWrite)
DS_PENDING(F_DsPriorityRead)

DS_PENDING(F_DsGridCreate)
DS_PENDING(F_DsGridDestroy)
DS_PENDING(F_DsGridCopy)
DS_PENDING(F_DsGridResize)
DS_PENDING(F_DsGridWidth)
DS_PENDING(F_DsGridHeight)
DS_PENDING(F_DsGridClear)
DS_PENDING(F_DsGridSet_debug)
DS_PENDING(F_DsGridSet_release)
DS_PENDING(F_DsGridSetPre)
DS_PENDING(F_DsGridSetPost)
DS_PENDING(F_DsGridAdd)
DS_PENDING(F_DsGridMultiply)
DS_PENDING(F_DsGridSetRegion)
DS_PENDING(F_DsGridAddRegion)
DS_PENDING(F_DsGridMultiplyRegion)
DS_PENDING(F_DsGridSetDisk)
DS_PENDING(F_DsGridAddDisk)
DS_PENDING(F_DsGridMultiplyDisk)
DS_PENDING(F_DsGridSetGridRegion)
DS_PENDING(F_DsGridAddGridRegion)
DS_PENDING(F_DsGridMultiplyGridRegion)
DS_PENDING(F_DsGridGet_debug)
DS_PENDING(F_DsGridGet_release)
DS_PENDING(F_DsGridGetSum)
DS_PENDING(F_DsGridGetMax)
DS_PENDING(F_DsGridGetMin)
DS_PENDING(F_DsGridGetMean)
DS_PENDING(F_DsGridGetDiskSum)
DS_PENDING(F_DsGridGetDiskMax)
DS_PENDING(F_DsGridGetDiskMin)
DS_PENDING(F_DsGridGetDiskMean)
DS_PENDING(F_DsGridValueExists)
DS_PENDING(F_DsGridValueX)
DS_PENDING(F_DsGridValueY)
DS_PENDING(F_DsGridValueDiskExists)
DS_PENDING(F_DsGridValueDiskX)
DS_PENDING(F_DsGridValueDiskY)
DS_PENDING(F_DsGridShuffle)
DS_PENDING(F_DsGridWrite)
DS_PENDING(F_DsGridRead)
DS_PENDING(F_DsGridSort)

#undef DS_PENDING

// No stack, queue, grid or priority queue exists yet: their tables only ever hold null slots.
void DS_FreeOtherKinds() {}
