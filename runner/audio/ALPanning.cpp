// The device's speaker layout and panning table (ALDevice.h). The table holds, for 512 directions
// in the listener's horizontal plane (0 ahead, 128 right, 256 behind, 384 left), the gain of each
// channel: constant-power panning between the two speakers whose angles bracket the direction.
// It is computed once per open, so the mixer pans a source with one lookup.
#include <cmath>
#include <cstring>

#include "audio/ALDevice.h"
#include "core/InternalCheck.h"

namespace {

constexpr float kPi = 3.1415927f;

struct Speaker {
  int channel;
  float degrees;
};

struct Layout {
  int count;           // output speakers, the low-frequency one included
  int angled;          // speakers that take part in panning (all but the low-frequency one)
  Speaker speakers[8]; // in angle order, the low-frequency one last
  int outputOrder[8];  // channel carried by each output speaker, when it differs from angle order
};

const Layout kMono = {1, 1, {{kChanFrontCentre, 0}}, {}};
const Layout kStereo = {2, 2, {{kChanFrontLeft, -90}, {kChanFrontRight, 90}}, {}};
const Layout kQuad = {4, 4,
                      {{kChanBackLeft, -135}, {kChanFrontLeft, -45}, {kChanFrontRight, 45}, {kChanBackRight, 135}},
                      {}};
const Layout k51 = {6, 5,
                    {{kChanBackLeft, -110}, {kChanFrontLeft, -30}, {kChanFrontCentre, 0}, {kChanFrontRight, 30},
                     {kChanBackRight, 110}, {kChanLowFreq, 0}},
                    {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanBackLeft, kChanBackRight}};
const Layout k61 = {7, 6,
                    {{kChanSideLeft, -90}, {kChanFrontLeft, -30}, {kChanFrontCentre, 0}, {kChanFrontRight, 30},
                     {kChanSideRight, 90}, {kChanBackCentre, 180}, {kChanLowFreq, 0}},
                    {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanSideLeft, kChanSideRight,
                     kChanBackCentre}};
const Layout k71 = {8, 7,
                    {{kChanBackLeft, -150}, {kChanSideLeft, -90}, {kChanFrontLeft, -30}, {kChanFrontCentre, 0},
                     {kChanFrontRight, 30}, {kChanSideRight, 90}, {kChanBackRight, 150}, {kChanLowFreq, 0}},
                    {kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanSideLeft, kChanSideRight,
                     kChanBackLeft, kChanBackRight}};

const Layout* LayoutOf(ALenum format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32:
      return &kMono;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
      return &kStereo;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
      return &kQuad;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
      return &k51;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
      return &k61;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
      return &k71;
    default:
      return nullptr;
  }
}

// The direction of table position p in radians: 0 ahead, positive to the right, -pi behind.
float PositionAngle(int p) {
  float fp = static_cast<float>(p);
  if (p < 128) return std::atan(fp / (128.0f - fp));
  if (p < 256) return std::atan((fp - 128.0f) / (256.0f - fp)) + kPi / 2.0f;
  if (p < 384) return std::atan((fp - 256.0f) / (384.0f - fp)) - kPi;
  return std::atan((fp - 384.0f) / (512.0f - fp)) - kPi / 2.0f;
}

}  // namespace

bool ALCdevice_struct::initPanning() {
  const Layout* layout = LayoutOf(format);
  // Devices only ever choose formats of the layouts above.
  QZ_INTERNAL_CHECK(layout != nullptr);
  numSpeakers = layout->count;
  std::memset(speakerMap, 0, sizeof(speakerMap));
  float angles[kChanCount] = {};
  for (int i = 0; i < layout->count; ++i) {
    speakerMap[i] = layout->speakers[i].channel;
    angles[i] = static_cast<float>(layout->speakers[i].degrees) * kPi / 180.0f;
  }

  std::memset(panning, 0, sizeof(panning));
  int angled = layout->angled;
  for (int p = 0; p < kPanningPositions; ++p) {
    float* row = panning[p];
    if (angled == 1) {
      row[speakerMap[0]] = 1.0f;
      continue;
    }
    float theta = PositionAngle(p);
    bool placed = false;
    for (int s = 0; s + 1 < angled; ++s) {
      if (angles[s] <= theta && theta < angles[s + 1]) {
        float alpha = (kPi / 2.0f) * (theta - angles[s]) / (angles[s + 1] - angles[s]);
        row[speakerMap[s]] = std::cos(alpha);
        row[speakerMap[s + 1]] = std::sin(alpha);
        placed = true;
        break;
      }
    }
    if (placed) continue;
    // Between the last speaker and the first, round the back.
    int last = angled - 1;
    if (theta < angles[0]) theta += 2.0f * kPi;
    float alpha = (kPi / 2.0f) * (theta - angles[last]) / (angles[0] + 2.0f * kPi - angles[last]);
    row[speakerMap[last]] = std::cos(alpha);
    row[speakerMap[0]] = std::sin(alpha);
  }

  // The mixer indexes gains by output speaker, so surround layouts take the device's channel order.
  if (layout->count >= 6) {
    for (int i = 0; i < layout->count; ++i) speakerMap[i] = layout->outputOrder[i];
  }
  return true;
}
