// The capture ring buffer; see RingBuffer.h.
#include "core/RingBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Thread.h"

QZRingBuffer::QZRingBuffer(size_t size) {
  m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
  // Without storage the ring behaves as one of size 0: it holds nothing.
  m_Size = m_pData != nullptr ? size : 0;
  m_ReadPos = 0;
  m_WritePos = 0;
  m_pMutex = new Mutex("QZRingBufferMutex");
}

QZRingBuffer::~QZRingBuffer() {
  MemoryManager::Free(m_pData);
  m_pData = nullptr;
  delete m_pMutex;
  m_pMutex = nullptr;
}

long QZRingBuffer::LengthUsed() {
  Mutex_AutoLock lock(m_pMutex);
  if (m_Size == 0) return 0;
  return static_cast<long>((m_Size + m_WritePos - m_ReadPos) % m_Size);
}

long QZRingBuffer::LengthFree() {
  Mutex_AutoLock lock(m_pMutex);
  if (m_Size == 0) return 0;
  return static_cast<long>((m_Size + m_ReadPos - m_WritePos - 1) % m_Size);
}

int QZRingBuffer::Write(const void* src, size_t n) {
  // The free space is measured, the lock released and taken again before copying: with a single
  // writer the free space can only grow in between, so the copy never overtakes the reader.
  size_t freeBytes = static_cast<size_t>(LengthFree());
  Mutex_AutoLock lock(m_pMutex);
  size_t count = std::min(n, freeBytes);
  if (count == 0) return 0;
  size_t tail = m_Size - static_cast<size_t>(m_WritePos);
  const uint8_t* bytes = static_cast<const uint8_t*>(src);
  if (count > tail) {
    memcpy(m_pData + m_WritePos, bytes, tail);
    memcpy(m_pData, bytes + tail, count - tail);
  } else {
    memcpy(m_pData + m_WritePos, bytes, count);
  }
  m_WritePos = static_cast<int32_t>((static_cast<size_t>(m_WritePos) + count) % m_Size);
  return static_cast<int>(count);
}

int QZRingBuffer::Read(void* dst, size_t n) {
  size_t used = static_cast<size_t>(LengthUsed());
  Mutex_AutoLock lock(m_pMutex);
  size_t count = std::min(n, used);
  if (count == 0) return 0;
  size_t tail = m_Size - static_cast<size_t>(m_ReadPos);
  uint8_t* bytes = static_cast<uint8_t*>(dst);
  if (count > tail) {
    memcpy(bytes, m_pData + m_ReadPos, tail);
    memcpy(bytes + tail, m_pData, count - tail);
  } else {
    memcpy(bytes, m_pData + m_ReadPos, count);
  }
  m_ReadPos = static_cast<int32_t>((static_cast<size_t>(m_ReadPos) + count) % m_Size);
  return static_cast<int>(count);
}
