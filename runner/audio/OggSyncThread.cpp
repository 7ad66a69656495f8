// Sync groups (OggSyncThread.h): the group thread's pass (start, stop, refills, pause and resume),
// decoding each stem into its half and summing it with a gain ramp, and the main thread's requests.
#include "audio/OggSyncThread.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/OggChannel.h"
#include "audio/OggThread.h"
#include "core/Console.h"
#include "core/Timing.h"

namespace {

constexpr int kHalfBytes = kOggHalf;
constexpr int kHalfSamples = kOggHalf / 2;

// The thread's entry: Ogg_RunPasses gets the group's Pass, with the group taken from the thread's
// user data.
void* SyncThreadBody(void* arg) {
  Ogg_RunPasses([](void* group) { return static_cast<COggSyncThread*>(group)->Pass(); },
                static_cast<CThread*>(arg)->m_pUserData);
  return nullptr;
}

float SoundGain(const SOggChannel* channel) {
  return channel->activeSound != nullptr ? channel->activeSound->m_gain : 0.0f;
}

}  // namespace

COggSyncThread::COggSyncThread() { m_thread.m_pTermMutex = new Mutex("TermMutex"); }

COggSyncThread::~COggSyncThread() {
  Quit();
  delete m_thread.m_pTermMutex;
}

// stride is not used. The mix memory is over-allocated by 127 bytes so the halves start on a
// 128-byte boundary. The source starts at gain 0, and StartPlaying raises it to 1 once both
// buffers are queued. If the thread cannot start, CleanUp releases everything made here.
bool COggSyncThread::Create(int index, int /*stride*/, int channels, bool ownSource) {
  m_numChannels = channels;
  m_channels = new SOggChannel[static_cast<size_t>(channels)];
  m_giveUp = m_quit = m_threadStarted = false;
  m_index = index;
  if (ownSource) {
    m_mixMemory = std::malloc(2 * kHalfBytes + 127);
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_mixMemory) + 127) & ~static_cast<uintptr_t>(127);
    m_halves[0] = reinterpret_cast<int16_t*>(aligned);
    m_halves[1] = m_halves[0] + kHalfSamples;
    alGenSources(1, &m_source);
    alSourcef(m_source, AL_GAIN, 0.0f);
    alSourcei(m_source, AL_SOURCE_DISTANCE_MODEL, 0);
    alSourcei(m_source, AL_SOURCE_NON_SPATIAL, 1);
    alGenBuffers(2, m_buffers);
    m_hasSource = true;
    m_nextHalf = 0;
    for (int i = 0; i < channels; ++i) m_channels[i].Init(0);
  }
  m_commands = new uint8_t[static_cast<size_t>(channels)][16]();
  m_pLock = new Mutex("OggMutex");
  m_running = true;
  int result = Ogg_StartThread(&m_thread, SyncThreadBody, this, "Ogg Sync Thread", CThread::eLowest);
  if (result != 0) {
    m_running = false;
    dbg_csol->Output("Error %d creating ogg thread\n", result);
    CleanUp();
    return false;
  }
  m_threadStarted = true;
  return true;
}

// With automatic slots the slot is the count of sounds added so far; a full group writes
// m_numChannels to *slot and adds nothing, so 4 channels with 4 added give slot 4 and the message.
// The thread takes the request on its next pass, when pendingSound becomes activeSound.
void COggSyncThread::Play_Sound(int* slot, cAudio_Sound* sound) {
  if (m_automaticSlot) {
    *slot = m_soundsAdded;
    if (m_soundsAdded >= m_numChannels) {
      dbg_csol->Output("Too many sounds added to sync group, not adding this one.\n");
      return;
    }
    ++m_soundsAdded;
  }
  if (*slot < 0 || *slot >= m_numChannels) return;
  Mutex_AutoLock lock(m_pLock);
  SOggChannel* c = &m_channels[*slot];
  c->listenerMask = 1;
  c->buffersPlayed = 0;
  c->seekSeconds = 0.0f;
  c->pendingSound = sound;
  c->active = true;
  c->command = kOggStart;
}

void COggSyncThread::StartSyncGroup() {
  Mutex_AutoLock lock(m_pLock);
  // Does nothing while m_soundsAdded is 0, leaving m_playing as it was.
  if (m_soundsAdded <= 0) return;
  m_startRequest = true;
  m_playing = true;
}

void COggSyncThread::StopSyncGroup() {
  Mutex_AutoLock lock(m_pLock);
  m_stopRequest = true;
  m_playing = false;
}

