// QZRingBuffer: a fixed-size byte ring with its own lock, carrying audio capture data from the
// capture callback's thread (one writer) to the main thread (one reader). Neither side blocks: a
// write beyond the free space and a read beyond the waiting data are cut short, and the count says
// how much moved. One byte always stays free so that equal positions mean empty: a ring of n bytes
// holds at most n - 1 (a ring of 0 or 1 byte holds nothing).
#pragma once

#include <cstddef>
#include <cstdint>

class Mutex;

class QZRingBuffer {
 public:
  explicit QZRingBuffer(size_t size);
  ~QZRingBuffer();
  QZRingBuffer(const QZRingBuffer&) = delete;
  QZRingBuffer& operator=(const QZRingBuffer&) = delete;

  long LengthUsed();
  long LengthFree();
  // Copies min(n, free) bytes in; returns the count.
  int Write(const void* src, size_t n);
  // Copies min(n, used) bytes out; returns the count.
  int Read(void* dst, size_t n);

  Mutex* m_pMutex = nullptr;
  uint8_t* m_pData = nullptr;
  size_t m_Size = 0;
  int32_t m_ReadPos = 0;
  int32_t m_WritePos = 0;
};
