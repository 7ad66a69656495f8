// The mixer driver (QZOpenAL.h), called by the output device's thread once per block: aluMixData
// picks the eligible sources, places late starts, computes each source's parameters, resamples and
// mixes it, and converts the mix to the output format; aluAdvanceSource then moves every playing
// source on by the same number of frames, through its queue, and stops it when the data runs out.
// Both take the context mutex, so a source can change between the mix and the advance of one block.
#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/ALDevice.h"
#include "audio/ALMixing.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"

std::atomic<int64_t> g_audioTimestamp{0};
std::atomic<int64_t> g_mixerTimestamp{0};

namespace {

// The mixing block (output channels) and the resampling scratch block (source channels), grown and
// never shrunk, so that a steady state mixes without allocating. Used by the mixing thread only.
float* g_pMixingBuffer = nullptr;
size_t g_sizeMixingBuffer = 0;
float* g_pTempMixingBuffer = nullptr;
size_t g_sizeTempMixingBuffer = 0;

void Grow(float*& block, size_t& size, size_t floats) {
  if (size >= floats) return;
  MemoryManager::Free(block);
  block = static_cast<float*>(MemoryManager::Alloc(floats * sizeof(float), __FILE__, __LINE__, false));
  size = block != nullptr ? floats : 0;
}

bool Eligible(const ALsource* source, uint32_t deviceMask) {
  return source->state == AL_PLAYING && source->currentBuffer != nullptr && (source->listenerMask & deviceMask) != 0;
}

void WriteOutput(const ALCdevice* device, void* out, int frames, int channels) {
  size_t count = static_cast<size_t>(frames) * channels;
  int bytes = bytesFromFormat(device->format);
  if (bytes == 4) {
    std::memcpy(out, g_pMixingBuffer, count * sizeof(float));
  } else if (bytes == 2) {
    int16_t* samples = static_cast<int16_t*>(out);
    for (size_t i = 0; i < count; ++i) {
      float v = g_pMixingBuffer[i] * 32768.0f;
      v = std::min(32767.0f, std::max(-32768.0f, v));
      samples[i] = static_cast<int16_t>(v);
    }
  }
}

void MixSource(ALCcontext* context, ALCdevice* device, ALsource* source, int frames, int outputChannels, bool pan,
               int64_t mixerTime) {
  int offset = 0;
  int count = frames;
  source->lateStartFrames = 0;
  // A source started by the audio tick since the last mix begins at the matching offset in this
  // block; one that falls a block or more after the last mix starts at the block's start.
  // Only a start after the last mix moves it (a start stamped before it, or never stamped, plays
  // from the block's start); the product is formed only when it cannot overflow.
  const int64_t sinceMix = source->playTimestamp - mixerTime;
  const int64_t rate = std::max<int64_t>(device->rate, 1);
  if (source->playPosition == 0 && mixerTime > 0 && sinceMix > 0 && sinceMix <= INT64_MAX / rate) {
    int64_t d = rate * sinceMix;
    if (d >= 1000000) {
      d /= 1000000;
      if (d < frames) {
        offset = static_cast<int>(d);
        count = frames - offset;
        source->lateStartFrames = count;
      }
    }
  }

  // A source's first block starts at its gains instead of fading in from the previous ones.
  bool justStarted = source->justStarted;
  if (justStarted) {
    source->calcSourceParams(context, device, source->gain, &source->current, pan);
    source->justStarted = false;
  }
  SMixingParams target;
  source->calcSourceParams(context, device, source->gain, &target, pan);

  const ALbuffer* buffer = source->currentBuffer;
  ResampleFunction resample = ResamplerFor(buffer->channels, buffer->bytesPerSample);
  if (resample == nullptr) {
    dbg_csol->Output("no mixing function for %d source channels %d source bytes\n", buffer->channels,
                     buffer->bytesPerSample);
    return;
  }
  source->effectivePitch = target.pitchFactor;
  const float* from = pan ? source->current.gains : target.gains;
  int ramp = justStarted ? 0 : count;
  float left, right;
  if (buffer->channels == 1 && outputChannels == 2 && SteadyStereoGains(from, target.gains, ramp, &left, &right)) {
    MonoToStereoMixerFor(buffer->bytesPerSample)(g_pMixingBuffer + 2 * offset, count, buffer, source, device, left,
                                                 right);
  } else {
    int produced = resample(g_pTempMixingBuffer, count, buffer, source, device);
    Mix(buffer->channels, g_pTempMixingBuffer, outputChannels, g_pMixingBuffer, from, target.gains, ramp, offset,
        std::min(produced, count));
  }
  source->current = target;
  source->lastGain = source->gain;
}

// Moves the play position past the end of the current buffer on: round the loop, on through the
// queue, or to a stop.
void PassBufferEnds(ALsource* source) {
  while (source->playPosition >= source->currentBuffer->loopEnd) {
    ALbuffer* buffer = source->currentBuffer;
    if (source->looping) {
      if (buffer->loopEnd <= buffer->loopStart) {
        // Nothing to loop over (a buffer never given data).
        source->state = AL_STOPPED;
        source->playPosition = 0;
        return;
      }
      source->playPosition =
          buffer->loopStart + (source->playPosition - buffer->loopStart) % (buffer->loopEnd - buffer->loopStart);
      return;
    }
    if (source->queueFirst == nullptr) {
      source->state = AL_STOPPED;
      source->playPosition = 0;
      return;
    }
    source->playPosition -= buffer->loopEnd;
    ALbuffer* next = source->NextQueued();
    if (buffer->queuedOn == source) ++source->buffersProcessed;
    if (next == nullptr) {
      source->state = AL_STOPPED;
      source->playPosition = 0;
      return;
    }
    source->SetCurrentBuffer(next);
  }
}

}  // namespace