void COggSyncThread::PauseSyncGroup() {
  Mutex_AutoLock lock(m_pLock);
  m_pauseRequest = true;
}

void COggSyncThread::ResumeSyncGroup() {
  Mutex_AutoLock lock(m_pLock);
  m_resumeRequest = true;
}

bool COggSyncThread::IsPlaying() {
  Mutex_AutoLock lock(m_pLock);
  return m_playing;
}

// Track frames plus the source's sample offset, over the rate of slot 0's sound (read from its
// stream when unknown, 44100 otherwise). Example: 88200 frames plus an offset of 4410 at 44100 Hz
// give 2.1 s.
float COggSyncThread::TrackPosition() {
  int64_t frames;
  {
    Mutex_AutoLock lock(m_pLock);
    frames = m_trackPosition;
  }
  ALint offset = 0;
  alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
  cAudio_Sound* first = m_channels[0].pendingSound;
  int rate = 44100;
  if (first != nullptr) {
    if (first->m_sampleRate <= 0) {
      Ogg_ResolvePath(first);
      GetStreamInfo(first);
    }
    if (first->m_sampleRate > 0) rate = first->m_sampleRate;
  }
  return static_cast<float>(frames + offset) / static_cast<float>(rate);
}

int64_t COggSyncThread::TrackFrames() {
  Mutex_AutoLock lock(m_pLock);
  return m_trackPosition;
}

bool COggSyncThread::Tick() {
  Mutex_AutoLock lock(m_pLock);
  m_error.Show(m_index);
  return m_giveUp;
}

// Does nothing when the thread never started. The thread is waited for before the remaining errors
// are printed and the memory is freed, so it never sees freed channels.
void COggSyncThread::Quit() {
  if (!m_threadStarted) return;
  {
    Mutex_AutoLock lock(m_pLock);
    m_quit = true;
  }
  m_thread.WaitForExit();
  m_error.Show(-1);
  CleanUp();
}

// Polls every millisecond until the thread has acknowledged the suspend request or has stopped
// running.
void COggSyncThread::Suspend() {
  if (!m_threadStarted) return;
  while (!m_suspendAck.load() && m_running.load()) CThread::Sleep(1);
  dbg_csol->Output("Ogg thread %d suspended\n", m_index);
}

void COggSyncThread::CleanUp() {
  if (m_hasSource) {
    alSourceStop(m_source);
    Ogg_UnqueueAll(m_source);
    alDeleteBuffers(2, m_buffers);
    alDeleteSources(1, &m_source);
    m_hasSource = false;
  }
  delete m_pLock;
  m_pLock = nullptr;
  delete[] m_channels;
  m_channels = nullptr;
  delete[] m_commands;
  m_commands = nullptr;
  std::free(m_mixMemory);
  m_mixMemory = nullptr;
  m_halves[0] = m_halves[1] = nullptr;
  m_threadStarted = false;
}

void COggSyncThread::LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Mutex_AutoLock lock(m_pLock);
  m_error.Append(format, args);
  va_end(args);
}

