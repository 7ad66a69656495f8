// A sync group: several Ogg sounds (the stems of one piece of music) decoded together 16 KB at a
// time by one thread, "Ogg Sync Thread", and summed, each with its own gain ramp, into one 16-bit
// stream on the group's own mixer source. All streams advance by whole decoding steps, so they stay
// aligned sample for sample; a stem whose gain stays below 0.01 is not decoded and does not
// advance. Internal to runner/audio.
//
// Threads: the main thread posts requests (start, stop, pause, resume, added sounds) and reads the
// playing flag and the track position under the group lock; the group thread does the decoding and
// every mixer call on the group's source.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/QZOpenAL.h"
#include "audio/OggChannel.h"
#include "audio/OggThread.h"
#include "core/Thread.h"

struct cAudio_Sound;

class COggSyncThread {
 public:
  COggSyncThread();
  ~COggSyncThread();
  COggSyncThread(const COggSyncThread&) = delete;
  COggSyncThread& operator=(const COggSyncThread&) = delete;

  // Creates the channels, the group's source and buffers and starts the thread; false (cleaned
  // up) when the thread could not start.
  bool Create(int index, int stride, int channels, bool ownSource);
  // Adds a sound in the next slot (written to *slot); refused with a message when the group is full.
  void Play_Sound(int* slot, cAudio_Sound* sound);
  void StartSyncGroup();
  void StopSyncGroup();
  void PauseSyncGroup();
  void ResumeSyncGroup();
  bool IsPlaying();
  // Seconds into the music (the track position plus the source's offset), -1 never.
  float TrackPosition();
  // Main thread, every audio tick: prints pending errors; true once the thread has given up.
  bool Tick();
  void Quit();
  void Suspend();
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Adds bytes of 16-bit samples into the group's next half with the gain going from g0 to g1.
  void MixData(const int16_t* samples, int bytes, float g0, float g1);
  // One pass of the thread; true when the thread should end.
  bool Pass();

  void SetAutomaticSlots(bool on) { m_automaticSlot = on; }
  void SetLoop(bool on) { m_loop = on; }
  int SoundsAdded() const { return m_soundsAdded; }
  int RestartCount() const { return m_restartCount; }
  int NumChannels() const { return m_numChannels; }
  SOggChannel* Channel(int i) { return &m_channels[i]; }
  ALuint Source() const { return m_source; }
  // The track position in frames.
  int64_t TrackFrames();
  void Lock() { m_pLock->Lock(); }
  void Unlock() { m_pLock->Unlock(); }

 private:
  void CleanUp();
  void UpdatePlayingState();
  void UpdateSyncPos();
  void EndChannel(SOggChannel* channel);
  int DecodeAndAdd(SOggChannel* channel);
  void MixAll();
  void StartPlaying();
  void Refill(ALint state);

  OggErrorText m_error;
  bool m_giveUp = false;
  bool m_quit = false;
  bool m_threadStarted = false;
  SOggChannel* m_channels = nullptr;
  int m_numChannels = 0;
  int m_soundsAdded = 0;
  int m_index = 0;
  int64_t m_trackPosition = 0;
  int m_restartCount = 0;
  int m_rate = 44100;
  ALenum m_format = AL_FORMAT_STEREO16;
  uint8_t (*m_commands)[16] = nullptr;
  Mutex* m_pLock = nullptr;
  CThread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_suspendAck{false};
  bool m_automaticSlot = false;
  bool m_stopRequest = false, m_startRequest = false, m_pauseRequest = false, m_resumeRequest = false;
  bool m_loop = false;
  bool m_playing = false;
  void* m_mixMemory = nullptr;
  int16_t* m_halves[2] = {nullptr, nullptr};
  ALuint m_buffers[2] = {0, 0};
  ALuint m_source = 0;
  bool m_hasSource = false;
  int m_nextHalf = 0;
  int m_streams = 0;  // channels taking part since the last start (thread only)
};
