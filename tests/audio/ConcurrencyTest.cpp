// The mixer's thread and the game's thread sharing sources and buffers through the context lock,
// the way a stream keeps two buffers cycling. Meant to be run under the thread-sanitizer build too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AudioTestUtil.h"

namespace {

TEST(ConcurrencyTest, StreamRefillsWhileTheMixerRuns) {
  MixerContext mixer;
  std::atomic<bool> stop{false};
  std::thread mixing([&] {
    std::vector<float> out(256 * 2);
    while (!stop) {
      aluMixData(&mixer.device, out.data(), 256, true);
      aluAdvanceSource(&mixer.device, 256);
    }
  });

  // Two buffers of 300 frames each, refilled with the next block of a counting signal as soon as
  // they are processed.
  std::vector<int16_t> blocks[2] = {std::vector<int16_t>(300), std::vector<int16_t>(300)};
  ALuint buffers[2];
  alGenBuffers(2, buffers);
  int16_t next = 0;
  for (int i = 0; i < 2; ++i) {
    for (int16_t& v : blocks[i]) v = next++;
    alBufferData(buffers[i], AL_FORMAT_MONO16, blocks[i].data(), 600, 48000);
  }
  ALuint source;
  alGenSources(1, &source);
  alSourceQueueBuffers(source, 2, buffers);
  alSourcePlay(source);

  int refills = 0;
  int64_t limit = 500;
  while (refills < limit) {
    ALint processed = SourceInt(source, AL_BUFFERS_PROCESSED);
    if (processed == 0) {
      if (SourceInt(source, AL_SOURCE_STATE) == AL_STOPPED) alSourcePlay(source);  // the stream ran dry
      std::this_thread::yield();
      continue;
    }
    ALuint done = 0;
    alSourceUnqueueBuffers(source, 1, &done);
    std::vector<int16_t>& block = blocks[done == buffers[0] ? 0 : 1];
    for (int16_t& v : block) v = next++;
    alBufferData(done, AL_FORMAT_MONO16, block.data(), 600, 48000);
    alSourceQueueBuffers(source, 1, &done);
    alSourcef(source, AL_GAIN, static_cast<float>(refills % 10) / 10.0f);
    ++refills;
  }
  stop = true;
  mixing.join();
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 2);
}

}  // namespace
