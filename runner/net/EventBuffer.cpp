// Network data events' buffers and their block cache; see EventBuffer.h.
#include "net/EventBuffer.h"

#include <bit>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Prefetch.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"

namespace {

// Blocks are cached in power-of-two sizes from 64 bytes to 64 KB; larger payloads get a block of
// their own size, freed as usual.
constexpr int kSmallestClass = 6;
constexpr int kLargestClass = 16;
constexpr int kClasses = kLargestClass - kSmallestClass + 1;
// At most this many bytes wait in the cache: enough for the events of a step in which a few MB
// arrived; a block released past it goes back to the memory manager.
constexpr int64_t kCacheLimit = int64_t{16} << 20;
// At most this many buffer objects wait (about 2 MB).
constexpr int kMaxObjects = 16384;

// A stack of cached pointers in an array of its own. Taking one reads only the array, which the
// last takes and releases left in the processor's cache: a list linked through the blocks
// themselves made every take wait for the block it took to come from memory, only to read its
// link (a busy step's blocks went round megabytes ago).
struct PointerStack {
  void** items;
  int count;
  int capacity;

  void* Pop() { return count > 0 ? items[--count] : nullptr; }
  // False when the array cannot grow: the caller frees the pointer instead.
  bool Push(void* p) {
    if (count == capacity) {
      const int grown = capacity == 0 ? 64 : 2 * capacity;
      auto* more = static_cast<void**>(
          MemoryManager::ReAlloc(items, sizeof(void*) * static_cast<size_t>(grown), __FILE__, __LINE__, false));
      if (more == nullptr) return false;
      items = more;
      capacity = grown;
    }
    items[count++] = p;
    return true;
  }
  // Frees every pointer with release, then the array.
  void FreeAll(void (*release)(void*)) {
    while (count > 0) release(items[--count]);
    MemoryManager::Free(items);
    items = nullptr;
    capacity = 0;
  }
};

// Each thread keeps the blocks it releases, without a lock: the network poll that makes event
// buffers and the asynchronous stage that deletes them run on the same (main) thread, so blocks go
// round between the two, and the two lock pairs a shared cache cost each event were a tenth of
// the reader's time (each lock also waits for the packet's copy into a cold block to leave the
// store buffer). A block released on another thread serves that thread's later events.
// Trivially destructible and constant-initialised: it may be reached after its owner below gave
// its blocks back at thread end (a buffer deleted during shut-down).
// The buffer objects themselves go round too, on a stack of their own (not counted in bytes).
struct BlockCache {
  PointerStack lists[kClasses];
  int64_t bytes;
  PointerStack objects;
  bool armed;  // the owner's destructor is registered
  bool ended;  // the thread is ending: blocks are no longer kept
};
constinit thread_local BlockCache t_cache{};

// Gives the thread's cached blocks back to the memory manager when the thread ends.
struct BlockCacheOwner {
  bool made = false;
  ~BlockCacheOwner() {
    BlockCache& cache = t_cache;
    cache.ended = true;
    for (PointerStack& list : cache.lists) list.FreeAll([](void* block) { MemoryManager::Free(block); });
    cache.bytes = 0;
    cache.objects.FreeAll([](void* object) { ::operator delete(object); });
  }
};
thread_local BlockCacheOwner t_cacheOwner;

// The class index of a block of exactly bytes, or -1 when no class holds that size.
int ClassOfBlock(int bytes) {
  // (a power of two has one bit set; std::has_single_bit is a library call without POPCNT)
  if (bytes <= 0 || (bytes & (bytes - 1)) != 0) return -1;
  const int bit = std::countr_zero(static_cast<unsigned>(bytes));
  return bit >= kSmallestClass && bit <= kLargestClass ? bit - kSmallestClass : -1;
}

// A block of at least size bytes; its length in *capacity. Null when memory runs out.
uint8_t* TakeBlock(int size, int* capacity) {
  const int bytes = size <= (1 << kSmallestClass) ? 1 << kSmallestClass : static_cast<int>(std::bit_ceil(static_cast<unsigned>(size)));
  const int c = ClassOfBlock(bytes);
  if (c < 0) {
    *capacity = size;
    return static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
  }
  *capacity = bytes;
  BlockCache& cache = t_cache;
  // (The block is not fetched ahead as the object is: its copy's writes wait in the store
  // buffer, while a kilobyte of prefetches each event held up everything behind them.)
  if (void* b = cache.lists[c].Pop()) {
    cache.bytes -= bytes;
    return static_cast<uint8_t*>(b);
  }
  return static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, false));
}

// The cache of the calling thread, its owner armed to give the blocks back at the thread's end;
// null once the thread is ending.
BlockCache* KeepingCache() {
  BlockCache& cache = t_cache;
  if (cache.ended) return nullptr;
  if (!cache.armed) {
    // The owner's first use registers its destructor for this thread's end.
    t_cacheOwner.made = true;
    cache.armed = true;
  }
  return &cache;
}

// Keeps a memory-manager block of exactly bytes for later events; false when it is not kept.
bool KeepBlock(uint8_t* block, int bytes) {
  const int c = ClassOfBlock(bytes);
  if (c < 0 || block == nullptr || t_cache.bytes + bytes > kCacheLimit) return false;
  BlockCache* kept = KeepingCache();
  if (kept == nullptr || !kept->lists[c].Push(block)) return false;
  kept->bytes += bytes;
  return true;
}

// A fixed buffer with alignment 1 over a block from the cache. Its block may be replaced while it
// lives (a resize makes a new one of the new size); whichever block it holds at the end goes back
// to the cache when it is of a cached size, else to the memory manager.
class EventBuffer final : public Buffer_Standard {
 public:
  EventBuffer(uint8_t* block, int capacity, int size) {
    m_Type = eBuffer_Format_Fixed;
    m_Alignment = 1;
    m_pRAWUnalignedData = m_pData = block;
    m_AllocSize = capacity;
    m_Size = size;
    m_OwnsMemory = true;
  }
  ~EventBuffer() override {
    if (m_OwnsMemory && KeepBlock(m_pRAWUnalignedData, m_AllocSize)) m_pRAWUnalignedData = nullptr;
  }

  // One object is made and deleted per event: the objects a thread deleted serve its next ones.
  static void* operator new(size_t size) {
    PointerStack& objects = t_cache.objects;
    if (void* object = objects.Pop()) {
      // The objects of a busy step went round megabytes ago: the next event's starts on its way
      // now (its two lines are written, none read).
      if (objects.count > 0) {
        const auto* next = static_cast<const uint8_t*>(objects.items[objects.count - 1]);
        PrefetchForWrite(next);
        PrefetchForWrite(next + sizeof(EventBuffer) - 1);
      }
      return object;
    }
    return ::operator new(size);
  }
  static void operator delete(void* object) {
    BlockCache* cache = KeepingCache();
    if (cache == nullptr || cache->objects.count >= kMaxObjects || !cache->objects.Push(object)) ::operator delete(object);
  }
};

}  // namespace

int CreateEventBuffer(const uint8_t* payload, int size) {
  if (size < 0) return -1;
  int capacity = 0;
  uint8_t* block = TakeBlock(size, &capacity);
  if (block == nullptr) return -1;
  if (size > 0) std::memcpy(block, payload, static_cast<size_t>(size));
  const int number = AllocBuffer();
  g_Buffers[number] = new EventBuffer(block, capacity, size);
  return number;
}

int64_t EventBufferCacheBytes() { return t_cache.bytes; }
