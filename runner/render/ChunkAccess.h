// Bounds-checked reading of the loaded data file for the image-asset loaders (texture pages,
// texture groups, embedded images, backgrounds, sprites). The data-file loader registers the file's
// extent before it reads any chunk; a reference that does not lie whole inside it reads as null,
// so a damaged file can never make a loader read outside its bytes. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The loaded file's bytes; set by the data-file loader (null forgets them).
void ChunkAccess_SetFile(uint8_t* base, size_t size);

class ChunkAccess {
 public:
  // Reads within the registered file when `base` is its start; any other base reads nothing.
  explicit ChunkAccess(uint8_t* base);

  // The n bytes at a file offset, or null for offset 0 or bytes outside the file.
  uint8_t* At(uint32_t offset, size_t n) const {
    if (offset == 0 || offset > m_size || n > m_size - offset) return nullptr;
    return m_base + offset;
  }
  // A record of type T read in place at a file offset: null for offset 0, bytes outside the file or
  // an offset T cannot be read at (misaligned), so a damaged file never gives a misaligned record.
  template <typename T>
  T* RecordAt(uint32_t offset) const {
    if (offset % alignof(T) != 0) return nullptr;
    return reinterpret_cast<T*>(At(offset, sizeof(T)));
  }
  // The NUL-terminated text at a file offset, or null when it does not end inside the file.
  const char* String(uint32_t offset) const;
  // Whether n bytes at p lie inside the file.
  bool Contains(const uint8_t* p, size_t n) const {
    return m_base != nullptr && p >= m_base && static_cast<size_t>(p - m_base) <= m_size &&
           n <= m_size - static_cast<size_t>(p - m_base);
  }
  uint8_t* Base() const { return m_base; }
  size_t Size() const { return m_size; }

  static uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

 private:
  uint8_t* m_base;
  size_t m_size;
};
