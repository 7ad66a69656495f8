// The memory manager: size-class pools, tracked blocks, aligned blocks, the C entry points, the
// value-cell pool and the value mutex. See MemoryManager.h for the contracts.
#include "core/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <bit>
#include <new>

#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/Bucket.h"
#include "core/Console.h"
#include "core/GCContext.h"
#include "core/Prefetch.h"
#include "core/Sanitizer.h"
#include "core/Thread.h"
#include "core/HeapFigures.h"

int64_t MemoryManager::m_Total = 0;
int64_t MemoryManager::m_InUse = 0;
int32_t MemoryManager::m_StandardCount = 0;
int64_t MemoryManager::m_StandardSize = 0;

MMErrorHandlerFunc g_MMErrorHandler = nullptr;
Mutex* g_MemoryMutex = nullptr;
Mutex* g_rvalueMutex = nullptr;
RValue* g_pRValueFreeList = nullptr;
PointerStack g_recycledCells;
std::atomic<int32_t> numRValueFreeList{0};
namespace {
// Cells the collector thread returned into a context, not yet spliced (statistics). The thread
// updates it for every cell while the main thread works on the cell lists: it fills a line of its
// own, or each update would take the main thread's free-list line away from it.
struct alignas(64) ContextCellCount {
  std::atomic<int32_t> value{0};
};
ContextCellCount g_contextCells;
}  // namespace