// Adds into the half at m_nextHalf rather than overwriting it, so the half must be zeroed before
// the first stem. The gain goes linearly from g0 towards g1: with m = 8192, g0 = 0 and g1 = 1,
// sample 4096 gets 0.5. Sums are clamped to ±32767.
void COggSyncThread::MixData(const int16_t* samples, int bytes, float g0, float g1) {
  int16_t* out = m_halves[m_nextHalf];
  const int m = bytes / 2;
  for (int k = 0; k < m && k < kHalfSamples; ++k) {
    float gain = g0 + (g1 - g0) * static_cast<float>(k) / static_cast<float>(m);
    float value = static_cast<float>(samples[k]) * gain + static_cast<float>(out[k]);
    int v = static_cast<int>(value);
    out[k] = static_cast<int16_t>(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
  }
}

// When none of the added channels is still active, a stop is posted for the thread's next pass.
void COggSyncThread::UpdatePlayingState() {
  Mutex_AutoLock lock(m_pLock);
  bool any = false;
  for (int i = 0; i < m_soundsAdded && i < m_numChannels; ++i) any = any || m_channels[i].active;
  m_playing = any;
  if (!any) {
    m_stopRequest = true;
    m_playing = false;
  }
}

// The track position is the furthest channel position, capped by the longest stream: positions
// 1000 and 6000 with lengths 3000 and 5000 give 5000.
void COggSyncThread::UpdateSyncPos() {
  Mutex_AutoLock lock(m_pLock);
  int64_t furthest = 0, longest = 0;
  for (int i = 0; i < m_soundsAdded && i < m_numChannels; ++i) {
    if (m_channels[i].syncPosition > furthest) furthest = m_channels[i].syncPosition;
    if (m_channels[i].streamLength > longest) longest = m_channels[i].streamLength;
  }
  m_trackPosition = furthest < longest ? furthest : longest;
}

// The decoder is closed outside the lock; only active, which the main thread reads, is cleared
// under it.
void COggSyncThread::EndChannel(SOggChannel* c) {
  c->Clear();
  c->state = kOggIdle;
  c->buffersPlayed = 0;
  Mutex_AutoLock lock(m_pLock);
  c->active = false;
}

// Decodes one half's worth into the channel's own half and mixes it with a ramp from the previous
// gain to the current one. Returns the bytes decoded; 0 means the stream ended or failed.
int COggSyncThread::DecodeAndAdd(SOggChannel* c) {
  char* half = c->halves[c->nextHalf];
  const int wanted = c->FrameAligned(kHalfBytes);
  int got = 0;
  bool rewound = false;
  while (got < wanted) {
    int section = 0;
    long n = Ogg_Read(&c->file, half + got, wanted - got, &section);
    if (n < 0) {
      LogError("ov_read error: %d\n", static_cast<int>(n));
      return 0;
    }
    if (n > 0) {
      got += static_cast<int>(n);
      rewound = false;
      continue;
    }
    // An empty stream would rewind for ever.
    if (!m_loop || rewound || c->streamLength <= 0) break;
    // When the decoder position equals the stream length, the modulo gives 0, so this rewinds to
    // the start.
    int result = ov_pcm_seek(&c->file, ov_pcm_tell(&c->file) % c->streamLength);
    if (result != 0) {
      LogError("ov_pcm_seek error %d\n", result);
      break;
    }
    rewound = true;
  }
  const float gain = SoundGain(c);
  MixData(reinterpret_cast<const int16_t*>(half), got, c->previousGain, gain);
  c->previousGain = gain;
  // The position advances in frames, so 16384 bytes of stereo are 4096 frames; looping wraps it
  // within the stream length.
  c->syncPosition += got / (c->channels * 2);
  if (m_loop && c->streamLength > 0) c->syncPosition %= c->streamLength;
  c->nextHalf ^= 1;
  return got;
}

// Channels below 0.01 gain both before and now are skipped, so they neither decode nor advance.
// Any other channel whose decoder has drifted from its sync position is moved back to it, if that
// position lies within the stream, before one half is decoded and added.
void COggSyncThread::MixAll() {
  for (int i = 0; i < m_streams; ++i) {
    SOggChannel* c = &m_channels[i];
    bool active;
    {
      Mutex_AutoLock lock(m_pLock);
      active = c->active;
    }
    if (!active || !c->open || (c->previousGain < 0.01f && SoundGain(c) < 0.01f)) continue;
    ++c->buffersPlayed;
    if (ov_pcm_tell(&c->file) != c->syncPosition && c->syncPosition <= c->streamLength) {
      ov_pcm_seek(&c->file, c->syncPosition);
    }
    if (DecodeAndAdd(c) == 0) EndChannel(c);
  }
  UpdateSyncPos();
  UpdatePlayingState();
}

// Zeroes both contiguous halves, counts streams up to the last slot with a sound and resets every
// position. Each stream is opened and its first half decoded into half 0; one that fails to open
// gives up the whole group. Format and rate come from slot 0. Half 0 fills buffer 0, half 1 is
// mixed at once for buffer 1, and both are queued before playing.
void COggSyncThread::StartPlaying() {
  std::memset(m_halves[0], 0, 2 * kHalfBytes);
  m_streams = 0;
  for (int i = 0; i < m_numChannels; ++i) {
    if (m_channels[i].activeSound != nullptr) m_streams = i + 1;
  }
  {
    Mutex_AutoLock lock(m_pLock);
    for (int i = 0; i < m_soundsAdded && i < m_numChannels; ++i) m_channels[i].syncPosition = 0;
    m_trackPosition = 0;
  }
  m_nextHalf = 0;
  for (int i = 0; i < m_streams; ++i) {
    SOggChannel* c = &m_channels[i];
    if (c->activeSound == nullptr) continue;
    c->Clear();
    c->previousGain = SoundGain(c);
    char why[300];
    if (!c->Open(why, sizeof why)) {
      LogError("failed to open stream file!");
      Mutex_AutoLock lock(m_pLock);
      m_giveUp = true;
      return;
    }
    {
      Mutex_AutoLock lock(m_pLock);
      c->active = true;
    }
    c->state = m_loop ? kOggLooping : kOggPlaying;
    c->buffersPlayed = 0;
    c->streamLength = ov_pcm_total(&c->file, -1);
    if (SoundGain(c) >= 0.01f && DecodeAndAdd(c) == 0) EndChannel(c);
  }
  m_format = m_channels[0].channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  m_rate = m_channels[0].rate > 0 ? m_channels[0].rate : 44100;
  UpdateSyncPos();
  UpdatePlayingState();
  alBufferData(m_buffers[0], m_format, m_halves[0], kHalfBytes, m_rate);
  m_nextHalf = 1;
  MixAll();
  alBufferData(m_buffers[1], m_format, m_halves[1], kHalfBytes, m_rate);
  alSourceQueueBuffers(m_source, 2, m_buffers);
  alSourcePlay(m_source);
  alSourcef(m_source, AL_GAIN, 1.0f);
  m_nextHalf = 0;
}

// Each processed buffer is unqueued, its half zeroed and remixed from every stream, then queued
// again, so the two buffers alternate. A source that ran dry and stopped is restarted and counted
// in m_restartCount.
void COggSyncThread::Refill(ALint state) {
  ALint processed = 0;
  alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint k = 0; k < processed; ++k) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(m_source, 1, &buffer);
    std::memset(m_halves[m_nextHalf], 0, kHalfBytes);
    MixAll();
    alBufferData(buffer, m_format, m_halves[m_nextHalf], kHalfBytes, m_rate);
    m_nextHalf ^= 1;
    alSourceQueueBuffers(m_source, 1, &buffer);
  }
  if (state == AL_STOPPED) {
    alSourcePlay(m_source);
    ++m_restartCount;
  }
}

