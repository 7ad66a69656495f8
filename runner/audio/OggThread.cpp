// Streaming workers (OggThread.h): the pass that starts, seeks, stops and refills streams, its
// thread (or its polling from the audio tick), and the requests the main thread posts.
#include "audio/OggThread.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/OggChannel.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/Timing.h"

std::atomic<bool> g_bOggSuspendRequest{false};
std::atomic<bool> g_bOggMainThreadPolling{false};
int g_OggThreadStartFailure = 0;

namespace {

// Reads the worker from the user data of the thread it receives and runs its passes until one
// reports the quit request; returning then ends the thread.
void* OggThreadBody(void* arg) {
  Ogg_RunPasses([](void* worker) { return static_cast<COggThread*>(worker)->Pass(); },
                static_cast<CThread*>(arg)->m_pUserData);
  return nullptr;
}

}  // namespace

// The test hook fails the start before any thread is created. A failed Start that left no result
// code is reported as -1, so a caller never sees 0 for a failure.
int Ogg_StartThread(CThread* thread, void* (*body)(void*), void* data, const char* name, CThread::ePriority priority) {
  if (g_OggThreadStartFailure != 0) {
    thread->m_nCreateResult = g_OggThreadStartFailure;
    return g_OggThreadStartFailure;
  }
  if (thread->Start(body, data, const_cast<char*>(name), priority)) return 0;
  return thread->m_nCreateResult != 0 ? thread->m_nCreateResult : -1;
}

// Timing_Time counts microseconds, so the division truncates to whole milliseconds. The sleep tops
// each pass up to about 16 ms: a 5 ms pass sleeps 11 ms, a 15.9 ms pass counts as 15 and sleeps 1
// ms, and a pass of 16 ms or more is followed at once by the next.
void Ogg_RunPasses(bool (*pass)(void*), void* object) {
  for (;;) {
    int64_t start = Timing_Time();
    if (pass(object)) break;
    int64_t ms = (Timing_Time() - start) / 1000;
    if (ms <= 15) CThread::Sleep(16 - static_cast<int>(ms));
  }
}

