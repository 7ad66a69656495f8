// Memory manager: size classes, tracked blocks, re-allocation, aligned blocks, failure reports,
// value cells and the value mutex, two threads allocating at once, elements passing between the
// threads' caches, and the pool lookup while pages are being made.
#include "core/MemoryManager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/GCContext.h"
#include "core/PointerStack.h"
#include "core/Sanitizer.h"
#include "core/Thread.h"

namespace {

class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    g_MMErrorHandler = nullptr;
    MemoryManager_FailNextAllocations(0);
  }
  void TearDown() override {
    g_MMErrorHandler = nullptr;
    MemoryManager_FailNextAllocations(0);
  }
};

const MemoryBlockHeader* Header(const void* p) {
  return reinterpret_cast<const MemoryBlockHeader*>(static_cast<const char*>(p) - 64);
}

bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST_F(MemoryManagerTest, SizeDecidesBetweenPoolAndTrackedBlock) {
  struct Case {
    size_t size;
    bool tracked;
    uintptr_t alignment;  // the least alignment of the block
  };
  const Case cases[] = {
      {1, false, 8},     {8, false, 8},     {9, false, 16},    {100, false, 128},  {512, false, 512},
      {513, true, 16},   {16383, true, 16}, {16384, false, 16384}, {16385, true, 16}, {1 << 20, true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    int32_t count = MemoryManager::m_StandardCount;
    void* p = MemoryManager::Alloc(c.size, "test.cpp", 42, false);
    int32_t countWhileHeld = MemoryManager::m_StandardCount;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryManager::IsAllocated(p), c.tracked);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
    if (c.tracked) {
      EXPECT_EQ(countWhileHeld, count + 1);
      const MemoryBlockHeader* h = Header(p);
      EXPECT_EQ(h->reserved, 0u);
      EXPECT_STREQ(h->file, "test.cpp");
      EXPECT_EQ(h->line, 42u);
      EXPECT_EQ(h->size, c.size);
      EXPECT_EQ(h->magicLow, 0xDEADC0DEu);
      EXPECT_EQ(h->magicHigh, 0xBAADB00Bu);
    }
    memset(p, 0x5A, c.size);
    count = MemoryManager::m_StandardCount;
    MemoryManager::Free(p);
    int32_t countAfter = MemoryManager::m_StandardCount;
    EXPECT_EQ(countAfter, c.tracked ? count - 1 : count);
  }
}

// A tracked block past 2 GB (left untouched, so the system never backs it) counts its whole size in
// every byte statistic, and freeing it takes back exactly that.
TEST_F(MemoryManagerTest, BlocksPastTwoGigabytesCountWhole) {
  const size_t size = (size_t{1} << 31) + 4096;
  const int64_t standard = MemoryManager::m_StandardSize, inUse = MemoryManager::m_InUse;
  void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
  ASSERT_NE(p, nullptr);
  const int64_t standardHeld = MemoryManager::m_StandardSize, inUseHeld = MemoryManager::m_InUse;
  MemoryManager::Free(p);
  EXPECT_EQ(standardHeld - standard, static_cast<int64_t>(size));
  EXPECT_EQ(inUseHeld - inUse, static_cast<int64_t>(size));
  EXPECT_EQ(MemoryManager::m_StandardSize, standard);
}

