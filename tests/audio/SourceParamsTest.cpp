// The per-block arithmetic of a source: distance models, Doppler, panning, gain limits and the
// down-mix weights.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestUtil.h"
#include "audio/ALMixing.h"

namespace {

struct DistanceCase {
  ALenum model;
  float reference, rolloff, maximum, distance, expected;
};

TEST(SourceParamsTest, DistanceModels) {
  const DistanceCase cases[] = {
      {AL_INVERSE_DISTANCE_CLAMPED, 1, 1, 10, 5, 0.2f},
      {AL_INVERSE_DISTANCE_CLAMPED, 1, 1, 10, 50, 0.1f},
      {AL_INVERSE_DISTANCE_CLAMPED, 1, 1, 10, 0.5f, 1.0f},
      {AL_INVERSE_DISTANCE, 1, 1, 10, 50, 0.02f},
      {AL_LINEAR_DISTANCE, 1, 1, 11, 6, 0.5f},
      {AL_LINEAR_DISTANCE_CLAMPED, 1, 1, 11, 20, 0.0f},
      {AL_EXPONENT_DISTANCE, 1, 2, 10, 4, 1.0f / 16.0f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 2, 1, 1, 8, 1.0f},  // reference beyond maximum: no attenuation
      {0, 1, 1, 10, 50, 1.0f},
  };
  MixerContext mixer;
  ALuint id;
  alGenSources(1, &id);
  ALsource* source = mixer.Source(id);
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << std::dec << " d=" << c.distance);
    source->distanceModel = c.model;
    source->referenceDistance = c.reference;
    source->rolloffFactor = c.rolloff;
    source->maxDistance = c.maximum;
    source->position[2] = -c.distance;  // straight ahead
    SMixingParams params;
    source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, false);
    EXPECT_NEAR(params.gains[0], c.expected, 1e-6f);
    EXPECT_NEAR(params.gains[1], c.expected, 1e-6f);
  }
}

TEST(SourceParamsTest, DopplerApproachAndSpeedLimit) {
  MixerContext mixer;
  ALuint id;
  alGenSources(1, &id);
  ALsource* source = mixer.Source(id);
  source->position[2] = -10.0f;
  source->velocity[2] = 34.33f;  // toward the listener
  SMixingParams params;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.pitchFactor, 343.3f / (343.3f - 34.33f), 1e-5f);
  // Faster than sound: limited to just below the speed of sound.
  source->velocity[2] = 1000.0f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.pitchFactor, 343.3f / 1.0f, 1e-2f);
  // A source Doppler factor of 0 turns the shift off.
  source->dopplerFactor = 0.0f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_EQ(params.pitchFactor, 1.0f);
}

TEST(SourceParamsTest, PanningOnStereo) {
  MixerContext mixer;
  ALuint id;
  alGenSources(1, &id);
  ALsource* source = mixer.Source(id);
  SMixingParams params;
  // At the listener: no direction, so both speakers get the ambient share 1/sqrt(2).
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.gains[0], 1.0f / std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(params.gains[1], 1.0f / std::sqrt(2.0f), 1e-6f);
  // Straight right at twice the reference distance: all on the right speaker.
  source->position[0] = 2.0f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.gains[0], 0.0f, 1e-6f);
  EXPECT_NEAR(params.gains[1], 0.5f, 1e-6f);  // inverse clamped at d = 2
  // Ahead: equal power on both sides.
  source->position[0] = 0.0f;
  source->position[2] = -1.0f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.gains[0], std::cos(3.1415927f / 4), 1e-6f);
  EXPECT_NEAR(params.gains[1], std::cos(3.1415927f / 4), 1e-6f);
  // The listener turned to face +x: the source at -z is now on its left.
  const float orientation[] = {1, 0, 0, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.gains[0], 1.0f, 1e-6f);
  EXPECT_NEAR(params.gains[1], 0.0f, 1e-6f);
  // Source-relative positions ignore the listener.
  source->sourceRelative = true;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.gains[0], params.gains[1], 1e-6f);
}

