// The buffer mutex: held by the main loop from the audio tick to the end of the room change, so
// that buffer users on other threads (native extensions) never see a step half done. Made once by
// BufferMutex_Init (the buffer family's registration, or the run's start) and kept for the process.
#pragma once

class Mutex;

extern Mutex* g_pBufferMutex;
void BufferMutex_Init();

// Holds the buffer mutex for its scope; the mutex must exist (an internal check stops otherwise).
class Buffer_AutoMutex {
 public:
  Buffer_AutoMutex();
  ~Buffer_AutoMutex();
  Buffer_AutoMutex(const Buffer_AutoMutex&) = delete;
  Buffer_AutoMutex& operator=(const Buffer_AutoMutex&) = delete;
};
