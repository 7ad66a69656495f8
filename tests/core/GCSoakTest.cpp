// Collector soak: 600 simulated frames, each making short-lived structs that hold a string and an
// array while a long-lived set stays reachable (some long-lived structs take a new short-lived one
// each frame, so stores into old objects go through the barrier). Release runs on the collector
// thread. Checks that the objects in the slot table, its capacity, the memory its arrays take, the
// memory manager's in-use figure and the process's memory stay bounded, and walks the whole live
// set at the end.
//
// CI runs a scaled-down load (1,000 short-lived per frame, 10,000 long-lived); set
// QZ_GC_SOAK_FULL=1 for the full load (10,000 per frame, 100,000 long-lived).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GCTestUtil.h"
#include "core/GCThread.h"
#include "core/MemoryManager.h"
#include "core/Sanitizer.h"
#include "core/Thread.h"
#include "support/ResidentMemory.h"

#if defined(QZ_HAS_ASAN)
// The sanitizer's allocator statistics (declared here: GCC ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace gctest;

namespace {

constexpr int64_t kBytesPerSlot =
    sizeof(*g_slotObjects.m_pItems) + sizeof(*g_slotObjects.m_pGens) + sizeof(*g_slotObjects.m_pFreeIndices);

// The memory manager's in-use figure, the same memory in every build: the sanitizer build keeps
// the slot table's arrays with the memory manager (for its leak check), where other builds map
// them apart, outside the figure.
int64_t InUse() {
  // The figure is written by both threads under the memory manager's lock.
  Mutex_AutoLock lock(g_MemoryMutex);
  int64_t inUse = MemoryManager::m_InUse;
#if defined(QZ_HAS_ASAN)
  inUse -= kBytesPerSlot * g_slotObjects.m_capacity;
#endif
  return inUse;
}

// Resident bytes of the mapped array at p of n bytes (not asked in the sanitizer build).
[[maybe_unused]] int64_t ResidentOf(const void* p, size_t n) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages((n + page - 1) / page);
  if (pages.empty() || mincore(const_cast<void*>(p), n, pages.data()) != 0) return 0;
  int64_t resident = 0;
  for (unsigned char v : pages) resident += (v & 1) != 0 ? static_cast<int64_t>(page) : 0;
  return resident;
}

// The memory the slot table's arrays take: their resident pages where they are mapped apart, or
// their size where the memory manager holds them (sanitizer build).
int64_t SlotTableMemory() {
#if defined(QZ_HAS_ASAN)
  return kBytesPerSlot * g_slotObjects.m_capacity;
#else
  const size_t n = static_cast<size_t>(g_slotObjects.m_capacity);
  return ResidentOf(g_slotObjects.m_pItems, n * sizeof(*g_slotObjects.m_pItems)) +
         ResidentOf(g_slotObjects.m_pGens, n * sizeof(*g_slotObjects.m_pGens)) +
         ResidentOf(g_slotObjects.m_pFreeIndices, n * sizeof(*g_slotObjects.m_pFreeIndices));
#endif
}

// The process's memory: its resident bytes, or in the sanitizer build the bytes allocated and not
// freed (its resident figure also holds the quarantine of freed blocks, which fills over the run
// whatever the collector does).
int64_t ProcessMemory() {
#if defined(QZ_HAS_ASAN)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return ResidentBytes();
#endif
}

}  // namespace

