// The output device over the platform (SDL's "disk" driver writes the real mix to a file), the
// fallback to the null device, and the output format negotiation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "AudioTestUtil.h"
#include "audio/ALut.h"
#include "audio/AudioDevice.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "platform/AudioPlatform.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"
#include "support/ScopedEnv.h"

namespace {

// Swaps the release console for a collecting one.
class ReleaseConsoleCapture {
 public:
  // Keeps whatever console was in place so the destructor can put exactly that one back; two
  // captures must therefore end in the reverse order of their creation.
  ReleaseConsoleCapture() : previous_(rel_csol) { rel_csol = &console; }
  ~ReleaseConsoleCapture() { rel_csol = previous_; }
  CollectingConsole console;

 private:
  tagIConsole* previous_;
};

// Waits (up to 10 s) until the source stops; true when it did.
bool WaitUntilStopped(ALuint source) {
  // Timing_Time counts in microseconds here, so 10000000 is the 10 s bound; sleeping 2 ms per poll
  // keeps the wait from spinning.
  int64_t limit = Timing_Time() + 10000000;
  while (SourceInt(source, AL_SOURCE_STATE) != AL_STOPPED) {
    if (Timing_Time() > limit) return false;
    CThread::Sleep(2);
  }
  return true;
}

// Decodes the WAV image into a new buffer and starts a listener-relative source on it; the source
// is still playing on return, so callers wait for it to stop.
ALuint PlayWav(const std::vector<uint8_t>& wav, bool nonSpatial, float pitch) {
  ALuint buffer = alutCreateBufferFromFileImage(wav.data(), static_cast<int64_t>(wav.size()));
  ALuint source;
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(source, AL_SOURCE_NON_SPATIAL, nonSpatial ? 1 : 0);
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSourcef(source, AL_PITCH, pitch);
  alSourcePlay(source);
  return source;
}

struct Capture {
  float peakLeft = 0, peakRight = 0, maxDifference = 0;
  int first = -1, last = -1;  // first and last frame that is not silent
};

// Reads the file as interleaved stereo floats; integer division drops a trailing partial float,
// and a lone last float is left out of the frames (10 bytes give 2 floats and 1 frame).
Capture Analyse(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  Capture c;
  for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
    float l = samples[2 * frame], r = samples[2 * frame + 1];
    c.peakLeft = std::max(c.peakLeft, std::fabs(l));
    c.peakRight = std::max(c.peakRight, std::fabs(r));
    c.maxDifference = std::max(c.maxDifference, std::fabs(l - r));
    // A frame counts as sound when either channel is non-zero; first and last stay -1 if every
    // frame is silent.
    if (l != 0.0f || r != 0.0f) {
      if (c.first < 0) c.first = static_cast<int>(frame);
      c.last = static_cast<int>(frame);
    }
  }
  return c;
}

// Plays a quarter second of a full-scale 440 Hz tone through SDL's disk driver and reads back what
// the device was given.
Capture PlayThroughDisk(bool nonSpatial, float pitch) {
  // The temporary directory is declared first so that it outlives the variables and still holds
  // out.raw when Analyse reads it; the variables must be set before the platform device is
  // installed.
  TempDir dir;
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", dir.File("out.raw"));
  ScopedEnv delay("SDL_DISKAUDIODELAY", "2");
  Platform_InstallAudioDevice();
  // PCM tag 1, mono, 16 bits; 12000 frames at 48000 Hz is the quarter second.
  std::vector<uint8_t> wav = WavImage().Format(1, 1, 48000, 16).Data(Sine16(440, 48000, 12000)).Bytes();
  EXPECT_TRUE(alutInit(nullptr, nullptr));
  ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
  EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
  EXPECT_EQ(device->rate, 48000u);
  ALuint source = PlayWav(wav, nonSpatial, pitch);
  EXPECT_TRUE(WaitUntilStopped(source));
  // The output file is read only after the context and the platform device have been shut down.
  EXPECT_TRUE(alutExit());
  Audio_InstallDevice(nullptr);
  return Analyse(dir.File("out.raw"));
}

