// Speaker layouts and the panning table of the output device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "audio/ALDevice.h"

namespace {

// Each output format must give its speaker count and the channel each speaker slot feeds, in slot
// order; only the first numSpeakers entries of speakerMap are compared, so entries past them go
// unchecked.
TEST(PanningTest, SpeakerMapsPerLayout) {
  struct Case {
    ALenum format;
    int speakers;
    std::vector<int> map;
  };
  const Case cases[] = {
      {AL_FORMAT_MONO16, 1, {kChanFrontCentre}},
      {AL_FORMAT_STEREO_FLOAT32, 2, {kChanFrontLeft, kChanFrontRight}},
      // Quad keeps its angle order: back left, front left, front right, back right.
      {AL_FORMAT_QUAD32, 4, {kChanBackLeft, kChanFrontLeft, kChanFrontRight, kChanBackRight}},
      {AL_FORMAT_51CHN32, 6,
       {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanBackLeft, kChanBackRight}},
      {AL_FORMAT_61CHN32, 7,
       {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanSideLeft, kChanSideRight,
        kChanBackCentre}},
      {AL_FORMAT_71CHN32, 8,
       {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanSideLeft, kChanSideRight, kChanBackLeft,
        kChanBackRight}},
  };
  for (const Case& c : cases) {
    // A fresh device for each case, so a map left by an earlier format cannot leak into the next
    // one.
    auto device = std::make_unique<ALCdevice_struct>();
    device->format = c.format;
    ASSERT_TRUE(device->initPanning());
    EXPECT_EQ(device->numSpeakers, c.speakers);
    EXPECT_EQ(std::vector<int>(device->speakerMap, device->speakerMap + c.speakers), c.map) << std::hex << c.format;
  }
}

// The checks use the table as one gain per channel for each direction: index 0 is straight ahead,
// 128 fully right, 256 behind and 384 fully left, so a quarter turn is 128 positions.
TEST(PanningTest, TableDirections) {
  auto device = std::make_unique<ALCdevice_struct>();
  device->format = AL_FORMAT_STEREO16;
  device->initPanning();
  // cos(pi/4) is about 0.7071, the gain each of two speakers gets for a sound midway between them,
  // since 0.7071² + 0.7071² = 1.
  const float half = std::cos(3.1415927f / 4);
  EXPECT_NEAR(device->panning[0][kChanFrontLeft], half, 1e-6f);
  EXPECT_NEAR(device->panning[0][kChanFrontRight], half, 1e-6f);
  EXPECT_NEAR(device->panning[128][kChanFrontRight], 1.0f, 1e-6f);
  EXPECT_NEAR(device->panning[128][kChanFrontLeft], 0.0f, 1e-6f);
  EXPECT_NEAR(device->panning[384][kChanFrontLeft], 1.0f, 1e-6f);
  // Behind pans round the back between the two speakers; power is kept everywhere.
  EXPECT_NEAR(device->panning[256][kChanFrontLeft], half, 1e-6f);
  // Constant power for stereo: l² + r² must stay 1 at every position, from 0.7071 on each side
  // ahead to 1 and 0 at the full right.
  for (int p = 0; p < kPanningPositions; ++p) {
    float l = device->panning[p][kChanFrontLeft], r = device->panning[p][kChanFrontRight];
    ASSERT_NEAR(l * l + r * r, 1.0f, 1e-5f) << p;
  }

  // The same device is reused, which checks that initPanning rebuilds the table for the new format
  // instead of keeping the stereo gains.
  device->format = AL_FORMAT_51CHN32;
  device->initPanning();
  // Straight ahead is the centre speaker alone; the low-frequency channel never pans.
  EXPECT_NEAR(device->panning[0][kChanFrontCentre], 1.0f, 1e-6f);
  for (int p = 0; p < kPanningPositions; ++p) ASSERT_EQ(device->panning[p][kChanLowFreq], 0.0f);
  EXPECT_NEAR(device->panning[256][kChanBackLeft], half, 1e-6f);
  EXPECT_NEAR(device->panning[256][kChanBackRight], half, 1e-6f);

  // With a single speaker every direction goes wholly to the centre channel; position 200 is only
  // one sample of that.
  device->format = AL_FORMAT_MONO_FLOAT32;
  device->initPanning();
  EXPECT_EQ(device->panning[200][kChanFrontCentre], 1.0f);
}

}  // namespace
