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
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/ALDevice.h"
#include "audio/ALMixing.h"

namespace {

// The buffer played after this one, or null when there is none the same resampler can read.
const ALbuffer* Following(const ALsource* source, const ALbuffer* buffer) {
  if (buffer->queuedOn != source) return nullptr;
  const ALbuffer* next = buffer->queueNext;
  return next != nullptr && next->format == buffer->format ? next : nullptr;
}

// Frame s0 weighted by 1 - f/16384 plus the next frame s1 weighted by f/16384. Integer samples are
// interpolated exactly in integers (8-bit samples as s - 128) and scaled to floats once, which
// gives the exactly rounded value of the interpolation (never more than half an ulp from it).
inline float Interpolate1(int16_t s0, int16_t s1, uint32_t f) {
  int32_t v = s0 * static_cast<int32_t>(16384 - f) + s1 * static_cast<int32_t>(f);
  return static_cast<float>(v) * (1.0f / 536870912.0f);  // 1 / (32768 * 16384)
}
inline float Interpolate1(uint8_t s0, uint8_t s1, uint32_t f) {
  int32_t v = (s0 - 128) * static_cast<int32_t>(16384 - f) + (s1 - 128) * static_cast<int32_t>(f);
  return static_cast<float>(v) * (1.0f / 2097152.0f);  // 1 / (128 * 16384)
}
inline float Interpolate1(float s0, float s1, uint32_t f) {
  float t = static_cast<float>(f) / 16384.0f;
  return s1 * t + s0 * (1.0f - t);
}

// Where resampled frames go: into the scratch block (the resamplers), or added straight into a
// stereo mixing block at two constant gains (mono sources with steady gains, one pass instead of
// two). Either way each frame's value is the same.
struct StoreFrames {
  float* out;
  template <int CH>
  void Put(size_t k, const float* frame) {
    for (int c = 0; c < CH; ++c) out[k * CH + c] = frame[c];
  }
#if defined(__SSE2__)
  void Put4(size_t k, __m128 frames) { _mm_storeu_ps(out + k, frames); }
#endif
};

struct MixFramesToStereo {
  float* out;
  float left, right;
  template <int CH>
  void Put(size_t k, const float* frame) {
    out[2 * k] += left * frame[0];
    out[2 * k + 1] += right * frame[0];
  }
#if defined(__SSE2__)
  void Put4(size_t k, __m128 frames) {
    __m128 l = _mm_mul_ps(_mm_set1_ps(left), frames);
    __m128 r = _mm_mul_ps(_mm_set1_ps(right), frames);
    float* o = out + 2 * k;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(l, r)));
  }
#endif
};

template <int CH, typename T, typename Sink>
inline void PutFrame(Sink& sink, size_t k, const T* s0, const T* s1, uint64_t fraction) {
  float frame[CH];
  for (int c = 0; c < CH; ++c) frame[c] = Interpolate1(s0[c], s1[c], static_cast<uint32_t>(fraction));
  sink.template Put<CH>(k, frame);
}

// Puts `run` frames, numbered from k, from accumulator position acc (frame << 14 | fraction) on,
// every one of them with its next frame inside the data; returns the accumulator after them.
template <int CH, typename T, typename Sink>
uint64_t ScalarRun(Sink& sink, size_t k, const T* data, uint64_t acc, uint64_t step, uint64_t run) {
  for (uint64_t i = 0; i < run; ++i) {
    const T* s0 = data + (acc >> 14) * CH;
    PutFrame<CH>(sink, k + i, s0, s0 + CH, acc & 16383);
    acc += step;
  }
  return acc;
}

template <int CH, typename T, typename Sink>
struct Run {
  static uint64_t Put(Sink& sink, size_t k, const T* data, uint64_t acc, uint64_t step, uint64_t run) {
    return ScalarRun<CH>(sink, k, data, acc, step, run);
  }
};

#if defined(__SSE2__)
// Mono 16-bit, four frames at a time: a frame and its neighbour are one 32-bit load, and one
// multiply-add of 16-bit pairs weights both, exactly as the scalar code does.
template <typename Sink>
struct Run<1, int16_t, Sink> {
  static uint64_t Put(Sink& sink, size_t k, const int16_t* data, uint64_t acc, uint64_t step, uint64_t run) {
    const __m128 scale = _mm_set1_ps(1.0f / 536870912.0f);
    const __m128i fractionMask = _mm_set1_epi32(16383);
    const __m128i whole = _mm_set1_epi32(16384);
    // Only the low 14 bits of each lane's accumulator are used, so 32-bit lanes may wrap.
    const uint32_t low = static_cast<uint32_t>(acc);
    const uint32_t s = static_cast<uint32_t>(step);
    __m128i lanes = _mm_set_epi32(static_cast<int>(low + 3 * s), static_cast<int>(low + 2 * s),
                                  static_cast<int>(low + s), static_cast<int>(low));
    const __m128i advance = _mm_set1_epi32(static_cast<int>(4 * s));
    uint64_t i = 0;
    for (; i + 4 <= run; i += 4) {
      int32_t pair[4];
      for (int lane = 0; lane < 4; ++lane) {
        std::memcpy(&pair[lane], data + (acc >> 14), sizeof(int32_t));
        acc += step;
      }
      __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
      // Weights (16384 - f) for the low half (s0) and f for the high half (s1) of each lane.
      __m128i f = _mm_and_si128(lanes, fractionMask);
      __m128i weights = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(whole, f));
      sink.Put4(k + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, weights)), scale));
      lanes = _mm_add_epi32(lanes, advance);
    }
    return ScalarRun<1>(sink, k + i, data, acc, step, run - i);
  }
};
#endif

// Puts up to count frames of the source's data from its play position on into the sink; returns
// the frames put, fewer when the data runs out.
template <int CH, typename T, typename Sink>
int ResampleInto(Sink& sink, int count, const ALbuffer* buffer, const ALsource* source, const ALCdevice* device) {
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
      acc = Run<CH, T, Sink>::Put(sink, static_cast<size_t>(k), data, acc, step, run);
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
      PutFrame<CH>(sink, static_cast<size_t>(k), s0, s1, acc & 16383);
      acc += step;
      ++k;
    }
    position = acc >> 14;
    fraction = acc & 16383;
  }
  return k;
}

template <int CH, typename T>
int Resample(float* out, int count, const ALbuffer* buffer, const ALsource* source, const ALCdevice* device) {
  StoreFrames sink{out};
  return ResampleInto<CH, T>(sink, count, buffer, source, device);
}

template <typename T>
int ResampleMixMono(float* out, int count, const ALbuffer* buffer, const ALsource* source, const ALCdevice* device,
                    float left, float right) {
  MixFramesToStereo sink{out, left, right};
  return ResampleInto<1, T>(sink, count, buffer, source, device);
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

ResampleMixFunction MonoToStereoMixerFor(int bytesPerSample) {
  switch (bytesPerSample) {
    case 1: return ResampleMixMono<uint8_t>;
    case 2: return ResampleMixMono<int16_t>;
    case 4: return ResampleMixMono<float>;
    default: return nullptr;
  }
}