TEST(DeviceTest, DiskDriverCapturesTheMix) {
  // A non-spatial source feeds both channels equally, so their difference stays 0 and the
  // full-scale sine peaks at 1.0 for about 12000 frames.
  Capture flat = PlayThroughDisk(true, 1.0f);
  EXPECT_NEAR(flat.peakLeft, 1.0f, 0.001f);
  EXPECT_EQ(flat.maxDifference, 0.0f);
  int length = flat.last - flat.first + 1;
  EXPECT_NEAR(length, 12000, 2);

  Capture spatial = PlayThroughDisk(false, 1.0f);
  // A spatial source centred on the listener lands at 1/sqrt(2) in each channel, about 0.7071.
  EXPECT_NEAR(spatial.peakLeft, 0.7071f, 0.001f);
  EXPECT_NEAR(spatial.peakRight, 0.7071f, 0.001f);

  Capture fast = PlayThroughDisk(true, 2.0f);
  // Pitch 2 reads the buffer twice as fast, so the sound lasts half as many frames, about 6000.
  EXPECT_NEAR(fast.last - fast.first + 1, length / 2, 2);
}

TEST(DeviceTest, DiskDriverFeedsCapture) {
  TempDir dir;
  std::vector<int16_t> input(4000);
  // Values reach 3999 * 7 = 27993, which still fits in int16.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>(i * 7);
  {
    std::ofstream in(dir.File("in.raw"), std::ios::binary);
    in.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
  }
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILEIN", dir.File("in.raw"));
  ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
  Platform_InstallAudioDevice();
  ALCdevice* capture = alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 1024);
  alcCaptureStart(capture);
  ALCint waiting = 0;
  int64_t limit = Timing_Time() + 10000000;
  // Polls for up to 10 s until 2000 decimated samples are waiting.
  while (waiting < 2000 && Timing_Time() < limit) {
    CThread::Sleep(2);
    alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &waiting);
  }
  ASSERT_GE(waiting, 2000);
  std::vector<int16_t> out(2000);
  alcCaptureSamples(capture, out.data(), 2000);
  alcCaptureCloseDevice(capture);
  Audio_InstallDevice(nullptr);
  // At the requested rate each window holds one input sample, one behind.
  EXPECT_EQ(out[0], 0);
  // The first output sample covers no input, so each later sample k equals input k - 1.
  for (size_t k = 1; k < out.size(); ++k) ASSERT_EQ(out[k], input[k - 1]) << k;
}

TEST(DeviceTest, FallsBackToTheNullDeviceOnTheWallClock) {
  // An unknown driver name makes the platform output fail to open, forcing the null device.
  ScopedEnv driver("SDL_AUDIODRIVER", "nosuchdriver");
  Platform_InstallAudioDevice();
  ReleaseConsoleCapture console;
  ASSERT_TRUE(alutInit(nullptr, nullptr));
  EXPECT_EQ(console.console.text, "Could not initialize audio output device.  Falling back to use dummy output.\n");
  ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
  EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
  EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
  EXPECT_EQ(device->rate, 48000u);
  // 1600 frames at 48000 Hz is a block of 1/30 s.
  EXPECT_EQ(device->updateSize, 1600u);

  std::vector<uint8_t> wav = WavImage().Format(1, 1, 48000, 16).Data(Sine16(440, 48000, 48000)).Bytes();
  int64_t start = Timing_Time();
  ALuint source = PlayWav(wav, true, 1.0f);
  // The null device mixes whole blocks only, and never ahead of the wall clock. That it keeps up
  // with the clock is left to the bound on hanging: a loaded machine may hold its thread back.
  bool wholeBlocks = true;
  // The 30 s limit only stops a hung source from blocking the test.
  while (SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING && Timing_Time() - start < 30000000) {
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    // A sample offset that is not a multiple of 1600 would mean a partial block was mixed.
    wholeBlocks = wholeBlocks && offset % 1600 == 0;
    CThread::Sleep(2);
  }
  int64_t elapsed = Timing_Time() - start;
  EXPECT_TRUE(wholeBlocks);
  EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
  // 48000 frames at 48000 Hz take one second of wall clock; 950000 microseconds leaves 50 ms of
  // slack.
  EXPECT_GE(elapsed, 950000);
  EXPECT_TRUE(alutExit());
  // The second exit is refused because nothing is initialised any more.
  EXPECT_FALSE(alutExit());
  Audio_InstallDevice(nullptr);
}

