// The buffer mutex; see BufferMutex.h.
#include "data/BufferMutex.h"

#include "core/Thread.h"

Mutex* g_pBufferMutex = nullptr;

void BufferMutex_Init() {
  if (g_pBufferMutex == nullptr) g_pBufferMutex = new Mutex("BufferMutex");
}