TEST_F(MemoryManagerTest, ZeroSizesGiveNull) {
  EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager::AllocAligned(0, 128, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(qz_malloc(0), nullptr);
  EXPECT_EQ(qz_calloc(0, 16), nullptr);
  EXPECT_EQ(qz_calloc(16, 0), nullptr);
  EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(qz_strdup(nullptr), nullptr);
  MemoryManager::Free(nullptr);
}

TEST_F(MemoryManagerTest, ClearZeroesRecycledElements) {
  // A freed element goes to the front of its free list, so the next request of the class gets it
  // (sanitizer builds hold freed elements back first).
  void* dirty = MemoryManager::Alloc(200, __FILE__, __LINE__, false);
  memset(dirty, 0xAB, 200);
  MemoryManager::Free(dirty);
  void* p = MemoryManager::Alloc(200, __FILE__, __LINE__, true);
#if !defined(QZ_HAS_ASAN)
  EXPECT_EQ(p, dirty);
#endif
  EXPECT_TRUE(AllZero(p, 256));
  MemoryManager::Free(p);

  void* big = qz_calloc(100, 30);
  EXPECT_TRUE(AllZero(big, 3000));
  qz_free(big);
}

TEST_F(MemoryManagerTest, ReAllocKeepsBytesAndZeroesTheTail) {
  struct Case {
    size_t from, to;
  };
  // The old size of a pool block is its element size, so the pool cases start from whole elements.
  // pool to pool, pool to tracked, tracked to tracked, tracked to pool, shrinking within a class,
  // tracked to the 16384 pool.
  const Case cases[] = {{8, 100}, {128, 1000}, {1000, 20000}, {1000, 10}, {512, 300}, {600, 16384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    // Leave a dirty element on top of the target class's free list, so the tail has to be cleared.
    void* dirty = MemoryManager::Alloc(c.to, __FILE__, __LINE__, false);
    memset(dirty, 0xEE, c.to);
    MemoryManager::Free(dirty);

    unsigned char* p = static_cast<unsigned char*>(MemoryManager::Alloc(c.from, __FILE__, __LINE__, false));
    for (size_t i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    unsigned char* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, c.to, __FILE__, __LINE__, false));
    ASSERT_NE(q, nullptr);
    size_t keep = std::min(c.from, c.to);
    for (size_t i = 0; i < keep; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    if (c.to > c.from) {
      EXPECT_TRUE(AllZero(q + c.from, c.to - c.from));
    }
    MemoryManager::Free(q);
  }
}

TEST_F(MemoryManagerTest, ReAllocEdgeCases) {
  // A 5-byte request sits in an 8-byte element: asking for 5 bytes again moves it.
  char* p = static_cast<char*>(MemoryManager::Alloc(5, __FILE__, __LINE__, false));
  memcpy(p, "abcd", 5);
  char* q = static_cast<char*>(MemoryManager::ReAlloc(p, 5, __FILE__, __LINE__, false));
  EXPECT_NE(q, p);
  EXPECT_STREQ(q, "abcd");
  // Asking for the element's own size keeps it.
  EXPECT_EQ(MemoryManager::ReAlloc(q, 8, __FILE__, __LINE__, false), q);

  void* tracked = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
  EXPECT_EQ(MemoryManager::ReAlloc(tracked, 1000, __FILE__, __LINE__, false), tracked);
  int32_t count = MemoryManager::m_StandardCount;
  void* gone = MemoryManager::ReAlloc(tracked, 0, __FILE__, __LINE__, false);
  int32_t countAfter = MemoryManager::m_StandardCount;
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(countAfter, count - 1);
  EXPECT_EQ(MemoryManager::ReAlloc(q, 0, __FILE__, __LINE__, false), nullptr);

  void* fresh = nullptr;
  EXPECT_NE(MemoryManager::SetLength(&fresh, 40, __FILE__, __LINE__), nullptr);
  EXPECT_TRUE(AllZero(fresh, 40));
  MemoryManager::Free(fresh);
}

TEST_F(MemoryManagerTest, ReAllocOfAForeignPointerStopsTheProcess) {
  void* foreign = malloc(64);
  memset(foreign, 0, 64);
  // The message goes to the debug console (standard output); the process aborts.
  EXPECT_EXIT(MemoryManager::ReAlloc(foreign, 128, __FILE__, __LINE__, false), testing::KilledBySignal(SIGABRT), "");
  free(foreign);
}

TEST_F(MemoryManagerTest, ForeignAndAlignedBlocks) {
  // A block of the system allocator has neither page nor magic: Free hands it back to the system.
  // Its neighbours were just freed, so the bytes below it that the check reads belong to a freed
  // block (which a sanitizer's heap must not report).
  void* neighbours[16];
  for (void*& n : neighbours) n = malloc(48);
  for (void* n : neighbours) free(n);
  void* foreign = malloc(48);
  memset(foreign, 0, 48);
  EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
  MemoryManager::Free(foreign);

  void* element = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
  EXPECT_FALSE(MemoryManager::IsAllocated(element));
  MemoryManager::Free(element);
  EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));

  for (size_t alignment : {size_t{16}, size_t{128}, size_t{4096}}) {
    SCOPED_TRACE(alignment);
    // Statistics are read right around the manager's calls: the test framework allocates too.
    int32_t count = MemoryManager::m_StandardCount;
    int64_t inUse = MemoryManager::m_InUse;
    char* p = static_cast<char*>(MemoryManager::AllocAligned(3000, alignment, __FILE__, __LINE__, true));
    int32_t countWhileHeld = MemoryManager::m_StandardCount;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(countWhileHeld, count + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_TRUE(AllZero(p, 3000));
    memset(p, 0x11, 3000);
    char* q = static_cast<char*>(MemoryManager::ReAlloc(p, 5000, __FILE__, __LINE__, false));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[2999], 0x11);
    count = MemoryManager::m_StandardCount;
    inUse = MemoryManager::m_InUse;
    MemoryManager::Free(q);
    int32_t countAfter = MemoryManager::m_StandardCount;
    int64_t inUseAfter = MemoryManager::m_InUse;
    EXPECT_EQ(countAfter, count - 1);
    EXPECT_EQ(inUseAfter, inUse - 5000);
  }
  // A small aligned request is served by a pool element, which is aligned to its own size.
  void* small = MemoryManager::AllocAligned(20, 64, __FILE__, __LINE__, false);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 64, 0u);
  EXPECT_FALSE(MemoryManager::IsAllocated(small));
  MemoryManager::Free(small);
}

