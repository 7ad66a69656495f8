// The process heap on glibc (ProcessHeap.h). glibc serves blocks below its mapping threshold from
// the heap that grows at the program break, and maps larger ones one by one, fresh pages each
// time. Starting up, the runner's main thread allocates many large blocks (the GL driver's texture
// and framebuffer storage, its shader compiler's memory, the first pages' pixels) and writes them
// straight away; on a machine where a page fault is dear (a virtual machine that shadows the page
// tables) filling them page by page is a large part of the time to the first frame. So:
//   - blocks up to 32 MB come from the heap (the highest threshold glibc itself moves to once such
//     a block is freed, fixed from the start);
//   - the heap grows once by kReserveBytes, which the kernel is asked to back with 2 MB pages
//     (transparent huge pages, where the system offers them on request);
//   - the free top of the heap is kept up to kTrimBytes, so the reserve is not handed back at once.
// The reserve is address space until written, so the memory in use is what the blocks written
// take, rounded up to large pages inside the reserve. Sanitizer builds keep their own heap and
// leave this out.
#include "platform/ProcessHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/Sanitizer.h"

// Sanitizer builds leave the heap alone: the settings exist only where they are used.
#if !defined(QZ_HAS_ASAN) && !defined(QZ_HAS_TSAN)
namespace {
constexpr size_t kLargePageBytes = size_t{2} << 20;
constexpr int kMapThresholdBytes = 32 << 20;
constexpr size_t kReserveBytes = size_t{128} << 20;
constexpr int kTrimBytes = 256 << 20;
// glibc's own padding of each heap growth, restored after the reserve.
constexpr int kDefaultTopPadBytes = 128 << 10;
// A block larger than the heap's free top at start-up, so that allocating it grows the heap.
constexpr size_t kGrowBlockBytes = size_t{8} << 20;
}  // namespace
#endif

void Platform_PrepareProcessHeap() {
#if !defined(QZ_HAS_ASAN) && !defined(QZ_HAS_TSAN)
  if (mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes) == 0 || mallopt(M_TRIM_THRESHOLD, kTrimBytes) == 0) return;
  // One growth of the heap by the reserve: the padding applies to the next growth only.
  mallopt(M_TOP_PAD, static_cast<int>(kReserveBytes));
  void* block = std::malloc(kGrowBlockBytes);
  mallopt(M_TOP_PAD, kDefaultTopPadBytes);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  // Only when the block lies in the heap at the break (glibc maps blocks elsewhere when the break
  // cannot move).
  if (start < end && end - start >= kGrowBlockBytes) {
    const uintptr_t first = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const uintptr_t last = end & ~(kLargePageBytes - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  // Back to the heap's free top, which stays (below the trim threshold) for the blocks to come.
  std::free(block);
#endif
}