namespace {
constexpr uint32_t kMagicLow = 0xDEADC0DE;
constexpr uint32_t kMagicHigh = 0xBAADB00B;
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr size_t kHeaderSize = sizeof(MemoryBlockHeader);

// Every global here is constant-initialised: operator new may run before any dynamic initialiser.
bool bucketsShouldInit = false;
bool bucketsInitialised = false;
bool bucketAllocatorDisabled = false;
std::atomic<int32_t> g_memoryFrame{0};
std::atomic<int> g_failCountdown{0};  // test hook: the next n system allocations fail

constinit CBucket<8, 131072, true> g_bucket8;
constinit CBucket<16, 262144, true> g_bucket16;
constinit CBucket<32, 262144, true> g_bucket32;
constinit CBucket<64, 524288, true> g_bucket64;
constinit CBucket<128, 524288, true> g_bucket128;
constinit CBucket<256, 1048576, true> g_bucket256;
constinit CBucket<512, 2097152, true> g_bucket512;
constinit CBucket<16384, 262144, true> g_bucket16384;
CBucketBase* const g_buckets[8] = {&g_bucket8,   &g_bucket16,  &g_bucket32,  &g_bucket64,
                                   &g_bucket128, &g_bucket256, &g_bucket512, &g_bucket16384};

constinit CBucket<16, 1048576, false> _rvalue;

// The page table: an immutable array, replaced whole (under the memory mutex) when a page is
// entered, so that any thread can look a pointer up without a lock. Layout: [0] the number of
// pages n, [1] the table it replaced, then the n sorted pairs (first address, last address) read as
// one flat sorted array of 2n addresses, then the n owning pools in the same order (so a lookup
// reads nothing but the table). A replaced table stays allocated (linked from its successor) until
// the process ends, since a reader may still be searching it; tables are small and pages rare, so
// all of them together come to 12n^2 + 28n bytes for n pages, about n / 11000 of the pages' own
// bytes (a page is at least 131096 bytes): 123 KB with 100 pages, 12 MB with 1000.
// Entering a page before publishing the table that holds it, and handing out its elements only
// after that, means that a thread freeing an element always finds it in the table it loads.
std::atomic<const uintptr_t*> g_pages{nullptr};

Mutex* CreateMutexInMalloc() {
  Mutex* m = static_cast<Mutex*>(malloc(sizeof(Mutex)));
  m->Init("MemoryManagerMutex");
  return m;
}

Mutex* MemoryMutex() {
  static Mutex* mutex = g_MemoryMutex = CreateMutexInMalloc();
  return mutex;
}

struct MemoryLock {
  MemoryLock() { MemoryMutex()->Lock(); }
  ~MemoryLock() { MemoryMutex()->Unlock(); }
};

// ---- Page arena ------------------------------------------------------------------------
//
// Pool pages are never returned, so they are cut one after another from large regions that the
// kernel is asked to back with 2 MB pages (transparent huge pages, where the system offers them):
// filling a new page then costs one fault per 2 MB rather than one per 4 KB, and a walk over a
// large heap (the collector's marking) misses the address translation cache far less. A region is
// only address space until its pages are filled, so the memory in use grows as before. Sanitizer
// builds keep pages in the system allocator, whose blocks their leak check scans.
#if defined(QZ_HAS_ASAN)
constexpr bool kUseArena = false;
#else
constexpr bool kUseArena = true;
#endif
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kArenaRegionBytes = size_t{64} << 20;
// Address space reserved once (inaccessible, so it costs neither memory nor commit charge); the
// arena makes it usable a region at a time, so that its pages follow one another without a
// partly used large page at each region's end.
constexpr size_t kArenaReserveBytes = size_t{64} << 30;
pthread_mutex_t g_arenaMutex = PTHREAD_MUTEX_INITIALIZER;
uintptr_t g_arenaNext = 0;  // under g_arenaMutex
uintptr_t g_arenaEnd = 0;
uintptr_t g_reserveNext = 0;  // the reservation's part not yet made usable
uintptr_t g_reserveEnd = 0;
bool g_reserveTried = false;

// Address space aligned to the large page size, mapped with the given protection; 0 on failure.
uintptr_t MapAligned(size_t bytes, int protection) {
  void* mapped = mmap(nullptr, bytes + kHugePageBytes, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t base = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (base > start) munmap(mapped, base - start);
  const uintptr_t tail = start + bytes + kHugePageBytes - (base + bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(base + bytes), tail);
  return base;
}

// Under g_arenaMutex: a usable region of at least bytes, continuing the current one when the
// reservation has room; false when none can be had.
bool NewArenaRegion(size_t bytes) {
  if (!g_reserveTried) {
    g_reserveTried = true;
    g_reserveNext = MapAligned(kArenaReserveBytes, PROT_NONE);
    g_reserveEnd = g_reserveNext != 0 ? g_reserveNext + kArenaReserveBytes : 0;
  }
  uintptr_t base = 0;
  if (g_reserveEnd - g_reserveNext >= bytes &&
      mprotect(reinterpret_cast<void*>(g_reserveNext), bytes, PROT_READ | PROT_WRITE) == 0) {
    base = g_reserveNext;
    g_reserveNext += bytes;
  } else {
    base = MapAligned(bytes, PROT_READ | PROT_WRITE);
    if (base == 0) return false;
  }
  madvise(reinterpret_cast<void*>(base), bytes, MADV_HUGEPAGE);
  if (base == g_arenaEnd) {
    g_arenaEnd += bytes;
  } else {
    // The rest of the old region stays unused address space.
    g_arenaNext = base;
    g_arenaEnd = base + bytes;
  }
  return true;
}

// n bytes (64-aligned) from the arena, or null when no region can be had.
void* ArenaAlloc(size_t n) {
  n = (n + 63) & ~size_t{63};
  pthread_mutex_lock(&g_arenaMutex);
  if (g_arenaEnd - g_arenaNext < n &&
      !NewArenaRegion(std::max(kArenaRegionBytes, (n + kHugePageBytes - 1) & ~(kHugePageBytes - 1)))) {
    pthread_mutex_unlock(&g_arenaMutex);
    return nullptr;
  }
  void* p = reinterpret_cast<void*>(g_arenaNext);
  g_arenaNext += n;
  pthread_mutex_unlock(&g_arenaMutex);
  return p;
}

// fromArena: a pool page (never released).
void* SystemAlloc(size_t n, bool fromArena = false) {
  int fail = g_failCountdown.load(std::memory_order_relaxed);
  while (fail > 0 && !g_failCountdown.compare_exchange_weak(fail, fail - 1, std::memory_order_relaxed)) {
  }
  if (fail > 0) return nullptr;
  return fromArena && kUseArena ? ArenaAlloc(n) : malloc(n);
}

void ReportFailure(size_t size) {
  if (g_MMErrorHandler == nullptr) return;
  MemoryManager::DumpMemory(nullptr, nullptr);
  char message[1024];
  snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
           static_cast<unsigned long long>(size));
  g_MMErrorHandler(message, true);
}

inline const MemoryBlockHeader* HeaderOf(const void* p) {
  return reinterpret_cast<const MemoryBlockHeader*>(static_cast<const char*>(p) - kHeaderSize);
}

// Reads the two 32-bit words at p, which may lie below a foreign block (in the allocator's own
// bookkeeping or a freed neighbour): word by word, so that no sanitizer intercepts a copy.
QZ_NO_SANITIZE_THREAD void ReadTwoWords(const char* p, uint32_t out[2]) {
  using Word [[gnu::may_alias]] = uint32_t;
  const volatile Word* words = reinterpret_cast<const volatile Word*>(p);
  out[0] = words[0];
  out[1] = words[1];
}

// The two magic words sit 36 and 32 bytes below a tracked block's first byte. A foreign pointer's
// bytes below it are read only when the sanitizer says they are addressable.
bool IsTracked(const void* p) {
  const char* words = static_cast<const char*>(p) - 36;
  if (!QZ_IsReadable(words, 8)) return false;
  uint32_t magic[2];
  ReadTwoWords(words, magic);
  return magic[0] == kMagicLow && magic[1] == kMagicHigh;
}

// For an aligned block over a tracked block: the underlying block, else null.
void* AlignedBase(const void* p) {
  const char* words = static_cast<const char*>(p) - 8;
  if (!QZ_IsReadable(words, 8)) return nullptr;
  uint32_t marker[2];
  ReadTwoWords(words, marker);
  if (marker[0] != kAlignMarker || (marker[1] & 0x80000000u) == 0) return nullptr;
  void* base = const_cast<char*>(static_cast<const char*>(p) - (marker[1] & 0x7FFFFFFFu));
  return IsTracked(base) ? base : nullptr;
}

// The pages the calling thread found, by address: entry (p >> 17) mod kRecentPages holds the last
// page found that covers p's 128 KB granule (a page is at least 131096 bytes, so it covers a few
// whole granules at most). Releases come in runs from a few pages, so most lookups end in this one
// probe rather than in the binary search; pages are never returned, so an entry never goes stale.
constexpr int kRecentPages = 256;
constexpr int kGranuleShift = 17;
struct RecentPage {
  uintptr_t first;
  uintptr_t last;
  CBucketBase* owner;
};
constinit thread_local RecentPage t_recentPages[kRecentPages]{};

// The pool whose page holds p, or null. Takes no lock (see g_pages).
CBucketBase* FindPool(const void* p) {
  const uintptr_t addr = reinterpret_cast<uintptr_t>(p);
  RecentPage& recent = t_recentPages[(addr >> kGranuleShift) % kRecentPages];
  if (addr - recent.first <= recent.last - recent.first && recent.owner != nullptr) return recent.owner;
  const uintptr_t* table = g_pages.load(std::memory_order_acquire);
  if (table == nullptr) return nullptr;
  const size_t count = table[0];
  const uintptr_t* begin = table + 2;
  const uintptr_t* end = begin + 2 * count;
  const uintptr_t* it = std::lower_bound(begin, end, addr);
  ptrdiff_t index = it - begin;
  if (it == end || (index & 1) == 0) return nullptr;
  CBucketBase* owner = reinterpret_cast<CBucketBase*>(end[index / 2]);
  recent.first = begin[index - 1];
  recent.last = begin[index];
  recent.owner = owner;
  return owner;
}

// Under the memory mutex: publishes a copy of the page table with the page entered in order.
void AddPageToTable(void* page, size_t request, CBucketBase* owner) {
  const uintptr_t* old = g_pages.load(std::memory_order_relaxed);
  const size_t count = old != nullptr ? old[0] : 0;
  uintptr_t* table = static_cast<uintptr_t*>(malloc(sizeof(uintptr_t) * (2 + 3 * (count + 1))));
  if (table == nullptr) {
    fprintf(stderr, "MemoryManager: cannot grow the page table\n");
    abort();
  }
  const uintptr_t first = reinterpret_cast<uintptr_t>(page);
  size_t i = 0;
  while (i < count && old[2 + 2 * i] <= first) ++i;
  table[0] = count + 1;
  table[1] = reinterpret_cast<uintptr_t>(old);
  uintptr_t* pairs = table + 2;
  uintptr_t* owners = pairs + 2 * (count + 1);
  for (size_t k = 0, from = 0; k <= count; ++k) {
    if (k == i) {
      pairs[2 * k] = first;
      pairs[2 * k + 1] = first + request - 1;
      owners[k] = reinterpret_cast<uintptr_t>(owner);
      continue;
    }
    pairs[2 * k] = old[2 + 2 * from];
    pairs[2 * k + 1] = old[3 + 2 * from];
    owners[k] = old[2 + 2 * count + from];
    ++from;
  }
  g_pages.store(table, std::memory_order_release);
}

// A page for the pool (a tracked block), filled and its elements chained, not yet linked; null on
// failure (reported when report is set). The fill touches every byte of the page (and so faults it
// in): it runs without the memory mutex.
void* TrackedAlloc(size_t size, const char* file, int line, bool fromArena = false);

void* PreparedPage(const CBucketBase* bucket, bool report) {
  size_t request = bucket->PageRequest();
  void* page = TrackedAlloc(request, __FILE__, __LINE__, true);
  if (page == nullptr) {
    if (report) ReportFailure(request);
    return nullptr;
  }
  bucket->PreparePage(page);
  return page;
}

// Makes a page for the pool and cuts it into elements. The memory mutex is held only to link the
// finished page, so other threads' refills and releases do not wait for the fill. Call it without
// the mutex held. On failure the failure is reported (when report is set) and false comes back.
bool MakePage(CBucketBase* bucket, bool report = true) {
  void* page = PreparedPage(bucket, report);
  if (page == nullptr) return false;
  MemoryLock lock;
  bucket->LinkPage(page);
  if (bucket->IsRegistered()) AddPageToTable(page, bucket->PageRequest(), bucket);
  return true;
}

// ---- Pages made ahead of need ------------------------------------------------------------
//
// Making a page costs the first touch of all its memory, a page fault for every 4 KB of it (about
// 10 us each on a virtual machine): a frame that needs a few megabytes of new elements would spend
// tens of milliseconds in the kernel. Once the main loop runs (the first Memory_Tick), a thread
// makes pages before they are needed: each size-class pool keeps a reserve of free elements of a
// quarter of the elements in use (at least a page, at most kReserveMaxBytes), and when a refill
// from the pool or the once-a-frame Memory_Tick finds fewer than half of that, the thread is woken
// and makes pages until the reserve is full. A thread that finds a pool empty still makes a page
// itself at once. The value-cell pool takes no lock: the thread prepares one page for it ahead
// (g_readyCellPage), which GetRValue links when the pool runs dry.
// The thread's pages are ordinary pages (tracked blocks in the page table); it never reports a
// failure (the thread that then finds the pool empty does).
constexpr int kReserveShare = 4;
constexpr int64_t kReserveMaxBytes = 64 << 20;

std::atomic<bool> g_makerStarted{false};
std::atomic<bool> g_makerWoken{false};  // a wake-up is pending: further requests need not post
std::atomic<bool> g_makerBusy{false};   // the thread is working through a wake-up
sem_t g_makerWake;
std::atomic<void*> g_readyCellPage{nullptr};
std::atomic<bool> g_cellPageWanted{false};

// Under the memory mutex: the free elements the pool should hold.
int64_t ReserveOf(const CBucketBase* bucket) {
  const int64_t perPage = bucket->ElementsPerPage();
  const int64_t most = kReserveMaxBytes / bucket->ElementBytes();
  int64_t reserve = bucket->m_numUsed / kReserveShare;
  if (reserve > most) reserve = most;
  return reserve > perPage ? reserve : perPage;
}

// Under the memory mutex: true when the pool (once in use) has fallen below half its reserve.
inline bool BelowReserve(const CBucketBase* bucket) {
  return bucket->m_pPages != nullptr && bucket->m_numFree * 2 < ReserveOf(bucket);
}

// Wakes the thread (when running); any thread, with or without the memory mutex.
void WakeMaker() {
  if (!g_makerStarted.load(std::memory_order_relaxed)) return;
  if (g_makerWoken.exchange(true, std::memory_order_acq_rel)) return;
  sem_post(&g_makerWake);
}

// The thread: prepares the value cells' next page when one is wanted and none waits.
void PrepareCellPageIfWanted() {
  if (g_cellPageWanted.load(std::memory_order_acquire) && g_readyCellPage.load(std::memory_order_acquire) == nullptr) {
    g_cellPageWanted.store(false, std::memory_order_relaxed);
    g_readyCellPage.store(PreparedPage(&_rvalue, false), std::memory_order_release);
  }
}

void* MakerThread(void*) {
  // It handles raw memory only.
  Thread_ForbidStrings();
  for (;;) {
    while (sem_wait(&g_makerWake) != 0) {
    }
    // Busy before the wake-up is taken, so that a waiter never sees neither while work is left.
    g_makerBusy.store(true, std::memory_order_release);
    g_makerWoken.store(false, std::memory_order_release);
    // A page at a time for the pool furthest below its reserve (as a share of it), so that a pool
    // that empties fast is not kept waiting while another is filled to the top. The value cells'
    // page comes first whenever one is wanted: the cell pool has no reserve beyond that one page,
    // and while pools that churn stay a little below their reserve the loop would otherwise not
    // reach it, and the main thread would make (and fault in) the cell pages itself.
    for (;;) {
      PrepareCellPageIfWanted();
      CBucketBase* neediest = nullptr;
      {
        MemoryLock lock;
        double lowest = 1.0;
        for (CBucketBase* bucket : g_buckets) {
          if (bucket->m_pPages == nullptr) continue;
          const double share = static_cast<double>(bucket->m_numFree) / static_cast<double>(ReserveOf(bucket));
          if (share < lowest) {
            lowest = share;
            neediest = bucket;
          }
        }
      }
      if (neediest == nullptr || !MakePage(neediest, false)) break;
    }
    PrepareCellPageIfWanted();
    g_makerBusy.store(false, std::memory_order_release);
  }
  return nullptr;
}

// A fork while the thread links or cuts a page would leave the child's memory mutex (or the
// arena's) held forever: both are taken across the fork.
void LockForFork() {
  MemoryMutex()->Lock();
  pthread_mutex_lock(&g_arenaMutex);
}
void UnlockAfterFork() {
  pthread_mutex_unlock(&g_arenaMutex);
  MemoryMutex()->Unlock();
}

// Main thread, from Memory_Tick: starts the thread once.
void StartMaker() {
  if (g_makerStarted.load(std::memory_order_relaxed)) return;
  sem_init(&g_makerWake, 0, 0);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const bool made = pthread_create(&thread, &attr, MakerThread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!made) return;
  pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
  g_makerStarted.store(true, std::memory_order_release);
}

// True when the pools serve a request of this size.
inline bool PoolServes(size_t size) { return size <= 512 || size == 16384; }

// The size class (index into g_buckets) of a request the pools serve. Size 0 falls in the 8 class.
inline int ClassFor(size_t size) {
  if (size <= 8) return 0;
  if (size > 512) return 7;
  return std::bit_width(size - 1) - 3;
}

inline int ClassOf(const CBucketBase* pool) {
  int c = std::countr_zero(static_cast<unsigned>(pool->ElementBytes())) - 3;
  return c < 7 ? c : 7;
}

// ---- Per-thread caches -------------------------------------------------------------------
//
// Each thread keeps, per size class, two magazines of free elements in front of the pool (see
// CBucketBase::Magazine): the loaded one, which allocations pop from and releases push onto (the
// releasing thread's, whichever thread allocated the element), and a spare. Neither touches the
// element nor takes a lock. When the loaded magazine runs dry the spare is swapped in if it holds
// any; otherwise the empty one goes back to the pool for a full one (one lock). When it is full the
// spare is swapped in if it has room; otherwise the full spare goes to the pool, the loaded one
// becomes the spare and an empty one comes from the pool (one lock). So a thread holds at most two
// magazines per class: about 103 KB in all.
//
// Elements in a cache count as used in their pool's m_numUsed (they left its free list) and as free
// in bucketFreeSize(). A thread's cache goes back to the pools when the thread ends (a thread_local
// owner's destructor; the mutex and the pools outlive every thread); the collector thread also
// gives its cache back at the end of every batch (MemoryManager_FlushThreadCache), so what it freed
// serves the main thread's next refill. Sanitizer builds bypass the caches, so that every release
// reaches the pool's quarantine and double-free check.
#if defined(QZ_HAS_ASAN)
constexpr bool kUseCaches = false;
#else
constexpr bool kUseCaches = true;
#endif

using Magazine = CBucketBase::Magazine;

constexpr int kNumClasses = 8;
constexpr int32_t kCacheBatch[kNumClasses] = {64, 64, 64, 64, 32, 16, 8, 2};

struct CacheList {
  Magazine* loaded = nullptr;  // popped from and pushed onto; may be null
  Magazine* spare = nullptr;   // may be null
  int32_t limit = 0;           // the class's magazine size; 0 while the cache is not armed
  // Elements in both magazines. Written only by the owning thread (plain load and store);
  // bucketFreeSize and bucketCounts read it.
  std::atomic<int32_t> cached{0};
};

enum CacheState : int32_t { kCacheNew, kCacheArmed, kCacheEnded };

struct ThreadCache {
  CacheList lists[kNumClasses];
  // The armed caches, linked under the memory mutex.
  ThreadCache* next = nullptr;
  ThreadCache* prev = nullptr;
  CacheState state = kCacheNew;
};

// Trivially destructible and constant-initialised, so the fast paths reach it without any guard.
constinit thread_local ThreadCache t_cache;
ThreadCache* g_caches = nullptr;  // under the memory mutex

// Made on a thread's first slow-path visit; its destructor gives the cache back at thread end.
struct ThreadCacheOwner {
  ~ThreadCacheOwner();
  bool armed = false;  // the cache was armed (linked into g_caches)
};
thread_local ThreadCacheOwner t_cacheOwner;

// Makes the calling thread's cache owner before its cache is armed. The owner's first use registers
// its thread-exit destructor, which takes the C library's dynamic-loader lock; a thread loading a
// library holds that lock while the library's constructors allocate and so wait for the memory
// mutex. The registration therefore happens before the memory mutex is taken, never under it.
inline void MakeCacheOwner(const ThreadCache& cache) {
  if (cache.state == kCacheNew) t_cacheOwner.armed = false;
}

inline void AddCached(CacheList& list, int32_t delta) {
  list.cached.store(list.cached.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

inline void* CachePop(CacheList& list) {
  Magazine* m = list.loaded;
  if (m == nullptr || m->count == 0) return nullptr;
  void** items = m->Items();
  void* e = items[--m->count];
  // The caller is about to write this element, and the next pop's soon after: elements often come
  // from another thread's releases, so start taking the next one's line now.
  if (m->count > 0) PrefetchForWrite(items[m->count - 1]);
  AddCached(list, -1);
  return e;
}

// False when the loaded magazine is missing or full.
inline bool CachePush(CacheList& list, void* e) {
  Magazine* m = list.loaded;
  if (m == nullptr || m->count >= list.limit) return false;
  m->Items()[m->count++] = e;
  AddCached(list, 1);
  return true;
}

inline void SwapMagazines(CacheList& list) {
  Magazine* m = list.loaded;
  list.loaded = list.spare;
  list.spare = m;
}

// Under the memory mutex: arms the calling thread's cache.
void ArmCache(ThreadCache& cache) {
  t_cacheOwner.armed = true;  // made by MakeCacheOwner: its destructor is registered already
  for (int c = 0; c < kNumClasses; ++c) cache.lists[c].limit = kCacheBatch[c];
  cache.next = g_caches;
  cache.prev = nullptr;
  if (g_caches != nullptr) g_caches->prev = &cache;
  g_caches = &cache;
  cache.state = kCacheArmed;
}

// Under the memory mutex: the list's magazines go to the class's pool, which owns them from then
// on, empty or not.
void ReturnMagazines(CacheList& list, int c) {
  for (Magazine** m : {&list.loaded, &list.spare}) {
    if (*m == nullptr) continue;
    g_buckets[c]->GiveMagazine(*m);
    *m = nullptr;
  }
}

// Gives every cached element of the thread back to its pool under one lock.
void FlushCache(ThreadCache& cache) {
  bool any = false;
  for (const CacheList& list : cache.lists) any = any || list.cached.load(std::memory_order_relaxed) > 0;
  if (!any) return;
  MemoryLock lock;
  for (int c = 0; c < kNumClasses; ++c) {
    CacheList& list = cache.lists[c];
    if (list.cached.load(std::memory_order_relaxed) == 0) continue;
    ReturnMagazines(list, c);
    list.cached.store(0, std::memory_order_relaxed);
  }
}

ThreadCacheOwner::~ThreadCacheOwner() {
  if (!armed) return;
  ThreadCache& cache = t_cache;
  FlushCache(cache);
  MemoryLock lock;
  // Releases made later by this thread (other thread-local destructors) go straight to the pools.
  for (int c = 0; c < kNumClasses; ++c) {
    cache.lists[c].limit = 0;
    ReturnMagazines(cache.lists[c], c);  // the empty ones the flush left, for reuse
  }
  if (cache.prev != nullptr) cache.prev->next = cache.next;
  else g_caches = cache.next;
  if (cache.next != nullptr) cache.next->prev = cache.prev;
  cache.state = kCacheEnded;
}

// Under the memory mutex: true when the pools serve requests (armed by Init); empties them on the
// first request after that.
bool PoolsReady() {
  if (bucketAllocatorDisabled || !bucketsShouldInit) return false;
  if (!bucketsInitialised) {
    for (int c = 0; c < kNumClasses; ++c) {
      g_buckets[c]->Init();
      if (kUseCaches) g_buckets[c]->SetBatchElements(kCacheBatch[c]);
    }
    bucketsInitialised = true;
  }
  return true;
}

// A pool element of the class, or null: when the pools are not armed, or (with *pageFailed set, the
// failure already reported) when the pool needed a page that could not be had. Not zeroed.
void* PoolAlloc(int c, bool* pageFailed) {
  ThreadCache& cache = t_cache;
  if (kUseCaches) {
    CacheList& list = cache.lists[c];
    if (void* e = CachePop(list)) return e;
    if (list.spare != nullptr && list.spare->count > 0) {
      SwapMagazines(list);
      return CachePop(list);
    }
  }
  CBucketBase* bucket = g_buckets[c];
  if (kUseCaches) MakeCacheOwner(cache);
  for (;;) {
    {
      MemoryLock lock;
      if (!PoolsReady()) return nullptr;
      if (kUseCaches && cache.state == kCacheNew) ArmCache(cache);
      if (BelowReserve(bucket)) WakeMaker();
      if (bucket->HasFree()) {
        if (!kUseCaches || cache.state != kCacheArmed || bucket->BatchElements() < 2) return bucket->Pop(false);
        CacheList& list = cache.lists[c];
        Magazine* full = bucket->TakeMagazine();
        if (full == nullptr) return bucket->Pop(false);  // no magazine could be had
        // The loaded magazine is empty here: it goes back for reuse.
        if (list.loaded != nullptr) bucket->GiveMagazine(list.loaded);
        list.loaded = full;
        AddCached(list, full->count);
        return CachePop(list);
      }
    }
    // Another thread may take the new page's elements first; then this one makes another.
    if (!MakePage(bucket)) {
      *pageFailed = true;
      return nullptr;
    }
  }
}

// Takes back an element of pool.
void PoolFree(CBucketBase* pool, void* e) {
  if (kUseCaches) {
    ThreadCache& cache = t_cache;
    CacheList& list = cache.lists[ClassOf(pool)];
    if (CachePush(list, e)) return;
    if (list.spare != nullptr && list.spare->count < list.limit && list.loaded != nullptr) {
      SwapMagazines(list);
      CachePush(list, e);
      return;
    }
    MakeCacheOwner(cache);
    MemoryLock lock;
    if (cache.state == kCacheNew) ArmCache(cache);
    if (cache.state == kCacheArmed && pool->BatchElements() > 1) {
      // The loaded magazine is full (or missing): a full spare goes to the pool, the loaded one
      // becomes the spare, and an empty one is loaded.
      Magazine* empty = pool->EmptyMagazine();
      if (empty != nullptr) {
        if (list.spare != nullptr) {
          AddCached(list, -list.spare->count);
          pool->GiveMagazine(list.spare);
        }
        list.spare = list.loaded;
        list.loaded = empty;
        CachePush(list, e);
        return;
      }
    }
    pool->Push(e);
    return;
  }
  MemoryLock lock;
  pool->Push(e);
}

// A tracked block of size bytes (not zeroed); null on failure. The system allocator is called
// without the memory mutex; only the statistics are updated under it.
void* TrackedAlloc(size_t size, const char* file, int line, bool fromArena) {
  if (size > SIZE_MAX - kHeaderSize) return nullptr;
  void* raw = SystemAlloc(size + kHeaderSize, fromArena);
  if (raw == nullptr) return nullptr;
  MemoryBlockHeader* header = new (raw) MemoryBlockHeader();
  header->file = file;
  header->objectName = nullptr;
  header->size = static_cast<uint32_t>(size);
  header->magicLow = kMagicLow;
  header->magicHigh = kMagicHigh;
  header->line = static_cast<uint32_t>(line);
  header->frame = static_cast<uint32_t>(g_memoryFrame.load(std::memory_order_relaxed));
  header->fullSize = size;
  MemoryLock lock;
  MemoryManager::m_Total += static_cast<int64_t>(size);
  MemoryManager::m_InUse += static_cast<int64_t>(size);
  MemoryManager::m_StandardSize += static_cast<int64_t>(size);
  MemoryManager::m_StandardCount += 1;
  return header + 1;
}

// Releases a tracked block and its statistics. The magic is cleared first, so a stale pointer to the
// block is never taken for a live one.
void TrackedFree(void* p) {
  MemoryBlockHeader* header = const_cast<MemoryBlockHeader*>(HeaderOf(p));
  int64_t size = static_cast<int64_t>(header->fullSize);
  header->magicLow = 0;
  header->magicHigh = 0;
  {
    MemoryLock lock;
    MemoryManager::m_InUse -= size;
    MemoryManager::m_Total -= size;
    MemoryManager::m_StandardSize -= size;
    MemoryManager::m_StandardCount -= 1;
  }
  free(header);
}

// Bytes usable from p: its pool's element size, its tracked size, or for an aligned block the rest of
// the underlying block. -1 when the manager did not hand p out.
int64_t UsableSize(const void* p) {
  if (CBucketBase* pool = FindPool(p)) return pool->GetSize();
  if (IsTracked(p)) return static_cast<int64_t>(HeaderOf(p)->fullSize);
  if (void* base = AlignedBase(p)) {
    int64_t offset = static_cast<const char*>(p) - static_cast<const char*>(base);
    return static_cast<int64_t>(HeaderOf(base)->fullSize) - offset;
  }
  return -1;
}

// _Alloc, also telling whether the whole block came back zeroed and whether a failure has already
// been reported (a pool page that could not be had).
void* AllocInternal(size_t size, const char* file, int line, bool clear, bool* zeroed, bool* reported) {
  *zeroed = false;
  *reported = false;
  if (PoolServes(size)) {
    int c = ClassFor(size);
    if (void* p = PoolAlloc(c, reported)) {
      if (clear) memset(p, 0, static_cast<size_t>(g_buckets[c]->ElementBytes()));
      *zeroed = clear;
      return p;
    }
    if (*reported) return nullptr;
  }
  return TrackedAlloc(size, file, line);
}
}  // namespace

void MemoryManager_FailNextAllocations(int count) {
  g_failCountdown.store(count, std::memory_order_relaxed);
}

void MemoryManager::Init() {
  MemoryManager_GlobalNewEnabled();
  MemoryMutex();
  MemoryLock lock;
  bucketsShouldInit = true;
}

void* MemoryManager::_Alloc(size_t size, const char* file, int line, bool clear) {
  bool zeroed, reported;
  return AllocInternal(size, file, line, clear, &zeroed, &reported);
}

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  bool zeroed, reported;
  void* p = AllocInternal(size, file, line, clear, &zeroed, &reported);
  if (p == nullptr) {
    if (!reported) ReportFailure(size);
    return nullptr;
  }
  if (clear && !zeroed) memset(p, 0, size);
  return p;
}

void MemoryManager::Free(const void* ptr) {
  if (ptr == nullptr) return;
  if (CBucketBase* pool = FindPool(ptr)) {
    PoolFree(pool, const_cast<void*>(ptr));
    return;
  }
  if (IsTracked(ptr)) {
    TrackedFree(const_cast<void*>(ptr));
    return;
  }
  if (void* base = AlignedBase(ptr)) {
    TrackedFree(base);
    return;
  }
  // A block of the system allocator: made before the pools were armed, or by a library.
  free(const_cast<void*>(ptr));
}

void* MemoryManager::ReAlloc(void* ptr, size_t size, const char* file, int line, bool /*clear*/) {
  if (ptr == nullptr) {
    if (size == 0) return nullptr;
    bool zeroed, reported;
    void* p = AllocInternal(size, file, line, true, &zeroed, &reported);
    if (p == nullptr) {
      if (!reported) ReportFailure(size);
      return nullptr;
    }
    if (!zeroed) memset(p, 0, size);
    return p;
  }

  // The block is the caller's: its size is read without the lock (a pool element's from its pool,
  // a tracked block's from its header).
  int64_t oldSize = UsableSize(ptr);
  if (oldSize < 0) {
    dbg_csol->Output("Why are we reallocing a block that we didn't alloc?!\n");
    abort();
  }
  if (static_cast<uint64_t>(oldSize) == size) return ptr;
  if (size == 0) {
    Free(ptr);
    return nullptr;
  }
  bool zeroed, reported;
  void* fresh = AllocInternal(size, file, line, true, &zeroed, &reported);
  if (fresh == nullptr) {
    if (!reported) ReportFailure(size);
    return nullptr;
  }
  size_t keep = std::min(static_cast<size_t>(oldSize), size);
  if (!zeroed) memset(static_cast<char*>(fresh) + keep, 0, size - keep);
  memcpy(fresh, ptr, keep);
  Free(ptr);
  return fresh;
}

void* MemoryManager::SetLength(void** p, size_t size, const char* file, int line) {
  *p = ReAlloc(*p, size, file, line, false);
  return *p;
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
  if (size == 0) return nullptr;
  if (alignment < 1) alignment = 1;
  if ((alignment & (alignment - 1)) != 0) alignment = std::bit_ceil(alignment);
  if (size > SIZE_MAX - alignment) {
    ReportFailure(size);
    return nullptr;
  }
  bool zeroed, reported;
  void* raw = AllocInternal(size + alignment - 1, file, line, false, &zeroed, &reported);
  if (raw == nullptr) {
    if (!reported) ReportFailure(size + alignment - 1);
    return nullptr;
  }
  uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (base + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  if (aligned != base) {
    // Tracked blocks are 16-aligned, so the distance is at least 16 and the marker words lie in the
    // block; pool elements are aligned to their size and never need the marker.
    MemoryLock lock;
    uint32_t words[2] = {kAlignMarker, static_cast<uint32_t>(aligned - base) | 0x80000000u};
    memcpy(reinterpret_cast<char*>(aligned) - 8, words, sizeof words);
  }
  if (clear) memset(reinterpret_cast<void*>(aligned), 0, size);
  return reinterpret_cast<void*>(aligned);
}

bool MemoryManager::IsAllocated(const void* ptr) {
  if (ptr == nullptr) return false;
  if (FindPool(ptr) != nullptr) return false;
  return IsTracked(ptr) || AlignedBase(ptr) != nullptr;
}

void MemoryManager::DumpMemory(MMDumpCallback callback, void* user) {
  unsigned used = 0;
  unsigned long long freeBytes = 0;
  {
    MemoryLock lock;
    Debug_QueryHeapMem(used, freeBytes);
  }
  // The console is written without the memory mutex held: its output may allocate under its own lock.
  long long bytes = used;
  if (callback != nullptr) callback(user, "totalUsed", bytes);
  dbg_csol->Output("Total memory used = %lld(0x%08llx) bytes %.2fMB\n", bytes,
                   static_cast<unsigned long long>(bytes), static_cast<double>(static_cast<float>(bytes) / 1024.0f / 1024.0f));
}

void MemoryManager::Memory_Tick() {
  g_memoryFrame.fetch_add(1, std::memory_order_relaxed);
  bool wake = false;
  {
    MemoryLock lock;
    if (!PoolsReady()) return;
    for (const CBucketBase* bucket : g_buckets) wake = wake || BelowReserve(bucket);
  }
  StartMaker();
  // The value cells: one page waits ready once the pool has any.
  if (_rvalue.m_pPages != nullptr && g_readyCellPage.load(std::memory_order_relaxed) == nullptr) {
    g_cellPageWanted.store(true, std::memory_order_release);
    wake = true;
  }
  if (wake) WakeMaker();
}
void MemoryManager::Quit() {}
void MemoryManager::CheckMemory() {}

int64_t bucketFreeSize() {
  MemoryLock lock;
  int64_t total = 0;
  for (CBucketBase* b : g_buckets) total += static_cast<int64_t>(b->m_numFree) * b->GetSize();
  for (const ThreadCache* cache = g_caches; cache != nullptr; cache = cache->next)
    for (int c = 0; c < kNumClasses; ++c)
      total += static_cast<int64_t>(cache->lists[c].cached.load(std::memory_order_relaxed)) * g_buckets[c]->GetSize();
  return total;
}

BucketCounts bucketCounts(size_t size) {
  BucketCounts counts;
  if (!PoolServes(size)) return counts;
  int c = ClassFor(size);
  MemoryLock lock;
  counts.used = g_buckets[c]->m_numUsed;
  counts.free = g_buckets[c]->m_numFree;
  for (const ThreadCache* cache = g_caches; cache != nullptr; cache = cache->next)
    counts.cached += cache->lists[c].cached.load(std::memory_order_relaxed);
  return counts;
}

void MemoryManager_FlushThreadCache() { FlushCache(t_cache); }

void MemoryManager_WaitForPageMaker() {
  while (g_makerStarted.load(std::memory_order_acquire) &&
         (g_makerWoken.load(std::memory_order_acquire) || g_makerBusy.load(std::memory_order_acquire)))
    usleep(1000);
}

bool bucketCheck() {
  MemoryLock lock;
  for (CBucketBase* b : g_buckets) {
    if (!b->Check()) {
      fprintf(stderr, "MemoryManager: free list of the %d-byte pool is broken\n", b->GetSize());
      abort();
    }
  }
  return true;
}

extern "C" {
void* qz_malloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }

void* qz_calloc(size_t n, size_t size) {
  if (size != 0 && n > SIZE_MAX / size) {
    ReportFailure(SIZE_MAX);
    return nullptr;
  }
  return MemoryManager::Alloc(n * size, __FILE__, __LINE__, true);
}

void* qz_realloc(void* ptr, size_t size) { return MemoryManager::ReAlloc(ptr, size, __FILE__, __LINE__, false); }

void qz_free(void* ptr) { MemoryManager::Free(ptr); }

char* qz_strdup(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, true));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}
}

