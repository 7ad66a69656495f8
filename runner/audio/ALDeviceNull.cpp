// The silent output device (ALDevice.h): "ALCdevice_null thread" mixes one update of frames each
// time that many are due by the wall clock and discards them, so that sources advance and finish on
// time without any output. With the defaults: 1600 frames of 16-bit stereo at 48000 Hz every 33.3 ms.
#include "audio/ALDevice.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/Timing.h"

namespace {

void* NullThread(void* arg) {
  CThread* thread = static_cast<CThread*>(arg);
  ALCdevice_null* device = static_cast<ALCdevice_null*>(thread->m_pUserData);
  size_t bytes = static_cast<size_t>(bytesFromFormat(device->format)) * channelsFromFormat(device->format) *
                 device->updateSize;
  device->scratch = MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
  const int64_t update = device->updateSize;
  const int64_t rate = device->rate;
  int64_t start = Timing_Time();
  while (!thread->m_bTerminate) {
    int64_t due = (Timing_Time() - start) * rate / 1000000;
    if (due < update) {
      CThread::Sleep(1);
      continue;
    }
    while (due >= update) {
      aluMixData(device, device->scratch, static_cast<int>(update), true);
      aluAdvanceSource(device, static_cast<int>(update));
      start += update * 1000000 / rate;
      due -= update;
    }
  }
  return nullptr;
}

}  // namespace

ALCdevice_null::ALCdevice_null() : thread(new CThread()), mutex(new Mutex("ALCdevice_null")) {
  thread->m_pTermMutex = mutex;
}

ALCdevice_null::~ALCdevice_null() {
  if (started) {
    stopPlayback();
    thread->WaitForExit();
  }
  delete mutex;
  delete thread;
  MemoryManager::Free(scratch);
}

bool ALCdevice_null::openPlayback(const char*) { return true; }
bool ALCdevice_null::closePlayback() { return true; }
bool ALCdevice_null::resetPlayback() { return true; }

bool ALCdevice_null::startPlayback() {
  if (started) return true;
  started = thread->Start(NullThread, this, const_cast<char*>("ALCdevice_null thread"), CThread::eLow);
  return started;
}

bool ALCdevice_null::stopPlayback() {
  Mutex_AutoLock lock(mutex);
  thread->m_bTerminate = true;
  return true;
}