struct FailureLog {
  int calls = 0;
  std::string message;
};
FailureLog g_failures;

void RecordFailure(const char* message, bool fatal) {
  ++g_failures.calls;
  g_failures.message = message;
  EXPECT_TRUE(fatal);
}

TEST_F(MemoryManagerTest, FailureIsReportedOnceWithTheRequestedSize) {
  g_failures = {};
  g_MMErrorHandler = RecordFailure;
  void* ok = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
  char* keep = static_cast<char*>(ok);
  memset(keep, 'k', 1000);

  testing::internal::CaptureStdout();
  MemoryManager_FailNextAllocations(1);
  EXPECT_EQ(MemoryManager::Alloc(100000, __FILE__, __LINE__, true), nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_failures.calls, 1);
  EXPECT_EQ(g_failures.message, "Memory allocation failed: Attempting to allocate 100000 bytes\n");
  EXPECT_NE(printed.find("Total memory used = "), std::string::npos);

  // A failed growth leaves the old block as it was.
  MemoryManager_FailNextAllocations(1);
  EXPECT_EQ(MemoryManager::ReAlloc(keep, 50000, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(g_failures.calls, 2);
  EXPECT_EQ(keep[999], 'k');
  MemoryManager::Free(keep);

  // A size whose header would overflow fails without reaching the system.
  EXPECT_EQ(MemoryManager::Alloc(SIZE_MAX - 10, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(g_failures.calls, 3);
  EXPECT_EQ(qz_calloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(g_failures.calls, 4);

  // Without a handler a failure is silent.
  g_MMErrorHandler = nullptr;
  MemoryManager_FailNextAllocations(1);
  EXPECT_EQ(qz_malloc(70000), nullptr);
  EXPECT_EQ(g_failures.calls, 4);
}

TEST_F(MemoryManagerTest, PoolPageFailureIsReportedOnceAndGivesNull) {
  g_failures = {};
  g_MMErrorHandler = RecordFailure;
  testing::internal::CaptureStdout();
  // Drain the 16384-byte pool with every system allocation failing: the first request that needs a
  // new page fails, with exactly one report.
  std::vector<void*> held;
  MemoryManager_FailNextAllocations(1000000);
  for (int i = 0; i < 100; ++i) {
    void* p = MemoryManager::Alloc(16384, __FILE__, __LINE__, false);
    if (p == nullptr) break;
    held.push_back(p);
  }
  MemoryManager_FailNextAllocations(0);
  testing::internal::GetCapturedStdout();
  EXPECT_LT(held.size(), 100u);
  EXPECT_EQ(g_failures.calls, 1);
  EXPECT_NE(g_failures.message.find("Attempting to allocate"), std::string::npos);
  for (void* p : held) MemoryManager::Free(p);
  EXPECT_TRUE(bucketCheck());
}

TEST_F(MemoryManagerTest, CEntryPoints) {
  char* copy = qz_strdup("runner");
  EXPECT_STREQ(copy, "runner");
  copy = static_cast<char*>(qz_realloc(copy, 600));
  EXPECT_STREQ(copy, "runner");
  EXPECT_TRUE(AllZero(copy + 7, 593));
  qz_free(copy);
}

TEST_F(MemoryManagerTest, ValueCellsAreReusedLastInFirstOut) {
  RValue* a = GetRValue();
  RValue* b = GetRValue();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_FALSE(MemoryManager::IsAllocated(a));

  int64_t freeSize = GetRValueFreeSize();
  FreeRValue(a, nullptr);
  FreeRValue(b, nullptr);
  EXPECT_EQ(GetRValueFreeSize(), freeSize + 32);
  EXPECT_EQ(GetRValue(), b);
  EXPECT_EQ(GetRValue(), a);
  EXPECT_EQ(GetRValueFreeSize(), freeSize);

  // Cells returned through a collector context are recorded in its stack, not linked.
  GCContext context;
  FreeRValue(a, &context);
  FreeRValue(b, &context);
  ASSERT_EQ(context.m_cells.m_count, 2);
  EXPECT_EQ(context.m_cells.Peek(0), b);
  EXPECT_EQ(context.m_cells.Peek(1), a);
  EXPECT_EQ(GetRValueFreeSize(), freeSize + 32);
  // Taken over by the main thread, the context's cells come out once the free list is empty, last
  // recorded first. (Cells earlier tests left on the list are taken off first and put back after.)
  std::vector<RValue*> listed;
  while (g_pRValueFreeList != nullptr) listed.push_back(GetRValue());
  RValue* c = GetRValue();
  FreeRValue(c, nullptr);
  SpliceRValueFreeList(&context);
  EXPECT_TRUE(context.m_cells.Empty());
  // Taking them over counts them once, as before.
  EXPECT_EQ(GetRValueFreeSize(), freeSize + 32 - 16 * static_cast<int64_t>(listed.size()));
  EXPECT_EQ(GetRValue(), c);
  EXPECT_EQ(GetRValue(), b);
  EXPECT_EQ(GetRValue(), a);
  FreeRValue(c, nullptr);
  for (RValue* cell : listed) FreeRValue(cell, nullptr);
  EXPECT_EQ(GetRValueFreeSize(), freeSize);
}

// A take-over (the main thread's after each collector batch) keeps the taken entries on top and
// grows no buffer when either side's already has room for both: the two trade storage instead.
TEST_F(MemoryManagerTest, PointerStackTakeOverUsesTheBufferWithRoom) {
  int items[40];
  auto fill = [&](PointerStack& stack, int from, int n) {
    for (int i = 0; i < n; ++i) stack.Push(&items[from + i]);
  };
  auto expectOrder = [&](const PointerStack& stack, std::vector<int> bottomUp) {
    ASSERT_EQ(stack.m_count, static_cast<int32_t>(bottomUp.size()));
    for (size_t i = 0; i < bottomUp.size(); ++i)
      EXPECT_EQ(stack.m_pItems[i], &items[bottomUp[i]]) << "entry " << i;
  };
  struct Case {
    const char* name;
    int mine, theirs, theirRoom;  // entries on each side, room reserved on theirs
    bool traded;                  // the taking stack ends with the other's buffer
  };
  const Case cases[] = {
      {"taker empty", 0, 5, 0, true},
      {"taker has room", 3, 5, 0, false},
      {"only the other has room", 12, 10, 40, true},
      {"neither has room", 12, 10, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerStack mine, theirs;
    theirs.Reserve(c.theirRoom);
    fill(mine, 0, c.mine);
    fill(theirs, 20, c.theirs);
    void** theirBuffer = theirs.m_pItems;
    const int32_t theirCapacity = theirs.m_capacity;
    mine.TakeAll(theirs);
    std::vector<int> expected;
    for (int i = 0; i < c.mine; ++i) expected.push_back(i);
    for (int i = 0; i < c.theirs; ++i) expected.push_back(20 + i);
    expectOrder(mine, expected);
    EXPECT_TRUE(theirs.Empty());
    EXPECT_EQ(mine.m_pItems == theirBuffer, c.traded);
    if (c.traded) {
      EXPECT_EQ(mine.m_capacity, theirCapacity);
    }
    EXPECT_GE(mine.m_capacity, c.mine + c.theirs);
    mine.Release();
    theirs.Release();
  }
}

TEST_F(MemoryManagerTest, ValueMutexIsRecursive) {
  LOCK_RVALUE_MUTEX();
  LOCK_RVALUE_MUTEX();
  UNLOCK_RVALUE_MUTEX();
  UNLOCK_RVALUE_MUTEX();
  std::atomic<bool> locked{false};
  std::thread other([&] {
    LOCK_RVALUE_MUTEX();
    locked = true;
    UNLOCK_RVALUE_MUTEX();
  });
  other.join();
  EXPECT_TRUE(locked);
}

TEST_F(MemoryManagerTest, TwoThreadsAllocatingAtOnceStayConsistent) {
  std::atomic<int> corrupt{0};
  auto hammer = [&](unsigned seed) {
    std::mt19937 rng(seed);
    const size_t sizes[] = {1, 8, 24, 60, 100, 250, 512, 513, 2000, 16384, 20000};
    std::vector<std::pair<unsigned char*, size_t>> live;
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(700)) {
      if (live.size() < 200 && (live.empty() || rng() % 2 == 0)) {
        size_t n = sizes[rng() % std::size(sizes)];
        unsigned char* p = static_cast<unsigned char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
        memset(p, static_cast<int>(seed), n);
        live.push_back({p, n});
      } else {
        size_t i = rng() % live.size();
        auto [p, n] = live[i];
        if (p[0] != static_cast<unsigned char>(seed) || p[n - 1] != static_cast<unsigned char>(seed)) ++corrupt;
        if (rng() % 4 == 0) {
          p = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, n + 40, __FILE__, __LINE__, false));
          memset(p, static_cast<int>(seed), n + 40);
          live[i] = {p, n + 40};
        } else {
          MemoryManager::Free(p);
          live[i] = live.back();
          live.pop_back();
        }
      }
    }
    for (auto [p, n] : live) MemoryManager::Free(p);
  };
  std::thread a(hammer, 0x3Cu);
  std::thread b(hammer, 0xC3u);
  a.join();
  b.join();
  EXPECT_EQ(corrupt, 0);
  EXPECT_TRUE(bucketCheck());
}

// Hands lists of pointers from one thread to another.
class Handover {
 public:
  void Put(std::vector<void*> items) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(items));
    m_ready.notify_one();
  }
  // An empty list means the producer is done.
  std::vector<void*> Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [&] { return !m_queue.empty(); });
    std::vector<void*> items = std::move(m_queue.front());
    m_queue.pop_front();
    return items;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::vector<void*>> m_queue;
};