TEST(DeviceTest, InitTwiceAndHalfGivenArgumentsAreRefused) {
  // Giving both arguments is accepted; giving only one of them is refused.
  char* argv[] = {nullptr};
  int argc = 0;
  EXPECT_FALSE(alutInit(nullptr, argv));
  EXPECT_FALSE(alutInit(&argc, nullptr));
  ReleaseConsoleCapture console;  // no platform device installed: the null device
  ASSERT_TRUE(alutInit(&argc, argv));
  EXPECT_FALSE(alutInit(&argc, argv));
  EXPECT_TRUE(alutExit());
}

// A platform device that reports a given channel count and records what it was asked for.
int g_fakeChannels = 0;
int g_configuredChannels = 0;
// Reports 44100 Hz and whatever channel count the current case sets.
bool FakeOpen(int* rate, int* channels) {
  *rate = 44100;
  *channels = g_fakeChannels;
  return true;
}
bool FakeConfigure(int, int channels, AudioOutputCallback, void*) {
  g_configuredChannels = channels;
  return true;
}
bool FakeStart() { return true; }

TEST(DeviceTest, OutputFormatFollowsTheDeviceChannelCount) {
  struct Case {
    int channels;
    ALenum format;
    int speakers;
  };
  // Counts of 3 and 5 have no matching format, so the device falls back to stereo with two
  // speakers.
  const Case cases[] = {{1, AL_FORMAT_MONO_FLOAT32, 1}, {2, AL_FORMAT_STEREO_FLOAT32, 2}, {4, AL_FORMAT_QUAD32, 4},
                        {6, AL_FORMAT_51CHN32, 6},      {8, AL_FORMAT_71CHN32, 8},        {3, AL_FORMAT_STEREO_FLOAT32, 2},
                        {5, AL_FORMAT_STEREO_FLOAT32, 2}};
  AudioDeviceInterface fake{};
  fake.OutputOpen = FakeOpen;
  fake.OutputConfigure = FakeConfigure;
  fake.OutputStart = FakeStart;
  Audio_InstallDevice(&fake);
  for (const Case& c : cases) {
    g_fakeChannels = c.channels;
    ConsoleCapture console;
    ALCdevice* device = alcOpenDevice(nullptr);
    EXPECT_EQ(device->format, c.format) << c.channels;
    EXPECT_EQ(device->rate, 44100u);
    EXPECT_EQ(device->numSpeakers, c.speakers) << c.channels;
    // The platform is configured with the channels of the chosen format, so 2 for a 3- or
    // 5-channel device.
    EXPECT_EQ(g_configuredChannels, channelsFromFormat(c.format));
    // The warning must appear exactly once, and only for the counts that fell back.
    bool warned = console.Count("Warning: unhandled channel count " + std::to_string(c.channels) + ", using Stereo\n") == 1;
    EXPECT_EQ(warned, c.channels == 3 || c.channels == 5);
    alcCloseDevice(device);
  }
  Audio_InstallDevice(nullptr);
}

TEST(DeviceTest, DeviceQueries) {
  ALCdevice_struct device;
  const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  // The capture device list ends with two NULs, so 9 bytes cover "default" and both terminators.
  EXPECT_EQ(std::string(list, 9), std::string("default\0\0", 9));
  EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "QZOpenAL Device");
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  ConsoleCapture console;
  EXPECT_EQ(alcGetString(&device, 0x999), nullptr);
  // 0x999 is 2457 in decimal, the number this message prints.
  EXPECT_EQ(console.Count("QZOpenAl alcGetIntegerv currently does not support parameter 2457\n"), 1);
  ALCint value = 7;
  // A size of 0 leaves the value untouched, so it keeps 7.
  alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 0, &value);
  EXPECT_EQ(value, 7);
  alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &value);
  // A device that never captured reports 0 samples waiting.
  EXPECT_EQ(value, 0);
}

}  // namespace