// The suspend check comes first and is acknowledged through m_suspendAck, so Suspend can return
// while no pass is running.
bool COggSyncThread::Pass() {
  const bool suspended = g_bOggSuspendRequest.load();
  m_suspendAck = suspended;
  if (suspended) return false;
  bool giveUp, quit, stop, start, pause, resume;
  {
    Mutex_AutoLock lock(m_pLock);
    giveUp = m_giveUp;
    quit = m_quit;
    stop = m_stopRequest;
    start = m_startRequest;
    pause = m_pauseRequest;
    resume = m_resumeRequest;
    // Requests are cleared as they are copied, so each one is handled once. Each channel's command
    // moves into m_commands, its pending sound becomes active, and its seek time is taken in
    // milliseconds.
    m_stopRequest = m_startRequest = m_pauseRequest = m_resumeRequest = false;
    for (int i = 0; i < m_numChannels; ++i) {
      SOggChannel* c = &m_channels[i];
      m_commands[i][0] = c->command;
      c->command = 0;
      c->activeSound = c->pendingSound;
      c->seekMs = static_cast<int32_t>(c->seekSeconds * 1000.0f);
    }
  }
  // Giving up or quitting stops the source, ends every busy channel and returns true to end the
  // thread.
  if (giveUp || quit) {
    alSourceStop(m_source);
    Ogg_UnqueueAll(m_source);
    for (int i = 0; i < m_numChannels; ++i) {
      if (m_channels[i].state != kOggIdle) EndChannel(&m_channels[i]);
    }
    UpdatePlayingState();
    m_running = false;
    return true;
  }
  ALint state = AL_INITIAL;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  if (start) {
    // A start while the source is playing is refused, and the rest of the pass is skipped.
    if (state == AL_PLAYING) {
      LogError("OggSyncThread already playing, ignoring new play request\n");
      return false;
    }
    StartPlaying();
    if (m_giveUp) return false;
  }
  if (stop) {
    alSourceStop(m_source);
    Ogg_UnqueueAll(m_source);
    m_streams = 0;
  }
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // A stopped source that still has streams is refilled too, which restarts it; a pause is applied
  // after the refill.
  if (state == AL_PLAYING || (state == AL_STOPPED && m_streams > 0)) {
    Refill(state);
    if (pause) alSourcePause(m_source);
  }
  if (resume) {
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(m_source);
  }
  return false;
}
