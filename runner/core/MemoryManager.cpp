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

#include "core/Bucket.h"
#include "core/Console.h"
#include "core/GCContext.h"
#include "core/Sanitizer.h"
#include "core/Thread.h"
#include "vm/Debug.h"

int64_t MemoryManager::m_Total = 0;
int64_t MemoryManager::m_InUse = 0;
int32_t MemoryManager::m_StandardCount = 0;
int32_t MemoryManager::m_StandardSize = 0;

MMErrorHandlerFunc g_MMErrorHandler = nullptr;
Mutex* g_MemoryMutex = nullptr;
Mutex* g_rvalueMutex = nullptr;
RValue* g_pRValueFreeList = nullptr;
std::atomic<int32_t> numRValueFreeList{0};
namespace {
// Cells the collector thread returned into a context, not yet spliced (statistics).
std::atomic<int32_t> g_contextCells{0};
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
int32_t g_memoryFrame = 0;
int g_failCountdown = 0;  // test hook: the next n system allocations fail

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

// The page table: sorted pairs (first address, last address) read as one flat sorted array.
uintptr_t* g_pages = nullptr;
int g_bucketNumPages = 0;
int pagedata_size = 0;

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

void* SystemAlloc(size_t n) {
  if (g_failCountdown > 0) {
    --g_failCountdown;
    return nullptr;
  }
  return malloc(n);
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

// The two magic words sit 36 and 32 bytes below a tracked block's first byte. A foreign pointer's
// bytes below it are read only when the sanitizer says they are addressable.
bool IsTracked(const void* p) {
  const char* words = static_cast<const char*>(p) - 36;
  if (!QZ_IsReadable(words, 8)) return false;
  uint32_t magic[2];
  memcpy(magic, words, sizeof magic);
  return magic[0] == kMagicLow && magic[1] == kMagicHigh;
}

// For an aligned block over a tracked block: the underlying block, else null.
void* AlignedBase(const void* p) {
  const char* words = static_cast<const char*>(p) - 8;
  if (!QZ_IsReadable(words, 8)) return nullptr;
  uint32_t marker[2];
  memcpy(marker, words, sizeof marker);
  if (marker[0] != kAlignMarker || (marker[1] & 0x80000000u) == 0) return nullptr;
  void* base = const_cast<char*>(static_cast<const char*>(p) - (marker[1] & 0x7FFFFFFFu));
  return IsTracked(base) ? base : nullptr;
}

// The pool whose page holds p, or null.
CBucketBase* FindPool(const void* p) {
  if (g_bucketNumPages == 0) return nullptr;
  uintptr_t addr = reinterpret_cast<uintptr_t>(p);
  const uintptr_t* begin = g_pages;
  const uintptr_t* end = g_pages + 2 * g_bucketNumPages;
  const uintptr_t* it = std::lower_bound(begin, end, addr);
  ptrdiff_t index = it - begin;
  if (index == 2 * g_bucketNumPages || (index & 1) == 0) return nullptr;
  CBucketBase* owner;
  memcpy(&owner, reinterpret_cast<const char*>(begin[index - 1]) + 8, sizeof owner);
  return owner;
}

void AddPageToTable(void* page, size_t request) {
  if (g_bucketNumPages + 1 >= pagedata_size) {
    int capacity = pagedata_size * 3 / 2;
    void* grown = realloc(g_pages, sizeof(uintptr_t) * 2 * static_cast<size_t>(capacity));
    if (grown == nullptr) {
      fprintf(stderr, "MemoryManager: cannot grow the page table\n");
      abort();
    }
    g_pages = static_cast<uintptr_t*>(grown);
    pagedata_size = capacity;
  }
  uintptr_t first = reinterpret_cast<uintptr_t>(page);
  uintptr_t last = first + request - 1;
  int i = 0;
  while (i < g_bucketNumPages && g_pages[2 * i] <= first) ++i;
  memmove(&g_pages[2 * i + 2], &g_pages[2 * i], sizeof(uintptr_t) * 2 * static_cast<size_t>(g_bucketNumPages - i));
  g_pages[2 * i] = first;
  g_pages[2 * i + 1] = last;
  ++g_bucketNumPages;
}

// Makes a page for the pool (a tracked block) and cuts it into elements. On failure the failure is
// reported here and false comes back.
bool MakePage(CBucketBase* bucket) {
  size_t request = bucket->PageRequest();
  void* page = MemoryManager::_Alloc(request, __FILE__, __LINE__, false);
  if (page == nullptr) {
    ReportFailure(request);
    return false;
  }
  bucket->AddPage(page);
  if (bucket->IsRegistered()) AddPageToTable(page, request);
  return true;
}

// True when the pools serve a request of this size.
inline bool PoolServes(size_t size) { return size <= 512 || size == 16384; }

CBucketBase* BucketFor(size_t size) {
  if (size <= 8) return &g_bucket8;
  if (size <= 16) return &g_bucket16;
  if (size <= 32) return &g_bucket32;
  if (size <= 64) return &g_bucket64;
  if (size <= 128) return &g_bucket128;
  if (size <= 256) return &g_bucket256;
  if (size <= 512) return &g_bucket512;
  return &g_bucket16384;
}

// Called under the memory mutex. Null when no pool serves the size, or (with *pageFailed set) when the
// pool needed a page that could not be had.
void* bucketAlloc(size_t size, bool clear, bool* pageFailed) {
  if (bucketAllocatorDisabled || !bucketsShouldInit) return nullptr;
  if (!bucketsInitialised) {
    pagedata_size = 16;
    g_pages = static_cast<uintptr_t*>(malloc(sizeof(uintptr_t) * 2 * static_cast<size_t>(pagedata_size)));
    if (g_pages == nullptr) return nullptr;
    g_bucketNumPages = 0;
    for (CBucketBase* b : g_buckets) b->Init();
    bucketsInitialised = true;
  }
  if (!PoolServes(size)) return nullptr;
  CBucketBase* bucket = BucketFor(size);
  if (bucket->m_pFreeList == nullptr && !MakePage(bucket)) {
    *pageFailed = true;
    return nullptr;
  }
  return bucket->Pop(clear);
}

// A tracked block of size bytes (not zeroed); null on failure.
void* TrackedAlloc(size_t size, const char* file, int line) {
  if (size > SIZE_MAX - kHeaderSize) return nullptr;
  void* raw = SystemAlloc(size + kHeaderSize);
  if (raw == nullptr) return nullptr;
  MemoryBlockHeader* header = new (raw) MemoryBlockHeader();
  header->file = file;
  header->objectName = nullptr;
  header->size = static_cast<uint32_t>(size);
  header->magicLow = kMagicLow;
  header->magicHigh = kMagicHigh;
  header->line = static_cast<uint32_t>(line);
  header->frame = static_cast<uint32_t>(g_memoryFrame);
  header->fullSize = size;
  MemoryManager::m_Total += static_cast<int64_t>(size);
  MemoryManager::m_InUse += static_cast<int64_t>(size);
  MemoryManager::m_StandardSize += static_cast<int32_t>(size);
  MemoryManager::m_StandardCount += 1;
  return header + 1;
}

// Releases a tracked block and its statistics. The magic is cleared first, so a stale pointer to the
// block is never taken for a live one.
void TrackedFree(void* p) {
  MemoryBlockHeader* header = const_cast<MemoryBlockHeader*>(HeaderOf(p));
  int64_t size = static_cast<int64_t>(header->fullSize);
  MemoryManager::m_InUse -= size;
  MemoryManager::m_Total -= size;
  MemoryManager::m_StandardSize -= static_cast<int32_t>(size);
  MemoryManager::m_StandardCount -= 1;
  header->magicLow = 0;
  header->magicHigh = 0;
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
  MemoryLock lock;
  *zeroed = false;
  *reported = false;
  void* p = bucketAlloc(size, clear, reported);
  if (p != nullptr) {
    *zeroed = clear;
    return p;
  }
  if (*reported) return nullptr;
  return TrackedAlloc(size, file, line);
}
}  // namespace

void MemoryManager_FailNextAllocations(int count) {
  MemoryLock lock;
  g_failCountdown = count;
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
  MemoryLock lock;
  if (CBucketBase* pool = FindPool(ptr)) {
    pool->Push(const_cast<void*>(ptr));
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

  bool reported = false;
  {
    MemoryLock lock;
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
    bool zeroed;
    void* fresh = AllocInternal(size, file, line, true, &zeroed, &reported);
    if (fresh != nullptr) {
      size_t keep = std::min(static_cast<size_t>(oldSize), size);
      if (!zeroed) memset(static_cast<char*>(fresh) + keep, 0, size - keep);
      memcpy(fresh, ptr, keep);
      Free(ptr);
      return fresh;
    }
  }
  if (!reported) ReportFailure(size);
  return nullptr;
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
  MemoryLock lock;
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

void MemoryManager::Memory_Tick() { ++g_memoryFrame; }
void MemoryManager::Quit() {}
void MemoryManager::CheckMemory() {}

int64_t bucketFreeSize() {
  MemoryLock lock;
  int64_t total = 0;
  for (CBucketBase* b : g_buckets) total += static_cast<int64_t>(b->m_numFree) * b->GetSize();
  return total;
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
  void* cell = g_pRValueFreeList;
  if (cell != nullptr) {
    QZ_UnpoisonRegion(cell, 16);
    void* next;
    memcpy(&next, cell, sizeof next);
    g_pRValueFreeList = static_cast<RValue*>(next);
    // Only the main thread changes this counter: a plain update, no read-modify-write.
    numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return static_cast<RValue*>(cell);
  }
  if (_rvalue.m_pFreeList == nullptr) {
    MemoryLock lock;
    if (!MakePage(&_rvalue)) return nullptr;
  }
  return static_cast<RValue*>(_rvalue.Pop(false));
}

void FreeRValue(RValue* cell, GCContext* context) {
  if (cell == nullptr) return;
  void* next;
  if (context == nullptr) {
    next = g_pRValueFreeList;
    g_pRValueFreeList = cell;
    numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  } else {
    if (context->m_pCellHead == nullptr) context->m_pCellTail = cell;
    next = context->m_pCellHead;
    context->m_pCellHead = cell;
    g_contextCells.fetch_add(1, std::memory_order_relaxed);
  }
  memcpy(static_cast<void*>(cell), &next, sizeof next);
  // Only the flags and kind are poisoned: splicing a context's list writes the link of its tail.
  QZ_PoisonRegion(reinterpret_cast<char*>(cell) + 8, 8);
}

void SpliceRValueFreeList(GCContext* context) {
  if (context->m_pCellHead == nullptr) return;
  int32_t count = 0;
  for (RValue* c = context->m_pCellHead; c != nullptr; ++count) {
    void* next;
    memcpy(&next, static_cast<void*>(c), sizeof next);
    c = static_cast<RValue*>(next);
  }
  void* head = g_pRValueFreeList;
  memcpy(static_cast<void*>(context->m_pCellTail), &head, sizeof head);
  g_pRValueFreeList = context->m_pCellHead;
  context->m_pCellHead = nullptr;
  context->m_pCellTail = nullptr;
  g_contextCells.fetch_sub(count, std::memory_order_relaxed);
  numRValueFreeList.store(numRValueFreeList.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

int64_t GetRValueFreeSize() {
  return (static_cast<int64_t>(_rvalue.m_numFree) + numRValueFreeList.load(std::memory_order_relaxed) +
          g_contextCells.load(std::memory_order_relaxed)) *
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
