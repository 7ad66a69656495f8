// The buffer mutex: held by the main loop from the audio tick to the end of the room change, so
// that buffer users on other threads never see a step half done. Made once by BufferMutex_Init
// (the run's start) and kept for the process.
#pragma once

class Mutex;

extern Mutex* g_pBufferMutex;
void BufferMutex_Init();
