// The handle tables that turn the numbers game code holds into ds containers, the rule that
// picks a new handle, the destruction of containers owned through marks, and the recursive
// data-structure lock "DsMutex".
//
// One table per kind; handles of different kinds are numbered independently. A table is a
// growable array of owning pointers (capacity) and a slot count: how many slots were ever handed
// out (it never shrinks). A slot below the count is null (free) or owns one live container. A new
// container takes the lowest null slot, else the slot count (the array growing to 16 slots, then
// doubling).
// Destroying a container nulls its slot, so a stale handle is a cheap "does not exist" until the
// number is handed out again.
//
// Locking: maps and lists, and their tables, are worked on under DsMutex (DS_AutoMutex) by any
// thread; the other kinds run on the game thread only.
#pragma once

#include <cstdint>

#include "core/BiasedMutex.h"
#include "core/RValue.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Per table: the pointer array, the slot count, the capacity, and the lowest slot that may be
// free (every slot below it holds a container), which keeps the lowest-free search short.
extern CDS_List** thelists;
extern int listnumb;
extern int listcapacity;
extern int listfirstfree;
extern CDS_Map** themaps;
extern int mapnumb;
extern int mapcapacity;
extern int mapfirstfree;

namespace Function_Data_Structures {
extern CDS_Stack** thestacks;
extern int stacknumb;
extern int stackcapacity;
extern int stackfirstfree;
extern CDS_Queue** thequeues;
extern int queuenumb;
extern int queuecapacity;
extern int queuefirstfree;
extern CDS_Grid** thegrids;
extern int gridnumb;
extern int gridcapacity;
extern int gridfirstfree;
extern CDS_Priority** theprio;
extern int prionumb;
extern int priocapacity;
extern int priofirstfree;
}  // namespace Function_Data_Structures

// True selects the bounds-testing grid cell handlers; true at start.
extern bool g_DebugMode;

// Reserves a new handle of a table by the lowest-free-slot rule; the slot stays null until the
// caller stores its container. -1 when the table cannot grow.
int DS_ReserveSlot(void**& table, int& numb, int& capacity, int& firstFree);
template <typename T>
inline int DS_ReserveSlot(T**& table, int& numb, int& capacity, int& firstFree) {
  void** t = reinterpret_cast<void**>(table);
  int h = DS_ReserveSlot(t, numb, capacity, firstFree);
  table = reinterpret_cast<T**>(t);
  return h;
}
// Records that slot h of a table became null (or that a reserved slot was not filled).
inline void DS_SlotFreed(int& firstFree, int h) {
  if (h < firstFree) firstFree = h;
}

// Reserve a list or map handle. The caller holds DsMutex from the call until it stores the new
// container (FindFreeDsMapIndex also takes it for its own scan).
int FindFreeDsListIndex();
int FindFreeDsMapIndex();

// The live container of a handle, or null (no report).
inline CDS_List* DS_GetList(int h) { return h >= 0 && h < listnumb ? thelists[h] : nullptr; }
inline CDS_Map* DS_GetMap(int h) { return h >= 0 && h < mapnumb ? themaps[h] : nullptr; }

// The list of a handle; otherwise reports "Data structure with index does not exist." and gives
// null.
CDS_List* F_DsListGetCDS(int handle);
// The list's element count; otherwise the same report and 0.
int F_DsListSize_Internal(int handle);

// Table enumeration: the pointer array, count set to the slot count (skip null slots).
CDS_Stack** GetTheStacks(int& count);
CDS_Queue** GetTheQueues(int& count);
CDS_Priority** GetThePriorityQueues(int& count);
CDS_Grid** GetTheGrids(int& count);

// Live containers of a kind; count set to the slot count.
int CountDsStackEntries(int& count);
int CountDsQueueEntries(int& count);
int CountDsListEntries(int& count);
int CountDsMapEntries(int& count);
int CountDsPrioEntries(int& count);
int CountDsGridEntries(int& count);

// Destroys the map or list a marked value names, when it is live, owned by nothing being cleared
// or destroyed right now, and not the one of its kind destroyed last; its slot becomes null.
// Unmarked values and stale handles are skipped.
void DS_DestroyOwned(const RValue* value);
// Destroys a map or list through its handle (the destroy built-ins): the slot is emptied first,
// so a cycle of marks that leads back to it finds nothing to destroy. Null slots are ignored.
void DS_DestroyMapHandle(int handle);
void DS_DestroyListHandle(int handle);

// The data-structure lock. The game thread takes it around nearly every map and list built-in,
// other threads now and then: a lock biased to the first thread that takes it. Made once, on
// first use, also when two threads get here together (static initialisation is guarded); never
// destroyed, since threads may still take it during shut-down.
inline BiasedMutex* DsMutex() {
  static BiasedMutex* mutex = new BiasedMutex();
  return mutex;
}

// Scoped lock over DsMutex. Inline: a find or a set in a map costs little more than taking and
// releasing the lock, and two calls around it would add a fifth to that.
class DS_AutoMutex {
 public:
  DS_AutoMutex() : m_pMutex(DsMutex()) { m_pMutex->Lock(); }
  ~DS_AutoMutex() { m_pMutex->Unlock(); }
  DS_AutoMutex(const DS_AutoMutex&) = delete;
  DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;

 private:
  BiasedMutex* m_pMutex;
};

// Deletes every stack, queue, grid and priority queue and empties their slots (in that order);
// the shut-down step of FreeAllDataStructures for the kinds other than lists and maps.
void DS_FreeOtherKinds();

// Registers every data-structure built-in (136 names).
void InitDataStructuresFunctions();
// Binds ds_grid_set / ds_grid_get to the tested (debug) or untested (release) handlers.
void Setup_SetupDataStructureFunctions(bool debug);
