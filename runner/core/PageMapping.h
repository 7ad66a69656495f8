// PageMapping: a run of bytes in a private anonymous page mapping of its own, for stores that grow
// with what a peer sends. It grows by remapping, which moves page tables and never the bytes, so a
// store that grows a piece at a time costs each piece only itself, and the old and the new room
// are never both resident; pages become resident only when written, so room reserved ahead costs
// address space, not memory; and what it gives back returns to the system at once.
//
// A mapping belongs to one thread at a time; it takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>

class PageMapping {
 public:
  PageMapping() = default;
  ~PageMapping() { Release(); }
  PageMapping(const PageMapping&) = delete;
  PageMapping& operator=(const PageMapping&) = delete;

  uint8_t* data() const { return m_base; }
  // Bytes mapped: whole pages.
  size_t mapped() const { return m_mapped; }

  // Maps bytes rounded up to whole pages (more or fewer than now; none releases the mapping),
  // keeping the bytes that still fit. Growing may move the mapping; shrinking never does. False,
  // with the mapping as it was, when the system refuses.
  bool Resize(size_t bytes);
  void Release();

  static size_t PageRounded(size_t bytes);

 private:
  uint8_t* m_base = nullptr;
  size_t m_mapped = 0;
};