// Handed-out elements of a class: off the pool's free list and not waiting in a cache.
int32_t HandedOut(size_t size) {
  BucketCounts c = bucketCounts(size);
  return c.used - c.cached;
}

TEST_F(MemoryManagerTest, ElementsFreedByAnotherThreadAreNeitherLostNorHandedOutTwice) {
  // One thread allocates, the other frees, many rounds: elements travel from the consumer's cache
  // through the pools back to the producer's. Each element carries a stamp the producer writes; an
  // element handed out twice would be stamped again while the consumer still holds it.
  const size_t sizes[] = {8, 16, 24, 64, 100, 200, 300, 16384};  // one of each class
  int32_t before[std::size(sizes)];
  for (size_t i = 0; i < std::size(sizes); ++i) before[i] = HandedOut(sizes[i]);
  std::atomic<int> wrongStamps{0};
  {
    // The hand-over queue, the threads and their vectors are gone before the counts are compared:
    // when global new goes through the manager, their blocks share the pools counted.
    Handover handover;
    std::thread consumer([&] {
      for (;;) {
        std::vector<void*> items = handover.Take();
        if (items.empty()) break;
        for (size_t i = 0; i < items.size(); ++i) {
          uint64_t stamp;
          memcpy(&stamp, items[i], sizeof stamp);
          if (stamp != reinterpret_cast<uintptr_t>(items[i]) + i) ++wrongStamps;
          MemoryManager::Free(items[i]);
        }
      }
    });
    std::thread producer([&] {
      for (int round = 0; round < 400; ++round) {
        std::vector<void*> items;
        for (int i = 0; i < 400; ++i) {
          void* p = MemoryManager::Alloc(sizes[(round + i) % std::size(sizes)], __FILE__, __LINE__, false);
          uint64_t stamp = reinterpret_cast<uintptr_t>(p) + items.size();
          memcpy(p, &stamp, sizeof stamp);
          items.push_back(p);
        }
        handover.Put(std::move(items));
      }
      handover.Put({});
    });
    producer.join();
    consumer.join();
  }
  EXPECT_EQ(wrongStamps, 0);
  // Both threads have ended, so both caches are back in the pools.
  for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(HandedOut(sizes[i]), before[i]) << sizes[i];
  EXPECT_TRUE(bucketCheck());
}

