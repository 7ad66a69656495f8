// Handle tables, handle choice, destruction through marks and DsMutex; see DS_Tables.h.
#include "data/DS_Tables.h"

#include <vector>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"

CDS_List** thelists = nullptr;
int listnumb = 0;
int listcapacity = 0;
int listfirstfree = 0;
CDS_Map** themaps = nullptr;
int mapnumb = 0;
int mapcapacity = 0;
int mapfirstfree = 0;

namespace Function_Data_Structures {
CDS_Stack** thestacks = nullptr;
int stacknumb = 0;
int stackcapacity = 0;
int stackfirstfree = 0;
CDS_Queue** thequeues = nullptr;
int queuenumb = 0;
int queuecapacity = 0;
int queuefirstfree = 0;
CDS_Grid** thegrids = nullptr;
int gridnumb = 0;
int gridcapacity = 0;
int gridfirstfree = 0;
CDS_Priority** theprio = nullptr;
int prionumb = 0;
int priocapacity = 0;
int priofirstfree = 0;
}  // namespace Function_Data_Structures

using namespace Function_Data_Structures;

bool g_DebugMode = true;

namespace {

// Destruction stamps: a container destroyed through a mark takes the next stamp, and a mark that
// leads to the container of its kind stamped last is skipped.
uint32_t g_DsStampCounter = 1;
uint32_t g_DsLatestMapStamp = 1;
uint32_t g_DsLatestListStamp = 1;

template <typename T>
int CountLive(T** table, int numb, int& count) {
  count = numb;
  int live = 0;
  for (int i = 0; i < numb; i++)
    if (table[i] != nullptr) live++;
  return live;
}

}  // namespace

int DS_ReserveSlot(void**& table, int& numb, int& capacity, int& firstFree) {
  // Every slot below firstFree holds a container, so the lowest null slot is found from there.
  for (int i = firstFree < 0 ? 0 : firstFree; i < numb; i++) {
    if (table[i] == nullptr) {
      firstFree = i + 1;
      return i;
    }
  }
  if (numb >= capacity) {
    // 16 slots first, then doubling (16, 32, 64, ...): growing by a fixed step would copy the
    // table once per 16 creations, which makes building many containers quadratic.
    int grown = capacity < 16 ? 16 : capacity * 2;
    void** t = static_cast<void**>(
        MemoryManager::ReAlloc(table, sizeof(void*) * static_cast<size_t>(grown), __FILE__, __LINE__, true));
    if (t == nullptr) return -1;
    table = t;
    capacity = grown;
  }
  table[numb] = nullptr;
  firstFree = numb + 1;
  return numb++;
}

int FindFreeDsListIndex() { return DS_ReserveSlot(thelists, listnumb, listcapacity, listfirstfree); }

int FindFreeDsMapIndex() {
  DS_AutoMutex lock;
  return DS_ReserveSlot(themaps, mapnumb, mapcapacity, mapfirstfree);
}

CDS_List* F_DsListGetCDS(int handle) {
  CDS_List* list = DS_GetList(handle);
  if (list == nullptr) QZError("Data structure with index does not exist.");
  return list;
}

int F_DsListSize_Internal(int handle) {
  CDS_List* list = F_DsListGetCDS(handle);
  return list == nullptr ? 0 : list->Size();
}

CDS_Stack** GetTheStacks(int& count) {
  count = stacknumb;
  return thestacks;
}
CDS_Queue** GetTheQueues(int& count) {
  count = queuenumb;
  return thequeues;
}
CDS_Priority** GetThePriorityQueues(int& count) {
  count = prionumb;
  return theprio;
}
CDS_Grid** GetTheGrids(int& count) {
  count = gridnumb;
  return thegrids;
}

int CountDsStackEntries(int& count) { return CountLive(thestacks, stacknumb, count); }
int CountDsQueueEntries(int& count) { return CountLive(thequeues, queuenumb, count); }
int CountDsListEntries(int& count) { return CountLive(thelists, listnumb, count); }
int CountDsMapEntries(int& count) { return CountLive(themaps, mapnumb, count); }
int CountDsPrioEntries(int& count) { return CountLive(theprio, prionumb, count); }
int CountDsGridEntries(int& count) { return CountLive(thegrids, gridnumb, count); }

namespace {

// Owned containers can nest as deep as game code makes them. Destroying one destroys those it
// owns, so the destructions are queued while one is under way and run one after another by the
// outermost call, never recursively: the stack stays flat however deep the nesting. Each
// container leaves its table at once, as before; only its deletion waits.
struct PendingDestroy {
  CDS_Map* map;
  CDS_List* list;
};
std::vector<PendingDestroy> g_pendingDestroys;
bool g_destroyingOwned = false;

void DestroyPending(PendingDestroy first) {
  g_destroyingOwned = true;
  g_pendingDestroys.push_back(first);
  while (!g_pendingDestroys.empty()) {
    PendingDestroy next = g_pendingDestroys.back();
    g_pendingDestroys.pop_back();
    delete next.map;
    delete next.list;
  }
  g_destroyingOwned = false;
}

}  // namespace

void DS_DestroyOwned(const RValue* value) {
  if (!DS_IsMarked(value)) return;
  RValue plain = *value;
  plain.kind &= MASK_KIND_RVALUE;
  int h = INT32_RValue(&plain);
  DS_AutoMutex lock;
  PendingDestroy doomed{nullptr, nullptr};
  if (DS_IsMarkedMap(value)) {
    CDS_Map* map = DS_GetMap(h);
    if (map == nullptr || map->m_DestroyStamp >= g_DsLatestMapStamp || map->m_bClearing) return;
    g_DsLatestMapStamp = ++g_DsStampCounter;
    map->m_DestroyStamp = g_DsLatestMapStamp;
    themaps[h] = nullptr;
    DS_SlotFreed(mapfirstfree, h);
    doomed.map = map;
  } else {
    CDS_List* list = DS_GetList(h);
    if (list == nullptr || list->m_DestroyStamp >= g_DsLatestListStamp || list->m_bClearing) return;
    g_DsLatestListStamp = ++g_DsStampCounter;
    list->m_DestroyStamp = g_DsLatestListStamp;
    thelists[h] = nullptr;
    DS_SlotFreed(listfirstfree, h);
    doomed.list = list;
  }
  if (g_destroyingOwned)
    g_pendingDestroys.push_back(doomed);
  else
    DestroyPending(doomed);
}

void DS_DestroyMapHandle(int handle) {
  DS_AutoMutex lock;
  CDS_Map* map = DS_GetMap(handle);
  if (map == nullptr || map->m_bClearing) return;
  themaps[handle] = nullptr;
  DS_SlotFreed(mapfirstfree, handle);
  delete map;
}

void DS_DestroyListHandle(int handle) {
  DS_AutoMutex lock;
  CDS_List* list = DS_GetList(handle);
  if (list == nullptr || list->m_bClearing) return;
  thelists[handle] = nullptr;
  DS_SlotFreed(listfirstfree, handle);
  delete list;
}

namespace {

template <typename T>
void DeleteAll(T** table, int numb, int& firstFree) {
  for (int i = 0; i < numb; i++) {
    T* c = table[i];
    table[i] = nullptr;
    delete c;
  }
  firstFree = 0;
}

}  // namespace

void DS_FreeOtherKinds() {
  DeleteAll(thestacks, stacknumb, stackfirstfree);
  DeleteAll(thequeues, queuenumb, queuefirstfree);
  DeleteAll(thegrids, gridnumb, gridfirstfree);
  DeleteAll(theprio, prionumb, priofirstfree);
}
