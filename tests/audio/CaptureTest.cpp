// The capture device: a ring of input at the hardware rate, read back decimated to 16000 Hz.
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "audio/AudioDevice.h"

namespace {

AudioCaptureCallback g_push = nullptr;
void* g_pushUser = nullptr;
int g_opens = 0;

bool FakeCaptureOpen(int, AudioCaptureCallback callback, void* user, int* hardwareRate) {
  g_push = callback;
  g_pushUser = user;
  *hardwareRate = 48000;
  ++g_opens;
  return true;
}
bool FakeCaptureStart() { return true; }

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    AudioDeviceInterface fake{};
    fake.CaptureOpen = FakeCaptureOpen;
    fake.CaptureStart = FakeCaptureStart;
    Audio_InstallDevice(&fake);
    device = alcCaptureOpenDevice("any", 44100, AL_FORMAT_MONO16, 1024);
    alcCaptureStart(device);
  }
  void TearDown() override {
    alcCaptureCloseDevice(device);
    Audio_InstallDevice(nullptr);
  }
  void Push(const std::vector<int16_t>& samples) { g_push(g_pushUser, samples.data(), static_cast<int>(samples.size())); }
  int Waiting() {
    ALCint n = -1;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &n);
    return n;
  }
  ALCdevice* device = nullptr;
};

TEST_F(CaptureTest, DecimatesByAveragingEachWindow) {
  EXPECT_EQ(device, alcCaptureOpenDevice(nullptr, 8000, AL_FORMAT_MONO16, 1));
  Push({100, 200, 300, 400, 500, 600, 700, 800, 900});
  EXPECT_EQ(Waiting(), 3);
  int16_t out[3] = {};
  alcCaptureSamples(device, out, 3);
  // Sample 0 covers nothing (the first input), sample k the inputs from the end of k - 1 to 3k.
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], (((((100 + 100) >> 1) + 200) >> 1) + 300) >> 1);
  EXPECT_EQ(out[2], (((((400 + 400) >> 1) + 500) >> 1) + 600) >> 1);
  EXPECT_EQ(Waiting(), 0);
}

TEST_F(CaptureTest, LoudInputAveragesWithoutOverflow) {
  Push(std::vector<int16_t>(30, 32767));
  Push(std::vector<int16_t>(30, -32768));
  int16_t out[20] = {};
  alcCaptureSamples(device, out, 20);
  EXPECT_EQ(out[5], 32767);
  EXPECT_EQ(out[15], -32768);
}

TEST_F(CaptureTest, RingKeepsAtMost32SecondsAndRestartReopens) {
  std::vector<int16_t> second(48000, 1);
  for (int i = 0; i < 40; ++i) Push(second);
  EXPECT_EQ(Waiting(), (32 * 96000 - 1) / 6);
  // Asking for more than is waiting reads silence for the rest, within bounds.
  std::vector<int16_t> out(600000, 7);
  alcCaptureSamples(device, out.data(), static_cast<ALCsizei>(out.size()));
  EXPECT_EQ(out[1000], 1);
  EXPECT_EQ(out[599999], 0);
  int opens = g_opens;
  alcCaptureStart(device);
  EXPECT_EQ(g_opens, opens + 1);
  EXPECT_EQ(Waiting(), 0);
  // Stopped: input is no longer kept.
  alcCaptureStop(device);
  Push(second);
  EXPECT_EQ(Waiting(), 0);
}

}  // namespace