TEST_F(MemoryManagerTest, AThreadsCacheGoesBackWhenTheThreadEnds) {
  BucketCounts start = bucketCounts(128);
  int64_t freeWhileHeld = 0;
  BucketCounts held;
  std::mutex step;
  std::condition_variable changed;
  int stage = 0;  // 1: the thread has freed its elements; 2: it may end
  // A plain POSIX thread and no vector: when global new goes through the manager, a std::thread's
  // state would be freed into the pools after the counts below are taken.
  struct Worker {
    std::mutex& step;
    std::condition_variable& changed;
    int& stage;
    static void* Run(void* arg) {
      Worker& w = *static_cast<Worker*>(arg);
      void* blocks[20];
      for (void*& p : blocks) p = MemoryManager::Alloc(100, __FILE__, __LINE__, false);
      for (void* p : blocks) MemoryManager::Free(p);
      std::unique_lock<std::mutex> lock(w.step);
      w.stage = 1;
      w.changed.notify_all();
      w.changed.wait(lock, [&] { return w.stage == 2; });
      return nullptr;
    }
  } work{step, changed, stage};
  pthread_t worker;
  ASSERT_EQ(pthread_create(&worker, nullptr, &Worker::Run, &work), 0);
  {
    std::unique_lock<std::mutex> lock(step);
    changed.wait(lock, [&] { return stage == 1; });
    held = bucketCounts(128);
    freeWhileHeld = bucketFreeSize();
    stage = 2;
    changed.notify_all();
  }
  pthread_join(worker, nullptr);
  BucketCounts after = bucketCounts(128);
#if defined(QZ_HAS_ASAN)
  // Sanitizer builds have no caches: every release reaches the pool.
  EXPECT_EQ(held.cached, start.cached);
#else
  EXPECT_GE(held.cached, start.cached + 20);
  EXPECT_EQ(held.used - held.cached, start.used - start.cached);
#endif
  EXPECT_EQ(after.cached, start.cached);
  EXPECT_EQ(after.used, start.used);
  // Cached elements already counted as free bytes: giving them back changes nothing there.
  EXPECT_EQ(bucketFreeSize(), freeWhileHeld);
  EXPECT_TRUE(bucketCheck());
}