// The count is read once, then the buffers come off one at a time; their ids are dropped.
void Ogg_UnqueueAll(ALuint source) {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

// The message is first cut to the 255 characters the line holds, then appended only as far as the
// 2048-byte text has room; pending is set even when nothing more fits.
void OggErrorText::Append(const char* format, va_list args) {
  char line[256];
  std::vsnprintf(line, sizeof line, format, args);
  pending = true;
  size_t used = std::strlen(text);
  std::snprintf(text + used, sizeof text - used, "%s", line);
}

// Callers hold the channel lock; clearing the text lets the next message start at the beginning.
void OggErrorText::Show(int index) {
  if (!pending) return;
  if (index >= 0) dbg_csol->Output("ThreadIndex:(%d): ", index);
  dbg_csol->Output("%s", text);
  text[0] = '\0';
  pending = false;
}

COggThread::COggThread() { m_thread.m_pTermMutex = new Mutex("TermMutex"); }

// Only a worker whose Create succeeded has channels and a lock to give back.
COggThread::~COggThread() {
  if (m_created) Quit();
  delete m_thread.m_pTermMutex;
}

bool COggThread::Create(int index, int stride, int channels) {
  // The last channel's source must exist: index 1, stride 4 and 3 channels use sources 1, 5 and 9,
  // so 9 must be below g_NumSources. On false nothing is allocated.
  if (channels <= 0 || index + stride * (channels - 1) >= g_NumSources || g_pAudioSources == nullptr) return false;
  m_channels = new SOggChannel[static_cast<size_t>(channels)];
  m_numChannels = channels;
  for (int j = 0; j < channels; ++j) {
    m_channels[j].sourceIndex = index + stride * j;
    m_channels[j].Init(g_pAudioSources[index + stride * j]);
  }
  // One zero-filled 16-byte row per channel; Pass uses only the first byte of each row, as that
  // channel's command snapshot.
  m_commands = new uint8_t[static_cast<size_t>(channels)][16]();
  m_pLock = new Mutex("OggMutex");
  m_quit = false;
  m_error = OggErrorText();
  m_index = index;
  m_created = true;
  // Channels, command rows and lock are all set up before the thread starts, since its first pass
  // uses them at once. A failed start still returns true: the worker is then run by Tick.
  int result = Ogg_StartThread(&m_thread, OggThreadBody, this, "OggThread", CThread::eNormal);
  m_threadStarted = result == 0;
  if (!m_threadStarted) {
    dbg_csol->Output("Error %d creating ogg thread, swapping to main thread polling\n", result);
    g_bOggMainThreadPolling = true;
  }
  return true;
}

// Replaces any command still pending for the channel, so an earlier stop or seek not yet taken by
// a pass is dropped. A seek is requested only for a start position above zero. Sound and voice are
// dereferenced, so neither may be null.
void COggThread::Play_Sound(int channel, cAudio_Sound* sound, CNoise* voice) {
  if (channel < 0 || channel >= m_numChannels) return;
  SOggChannel* c = &m_channels[channel];
  Mutex_AutoLock lock(m_pLock);
  uint8_t command = kOggStart;
  if (voice->m_bLoop) command |= kOggLoop;
  if (sound->m_startPosition > 0.0f) command |= kOggSeek;
  c->command = command;
  c->listenerMask = voice->m_listenerMask;
  c->seekSeconds = sound->m_startPosition;
  c->pendingSound = sound;
  c->pendingVoice = voice;
  c->active = true;
  c->buffersPlayed = 0;
  alBufferDebugName(c->buffers[0], sound->m_pFileName);
  alBufferDebugName(c->buffers[1], sound->m_pFileName);
}

// Works only on a start still waiting for a pass; once a pass has taken the command, the byte is 0
// and nothing changes. Start later pauses the new stream when the flag is set.
void COggThread::PauseResume_Sound(int channel, bool pause) {
  if (channel < 0 || channel >= m_numChannels) return;
  Mutex_AutoLock lock(m_pLock);
  SOggChannel* c = &m_channels[channel];
  if ((c->command & kOggStart) == 0) return;
  c->command = static_cast<uint8_t>(pause ? c->command | kOggPaused : c->command & ~kOggPaused);
}

// Overwrites the whole command, so a pending start or seek is dropped.
void COggThread::Stop_Sound(int channel) {
  if (channel < 0 || channel >= m_numChannels) return;
  Mutex_AutoLock lock(m_pLock);
  m_channels[channel].command = kOggStop;
}

// Adds to whatever is pending; the next pass turns the seconds into milliseconds, truncating
// (1.2345 s becomes 1234 ms).
void COggThread::Seek_Sound(int channel, float seconds) {
  if (channel < 0 || channel >= m_numChannels) return;
  Mutex_AutoLock lock(m_pLock);
  m_channels[channel].command |= kOggSeek;
  m_channels[channel].seekSeconds = seconds;
}

// Takes the channel lock; the worker steps that log (Fill, Start) run outside Pass's locked
// sections.
void COggThread::LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Mutex_AutoLock lock(m_pLock);
  m_error.Append(format, args);
  va_end(args);
}

void COggThread::ShowError() {
  Mutex_AutoLock lock(m_pLock);
  m_error.Show(-1);
}

void COggThread::Tick() {
  if (!m_created) return;
  Mutex_AutoLock lock(m_pLock);
  m_error.Show(m_index);
  // Only a worker without a thread of its own is run from here: a worker whose thread runs must
  // never have two passes at once.
  if (m_threadStarted) return;
  // m_lastPoll starts at 0, so the first tick polls. A pass runs once at least 16 whole
  // milliseconds have gone by: 15,999 µs counts as 15 and waits, 16,000 µs polls.
  int64_t now = Timing_Time();
  if ((now - m_lastPoll) / 1000 > 15) {
    m_lastPoll = now;
    Pass();
  }
}

void COggThread::Suspend() {
  // The caller sets g_bOggSuspendRequest first. This spins in 1 ms sleeps until a pass stores the
  // acknowledgement, or until the thread no longer runs. A polled worker returns at once.
  if (!m_created || !m_threadStarted) return;
  while (!m_suspendAck.load() && m_thread.m_bRunning.load()) CThread::Sleep(1);
  dbg_csol->Output("Ogg thread %d suspended\n", m_index);
}

