// Buffers of the mixing layer: records pointing at caller memory (QZOpenAL.h). A buffer a source
// holds (queued or current) can be neither deleted nor refilled: both are refused with the
// invalid-value error, so the mixer never reads memory that was given back.
#include <cstring>

#include "audio/ALContext.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"

namespace {

// Accepts two consecutive runs of format constants (8/16-bit mono and stereo, then float and
// double mono and stereo), so it relies on each run being numbered contiguously; anything else,
// such as the quad or 5.1 formats, is refused.
bool IsMixableFormat(ALenum format) {
  return (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
         (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE);
}

// Frees the samples only when the buffer owns them, but always clears both the pointer and the
// ownership bit, so later refills or deletes cannot free the same memory twice or free the
// caller's memory.
void FreeData(ALbuffer* buffer) {
  if ((buffer->flags & ALbuffer::kOwnsData) != 0) MemoryManager::Free(buffer->data);
  buffer->data = nullptr;
  buffer->flags &= ~ALbuffer::kOwnsData;
}

// Runs body(context, buffer) under the lock when the id names a buffer; else the invalid-name error.
template <typename Body>
void WithBuffer(ALuint id, Body body) {
  WithCurrentContext([&](ALCcontext* context) {
    if (ALbuffer* buffer = context->FindBuffer(id)) body(context, buffer);
    else alSetError(context, AL_INVALID_NAME);
  });
}

}  // namespace

// Appends each new buffer at the tail of the context's list; ids come from a counter that only
// grows, so they are never reused. Without a current context nothing is written to ids.
void alGenBuffers(ALsizei n, ALuint* ids) {
  WithCurrentContext([n, ids](ALCcontext* context) {
    for (ALsizei i = 0; i < n; ++i) {
      ALbuffer* buffer = new ALbuffer();
      buffer->id = context->nextBufferId++;
      buffer->prev = context->bufferLast;
      if (context->bufferLast != nullptr) context->bufferLast->next = buffer;
      else context->bufferFirst = buffer;
      context->bufferLast = buffer;
      context->buffersById.emplace(buffer->id, buffer);
      ids[i] = buffer->id;
    }
  });
}

// Two passes make the call all-or-nothing: if any listed buffer is held, the error is set before
// anything is deleted. Unknown ids raise no error.
void alDeleteBuffers(ALsizei n, const ALuint* ids) {
  WithCurrentContext([n, ids](ALCcontext* context) {
    for (ALsizei i = 0; i < n; ++i) {
      ALbuffer* buffer = context->FindBuffer(ids[i]);
      if (buffer != nullptr && buffer->InUse()) {
        alSetError(context, AL_INVALID_VALUE);
        return;
      }
    }
    for (ALsizei i = 0; i < n; ++i) {
      ALbuffer* buffer = context->FindBuffer(ids[i]);
      // A duplicate id in the list is skipped here, because its first occurrence already erased it
      // from the map.
      if (buffer == nullptr) continue;
      if (buffer->prev != nullptr) buffer->prev->next = buffer->next;
      else context->bufferFirst = buffer->next;
      if (buffer->next != nullptr) buffer->next->prev = buffer->prev;
      else context->bufferLast = buffer->prev;
      context->buffersById.erase(buffer->id);
      // Frees owned sample data before the record itself is deleted.
      FreeData(buffer);
      MemoryManager::Free(buffer->debugName);
      delete buffer;
    }
  });
}

// Reports false when no context is current.
ALboolean alIsBuffer(ALuint id) {
  bool found = false;
  WithCurrentContext([&](ALCcontext* context) { found = context->FindBuffer(id) != nullptr; });
  return found;
}

void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei rate) {
  WithBuffer(id, [=](ALCcontext* context, ALbuffer* buffer) {
    if (size <= 0) {
      alSetError(context, AL_INVALID_VALUE);
      return;
    }
    if (!IsMixableFormat(format)) {
      alSetError(context, AL_INVALID_ENUM);
      return;
    }
    // For example, STEREO16 gives 2 x 2 = 4 bytes per frame. A size of 4410 leaves 2 over and is
    // refused, while 4408 gives a loopEnd of 1102 frames.
    int frameBytes = channelsFromFormat(format) * bytesFromFormat(format);
    // A held buffer may be in the middle of a mix; a rate of 0 or less would stall or reverse the
    // play position.
    if (size % frameBytes != 0 || buffer->InUse() || rate <= 0) {
      alSetError(context, AL_INVALID_VALUE);
      return;
    }
    // Refilling with the same pointer keeps its ownership bit. A new pointer frees owned old data
    // and clears the bit, so the new data stays the caller's unless it is marked again.
    if (buffer->data != data) FreeData(buffer);
    buffer->data = data;
    buffer->size = size;
    buffer->format = format;
    buffer->rate = rate;
    buffer->channels = static_cast<uint8_t>(channelsFromFormat(format));
    buffer->bytesPerSample = static_cast<uint8_t>(bytesFromFormat(format));
    buffer->loopStart = 0;
    buffer->loopEnd = static_cast<uint32_t>(size / frameBytes);
  });
}

void alGetBufferi(ALuint id, ALenum param, ALint* out) {
  // A null out pointer is reported before the id is looked up, so a bad id then raises no
  // invalid-name error.
  if (out == nullptr) {
    WithCurrentContext([](ALCcontext* context) { alSetError(context, AL_INVALID_VALUE); });
    return;
  }
  WithBuffer(id, [param, out](ALCcontext* context, ALbuffer* buffer) {
    switch (param) {
      case AL_FREQUENCY: *out = buffer->rate; break;
      // For example, 2 bytes per sample reads as 16 bits and float32 reads as 32.
      case AL_BITS: *out = buffer->bytesPerSample * 8; break;
      case AL_CHANNELS: *out = buffer->channels; break;
      case AL_SIZE: *out = buffer->size; break;
      default: alSetError(context, AL_INVALID_ENUM); break;
    }
  });
}

// Once marked, the data is freed by the next delete, by a refill with a different pointer, or when
// the context is destroyed.
void alBufferMarkNeedsFreed(ALuint id) {
  WithBuffer(id, [](ALCcontext*, ALbuffer* buffer) { buffer->flags |= ALbuffer::kOwnsData; });
}

// The previous name is always freed first, so a null name just clears it.
void alBufferDebugName(ALuint id, const char* name) {
  WithBuffer(id, [name](ALCcontext*, ALbuffer* buffer) {
    MemoryManager::Free(buffer->debugName);
    buffer->debugName = name != nullptr ? QZStrDup(name) : nullptr;
  });
}
