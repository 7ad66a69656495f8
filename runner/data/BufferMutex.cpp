// The buffer mutex; see BufferMutex.h.
#include "data/BufferMutex.h"

#include "core/InternalCheck.h"
#include "core/Thread.h"

Mutex* g_pBufferMutex = nullptr;

void BufferMutex_Init() {
  // Only the first call creates the mutex; later calls keep it.
  if (g_pBufferMutex == nullptr) g_pBufferMutex = new Mutex("g_pBufferMutex");
}

Buffer_AutoMutex::Buffer_AutoMutex() {
  // The mutex must exist, so BufferMutex_Init has to run before any scope takes this lock.
  QZ_INTERNAL_CHECK(g_pBufferMutex != NULL);
  g_pBufferMutex->Lock();
}

Buffer_AutoMutex::~Buffer_AutoMutex() {
  QZ_INTERNAL_CHECK(g_pBufferMutex != NULL);
  g_pBufferMutex->Unlock();
}