void memLogPushContext(const char* /*name*/) {}
void memLogPopContext() {}
void memLogEvent(const char* /*format*/, ...) {}

RValue* GetRValue() {
  // The main thread's own releases first (last released, first reused), then the collector's.
  if (void* cell = g_pRValueFreeList) {
    QZ_UnpoisonRegion(cell, 16);
    void* next;
    memcpy(&next, cell, sizeof next);
    g_pRValueFreeList = static_cast<RValue*>(next);
    // Only the main thread changes this counter: a plain update, no read-modify-write.
    numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return static_cast<RValue*>(cell);
  }
  if (!g_recycledCells.Empty()) {
    void* cell = g_recycledCells.Pop();
    // These cells were last touched on the collector thread's core: fetch one a few places down
    // now, so that its transfer overlaps the use of this one and the next.
    if (const void* ahead = g_recycledCells.Peek(7)) PrefetchForWrite(ahead);
    QZ_UnpoisonRegion(cell, 16);
    numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return static_cast<RValue*>(cell);
  }
  if (_rvalue.m_pFreeList == nullptr) {
    if (void* page = g_readyCellPage.exchange(nullptr, std::memory_order_acquire)) {
      _rvalue.LinkPage(page);
    } else if (!MakePage(&_rvalue)) {
      return nullptr;
    }
    // The next one is made ahead.
    if (g_makerStarted.load(std::memory_order_relaxed)) {
      g_cellPageWanted.store(true, std::memory_order_release);
      WakeMaker();
    }
  }
  return static_cast<RValue*>(_rvalue.Pop(false));
}

