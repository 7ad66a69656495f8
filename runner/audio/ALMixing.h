// The mixing arithmetic the mixer driver applies to each source in each block: resampling a
// buffer to the output rate with fixed-point linear interpolation, and mixing the resampled frames
// into the float mixing block with per-channel gain ramps and down-mix weights. Internal to
// runner/audio; called under the context mutex.
#pragma once

#include "audio/ALContext.h"

// Writes up to count frames of the source's data, from its play position on, into out (interleaved,
// the buffer's channel count); returns the frames written, fewer when the data runs out. Reads the
// play position and never moves it.
typedef int (*ResampleFunction)(float* out, int count, const ALbuffer* buffer, const ALsource* source,
                                const ALCdevice* device);

// The resampler for the buffer's channels and bytes per sample, or null (such data mixes as silence).
ResampleFunction ResamplerFor(int channels, int bytesPerSample);

// Mono data added straight into a stereo mixing block at constant gains, in one pass: the same
// frames and sums as resampling and then mixing with steady gains. Returns the frames added.
typedef int (*ResampleMixFunction)(float* out, int count, const ALbuffer* buffer, const ALsource* source,
                                   const ALCdevice* device, float left, float right);
ResampleMixFunction MonoToStereoMixerFor(int bytesPerSample);

// True when Mix of a mono source onto a stereo block would add each side at one constant gain above
// silence (no ramp to apply); gives the two gains.
bool SteadyStereoGains(const float* current, const float* target, int ramp, float* left, float* right);

// Down-mix weight of source channel s onto output channel j.
float get_mix_gain(int sourceChannels, int outputChannels, int s, int j);
float get_stereo_mix_gain(int outputChannels, int s, int j);

// Adds count frames of in (sourceChannels interleaved) into out from frame `offset` on, each output
// channel j ramping from current[j] to target[j] over `ramp` frames (held at current[j] when ramp is
// below 1). Contributions of gain 0.001 or less are skipped.
void Mix(int sourceChannels, const float* in, int outputChannels, float* out, const float* current,
         const float* target, int ramp, int offset, int count);