TEST_F(MemoryManagerTest, ElementsOfPagesMadeWhileAnotherThreadFreesAreFound) {
  // The main thread keeps half of a run of 16384-byte elements (15 per page, so it keeps making
  // pages) and passes the other half, straight from the newest page, to a thread that frees them
  // while also churning another class. A missed lookup would hand a pool element to the system
  // allocator's free and stop the process.
  int32_t before = HandedOut(16384);
  int32_t before64 = HandedOut(64);
  {
    // The hand-over queue, the thread and the kept list are gone before the counts are compared:
    // when global new goes through the manager, their blocks share the pools counted (the queue's
    // map is a 64-byte block).
    Handover handover;
    std::thread freer([&] {
      for (;;) {
        std::vector<void*> items = handover.Take();
        if (items.empty()) break;
        for (void* p : items) {
          MemoryManager::Free(p);
          MemoryManager::Free(MemoryManager::Alloc(64, __FILE__, __LINE__, false));
        }
      }
    });
    std::vector<void*> kept;
    for (int i = 0; i < 600; ++i) {
      void* p = MemoryManager::Alloc(16384, __FILE__, __LINE__, false);
      ASSERT_NE(p, nullptr);
      if (i % 2 == 0) {
        kept.push_back(p);
      } else {
        handover.Put({p});
      }
    }
    handover.Put({});
    freer.join();
    for (void* p : kept) EXPECT_FALSE(MemoryManager::IsAllocated(p));
    for (void* p : kept) MemoryManager::Free(p);
  }
  MemoryManager_FlushThreadCache();
  EXPECT_EQ(HandedOut(64), before64);
  EXPECT_EQ(HandedOut(16384), before);
  EXPECT_EQ(bucketCounts(16384).cached, 0);
  EXPECT_TRUE(bucketCheck());
}

