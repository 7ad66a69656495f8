// The context of the mixing layer: creation, the current context, its lock, the error state, the
// device queries and the format table (ALContext.h, QZOpenAL.h).
#include "audio/ALContext.h"

#include "audio/ALDevice.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"

std::atomic<ALCcontext*> g_pCurrentContext{nullptr};
// Holds the last error set on any context; alGetError reads it and resets it, so errors between
// reads are overwritten rather than queued.
std::atomic<ALenum> g_ALError{AL_NO_ERROR};

// Returns 0 for an unknown format, so callers must reject such formats before dividing by the
// result; alBufferData does this by checking IsMixableFormat first.
int channelsFromFormat(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE:
      return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_STEREO_DOUBLE:
      return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
      return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
      return 6;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
      return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
      return 8;
    default:
      return 0;
  }
}

// Gives the bytes of one channel's sample, not of a whole frame; 0 means an unknown format.
int bytesFromFormat(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8:
      return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16:
      return 2;
    case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32:
      return 4;
    case AL_FORMAT_MONO_DOUBLE: case AL_FORMAT_STEREO_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

ALCcontext_struct::ALCcontext_struct(ALCdevice* dev) : mutex(new Mutex("ALC")), device(dev) {}

// The context is destroyed at shut-down, after it stopped being current and its device was closed:
// nothing can reach its records any more, so they go with it.
ALCcontext_struct::~ALCcontext_struct() {
  // sourcesById keeps every source ever made, recycled ones included, so each source is deleted
  // exactly once here without walking the lists.
  for (ALsource* source : sourcesById) delete source;
  // Buffers are reached only through the map and follow the same ownership rule as FreeData.
  for (auto& [id, buffer] : buffersById) {
    if ((buffer->flags & ALbuffer::kOwnsData) != 0) MemoryManager::Free(buffer->data);
    MemoryManager::Free(buffer->debugName);
    delete buffer;
  }
  delete mutex;
}

// Source ids are 1-based indexes: id 3 reads slot 2. Id 0, ids past the end, and recycled sources
// all give null.
ALsource* ALCcontext_struct::FindSource(ALuint id) const {
  if (id == 0 || id > sourcesById.size()) return nullptr;
  ALsource* source = sourcesById[id - 1];
  return source->live ? source : nullptr;
}

ALbuffer* ALCcontext_struct::FindBuffer(ALuint id) const {
  auto found = buffersById.find(id);
  return found != buffersById.end() ? found->second : nullptr;
}

// Keeps the error in two places: the context's own copy, and the pending value that alGetError
// clears.
ALenum alSetError(ALCcontext* context, ALenum error) {
  ALenum previous = context->lastError;
  context->lastError = error;
  g_ALError = error;
  return previous;
}

// The acquire load pairs with the release store in alcMakeContextCurrent. Only a context that
// exists is locked.
ALContextLock::ALContextLock() : m_pContext(g_pCurrentContext.load(std::memory_order_acquire)) {
  if (m_pContext != nullptr) m_pContext->mutex->Lock();
}

// Unlocks the context captured at construction, even if the current context changed in between.
ALContextLock::~ALContextLock() {
  if (m_pContext != nullptr) m_pContext->mutex->Unlock();
}

// For example, a 22050 Hz buffer at pitch 1 on a 44100 Hz output gives 0.5 x 16384 = 8192 per
// frame.
uint32_t SourceStep(const ALsource* source, const ALbuffer* buffer, uint32_t outputRate) {
  float step = (static_cast<float>(buffer->rate) * (source->effectivePitch * source->pitch) /
                static_cast<float>(outputRate)) * 16384.0f;
  // A step beyond 2^30 (65536 times the output rate) could not be summed over a block without
  // overflowing the position; such pitches are far outside anything audible anyway. NaN reads as 0.
  if (!(step > 0.0f)) return 0;
  if (step > 1073741824.0f) return 1u << 30;
  return static_cast<uint32_t>(step);
}

// The attributes are ignored, and the device is neither opened nor checked here.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* /*attributes*/) {
  return new ALCcontext_struct(device);
}

// Neither locks nor fails: this always returns 1.
ALCboolean alcMakeContextCurrent(ALCcontext* context) {
  g_pCurrentContext.store(context, std::memory_order_release);
  return 1;
}

ALCcontext* alcGetCurrentContext() { return g_pCurrentContext.load(std::memory_order_acquire); }

ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context->device; }

void alcDestroyContext(ALCcontext* context) {
  if (context == nullptr) return;
  ALCcontext* current = context;
  // Clears the current pointer only when it is this context, so destroying a context that is not
  // current leaves the current one in place.
  g_pCurrentContext.compare_exchange_strong(current, nullptr);
  delete context;
}

// Unlocks the mutex that alcSuspendContext locked, so the two calls must come in pairs.
void alcProcessContext(ALCcontext* context) { context->mutex->Unlock(); }

void alcSuspendContext(ALCcontext* context) { context->mutex->Lock(); }

// Returns the device's own error, which is separate from the context errors set by alSetError.
ALCenum alcGetError(ALCdevice* device) { return device->lastError; }

const ALCchar* alcGetString(ALCdevice* device, ALCenum param) {
  if (param == ALC_DEVICE_SPECIFIER) return device != nullptr ? "QZOpenAL Device" : nullptr;
  if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
    // A list of NUL-terminated names ended by an empty one.
    if (device == nullptr) return "default\0";
    dbg_csol->Output("QZOpenAl alcGetString currently does not support getting the name of a device\n");
    return nullptr;
  }
  dbg_csol->Output("QZOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
  return nullptr;
}

void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* out) {
  if (param != ALC_CAPTURE_SAMPLES) {
    dbg_csol->Output("QZOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
    return;
  }
  // Writes only when there is room for at least one value, giving the count of captured samples at
  // the requested rate.
  if (size > 0 && out != nullptr) *out = device->getRecordingDataLen();
}

void alcSetListenerMask(ALuint mask) {
  ALContextLock lock;
  // With no current context, the mask is dropped.
  if (lock.context() != nullptr) lock.context()->listenerMask = mask;
}

void alcPauseCurrentDevice() {
  ALCcontext* context = alcGetCurrentContext();
  // Reaches the device without taking the context lock.
  if (context != nullptr) context->device->pausePlayback();
}

void alcResumeCurrentDevice() {
  ALCcontext* context = alcGetCurrentContext();
  if (context != nullptr) context->device->resumePlayback();
}

// The exchange resets the pending error, so a second call returns AL_NO_ERROR.
ALenum alGetError() { return g_ALError.exchange(AL_NO_ERROR); }

void alc_init() {}
void alc_deinit() {}
void ALCInit() {}
