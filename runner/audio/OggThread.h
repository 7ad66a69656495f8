// A streaming worker: keeps the Ogg streams of every fourth mixer source supplied with decoded
// audio. Each pass (about every 16 ms, on its own thread "OggThread", or from the main thread's
// audio tick when no thread could be started) takes the channels' commands, starts, seeks and stops
// streams, and refills each buffer the mixer has finished with the next 16 KB. Internal to
// runner/audio.
//
// Threads: Play_Sound, PauseResume_Sound, Stop_Sound, Seek_Sound, Tick, Suspend and Quit are main
// thread calls; they and the worker meet only under the channel lock.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "audio/OggChannel.h"
#include "core/Thread.h"

struct CNoise;
struct cAudio_Sound;

// Set by the main thread to suspend every stream thread; each acknowledges at its next pass.
extern std::atomic<bool> g_bOggSuspendRequest;
// Set once when a worker's thread could not start: every worker is then run from the audio tick.
extern std::atomic<bool> g_bOggMainThreadPolling;
// Test hook: a non-zero value makes starting a stream thread fail with that error code.
extern int g_OggThreadStartFailure;

// Starts a stream thread (or fails as the test hook asks); the creation result (0 on success).
int Ogg_StartThread(CThread* thread, void* (*body)(void*), void* data, const char* name, CThread::ePriority priority);
// A stream thread's body: runs pass(object) about every 16 ms until it returns true.
void Ogg_RunPasses(bool (*pass)(void*), void* object);
// Unqueues every buffer the source holds (after a stop they all count as processed).
void Ogg_UnqueueAll(ALuint source);

// The messages a stream thread collects for the main thread, which prints them.
struct OggErrorText {
  // Appends a formatted message (at most 255 characters, never past the end of the text).
  void Append(const char* format, va_list args);
  // Prints the pending text (after "ThreadIndex:(index): " unless index is -1) and clears it.
  void Show(int index);

  char text[2048] = {};
  bool pending = false;
};

class COggThread {
 public:
  COggThread();
  ~COggThread();
  COggThread(const COggThread&) = delete;
  COggThread& operator=(const COggThread&) = delete;

  // Creates the channels (channel j plays source index + stride j) and starts the thread; false,
  // creating nothing, when the last source index is not below the number of sources.
  bool Create(int index, int stride, int channels);
  void Play_Sound(int channel, cAudio_Sound* sound, CNoise* voice);
  void PauseResume_Sound(int channel, bool pause);
  void Stop_Sound(int channel);
  void Seek_Sound(int channel, float seconds);
  void Lock() { m_pLock->Lock(); }
  void Unlock() { m_pLock->Unlock(); }
  // Appends a formatted message (at most 255 characters) to the error text, for the main thread.
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ShowError();
  // Main thread, every audio tick: prints pending errors; runs a pass when polled.
  void Tick();
  void Suspend();
  // Stops the thread (or, when polled, releases the channels directly) and frees the channels.
  void Quit();
  void CleanUp();
  void WaitForThreadExit();
  // One pass; true when it found the quit request.
  bool Pass();

  bool Created() const { return m_created; }
  int NumChannels() const { return m_numChannels; }
  SOggChannel* Channel(int i) { return &m_channels[i]; }

 private:
  void Release(SOggChannel* channel);
  void ClearActive(SOggChannel* channel);
  void Restart(SOggChannel* channel, bool looping);
  int Fill(SOggChannel* channel, unsigned buffer, bool looping);
  void Start(SOggChannel* channel, uint8_t command);
  void SeekPlaying(SOggChannel* channel, bool looping);
  void Refill(SOggChannel* channel);

  int64_t m_lastPoll = 0;
  OggErrorText m_error;
  bool m_quit = false;
  bool m_created = false;
  SOggChannel* m_channels = nullptr;
  int m_numChannels = 0;
  int m_index = 0;
  uint8_t (*m_commands)[16] = nullptr;
  Mutex* m_pLock = nullptr;
  CThread m_thread;
  bool m_threadStarted = false;
  std::atomic<bool> m_suspendAck{false};
};
