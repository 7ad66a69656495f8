// Byte buffers; see Buffer.h.
#include "data/Buffer.h"

#include <cstring>

#include "core/MemoryManager.h"

IBuffer::~IBuffer() { MemoryManager::Free(m_pData); }

size_t Buffer_Standard::Write(const void* data, size_t size, size_t count) {
  const size_t bytes = size * count;
  if (bytes == 0) return 0;
  const size_t end = static_cast<size_t>(m_Seek) + bytes;
  if (end > static_cast<size_t>(m_Size)) {
    size_t newSize = m_Size > 0 ? static_cast<size_t>(m_Size) : 16;
    while (newSize < end) newSize *= 2;
    m_pData = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pData, newSize, __FILE__, __LINE__, true));
    m_Size = static_cast<int>(newSize);
  }
  std::memcpy(m_pData + m_Seek, data, bytes);
  m_Seek = static_cast<int>(end);
  if (m_Seek > m_UsedSize) m_UsedSize = m_Seek;
  return bytes;
}