void aluMixData(ALCdevice* device, void* out, int frames, bool pan) {
  ALContextLock lock;
  ALCcontext* context = lock.context();
  if (context == nullptr || frames <= 0) return;

  int outputChannels = channelsFromFormat(device->format);
  int widest = 0;
  for (ALsource* s = context->sourceFirst; s != nullptr; s = s->next) {
    if (Eligible(s, device->listenerMask)) widest = std::max<int>(widest, s->currentBuffer->channels);
  }
  Grow(g_pMixingBuffer, g_sizeMixingBuffer, static_cast<size_t>(frames) * outputChannels);
  Grow(g_pTempMixingBuffer, g_sizeTempMixingBuffer, static_cast<size_t>(frames) * widest);
  std::memset(g_pMixingBuffer, 0, static_cast<size_t>(frames) * outputChannels * sizeof(float));

  int64_t mixerTime = g_mixerTimestamp.load(std::memory_order_relaxed);
  for (ALsource* s = context->sourceFirst; s != nullptr; s = s->next) {
    if (Eligible(s, device->listenerMask)) MixSource(context, device, s, frames, outputChannels, pan, mixerTime);
  }
  WriteOutput(device, out, frames, outputChannels);
  g_mixerTimestamp.store(Timing_Time(), std::memory_order_relaxed);
}

void aluAdvanceSource(ALCdevice* device, int frames) {
  ALContextLock lock;
  ALCcontext* context = lock.context();
  if (context == nullptr) return;
  for (ALsource* s = context->sourceFirst; s != nullptr; s = s->next) {
    if (s->state != AL_PLAYING || s->currentBuffer == nullptr) continue;
    uint64_t n = s->lateStartFrames > 0 ? static_cast<uint64_t>(s->lateStartFrames) : static_cast<uint64_t>(frames);
    uint64_t total = SourceStep(s, s->currentBuffer, device->rate) * n + s->playFraction;
    uint64_t position = s->playPosition + (total >> 14);
    s->playFraction = static_cast<uint32_t>(total & 16383);
    // Past the end of any buffer the position is brought back below; keep it within 32 bits first.
    s->playPosition = static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX));
    PassBufferEnds(s);
  }
}
