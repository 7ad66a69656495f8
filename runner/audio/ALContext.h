// The records of the mixing layer: buffers (pointers at sample data, never copies), sources with
// their parameters, state and buffer queue, and the context that owns them, the listener and the
// "ALC" mutex. Internal to runner/audio; the rest of the runner uses QZOpenAL.h.
//
// Every field here is read and written under the context mutex, by the main thread's entry points,
// the streaming threads and the mixer. The current-context pointer is read by the mixing thread
// without the lock: shut-down clears it before destroying the context.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "audio/QZOpenAL.h"

class Mutex;
struct ALsource;

// Per-block mixing parameters of a source: one gain per output speaker (in the order of the
// device's speaker map) and the Doppler pitch factor.
struct SMixingParams {
  float gains[9];
  float pitchFactor;
};

struct ALbuffer {
  ALbuffer* next = nullptr;  // context's buffer list
  ALbuffer* prev = nullptr;
  ALbuffer* queueNext = nullptr;  // queue of the source it is queued on
  ALbuffer* queuePrev = nullptr;
  const void* data = nullptr;  // caller's memory (owned only with kOwnsData)
  int32_t size = 0;
  ALenum format = 0;
  int32_t rate = 0;
  uint32_t loopStart = 0;  // frames
  uint32_t loopEnd = 0;    // frames: size / bytes per frame
  uint32_t flags = 0;
  ALuint id = 0;
  char* debugName = nullptr;  // null reads as "test"
  // Who holds the buffer: the source whose queue it is in, and how many sources have it as their
  // current buffer. A held buffer can be neither deleted nor refilled, so the mixer never reads
  // memory that was given back.
  ALsource* queuedOn = nullptr;
  int32_t currentRefs = 0;
  uint8_t channels = 0;
  uint8_t bytesPerSample = 0;

  static constexpr uint32_t kOwnsData = 1;
  bool InUse() const { return queuedOn != nullptr || currentRefs > 0; }
};

struct ALsource {
  ALsource* next = nullptr;  // context's source list
  ALsource* prev = nullptr;
  ALbuffer* queueFirst = nullptr;
  ALbuffer* queueLast = nullptr;
  int32_t buffersQueued = 0;
  int32_t buffersProcessed = 0;
  ALuint listenerMask = 1;
  ALuint id = 0;
  ALint state = AL_INITIAL;
  bool justStarted = false;
  bool nonSpatial = false;
  bool live = false;  // in the source list (false while recycled)
  SMixingParams current{};
  int64_t playTimestamp = 0;
  int32_t lateStartFrames = 0;
  float pitch = 1.0f;
  float lastGain = 1.0f;  // the gain the mixer applied last
  float gain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = 3.402823466e+38f;
  float rolloffFactor = 1.0f;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  bool sourceRelative = false;
  bool looping = false;
  ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t playPosition = 0;  // frames into the current buffer
  uint32_t playFraction = 0;  // 14 fraction bits
  float dopplerFactor = 1.0f;
  ALbuffer* currentBuffer = nullptr;
  ALenum sourceType = AL_UNDETERMINED;
  float effectivePitch = 1.0f;  // Doppler factor of the last mixed block

  // Target gains and pitch factor for this block (mixing arithmetic, ALSourceParams.cpp).
  void calcSourceParams(ALCcontext* context, ALCdevice* device, float gain, SMixingParams* params, bool pan);

  // Makes buffer (or none) current, keeping the buffers' holder counts.
  void SetCurrentBuffer(ALbuffer* buffer);
  // The buffer after the current one in this source's queue, or null.
  ALbuffer* NextQueued() const;
  // Seconds and frames into the current buffer (0 unless playing or paused).
  float GetSecondsOffset() const;
  uint32_t GetSampleOffset() const;
  // Sets the play position from an offset parameter (seconds, frames; bytes do nothing).
  void SetOffset(ALenum param, float value);
};

struct ALCcontext_struct {
  explicit ALCcontext_struct(ALCdevice* dev);
  ~ALCcontext_struct();

  ALenum lastError = AL_NO_ERROR;
  ALenum distanceModel = 0;
  float listenerPosition[3] = {0, 0, 0};
  float listenerVelocity[3] = {0, 0, 0};
  float listenerUp[3] = {0, 1, 0};
  float listenerForward[3] = {0, 0, -1};
  float listenerGain = 1.0f;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  ALuint listenerMask = 1;
  Mutex* mutex = nullptr;  // "ALC", recursive
  ALsource* sourceFirst = nullptr;
  ALsource* sourceLast = nullptr;
  ALuint nextSourceId = 1;
  ALsource* recycled = nullptr;  // singly linked through next
  ALbuffer* bufferFirst = nullptr;
  ALbuffer* bufferLast = nullptr;
  ALuint nextBufferId = 1;
  ALCdevice* device = nullptr;
  // Lookup by id: sources by index id - 1 (every source ever made; deleted ones are recycled with
  // their ids), buffers by id in a map (buffer ids are never reused, so the map drops deleted ones).
  std::vector<ALsource*> sourcesById;
  std::unordered_map<ALuint, ALbuffer*> buffersById;

  ALsource* FindSource(ALuint id) const;  // a live source, or null
  ALbuffer* FindBuffer(ALuint id) const;
};

extern std::atomic<ALCcontext*> g_pCurrentContext;
extern std::atomic<ALenum> g_ALError;

// Stores error in the context and as the pending error; returns the context's previous error.
ALenum alSetError(ALCcontext* context, ALenum error);

// Scoped hold of the current context's mutex; context() is null without a current context.
class ALContextLock {
 public:
  ALContextLock();
  ~ALContextLock();
  ALContextLock(const ALContextLock&) = delete;
  ALContextLock& operator=(const ALContextLock&) = delete;
  ALCcontext* context() const { return m_pContext; }

 private:
  ALCcontext* m_pContext;
};

// Runs body(context) under the context mutex when a context is current.
template <typename Body>
void WithCurrentContext(Body body) {
  ALContextLock lock;
  if (lock.context() != nullptr) body(lock.context());
}

// The fixed-point step (14 fraction bits) by which a source moves through its current buffer per
// output frame: buffer rate times (effective pitch times pitch) over the output rate.
uint32_t SourceStep(const ALsource* source, const ALbuffer* buffer, uint32_t outputRate);