void COggThread::Quit() {
  if (!m_created) return;
  // The thread's next pass sees m_quit, releases every channel and returns true, which ends its
  // loop. The wait must finish before CleanUp frees the channels and lock that the thread uses.
  if (m_threadStarted) {
    {
      Mutex_AutoLock lock(m_pLock);
      m_quit = true;
    }
    WaitForThreadExit();
  } else {
    Mutex_AutoLock lock(m_pLock);
    for (int i = 0; i < m_numChannels; ++i) {
      if (m_channels[i].state != kOggIdle) Release(&m_channels[i]);
      m_channels[i].active = false;
    }
  }
  CleanUp();
}

// m_thread and its termination mutex stay; the destructor frees the mutex.
void COggThread::CleanUp() {
  delete[] m_channels;
  m_channels = nullptr;
  m_numChannels = 0;
  delete[] m_commands;
  m_commands = nullptr;
  delete m_pLock;
  m_pLock = nullptr;
  m_created = false;
  m_threadStarted = false;
}

void COggThread::WaitForThreadExit() { m_thread.WaitForExit(); }

void COggThread::Release(SOggChannel* c) {
  // The source is stopped first, so every queued buffer counts as processed and can be unqueued.
  alSourceStop(c->source);
  Ogg_UnqueueAll(c->source);
  c->Clear();
  c->state = kOggIdle;
  c->buffersPlayed = 0;
}

void COggThread::ClearActive(SOggChannel* c) {
  // Locked because the main thread writes active in Play_Sound.
  Mutex_AutoLock lock(m_pLock);
  c->active = false;
}

int COggThread::Fill(SOggChannel* c, unsigned buffer, bool looping) {
  // The two halves are used in turn, so the upload from one half is done before that half is read
  // into again. A read error is treated like the end of the stream: it returns 0 and nothing is
  // uploaded.
  char* half = c->halves[c->nextHalf];
  int rewindError = 0;
  int n = c->Read(half, kOggHalf, looping, &rewindError);
  if (rewindError != 0) {
    // The stream cannot go round again (its file changed under it, say): it plays out what it has.
    LogError("ov_raw_seek error %d\n", rewindError);
    if (c->state == kOggLooping) c->state = kOggDraining;
  }
  if (n < 0) {
    LogError("ov_read error: %d\n", n);
    n = 0;
  }
  if (n > 0) alBufferData(buffer, c->Format(), half, n, c->rate);
  c->nextHalf ^= 1;
  return n;
}

void COggThread::Restart(SOggChannel* c, bool looping) {
  c->nextHalf = 0;
  // An empty first buffer means the stream has nothing to play. The channel is released (closing
  // what Start opened) and marked inactive.
  if (Fill(c, c->buffers[0], looping) <= 0) {
    if (c->state != kOggIdle) Release(c);
    ClearActive(c);
    return;
  }
  int second = Fill(c, c->buffers[1], looping);
  alSourceQueueBuffers(c->source, 1, &c->buffers[0]);
  // A short sound may fill only the first buffer; then only that one is queued.
  if (second > 0) alSourceQueueBuffers(c->source, 1, &c->buffers[1]);
  alcSetListenerMask(c->listenerMask);
  alSourcePlay(c->source);
}

void COggThread::Start(SOggChannel* c, uint8_t command) {
  // seekMs was taken from seekSeconds by the current pass.
  int seek = (command & kOggSeek) != 0 ? c->seekMs : 0;
  char why[300];
  if (!c->Open(why, sizeof why)) {
    LogError("%s", why);
    ClearActive(c);
    return;
  }
  c->state = (command & kOggLoop) != 0 ? kOggLooping : kOggPlaying;
  c->buffersPlayed = 0;
  // Removing any static buffer lets the source take a buffer queue. Source looping stays off
  // because looping is done by reading the stream round again in Fill.
  alSourcei(c->source, AL_BUFFER, 0);
  if (ALenum error = alGetError()) LogError("AL Error %x detaching buffer", error);
  alSourcei(c->source, AL_LOOPING, 0);
  if (ALenum error = alGetError()) LogError("AL Error %x set looping to false", error);
  if (seek > 0) Ogg_TimeSeekMs(&c->file, seek);
  Restart(c, c->state == kOggLooping);
  // A pause that came while the start was pending: the stream starts paused.
  if ((command & kOggPaused) != 0 && c->state != kOggIdle) alSourcePause(c->source);
}