#if defined(QZ_HAS_ASAN)
TEST_F(MemoryManagerTest, SanitizerCatchesPoolMisuse) {
  char* p = static_cast<char*>(MemoryManager::Alloc(48, __FILE__, __LINE__, false));
  MemoryManager::Free(p);
  EXPECT_DEATH(MemoryManager::Free(p), "freed twice");
  EXPECT_DEATH(
      {
        volatile char c = p[20];
        (void)c;
      },
      "use-after-poison");
}
#endif

// clang links its AddressSanitizer and ThreadSanitizer runtimes into the program whole, and their
// operator new and delete take the place of the manager's weak forms (GCC's shared runtime gives
// way to them).
#if QZ_MEMORY_GLOBAL_NEW && !(defined(__clang__) && (defined(QZ_HAS_ASAN) || defined(QZ_TSAN)))
TEST_F(MemoryManagerTest, GlobalNewGoesThroughTheManager) {
  char* big = new char[1000];
  EXPECT_TRUE(MemoryManager::IsAllocated(big));
  EXPECT_TRUE(AllZero(big, 1000));
  delete[] big;
  // A request of 0 bytes still gives a distinct, valid pointer, as C++ requires.
  void* a = ::operator new(0);
  void* b = ::operator new(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  ::operator delete(a);
  ::operator delete(b);
}
#endif

}  // namespace