void FreeRValue(RValue* cell, GCContext* context) {
  if (cell == nullptr) return;
  if (context != nullptr) {
    // Recorded, not linked: the thread leaves the cell's memory as it is.
    context->m_cells.Push(cell);
    // One writer at a time (the thread during its batch, the main thread after): a plain update,
    // not a locked add, which would wait for every store the thread has in flight.
    g_contextCells.value.store(g_contextCells.value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    QZ_PoisonRegion(cell, 16);
    return;
  }
  void* next = g_pRValueFreeList;
  g_pRValueFreeList = cell;
  numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  memcpy(static_cast<void*>(cell), &next, sizeof next);
  QZ_PoisonRegion(reinterpret_cast<char*>(cell) + 8, 8);
}

void SpliceRValueFreeList(GCContext* context) {
  const int32_t count = context->m_cells.m_count;
  if (count == 0) return;
  g_recycledCells.TakeAll(context->m_cells);
  g_contextCells.value.store(g_contextCells.value.load(std::memory_order_relaxed) - count, std::memory_order_relaxed);
  numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

int64_t GetRValueFreeSize() {
  return (static_cast<int64_t>(_rvalue.m_numFree) + numRValueFreeList.load(std::memory_order_relaxed) +
          g_contextCells.value.load(std::memory_order_relaxed)) *
         16;
}

void CREATE_RVALUE_MUTEX() {
  static Mutex* mutex = g_rvalueMutex = CreateMutexInMalloc();
  (void)mutex;
}

void LOCK_RVALUE_MUTEX() {
  CREATE_RVALUE_MUTEX();
  g_rvalueMutex->Lock();
}

void UNLOCK_RVALUE_MUTEX() {
  CREATE_RVALUE_MUTEX();
  g_rvalueMutex->Unlock();
}
