// The buffer table; see BufferTable.h.
#include "data/BufferTable.h"

#include <cstdint>
#include <cstring>

#include "core/BiasedMutex.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"

IBuffer** g_Buffers = nullptr;
int g_BufferCount = 0;

namespace {

// Every number below this one is in use, so the search for the lowest free number starts here: a
// busy server makes thousands of buffers a step (one per packet), and a search from 0 each time
// grew with the square of that.
int s_lowestFree = 0;

// Numbers are taken and given back on the game thread nearly always (a busy server takes and
// frees one per received packet), so the lock is biased to the first thread that takes it: a
// locked instruction per take would also wait for the packet's copy into its new block to leave
// the store buffer.
BiasedMutex* AllocMutex() {
  static BiasedMutex* mutex = new BiasedMutex();
  return mutex;
}

class AllocLock {
 public:
  AllocLock() { AllocMutex()->Lock(); }
  ~AllocLock() { AllocMutex()->Unlock(); }
  AllocLock(const AllocLock&) = delete;
  AllocLock& operator=(const AllocLock&) = delete;
};

IBuffer* NewBuffer(int size, int kind, int alignment) {
  if (kind == eBuffer_Format_Fast) return new Buffer_Fast(size, kind, alignment);
  return new Buffer_Standard(size, kind, alignment);
}

void ReleaseNumber(int number) {
  AllocLock lock;
  g_Buffers[number] = nullptr;
  if (number < s_lowestFree) s_lowestFree = number;
}

}  // namespace

int AllocBuffer() {
  AllocLock lock;
  for (int i = s_lowestFree; i < g_BufferCount; ++i) {
    if (g_Buffers[i] == nullptr) {
      g_Buffers[i] = kBufferReserved;
      s_lowestFree = i + 1;
      return i;
    }
  }
  const int first = g_BufferCount;
  const int count = g_BufferCount > 0 ? 2 * g_BufferCount : 32;
  auto** grown = static_cast<IBuffer**>(MemoryManager::Alloc(sizeof(IBuffer*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
  if (g_Buffers != nullptr) std::memcpy(grown, g_Buffers, sizeof(IBuffer*) * static_cast<size_t>(first));
  IBuffer** old = g_Buffers;
  g_Buffers = grown;
  g_BufferCount = count;
  MemoryManager::Free(old);
  g_Buffers[first] = kBufferReserved;
  s_lowestFree = first + 1;
  return first;
}

int CreateBuffer(int size, int kind, int alignment) {
  int number = AllocBuffer();
  if (kind < eBuffer_Format_Fixed || kind > eBuffer_Format_VBuffer) {
    ReleaseNumber(number);
    QZError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    return -1;
  }
  g_Buffers[number] = NewBuffer(size, kind, alignment);
  return number;
}

int AllocateIBuffer(void* memory, int size, bool owns, int kind, int alignment) {
  int number = AllocBuffer();
  IBuffer* b;
  if (kind == eBuffer_Format_Fast) {
    b = new Buffer_Fast(size, kind, alignment);
    b->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(memory), size);
  } else {
    b = new Buffer_Standard(memory, size, kind, alignment, owns);
  }
  b->m_UsedSize = b->m_Size;
  g_Buffers[number] = b;
  return number;
}

IBuffer* GetIBuffer(const void* data) {
  for (int i = 0; i < g_BufferCount; ++i) {
    IBuffer* b = GetIBuffer(i);
    if (b != nullptr && b->m_pData == data) return b;
  }
  return nullptr;
}

void FreeIBuffer(int number) {
  IBuffer* b = GetIBuffer(number);
  if (number >= 0 && number < g_BufferCount) ReleaseNumber(number);
  delete b;
}

int CountBuffers(int& count) {
  count = g_BufferCount;
  int n = 0;
  for (int i = 0; i < g_BufferCount; ++i) n += GetIBuffer(i) != nullptr ? 1 : 0;
  return n;
}

int BufferManager_GetBufferCount() { return g_BufferCount; }

int Buffer_Write_Array(int number, const uint8_t* bytes, int count) {
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    QZError("Illegal Buffer Index %d", number);
    return -1;
  }
  return b->WriteArray(eBuffer_U8, bytes, count);
}

int QZKQL_BUFFER_Write(int number, int type, RValue* value) {
  IBuffer* b = GetIBuffer(number);
  if (b == nullptr) {
    QZError("Illegal Buffer Index %d", number);
    return -1;
  }
  return b->Write(type, value);
}

void FreeAllBuffers() {
  for (int i = 0; i < g_BufferCount; ++i) FreeIBuffer(i);
}

void TestBuffers() {}
