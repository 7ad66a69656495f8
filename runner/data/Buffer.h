// Byte buffers, as far as the runner uses them so far: a growable block written at a seek
// position. The buffer subsystem completes the kinds (fixed, grow, wrap, fast), alignment, typed
// reads and writes, and the buffer table.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer {
 public:
  virtual ~IBuffer();
  // Writes size x count raw bytes at the seek position, growing the block; returns the bytes written.
  virtual size_t Write(const void* data, size_t size, size_t count) = 0;

  uint8_t* m_pData = nullptr;  // owned block (MemoryManager)
  int m_Size = 0;              // size of the block in bytes
  int m_Type = 1;              // kind: 1 grows on demand
  int m_UsedSize = 0;          // high-water mark of written bytes
  int m_Seek = 0;              // write position
};

class Buffer_Standard : public IBuffer {
 public:
  size_t Write(const void* data, size_t size, size_t count) override;
};
