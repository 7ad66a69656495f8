// The six resamplers (ALMixing.h): mono and stereo data of 8-bit unsigned, 16-bit signed and 32-bit
// float samples, read from the source's play position with a fixed-point step of 14 fraction bits
// and linear interpolation between each frame and the next. No filter state is kept, so a source
// can start, stop or jump anywhere.
//
// Past the end of a buffer, a looping source continues at the loop start and any other at the next
// buffer of its queue; the position arithmetic matches aluAdvanceSource frame for frame, so the next
// block starts exactly where this one ended. A queued buffer of another format ends the block
// (its data is read by that format's resampler once it is current).
#include <algorithm>

#include "audio/ALDevice.h"
#include "audio/ALMixing.h"

namespace {

inline float ToFloat(uint8_t s) { return static_cast<float>(static_cast<int>(s) - 128) / 128.0f; }
inline float ToFloat(int16_t s) { return static_cast<float>(s) / 32768.0f; }
inline float ToFloat(float s) { return s; }

// The buffer played after this one, or null when there is none the same resampler can read.
const ALbuffer* Following(const ALsource* source, const ALbuffer* buffer) {
  if (buffer->queuedOn != source) return nullptr;
  const ALbuffer* next = buffer->queueNext;
  return next != nullptr && next->format == buffer->format ? next : nullptr;
}

template <int CH, typename T>
inline void Interpolate(float* out, const T* s0, const T* s1, uint64_t fraction) {
  float t = static_cast<float>(fraction) / 16384.0f;
  for (int c = 0; c < CH; ++c) out[c] = ToFloat(s1[c]) * t + ToFloat(s0[c]) * (1.0f - t);
}

template <int CH, typename T>
int Resample(float* out, int count, const ALbuffer* buffer, const ALsource* source, const ALCdevice* device) {
  const uint64_t step = SourceStep(source, buffer, device->rate);
  const ALbuffer* current = buffer;
  uint64_t position = source->playPosition;
  uint64_t fraction = source->playFraction;
  int k = 0;
  while (k < count) {
    while (position >= current->loopEnd) {
      if (source->looping) {
        if (current->loopEnd <= current->loopStart) return k;
        position = current->loopStart + (position - current->loopStart) % (current->loopEnd - current->loopStart);
      } else {
        const ALbuffer* next = Following(source, current);
        if (next == nullptr) return k;
        position = position - current->loopEnd + next->loopStart;
        current = next;
      }
    }
    const T* data = static_cast<const T*>(current->data);
    uint64_t acc = (position << 14) | fraction;
    const uint64_t lastFrame = static_cast<uint64_t>(current->loopEnd - 1) << 14;
    if (acc < lastFrame) {
      // Every frame of this run has its next frame in the same buffer.
      uint64_t run = static_cast<uint64_t>(count - k);
      if (step > 0) run = std::min(run, (lastFrame - acc + step - 1) / step);
      float* o = out + static_cast<size_t>(k) * CH;
      for (uint64_t i = 0; i < run; ++i) {
        const T* s0 = data + (acc >> 14) * CH;
        Interpolate<CH>(o, s0, s0 + CH, acc & 16383);
        o += CH;
        acc += step;
      }
      k += static_cast<int>(run);
    } else {
      // The buffer's last frame: its neighbour is the first frame of what plays next.
      const T* s0 = data + (acc >> 14) * CH;
      const T* s1 = s0;
      if (source->looping) {
        s1 = data + static_cast<size_t>(current->loopStart) * CH;
      } else if (const ALbuffer* next = Following(source, current)) {
        s1 = static_cast<const T*>(next->data) + static_cast<size_t>(next->loopStart) * CH;
      }
      Interpolate<CH>(out + static_cast<size_t>(k) * CH, s0, s1, acc & 16383);
      acc += step;
      ++k;
    }
    position = acc >> 14;
    fraction = acc & 16383;
  }
  return k;
}

}  // namespace

ResampleFunction ResamplerFor(int channels, int bytesPerSample) {
  static const ResampleFunction kTable[3][5] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr},
      {nullptr, Resample<1, uint8_t>, Resample<1, int16_t>, nullptr, Resample<1, float>},
      {nullptr, Resample<2, uint8_t>, Resample<2, int16_t>, nullptr, Resample<2, float>},
  };
  if (channels < 0 || channels > 2 || bytesPerSample < 0 || bytesPerSample > 4) return nullptr;
  return kTable[channels][bytesPerSample];
}