TEST_F(CollectorTest, SoakKeepsMemoryBoundedAndTheLiveSetIntact) {
  const bool full = std::getenv("QZ_GC_SOAK_FULL") != nullptr;
  const int frames = 600;
  const int shortPerFrame = full ? 10000 : 1000;
  const int longLived = full ? 100000 : 10000;
  const int storesPerFrame = 100;
  const int warmUp = 100;
  // Simulated frames take about a millisecond: the collector thread paces itself to that.
  g_GameTimer.SetFrameRate(1000.0);

  RefDynamicArrayOfRValue* all = StoreNewArray(m_root, "long", longLived, nullptr);
  std::vector<QZObjectBase*> live(longLived);
  for (int i = 0; i < longLived; ++i) {
    QZObjectBase* obj = NewStruct();
    obj->Add("name", "long", 0);
    StoreNewArray(obj, "data", 2, "payload");
    RValue v = ObjectValue(obj);
    GCContextScope scope(all);
    COPY_RValue(&all->m_pArray[i], &v);
    live[i] = obj;
  }

  // Highest figures in the warm-up, and after it.
  struct Figures {
    int64_t inUse = 0;
    int slots = 0;
    int capacity = 0;
    int64_t slotMemory = 0;
    int64_t memory = 0;
    void Raise(const Figures& f) {
      inUse = std::max(inUse, f.inUse);
      slots = std::max(slots, f.slots);
      capacity = std::max(capacity, f.capacity);
      slotMemory = std::max(slotMemory, f.slotMemory);
      memory = std::max(memory, f.memory);
    }
  } atWarmUp, after;
  for (int frame = 0; frame < frames; ++frame) {
    QZObjectBase* last = nullptr;
    for (int i = 0; i < shortPerFrame; ++i) {
      QZObjectBase* obj = NewStruct();
      obj->Add("name", "short", 0);
      StoreNewArray(obj, "data", 4, "element");
      last = obj;
      if (i % (shortPerFrame / storesPerFrame) == 0)
        Store(live[(frame * storesPerFrame + i / (shortPerFrame / storesPerFrame)) % longLived], "recent", obj);
    }
    Store(m_root, "last", last);
    DoGenerationalGC(-1);
    // A real frame ends with the wait for the next vertical blank, which gives the collector's
    // thread its time; these frames run back to back, so give it that time here. Without it the
    // figure measures how busy the machine is, not the collector.
    WaitForGCThread();

    const Figures now{InUse(), g_slotObjects.m_numUsed, g_slotObjects.m_capacity, SlotTableMemory(), ProcessMemory()};
    (frame < warmUp ? atWarmUp : after).Raise(now);
  }
  CollectNow(0);

  // The bounds: after the first 100 frames, never more than twice the highest figure seen in them.
  EXPECT_LE(after.inUse, atWarmUp.inUse * 2) << "in use at warm-up " << atWarmUp.inUse;
  EXPECT_LE(after.slots, atWarmUp.slots * 2) << "slots at warm-up " << atWarmUp.slots;
  EXPECT_LE(after.memory, atWarmUp.memory * 2) << "process memory at warm-up " << atWarmUp.memory;
  // The slot table settles at a small multiple of the objects it holds at once (the live ones
  // and the garbage made during a collection), its memory with it. Objects made while an old
  // collection ran and left above the area it compacted push every later collection's range, and
  // the table, further up: by frame 600 the capacity is ten times the most objects held at once.
  const int peak = std::max(atWarmUp.slots, after.slots);
  EXPECT_LE(after.capacity, 4 * peak) << "most objects at once " << peak;
  EXPECT_LE(after.slotMemory, 4 * kBytesPerSlot * peak) << "most objects at once " << peak;

  // Nothing reachable was freed.
  ASSERT_TRUE(IsLive(all));
  int recent = 0;
  for (int i = 0; i < longLived; ++i) {
    QZObjectBase* obj = live[i];
    ASSERT_TRUE(IsLive(obj)) << i;
    ASSERT_EQ(all->m_pArray[i].pObj, obj);
    ASSERT_STREQ(RValue_GetText(obj->FindValue("name")), "long");
    RValue* data = obj->FindValue("data");
    ASSERT_EQ(RValue_Kind(data), VALUE_ARRAY);
    ASSERT_TRUE(IsLive(data->pRefArray));
    ASSERT_STREQ(RValue_GetText(&data->pRefArray->m_pArray[0]), "payload");
    if (obj->HasValue("recent")) {
      QZObjectBase* young = obj->FindValue("recent")->pObj;
      ASSERT_TRUE(IsLive(young));
      ASSERT_STREQ(RValue_GetText(young->FindValue("name")), "short");
      ++recent;
    }
  }
  EXPECT_EQ(recent, longLived < frames * storesPerFrame ? longLived : frames * storesPerFrame);
  g_GameTimer.SetFrameRate(60.0);
}
