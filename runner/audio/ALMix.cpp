// Mixing resampled frames into the float mixing block (ALMixing.h): per output channel a linear
// gain ramp from the source's last gains to this block's, then the rest at constant gain; the
// down-mix weights put stereo data on other speaker counts. Samples are summed without clamping
// (only the conversion to 16-bit output clamps).
#include <algorithm>
#include <cmath>

#include "audio/ALMixing.h"

namespace {

constexpr float kRampEpsilon = 1.1920929e-7f;
constexpr float kSilent = 0.001f;

// The constant-gain part of a mono source on a stereo device, both sides at once.
void MixMonoToStereo(const float* in, float* out, float left, float right, int count) {
  for (int k = 0; k < count; ++k) {
    out[2 * k] += left * in[k];
    out[2 * k + 1] += right * in[k];
  }
}

}  // namespace

bool SteadyStereoGains(const float* current, const float* target, int ramp, float* left, float* right) {
  *left = ramp >= 1 ? target[0] : current[0];
  *right = ramp >= 1 ? target[1] : current[1];
  bool steady = ramp < 1 || (std::fabs((target[0] - current[0]) / static_cast<float>(ramp)) <= kRampEpsilon &&
                             std::fabs((target[1] - current[1]) / static_cast<float>(ramp)) <= kRampEpsilon);
  return steady && std::fabs(*left) > kSilent && std::fabs(*right) > kSilent;
}

float get_stereo_mix_gain(int outputChannels, int s, int j) {
  switch (outputChannels) {
    case 1:
      return 0.5f;
    case 2:
      return s == j ? 1.0f : 0.0f;
    case 4:
      return (j == s || j == s + 2) ? 1.0f : 0.0f;
    case 6:
      if (j == 2 || j == 3) return 0.5f;
      return (j == s || j == s + 4) ? 1.0f : 0.0f;
    case 8:
      if (j == 2 || j == 3) return 0.5f;
      return (j == s || j == s + 4 || j == s + 6) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

float get_mix_gain(int sourceChannels, int outputChannels, int s, int j) {
  if (sourceChannels == 1) return 1.0f;
  if (sourceChannels == 2) return get_stereo_mix_gain(outputChannels, s, j);
  return 0.0f;
}

void Mix(int sourceChannels, const float* in, int outputChannels, float* out, const float* current,
         const float* target, int ramp, int offset, int count) {
  float* base = out + static_cast<size_t>(offset) * outputChannels;
  int rampEnd = ramp >= 1 ? std::min(count, ramp) : 0;

  // Mono onto stereo with steady gains is the common case: one pass for both sides.
  float left, right;
  if (sourceChannels == 1 && outputChannels == 2 && SteadyStereoGains(current, target, ramp, &left, &right)) {
    MixMonoToStereo(in, base, left, right, count);
    return;
  }

  for (int j = 0; j < outputChannels; ++j) {
    float a = current[j];
    float b = target[j];
    float delta = ramp >= 1 ? (b - a) / static_cast<float>(ramp) : 0.0f;
    float reached = ramp >= 1 ? b : a;
    for (int s = 0; s < sourceChannels; ++s) {
      float w = get_mix_gain(sourceChannels, outputChannels, s, j);
      if (w == 0.0f) continue;
      const float* src = in + s;
      float* dst = base + j;
      int k = 0;
      if (rampEnd > 0 && std::fabs(w * delta) > kRampEpsilon) {
        for (; k < rampEnd; ++k) {
          float gain = a + static_cast<float>(k) * delta;
          dst[static_cast<size_t>(k) * outputChannels] += w * gain * src[static_cast<size_t>(k) * sourceChannels];
        }
      }
      float constant = w * reached;
      if (std::fabs(constant) <= kSilent) continue;
      for (; k < count; ++k) {
        dst[static_cast<size_t>(k) * outputChannels] += constant * src[static_cast<size_t>(k) * sourceChannels];
      }
    }
  }
}
