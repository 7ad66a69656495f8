// Sources of the mixing layer: generation and recycling, the play state machine, buffer queues and
// the source parameters (QZOpenAL.h). Every entry point holds the context mutex for its whole run.
// Entry points given an id that names no live source do nothing (the getters report 0xA001).
#include <climits>

#include "audio/ALContext.h"

namespace {

// Runs body(context, source) under the lock when the id names a live source.
template <typename Body>
void WithSource(ALuint id, Body body) {
  WithCurrentContext([&](ALCcontext* context) {
    if (ALsource* source = context->FindSource(id)) body(context, source);
  });
}

// Runs body(context, source) under the lock for each id that names a live source.
template <typename Body>
void ForEachSource(ALsizei n, const ALuint* ids, Body body) {
  WithCurrentContext([&](ALCcontext* context) {
    for (ALsizei i = 0; i < n; ++i) {
      if (ALsource* source = context->FindSource(ids[i])) body(context, source);
    }
  });
}

// Appends the source at the tail of the context's live list, setting the head too when the list
// was empty.
void Link(ALCcontext* context, ALsource* source) {
  source->next = nullptr;
  source->prev = context->sourceLast;
  if (context->sourceLast != nullptr) context->sourceLast->next = source;
  else context->sourceFirst = source;
  context->sourceLast = source;
  source->live = true;
}

// Removes the source in constant time, moving the list's head or tail when it sat at an end; its
// own prev and next are left for the caller to reuse.
void Unlink(ALCcontext* context, ALsource* source) {
  if (source->prev != nullptr) source->prev->next = source->next;
  else context->sourceFirst = source->next;
  if (source->next != nullptr) source->next->prev = source->prev;
  else context->sourceLast = source->prev;
  source->live = false;
}

// Takes every buffer off the source's queue.
void ClearQueue(ALsource* source) {
  // Each buffer's next link is saved before its links and owner are cleared, so the walk survives
  // the unlinking.
  ALbuffer* buffer = source->queueFirst;
  while (buffer != nullptr) {
    ALbuffer* next = buffer->queueNext;
    buffer->queueNext = buffer->queuePrev = nullptr;
    buffer->queuedOn = nullptr;
    buffer = next;
  }
  source->queueFirst = source->queueLast = nullptr;
  source->buffersQueued = 0;
  source->buffersProcessed = 0;
}

// Marks the source playing and copies the context's current listener mask onto it; the play
// position is left as it is, so callers decide whether playback resumes or restarts.
void Play(ALCcontext* context, ALsource* source) {
  source->state = AL_PLAYING;
  source->listenerMask = context->listenerMask;
  source->playTimestamp = g_audioTimestamp.load(std::memory_order_relaxed);
  source->justStarted = true;
  source->lateStartFrames = 0;
}

bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// Frames from a float offset, truncated; out-of-range values saturate.
uint32_t FramesFrom(float value) {
  // The negated comparison sends NaN, zero and negatives to 0; for example 2.9 becomes 2 and -4
  // becomes 0.
  if (!(value > 0.0f)) return 0;
  // The constant rounds to 2^32 as a float, so every value below it fits a uint32_t; for example
  // 5e9 saturates to UINT32_MAX.
  if (value >= 4294967295.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

void ALsource::SetCurrentBuffer(ALbuffer* buffer) {
  // Returning early on the same buffer keeps currentRefs from being decremented and then
  // incremented; the count tracks how many sources hold the buffer as current.
  if (currentBuffer == buffer) return;
  if (currentBuffer != nullptr) --currentBuffer->currentRefs;
  currentBuffer = buffer;
  if (buffer != nullptr) ++buffer->currentRefs;
}

ALbuffer* ALsource::NextQueued() const {
  // Queue links are followed only when the current buffer is queued on this source; a buffer
  // attached through AL_BUFFER alone gives null.
  if (currentBuffer == nullptr || currentBuffer->queuedOn != this) return nullptr;
  return currentBuffer->queueNext;
}

float ALsource::GetSecondsOffset() const {
  if ((state != AL_PLAYING && state != AL_PAUSED) || currentBuffer == nullptr) return 0.0f;
  // Frames over the buffer's rate, for example 22050 frames at 44100 Hz gives 0.5 seconds.
  return static_cast<float>(playPosition) / static_cast<float>(currentBuffer->rate);
}

uint32_t ALsource::GetSampleOffset() const {
  if (state != AL_PLAYING && state != AL_PAUSED) return 0;
  return playPosition;
}

void ALsource::SetOffset(ALenum param, float value) {
  if (param == AL_SEC_OFFSET) {
    // Seconds become frames through the current buffer's rate, for example 0.25 at 48000 Hz gives
    // 12000; with no current buffer the call changes nothing.
    if (currentBuffer != nullptr) playPosition = FramesFrom(value * static_cast<float>(currentBuffer->rate));
  } else if (param == AL_SAMPLE_OFFSET) {
    playPosition = FramesFrom(value);
  }
}

// The ids array must hold n entries; a non-positive n writes nothing.
void alGenSources(ALsizei n, ALuint* ids) {
  WithCurrentContext([n, ids](ALCcontext* context) {
    for (ALsizei i = 0; i < n; ++i) {
      // Recycled records are taken first, most recently deleted first, and keep their old id and
      // parameters.
      ALsource* source = context->recycled;
      if (source != nullptr) {
        context->recycled = source->next;
      } else {
        source = new ALsource();
        // Only new records draw a fresh id, so an id is never shared by two records.
        source->id = context->nextSourceId++;
        context->sourcesById.push_back(source);
      }
      Link(context, source);
      ids[i] = source->id;
    }
  });
}

// Ids naming no live source are skipped; an id given twice is handled once, since the first pass
// unlinks it.
void alDeleteSources(ALsizei n, const ALuint* ids) {
  ForEachSource(n, ids, [](ALCcontext* context, ALsource* source) {
    Unlink(context, source);
    // The record keeps its parameters for the next generation, but lets go of its buffers so they
    // can be deleted, and cannot resume playing what it held.
    source->state = AL_STOPPED;
    source->SetCurrentBuffer(nullptr);
    ClearQueue(source);
    // The recycled chain is threaded through next, so prev is cleared and next is pointed at the
    // old chain head.
    source->prev = nullptr;
    source->next = context->recycled;
    context->recycled = source;
  });
}

// Resumes from the stored play position, whatever state the source was in.
void alSourcePlay(ALuint id) { WithSource(id, Play); }

void alSourcePlayv(ALsizei n, const ALuint* ids) {
  ForEachSource(n, ids, [](ALCcontext* context, ALsource* source) {
    // The state has to be read before Play overwrites it: a paused source keeps its position,
    // while any other state restarts from frame 0.
    bool wasPaused = source->state == AL_PAUSED;
    Play(context, source);
    if (!wasPaused) {
      source->playPosition = 0;
      source->playFraction = 0;
    }
  });
}

void alSourcePause(ALuint id) {
  WithSource(id, [](ALCcontext*, ALsource* source) { source->state = AL_PAUSED; });
}

void alSourceStop(ALuint id) {
  WithSource(id, [](ALCcontext*, ALsource* source) {
    source->state = AL_STOPPED;
    // Counting the whole queue as processed lets every queued buffer be unqueued after a stop.
    source->buffersProcessed = source->buffersQueued;
  });
}

void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* buffers) {
  WithSource(id, [n, buffers](ALCcontext* context, ALsource* source) {
    for (ALsizei i = 0; i < n; ++i) {
      ALbuffer* buffer = context->FindBuffer(buffers[i]);
      // Ids naming no buffer are skipped without an error.
      if (buffer == nullptr) continue;
      // A buffer carries the links of one queue only.
      if (buffer->queuedOn != nullptr) {
        alSetError(context, AL_INVALID_VALUE);
        continue;
      }
      buffer->queueNext = nullptr;
      buffer->queuePrev = source->queueLast;
      if (source->queueLast != nullptr) source->queueLast->queueNext = buffer;
      else source->queueFirst = buffer;
      source->queueLast = buffer;
      buffer->queuedOn = source;
      ++source->buffersQueued;
    }
    // The first buffer queued on a source with no current buffer becomes current.
    if (source->currentBuffer == nullptr) source->SetCurrentBuffer(source->queueFirst);
  });
}

void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* buffers) {
  WithSource(id, [n, buffers](ALCcontext* context, ALsource* source) {
    // Only processed buffers can leave, taken from the queue's head; asking for more than are
    // processed, or a negative count, unqueues nothing; zero unqueues nothing without an error.
    if (n < 0 || source->buffersProcessed < n) {
      alSetError(context, AL_INVALID_VALUE);
      return;
    }
    for (ALsizei i = 0; i < n; ++i) {
      ALbuffer* buffer = source->queueFirst;
      source->queueFirst = buffer->queueNext;
      if (source->queueFirst != nullptr) source->queueFirst->queuePrev = nullptr;
      else source->queueLast = nullptr;
      buffer->queueNext = buffer->queuePrev = nullptr;
      buffer->queuedOn = nullptr;
      // A buffer that leaves while current is released, so its currentRefs drops.
      if (buffer == source->currentBuffer) source->SetCurrentBuffer(nullptr);
      buffers[i] = buffer->id;
    }
    source->buffersQueued -= n;
    source->buffersProcessed -= n;
  });
}

void alSourceSetListenerMask(ALuint id, ALuint mask) {
  WithSource(id, [mask](ALCcontext*, ALsource* source) { source->listenerMask = mask; });
}

void alSourcef(ALuint id, ALenum param, ALfloat value) {
  WithSource(id, [param, value](ALCcontext* context, ALsource* source) {
    float* field = nullptr;
    float low = 0.0f;
    float high = 3.402823466e+38f;
    switch (param) {
      case AL_CONE_INNER_ANGLE: field = &source->coneInnerAngle; high = 360.0f; break;
      case AL_CONE_OUTER_ANGLE: field = &source->coneOuterAngle; high = 360.0f; break;
      case AL_PITCH: field = &source->pitch; break;
      case AL_GAIN: field = &source->gain; break;
      case AL_MIN_GAIN: field = &source->minGain; high = 1.0f; break;
      case AL_MAX_GAIN: field = &source->maxGain; high = 1.0f; break;
      case AL_REFERENCE_DISTANCE: field = &source->referenceDistance; break;
      case AL_ROLLOFF_FACTOR: field = &source->rolloffFactor; break;
      case AL_CONE_OUTER_GAIN: field = &source->coneOuterGain; high = 1.0f; break;
      case AL_MAX_DISTANCE: field = &source->maxDistance; break;
      case AL_SOURCE_DOPPLER_FACTOR: field = &source->dopplerFactor; high = 1.0f; break;
      // The offsets pass the same range check and then go to SetOffset, which ignores
      // AL_BYTE_OFFSET.
      case AL_SEC_OFFSET: case AL_SAMPLE_OFFSET: case AL_BYTE_OFFSET: break;
      default:
        alSetError(context, AL_INVALID_ENUM);
        return;
    }
    if (!InRange(value, low, high)) {
      alSetError(context, AL_INVALID_VALUE);
      return;
    }
    if (field == nullptr) {
      source->SetOffset(param, value);
      return;
    }
    *field = (param == AL_PITCH && value < 0.001f) ? 0.001f : value;
  });
}

void alSourcei(ALuint id, ALenum param, ALint value) {
  WithSource(id, [param, value](ALCcontext* context, ALsource* source) {
    switch (param) {
      case AL_SOURCE_RELATIVE:
      case AL_LOOPING:
        // Only 0 and 1 are accepted for these two switches.
        if (value != 0 && value != 1) {
          alSetError(context, AL_INVALID_VALUE);
          return;
        }
        (param == AL_LOOPING ? source->looping : source->sourceRelative) = value != 0;
        return;
      case AL_BUFFER: {
        // The buffer can be attached only while the source is initial or stopped.
        if (source->state != AL_INITIAL && source->state != AL_STOPPED) {
          alSetError(context, AL_INVALID_VALUE);
          return;
        }
        // An id naming no buffer, including 0, detaches the current buffer.
        ALbuffer* buffer = context->FindBuffer(static_cast<ALuint>(value));
        source->SetCurrentBuffer(buffer);
        if (buffer != nullptr) {
          // Playback of a newly attached buffer starts at its loopStart.
          source->playPosition = buffer->loopStart;
        } else {
          // Detaching clears the processed count and the position, but leaves the queue itself in
          // place.
          source->buffersProcessed = 0;
          source->playPosition = 0;
        }
        return;
      }
      case AL_SOURCE_DISTANCE_MODEL:
        source->distanceModel = value;
        return;
      case AL_SOURCE_NON_SPATIAL:
        source->nonSpatial = value != 0;
        return;
      default:
        alSetError(context, AL_INVALID_ENUM);
        return;
    }
  });
}

void alSource3f(ALuint id, ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  WithSource(id, [=](ALCcontext* context, ALsource* source) {
    // Any parameter other than the three vectors is rejected before anything is written.
    float* field = param == AL_POSITION ? source->position
                   : param == AL_DIRECTION ? source->direction
                   : param == AL_VELOCITY ? source->velocity
                                          : nullptr;
    if (field == nullptr) {
      alSetError(context, AL_INVALID_ENUM);
      return;
    }
    field[0] = x;
    field[1] = y;
    field[2] = z;
  });
}

namespace {

// The getters' shared checks: runs body(context, source) under the lock when there is somewhere
// to write and the id names a live source, else sets the error.
template <typename Body>
void ReadSource(ALuint id, const void* out, Body body) {
  // Unlike the setters, the getters report a problem: a null out gives AL_INVALID_VALUE, and an id
  // naming no live source gives AL_INVALID_NAME.
  WithCurrentContext([&](ALCcontext* context) {
    ALsource* source = out != nullptr ? context->FindSource(id) : nullptr;
    if (source != nullptr) body(context, source);
    else alSetError(context, out == nullptr ? AL_INVALID_VALUE : AL_INVALID_NAME);
  });
}

// The float-valued parameters both getters answer; null for any other.
const float* SharedFloat(const ALsource* source, ALenum param) {
  // Both getters consult this first and fall through to their own switch only on null.
  switch (param) {
    case AL_CONE_INNER_ANGLE: return &source->coneInnerAngle;
    case AL_CONE_OUTER_ANGLE: return &source->coneOuterAngle;
    case AL_REFERENCE_DISTANCE: return &source->referenceDistance;
    case AL_ROLLOFF_FACTOR: return &source->rolloffFactor;
    case AL_MAX_DISTANCE: return &source->maxDistance;
    case AL_SOURCE_DOPPLER_FACTOR: return &source->dopplerFactor;
    default: return nullptr;
  }
}

// Truncation toward zero that saturates instead of overflowing (the maximum distance defaults to
// the largest float).
ALint Truncate(float value) {
  // Each constant rounds to a power of two as a float, so the comparisons catch every value out of
  // int range; for example FLT_MAX gives INT_MAX and -3.7 gives -3.
  if (value >= 2147483647.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  // NaN is the only value unequal to itself, and it becomes 0.
  return value == value ? static_cast<ALint>(value) : 0;
}

}  // namespace

void alGetSourcef(ALuint id, ALenum param, ALfloat* out) {
  ReadSource(id, out, [param, out](ALCcontext* context, ALsource* source) {
    if (const float* shared = SharedFloat(source, param)) {
      *out = *shared;
      return;
    }
    switch (param) {
      case AL_PITCH: *out = source->pitch; break;
      // AL_GAIN reads lastGain, a separate field from the gain that alSourcef writes.
      case AL_GAIN: *out = source->lastGain; break;
      case AL_MIN_GAIN: *out = source->minGain; break;
      case AL_MAX_GAIN: *out = source->maxGain; break;
      case AL_CONE_OUTER_GAIN: *out = source->coneOuterGain; break;
      case AL_SEC_OFFSET: *out = source->GetSecondsOffset(); break;
      case AL_SAMPLE_OFFSET: *out = static_cast<float>(source->GetSampleOffset()); break;
      // A byte offset is always reported as 0.
      case AL_BYTE_OFFSET: *out = 0.0f; break;
      default: alSetError(context, AL_INVALID_ENUM); break;
    }
  });
}

void alGetSourcei(ALuint id, ALenum param, ALint* out) {
  ReadSource(id, out, [param, out](ALCcontext* context, ALsource* source) {
    if (const float* shared = SharedFloat(source, param)) {
      *out = Truncate(*shared);
      return;
    }
    switch (param) {
      case AL_SOURCE_RELATIVE: *out = source->sourceRelative ? 1 : 0; break;
      case AL_LOOPING: *out = source->looping ? 1 : 0; break;
      // Reports only whether a current buffer is set, as 1 or 0, not its id.
      case AL_BUFFER: *out = source->currentBuffer != nullptr ? 1 : 0; break;
      case AL_SOURCE_STATE: *out = source->state; break;
      case AL_BUFFERS_QUEUED: *out = source->buffersQueued; break;
      case AL_BUFFERS_PROCESSED: *out = source->buffersProcessed; break;
      // Seconds are truncated toward zero, for example 1.9 seconds reads as 1.
      case AL_SEC_OFFSET: *out = Truncate(source->GetSecondsOffset()); break;
      case AL_SAMPLE_OFFSET: *out = static_cast<ALint>(source->GetSampleOffset()); break;
      case AL_BYTE_OFFSET: *out = 0; break;
      case AL_SOURCE_TYPE: *out = source->sourceType; break;
      case AL_SOURCE_DISTANCE_MODEL: *out = source->distanceModel; break;
      default: alSetError(context, AL_INVALID_ENUM); break;
    }
  });
}
