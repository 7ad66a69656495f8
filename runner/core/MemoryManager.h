// MemoryManager: the runner's single allocation entry point.
//
// Requests of up to 512 bytes, and of exactly 16384 bytes, come from eight size-class pools (see
// Bucket.h); every other request is a "tracked block": a system allocation with a 64-byte
// MemoryBlockHeader in front of the caller's bytes, recognised on free by its magic words.
// All functions may be called from any thread. Each thread allocates pool elements from, and
// releases them into, its own per-class cache without a lock; the cache trades elements with the
// pools in batches under the recursive "MemoryManagerMutex", which also guards the pools, tracked
// blocks and their statistics. Finding the pool of a released pointer takes no lock (the page table
// is published whole, see MemoryManager.cpp). Sanitizer builds bypass the caches. The value-cell
// pool (GetRValue / FreeRValue) takes no lock and belongs to the main thread; the collector thread
// returns cells through its GCContext.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct RValue;
struct GCContext;
struct PointerStack;
class Mutex;

// Header in front of every tracked block. The two magic words sit right after the size, so a pointer
// is recognised by reading the words 36 and 32 bytes below it.
struct MemoryBlockHeader {
  uint64_t reserved = 0;
  const char* file = nullptr;        // source file text given by the caller
  const char* objectName = nullptr;  // object whose event code was running, or null
  uint32_t size = 0;                 // requested size (low 32 bits; see fullSize)
  uint32_t magicLow = 0;             // 0xDEADC0DE
  uint32_t magicHigh = 0;            // 0xBAADB00B
  uint32_t line = 0;                 // source line given by the caller
  uint32_t frame = 0;                // game frame at allocation
  uint32_t unused0 = 0;
  uint64_t fullSize = 0;  // the whole requested size, so blocks of 4 GiB and more keep their size
  uint64_t unused1 = 0;
};
static_assert(sizeof(MemoryBlockHeader) == 64, "tracked-block header must stay 64 bytes");

// Called on an allocation failure with the formatted message and true. Start-up installs one that
// raises the message as a runtime error.
typedef void (*MMErrorHandlerFunc)(const char* message, bool fatal);
extern MMErrorHandlerFunc g_MMErrorHandler;

// DumpMemory's callback: (user, "totalUsed", bytes).
typedef void (*MMDumpCallback)(void* user, const char* name, long long value);

class MemoryManager {
 public:
  // Arms the pools (again, when start-up calls it a second time) and creates the mutex once.
  static void Init();

  // size 0 gives null. clear zero-fills the size bytes. A failure is reported to g_MMErrorHandler
  // (after a DumpMemory) and gives null.
  static void* Alloc(size_t size, const char* file, int line, bool clear);
  // Pool element (zeroed when clear) or tracked block (never zeroed here); no failure report.
  static void* _Alloc(size_t size, const char* file, int line, bool clear);
  // Null ptr: a fresh zeroed block. Same size: ptr. Size 0: frees ptr, gives null. Otherwise a new
  // block holding the old bytes with the tail zeroed; on failure ptr is left as it was and null
  // comes back. A pointer the manager did not hand out stops the process.
  static void* ReAlloc(void* ptr, size_t size, const char* file, int line, bool clear);
  // *p = ReAlloc(*p, size, ...); returns the new pointer.
  static void* SetLength(void** p, size_t size, const char* file, int line);
  // Pool element, tracked block, aligned block, or else a system-allocator block; null does nothing.
  static void Free(const void* ptr);
  // alignment is a power of two; size 0 gives null.
  static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
  // True for a tracked block and an aligned block over one; false for null, pool elements and
  // foreign pointers.
  static bool IsAllocated(const void* ptr);
  // Prints the bytes in use to the debug console and, when given, reports them to callback.
  static void DumpMemory(MMDumpCallback callback, void* user);
  // Once per frame from the main loop.
  static void Memory_Tick();
  static void Quit();
  static void CheckMemory();

  // Statistics of tracked blocks (pool pages count with their full request size). Every byte count
  // is 64-bit: a single tracked block may be larger than 2 GB.
  static int64_t m_Total;
  static int64_t m_InUse;
  static int32_t m_StandardCount;
  static int64_t m_StandardSize;
};

// Test hook: the next count system allocations of the manager fail (0 turns it off).
void MemoryManager_FailNextAllocations(int count);

// 1 when global operator new and delete go through the manager (build option QZ_MEMORY_GLOBAL_NEW).
int MemoryManager_GlobalNewEnabled();

#if QZ_MEMORY_GLOBAL_NEW
// new (__FILE__, __LINE__) T: a zero-filled block that records its source; release with delete.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;
#endif

// Free bytes held by the eight size-class pools, counting the elements waiting in threads' caches.
int64_t bucketFreeSize();
// Element counts of the pool serving size bytes (all 0 when no pool serves it): used (off the
// pool's free list: handed out, or waiting in a thread's cache), free (on the free list) and cached
// (waiting in threads' caches; also counted in used).
struct BucketCounts {
  int32_t used = 0;
  int32_t free = 0;
  int32_t cached = 0;
};
BucketCounts bucketCounts(size_t size);
// Gives the calling thread's cached pool elements back to the pools (one lock). A thread's cache
// also goes back when the thread ends; the collector thread calls this at the end of every batch.
void MemoryManager_FlushThreadCache();
// Test and benchmark hook: returns once the page-maker thread has made every page asked of it so far
// (at once when the thread is not running), so that a measurement after a large allocation is not
// billed for the reserve the thread is still filling.
void MemoryManager_WaitForPageMaker();
// Runs every pool's free-list check; a broken list stops the process. Returns true when sound.
bool bucketCheck();

// C entry points for libraries that take allocation functions.
extern "C" {
void* qz_malloc(size_t size);
void* qz_calloc(size_t n, size_t size);
void* qz_realloc(void* ptr, size_t size);
void qz_free(void* ptr);
char* qz_strdup(const char* text);
}

// Memory-log hooks: they do nothing; callers may use them freely.
void memLogPushContext(const char* name);
void memLogPopContext();
void memLogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 16-byte value cells for variable maps. Main thread only (see the file comment).
// The cell's contents are whatever the list or page left in it.
RValue* GetRValue();
// context null (main thread): back on g_pRValueFreeList. Otherwise (collector thread) recorded in
// the context's cell stack, without writing the cell.
void FreeRValue(RValue* cell, GCContext* context);
// Main thread, while the collector thread is idle: the context's cells join g_recycledCells, which
// GetRValue uses once g_pRValueFreeList is empty; the context's stack is left empty.
void SpliceRValueFreeList(GCContext* context);
// (free cells of the pool + cells on the free lists) * 16.
int64_t GetRValueFreeSize();
extern RValue* g_pRValueFreeList;
extern PointerStack g_recycledCells;
// Cells on g_pRValueFreeList and g_recycledCells (statistics only; changed by the main thread).
extern std::atomic<int32_t> numRValueFreeList;

// The value mutex: guards the release of shared strings and the runtime error window.
// Made on first use in plain malloc storage and never destroyed.
void CREATE_RVALUE_MUTEX();
void LOCK_RVALUE_MUTEX();
void UNLOCK_RVALUE_MUTEX();
extern Mutex* g_rvalueMutex;
extern Mutex* g_MemoryMutex;