TEST(SourceParamsTest, GainLimitsConeAndNonSpatial) {
  MixerContext mixer;
  ALuint id;
  alGenSources(1, &id);
  ALsource* source = mixer.Source(id);
  alListenerf(AL_GAIN, 0.5f);
  source->position[2] = -100.0f;  // attenuation 1/100
  source->minGain = 0.2f;
  SMixingParams params;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, false);
  EXPECT_NEAR(params.gains[0], 0.5f * 0.2f, 1e-6f);
  // The minimum wins over the maximum.
  source->maxGain = 0.1f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, false);
  EXPECT_NEAR(params.gains[0], 0.5f * 0.2f, 1e-6f);
  source->minGain = 0.0f;
  source->maxGain = 1.0f;
  // A cone facing away: the listener is outside the outer angle.
  source->position[2] = -1.0f;
  source->direction[2] = -1.0f;
  source->coneInnerAngle = 30.0f;
  source->coneOuterAngle = 90.0f;
  source->coneOuterGain = 0.25f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, false);
  EXPECT_NEAR(params.gains[0], 0.5f * 0.25f, 1e-6f);
  // Non-spatial: every speaker gets the final gain and there is no Doppler shift.
  source->nonSpatial = true;
  source->coneInnerAngle = 360.0f;
  source->coneOuterAngle = 360.0f;
  source->velocity[2] = 100.0f;
  source->direction[2] = 0.0f;
  source->position[0] = 5.0f;
  source->position[2] = 0.0f;
  source->referenceDistance = 10.0f;
  source->calcSourceParams(mixer.context, &mixer.device, 1.0f, &params, true);
  EXPECT_NEAR(params.gains[0], 0.5f, 1e-6f);
  EXPECT_NEAR(params.gains[1], 0.5f, 1e-6f);
  EXPECT_EQ(params.pitchFactor, 1.0f);
}

TEST(SourceParamsTest, StereoDownMixWeights) {
  // Output channel j for the left (s = 0) and right (s = 1) source channel, per device width.
  struct Row {
    int outputs;
    float left[8], right[8];
  };
  const Row rows[] = {
      {1, {0.5f}, {0.5f}},
      {2, {1, 0}, {0, 1}},
      {4, {1, 0, 1, 0}, {0, 1, 0, 1}},
      {6, {1, 0, 0.5f, 0.5f, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1}},
      {8, {1, 0, 0.5f, 0.5f, 1, 0, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1, 0, 1}},
      {5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    for (int j = 0; j < row.outputs; ++j) {
      EXPECT_EQ(get_mix_gain(2, row.outputs, 0, j), row.left[j]) << row.outputs << " outputs, j=" << j;
      EXPECT_EQ(get_mix_gain(2, row.outputs, 1, j), row.right[j]) << row.outputs << " outputs, j=" << j;
      EXPECT_EQ(get_mix_gain(1, row.outputs, 0, j), 1.0f);
    }
  }
  // Through Mix: half of each side reaches outputs 2 and 3 of a 6-channel device.
  const float in[] = {0.4f, 0.2f};
  float out[6] = {};
  const float gains[6] = {1, 1, 1, 1, 1, 1};
  Mix(2, in, 6, out, gains, gains, 1, 0, 1);
  EXPECT_FLOAT_EQ(out[2], 0.3f);
  EXPECT_FLOAT_EQ(out[3], 0.3f);
  EXPECT_FLOAT_EQ(out[4], 0.4f);
  EXPECT_FLOAT_EQ(out[5], 0.2f);
}

TEST(SourceParamsTest, MixRampsFromCurrentToTargetAndSkipsSilence) {
  std::vector<float> in(8, 1.0f);
  std::vector<float> out(16, 0.0f);
  const float current[2] = {0.0f, 0.5f};
  const float target[2] = {0.8f, 0.5f};
  Mix(1, in.data(), 2, out.data(), current, target, 4, 0, 8);
  // Left ramps 0, 0.2, 0.4, 0.6 then holds 0.8; right is steady.
  const float left[8] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.8f, 0.8f, 0.8f};
  for (int k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(out[2 * k], left[k]) << k;
    EXPECT_FLOAT_EQ(out[2 * k + 1], 0.5f) << k;
  }
  // Without a ramp the current gains hold; a gain of 0.001 or less adds nothing.
  std::fill(out.begin(), out.end(), 0.0f);
  const float quiet[2] = {0.001f, 0.3f};
  Mix(1, in.data(), 2, out.data(), quiet, target, 0, 2, 3);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[4], 0.0f);
  EXPECT_FLOAT_EQ(out[5], 0.3f);
  EXPECT_EQ(out[11], 0.0f);
}

}  // namespace
