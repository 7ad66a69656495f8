// Bounds-checked data-file reading; see ChunkAccess.h.
#include "render/ChunkAccess.h"

namespace {
uint8_t* g_fileBase = nullptr;
size_t g_fileSize = 0;
}  // namespace

void ChunkAccess_SetFile(uint8_t* base, size_t size) {
  g_fileBase = base;
  g_fileSize = base != nullptr ? size : 0;
}

ChunkAccess::ChunkAccess(uint8_t* base)
    : m_base(base != nullptr && base == g_fileBase ? base : nullptr), m_size(m_base != nullptr ? g_fileSize : 0) {}

const char* ChunkAccess::String(uint32_t offset) const {
  if (offset == 0 || offset >= m_size) return nullptr;
  const void* end = std::memchr(m_base + offset, 0, m_size - offset);
  return end != nullptr ? reinterpret_cast<const char*>(m_base + offset) : nullptr;
}
