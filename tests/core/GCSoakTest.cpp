// Collector soak: 600 simulated frames, each making short-lived structs that hold a string and an
// array while a long-lived set stays reachable (some long-lived structs take a new short-lived one
// each frame, so stores into old objects go through the barrier). Release runs on the collector
// thread. Checks that the memory manager's in-use figure and the slot table stay bounded, and
// walks the whole live set at the end.
//
// CI runs a scaled-down load (1,000 short-lived per frame, 10,000 long-lived); set
// QZ_GC_SOAK_FULL=1 for the full load (10,000 per frame, 100,000 long-lived).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GCTestUtil.h"
#include "core/GCThread.h"
#include "core/MemoryManager.h"
#include "core/Sanitizer.h"
#include "core/Thread.h"

using namespace gctest;

namespace {

// The memory manager's in-use figure, the same memory in every build: the sanitizer build keeps
// the slot table's arrays with the memory manager (for its leak check), where other builds map
// them apart, outside the figure.
int64_t InUse() {
  // The figure is written by both threads under the memory manager's lock.
  Mutex_AutoLock lock(g_MemoryMutex);
  int64_t inUse = MemoryManager::m_InUse;
#if defined(QZ_HAS_ASAN)
  const int64_t perSlot = sizeof(*g_slotObjects.m_pItems) + sizeof(*g_slotObjects.m_pGens) +
                          sizeof(*g_slotObjects.m_pFreeIndices);
  inUse -= perSlot * g_slotObjects.m_capacity;
#endif
  return inUse;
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

  int64_t inUseAtWarmUp = 0;
  int64_t maxInUse = 0;
  int slotsAtWarmUp = 0;
  int maxSlots = 0;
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

    const int64_t inUse = InUse();
    int slots = g_slotObjects.m_numUsed;
    if (frame < warmUp) {
      if (inUse > inUseAtWarmUp) inUseAtWarmUp = inUse;
      if (slots > slotsAtWarmUp) slotsAtWarmUp = slots;
    } else {
      if (inUse > maxInUse) maxInUse = inUse;
      if (slots > maxSlots) maxSlots = slots;
    }
  }
  CollectNow(0);

  // The bound: after the first 100 frames, never more than twice the highest figure seen in them.
  EXPECT_LE(maxInUse, inUseAtWarmUp * 2) << "in use at warm-up " << inUseAtWarmUp;
  EXPECT_LE(maxSlots, slotsAtWarmUp * 2) << "slots at warm-up " << slotsAtWarmUp;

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