void COggThread::SeekPlaying(SOggChannel* c, bool looping) {
  ALint before = AL_INITIAL;
  // The paused state is remembered so that a seek made while paused stays paused.
  alGetSourcei(c->source, AL_SOURCE_STATE, &before);
  alSourceStop(c->source);
  Ogg_UnqueueAll(c->source);
  c->buffersPlayed = 0;
  Ogg_TimeSeekMs(&c->file, c->seekMs);
  c->state = looping ? kOggLooping : kOggPlaying;
  Restart(c, looping);
  // Restart released the channel: nothing was left to play at the new position.
  if (c->state == kOggIdle) return;
  alSourcef(c->source, AL_SAMPLE_OFFSET, 0.0f);
  if (before == AL_PAUSED) alSourcePause(c->source);
}

void COggThread::Refill(SOggChannel* c) {
  ALint processed = 0;
  // Each finished buffer is counted, then refilled and queued again. A fill of 0 bytes (end of a
  // non-looping stream, or a read error) starts draining. For example, with 2 processed buffers
  // where the second fill is empty, the first is queued again and the second is left off.
  alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint k = 0; k < processed; ++k) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(c->source, 1, &buffer);
    ++c->buffersPlayed;
    if (c->state == kOggDraining) continue;
    if (Fill(c, buffer, c->state == kOggLooping) > 0) alSourceQueueBuffers(c->source, 1, &buffer);
    else c->state = kOggDraining;
  }
  ALint state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  if (state != AL_STOPPED) return;
  // A drained stream that has stopped has finished.
  if (c->state == kOggDraining) {
    Release(c);
    ClearActive(c);
    return;
  }
  // The source ran dry before its refill: play on.
  alcSetListenerMask(c->listenerMask);
  alSourcePlay(c->source);
}

bool COggThread::Pass() {
  // While suspended, a pass touches no channel; the acknowledgement is stored on every pass so
  // Suspend can see it, and is cleared once the request is lifted.
  const bool suspended = g_bOggSuspendRequest.load();
  m_suspendAck = suspended;
  if (suspended) return false;
  bool quit;
  {
    // Each command is moved into its snapshot and cleared under the lock, so a request posted
    // during the rest of the pass waits for the next one.
    Mutex_AutoLock lock(m_pLock);
    quit = m_quit;
    for (int i = 0; i < m_numChannels; ++i) {
      SOggChannel* c = &m_channels[i];
      m_commands[i][0] = c->command;
      c->command = 0;
      c->activeSound = c->pendingSound;
      c->activeVoice = c->pendingVoice;
      c->seekMs = static_cast<int32_t>(c->seekSeconds * 1000.0f);
    }
  }
  if (quit) {
    Mutex_AutoLock lock(m_pLock);
    for (int i = 0; i < m_numChannels; ++i) {
      if (m_channels[i].state != kOggIdle) Release(&m_channels[i]);
      m_channels[i].active = false;
    }
    return true;
  }
  for (int i = 0; i < m_numChannels; ++i) {
    SOggChannel* c = &m_channels[i];
    const uint8_t command = m_commands[i][0];
    // A command on an idle channel still matters: a start opens it and a stop marks it inactive. A
    // seek or pause alone on an idle channel does nothing.
    if (command == 0 && c->state == kOggIdle) continue;
    const bool start = (command & kOggStart) != 0;
    // A stop replaced by nothing but a later seek still stops.
    const bool stop = !start && (command & kOggStop) != 0;
    // A start replaces whatever the channel was playing.
    if ((start || stop) && c->state != kOggIdle) Release(c);
    if (stop) ClearActive(c);
    // A start that also carries a seek is handled inside Start, not here.
    if (!start && !stop && (command & kOggSeek) != 0 && c->state != kOggIdle) SeekPlaying(c, c->state == kOggLooping);
    if (start) Start(c, command);
    if (c->state != kOggIdle) Refill(c);
  }
  return false;
}
