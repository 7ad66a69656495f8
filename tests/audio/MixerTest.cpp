// Sources, buffers, queues and the mixer driver, on a context whose blocks the test mixes itself.
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "audio/ALMixing.h"
#include "support/ConsoleCapture.h"

namespace {

// A non-spatial source (gain 1 on every speaker) with the given buffers queued.
ALuint QueuedSource(const std::vector<ALuint>& buffers) {
  ALuint id;
  alGenSources(1, &id);
  alSourcei(id, AL_SOURCE_NON_SPATIAL, 1);
  // The queue order is the play order; the first buffer in the list is the one heard first.
  alSourceQueueBuffers(id, static_cast<ALsizei>(buffers.size()), buffers.data());
  return id;
}

// Three 100-frame buffers are mixed 50 frames at a time. A buffer ends every second block, so the
// processed count runs 0, 1, 1, 2, 2, 3, and out[0], the left channel of each block's first frame,
// follows the buffer values.
TEST(MixerTest, QueueIsPlayedThroughThenStops) {
  MixerContext mixer;
  std::vector<int16_t> a(100, 1000), b(100, 2000), c(100, 3000);
  std::vector<ALuint> buffers = {BufferOf(a, AL_FORMAT_MONO16, 48000), BufferOf(b, AL_FORMAT_MONO16, 48000),
                                 BufferOf(c, AL_FORMAT_MONO16, 48000)};
  ALuint id = QueuedSource(buffers);
  alSourcePlay(id);
  std::vector<int> processed;
  std::vector<float> firstFrames;
  for (int block = 0; block < 6; ++block) {
    EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
    mixer.Mix(50);
    processed.push_back(SourceInt(id, AL_BUFFERS_PROCESSED));
    firstFrames.push_back(mixer.out[0]);
  }
  EXPECT_EQ(processed, (std::vector<int>{0, 1, 1, 2, 2, 3}));
  EXPECT_EQ(firstFrames, (std::vector<float>{1000 / 32768.f, 1000 / 32768.f, 2000 / 32768.f, 2000 / 32768.f,
                                             3000 / 32768.f, 3000 / 32768.f}));
  // Once the queue has played through, the source stops and its sample offset goes back to 0.
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(SourceInt(id, AL_SAMPLE_OFFSET), 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);

  // Unqueueing more than is processed fails and changes nothing.
  alSourcei(id, AL_BUFFER, 0);
  ALuint out[3] = {};
  // The processed count now reads 0 while three buffers are still queued, so asking to unqueue
  // even one is too many.
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 0);
  alSourceUnqueueBuffers(id, 1, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_QUEUED), 3);
}

TEST(MixerTest, UnqueueTakesOnlyProcessedBuffersFromTheFront) {
  MixerContext mixer;
  std::vector<int16_t> data(100, 500);
  std::vector<ALuint> buffers = {BufferOf(data, AL_FORMAT_MONO16, 48000), BufferOf(data, AL_FORMAT_MONO16, 48000),
                                 BufferOf(data, AL_FORMAT_MONO16, 48000)};
  ALuint id = QueuedSource(buffers);
  alSourcePlay(id);
  // 150 frames use up the first buffer and leave the second one half played.
  mixer.Mix(150);
  ASSERT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 1);
  ALuint out[2] = {};
  // Asking for two buffers when only one is processed fails as a whole: nothing is removed.
  alSourceUnqueueBuffers(id, 2, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_QUEUED), 3);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 1);
  // Unqueueing takes the front of the queue, which is the first buffer.
  alSourceUnqueueBuffers(id, 1, out);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(out[0], buffers[0]);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 0);
  // The unqueued buffer is free to be refilled and queued again; the playing one is not.
  alBufferData(out[0], AL_FORMAT_MONO16, data.data(), 100, 48000);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  // buffers[1] is still queued and being played, so new data for it is rejected.
  alBufferData(buffers[1], AL_FORMAT_MONO16, data.data(), 100, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // The refilled buffer goes to the back of the queue.
  alSourceQueueBuffers(id, 1, out);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_QUEUED), 3);
  // The rest of the queue is 50 + 100 + 100 = 250 frames, exactly this block. The source stops
  // with all three buffers processed.
  mixer.Mix(250);
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 3);
}

// Two buffers are queued, but a looping source repeats only the one it is on.
TEST(MixerTest, LoopingSourceStaysOnItsBuffer) {
  MixerContext mixer;
  std::vector<int16_t> a(100, 1000), b(100, 2000);
  ALuint id = QueuedSource({BufferOf(a, AL_FORMAT_MONO16, 48000), BufferOf(b, AL_FORMAT_MONO16, 48000)});
  alSourcei(id, AL_LOOPING, 1);
  alSourcePlay(id);
  // 250 frames go round the 100-frame first buffer 2.5 times, ending at offset 50. The second
  // buffer is never reached, so nothing is processed.
  mixer.Mix(250);
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 0);
  EXPECT_EQ(SourceInt(id, AL_SAMPLE_OFFSET), 50);
  // Every left sample is the first buffer's value.
  for (size_t i = 0; i < mixer.out.size(); i += 2) ASSERT_EQ(mixer.out[i], 1000 / 32768.f) << i;
}

TEST(MixerTest, SourceParameterChecks) {
  MixerContext mixer;
  ALuint id;
  alGenSources(1, &id);
  float value = -1;
  // A pitch of 0 is raised to 0.001 rather than rejected.
  alSourcef(id, AL_PITCH, 0.0f);
  alGetSourcef(id, AL_PITCH, &value);
  EXPECT_EQ(value, 0.001f);
  // A negative pitch is rejected and the stored 0.001 stays.
  alSourcef(id, AL_PITCH, -1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alGetSourcef(id, AL_PITCH, &value);
  EXPECT_EQ(value, 0.001f);

  struct Case {
    ALenum param;
    float value;
    ALenum error;
  };
  // The rejected values are gain bounds above 1, a cone angle over 360, a doppler factor of 2, a
  // negative gain and a negative offset. 0x1234 is not a source parameter. Max distance 5 is
  // accepted.
  const Case cases[] = {
      {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE},         {AL_CONE_OUTER_ANGLE, 361.0f, AL_INVALID_VALUE},
      {AL_SOURCE_DOPPLER_FACTOR, 2.0f, AL_INVALID_VALUE}, {AL_GAIN, -0.1f, AL_INVALID_VALUE},
      {AL_SEC_OFFSET, -1.0f, AL_INVALID_VALUE},      {0x1234, 1.0f, AL_INVALID_ENUM},
      {AL_MAX_DISTANCE, 5.0f, AL_NO_ERROR},
  };
  for (const Case& c : cases) {
    alSourcef(id, c.param, c.value);
    EXPECT_EQ(alGetError(), c.error) << std::hex << c.param;
  }
  // Looping takes only 0 or 1.
  alSourcei(id, AL_LOOPING, 2);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  ALint missing = 0;
  // A source name that was never generated gives an invalid-name error.
  alGetSourcei(id + 100, AL_SOURCE_STATE, &missing);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  // A null result pointer gives an invalid-value error.
  alGetSourcei(id, AL_SOURCE_STATE, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // Pitch cannot be read as an integer, which gives an invalid-enum error.
  alGetSourcei(id, AL_PITCH, &missing);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  // Truncation of the largest float saturates.
  alSourcef(id, AL_MAX_DISTANCE, 3.4e38f);
  // The integer read of 3.4e38 gives INT32_MAX.
  EXPECT_EQ(SourceInt(id, AL_MAX_DISTANCE), 2147483647);
  // The context keeps the last error after the pending one was read.
  alSourcei(id, 0x4321, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  // alGetError cleared the pending error, but the context's lastError field still holds the last
  // one.
  EXPECT_EQ(mixer.context->lastError, AL_INVALID_ENUM);
}

TEST(MixerTest, GainShowsAfterTheNextBlockAndRampsAcrossIt) {
  MixerContext mixer;
  std::vector<int16_t> data(1000, 16384);
  ALuint id = QueuedSource({BufferOf(data, AL_FORMAT_MONO16, 48000)});
  alSourcef(id, AL_GAIN, 0.5f);
  alSourcePlay(id);
  float gain = 0;
  alGetSourcef(id, AL_GAIN, &gain);
  // Before any block has been mixed, the gain set before play still reads as 1.
  EXPECT_EQ(gain, 1.0f);
  // A just-started source is not faded in.
  mixer.Mix(100);
  // The sample 16384/32768 = 0.5 times gain 0.5 gives 0.25 from frame 0 through frame 99
  // (out[198]), with no fade-in.
  EXPECT_FLOAT_EQ(mixer.out[0], 0.25f);
  EXPECT_FLOAT_EQ(mixer.out[198], 0.25f);
  alGetSourcef(id, AL_GAIN, &gain);
  EXPECT_EQ(gain, 0.5f);
  alSourcef(id, AL_GAIN, 1.0f);
  mixer.Mix(100);
  EXPECT_FLOAT_EQ(mixer.out[0], 0.25f);
  // The step from gain 0.5 to gain 1 ramps across the 100-frame block. At frame 50 (out[100]) the
  // output is 0.25 + 0.25 × 50/100 = 0.375.
  EXPECT_FLOAT_EQ(mixer.out[100], 0.25f + 0.25f * 50 / 100);
  mixer.Mix(100);
  // The next block plays at the full new gain: 0.5 × 1 = 0.5.
  EXPECT_FLOAT_EQ(mixer.out[0], 0.5f);
}

TEST(MixerTest, ResamplingInterpolatesAndPitchScalesTheStep) {
  MixerContext mixer;
  std::vector<int16_t> ramp(64);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 500);
  // A 24 kHz buffer played at the 48 kHz output moves half a sample per frame.
  ALuint id = QueuedSource({BufferOf(ramp, AL_FORMAT_MONO16, 24000)});
  alSourcePlay(id);
  mixer.Mix(8);
  // Frame k falls at sample k/2, so it interpolates to 500 × k/2 = 250k. After 8 frames the offset
  // is 4.
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(mixer.out[2 * k], k * 250 / 32768.f) << k;
  EXPECT_EQ(SourceInt(id, AL_SAMPLE_OFFSET), 4);

  alSourceStop(id);
  alSourcei(id, AL_BUFFER, 0);
  ALuint same = BufferOf(ramp, AL_FORMAT_MONO16, 48000);
  alSourcei(id, AL_BUFFER, static_cast<ALint>(same));
  // At a matching rate, pitch 2 moves two samples per frame. 10 frames reach offset 20, and frame
  // 1 (out[2]) is sample 2, which is 1000.
  alSourcef(id, AL_PITCH, 2.0f);
  alSourcePlay(id);
  mixer.Mix(10);
  EXPECT_EQ(SourceInt(id, AL_SAMPLE_OFFSET), 20);
  EXPECT_FLOAT_EQ(mixer.out[2], 1000 / 32768.f);
  // The data runs out mid-block: the rest of the block is silent and the source stops.
  mixer.Mix(40);
  // Frame 21 of this block is sample 20 + 2 × 21 = 62, which is 62 × 500 = 31000. Frame 22 would
  // need sample 64 of a 64-sample buffer, so it is silent.
  EXPECT_FLOAT_EQ(mixer.out[2 * 21], 31000 / 32768.f);
  EXPECT_EQ(mixer.out[2 * 22], 0.0f);
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_STOPPED);
}

TEST(MixerTest, OnePassMonoMixMatchesResampleThenMix) {
  MixerContext mixer;
  std::vector<int16_t> noise(3000);
  uint32_t seed = 99;
  for (int16_t& v : noise) {
    // A fixed-seed linear congruential generator makes repeatable noise; the 8-bit version below
    // keeps the high byte of each value.
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(seed >> 16);
  }
  std::vector<uint8_t> noise8(noise.size());
  for (size_t i = 0; i < noise.size(); ++i) noise8[i] = static_cast<uint8_t>(noise[i] >> 8);
  struct Case {
    ALuint buffer;
    int bytes;
  };
  const Case cases[] = {{BufferOf(noise, AL_FORMAT_MONO16, 44100), 2}, {BufferOf(noise8, AL_FORMAT_MONO8, 31000), 1}};
  for (const Case& c : cases) {
    ALuint id;
    alGenSources(1, &id);
    alSourcei(id, AL_BUFFER, static_cast<ALint>(c.buffer));
    // The start is sample 7 plus a fraction of 5000/16384. Together with pitch 1.37 this makes
    // every frame fall between samples.
    alSourcef(id, AL_SAMPLE_OFFSET, 7);
    ALsource* source = mixer.Source(id);
    source->playFraction = 5000;
    source->pitch = 1.37f;
    std::vector<float> oneness(2 * 1001, 0.0f), separate(2 * 1001, 0.0f), scratch(1001);
    // The one-pass mono-to-stereo mixer, with left gain 0.75 and right gain 0.25, must fill all
    // 1001 frames.
    int frames = MonoToStereoMixerFor(c.bytes)(oneness.data(), 1001, mixer.context->FindBuffer(c.buffer), source,
                                               &mixer.device, 0.75f, 0.25f);
    EXPECT_EQ(frames, 1001);
    int produced = ResamplerFor(1, c.bytes)(scratch.data(), 1001, mixer.context->FindBuffer(c.buffer), source,
                                           &mixer.device);
    const float gains[2] = {0.75f, 0.25f};
    Mix(1, scratch.data(), 2, separate.data(), gains, gains, 0, 0, produced);
    // The two paths must agree exactly, not only within a tolerance.
    EXPECT_EQ(oneness, separate);
    // Every frame is the linear interpolation at its position.
    if (c.bytes != 2) continue;
    // The step is in 14-bit fixed point, as the start position below shows: the whole sample is in
    // acc >> 14 and the fraction is in the low 14 bits.
    uint64_t step = SourceStep(source, mixer.context->FindBuffer(c.buffer), 48000);
    uint64_t acc = (7u << 14) | 5000u;
    for (int k = 0; k < produced; ++k, acc += step) {
      // t is the fraction between samples acc >> 14 and the next one.
      double t = static_cast<double>(acc & 16383) / 16384.0;
      double expected = (noise[acc >> 14] * (1.0 - t) + noise[(acc >> 14) + 1] * t) / 32768.0;
      ASSERT_NEAR(scratch[static_cast<size_t>(k)], expected, 1e-7) << k;
    }
  }
}

TEST(MixerTest, SampleFormatsAndSixtyFourBitSilence) {
  MixerContext mixer;
  std::vector<uint8_t> stereo8 = {255, 0, 128, 192};
  std::vector<float> monoFloat = {0.25f, -0.5f};
  ALuint a = QueuedSource({BufferOf(stereo8, AL_FORMAT_STEREO8, 48000)});
  alSourcePlay(a);
  mixer.Mix(2);
  // Unsigned 8-bit samples are centred on 128 and divided by 128: 255 → 127/128, 0 → -1, 128 → 0,
  // 192 → 64/128 = 0.5. out[0..3] are the left and right channels of frames 0 and 1.
  EXPECT_FLOAT_EQ(mixer.out[0], 127 / 128.f);
  EXPECT_FLOAT_EQ(mixer.out[1], -1.0f);
  EXPECT_FLOAT_EQ(mixer.out[2], 0.0f);
  EXPECT_FLOAT_EQ(mixer.out[3], 0.5f);
  ALuint b = QueuedSource({BufferOf(monoFloat, AL_FORMAT_MONO_FLOAT32, 48000)});
  alSourcePlay(b);
  mixer.Mix(2);
  EXPECT_FLOAT_EQ(mixer.out[0], 0.25f);
  // A mono float source goes to both channels, so out[3] is the right channel of frame 1.
  EXPECT_FLOAT_EQ(mixer.out[3], -0.5f);

  std::vector<double> doubles(48, 0.5);
  ALuint c = QueuedSource({BufferOf(doubles, AL_FORMAT_MONO_DOUBLE, 48000)});
  // A buffer of doubles is accepted without error even though nothing can mix it.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alSourcePlay(c);
  ConsoleCapture console;
  mixer.Mix(24);
  mixer.Mix(24);
  // Each of the two blocks reports the missing mixer once. Both blocks are silent and the source
  // ends stopped.
  EXPECT_EQ(console.Count("no mixing function for 1 source channels 8 source bytes\n"), 2);
  for (float v : mixer.out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(SourceInt(c, AL_SOURCE_STATE), AL_STOPPED);
}

TEST(MixerTest, SixteenBitOutputClampsAndTruncates) {
  MixerContext mixer(AL_FORMAT_STEREO16);
  std::vector<int16_t> loud = {30000, -30000, 100};
  ALuint one = QueuedSource({BufferOf(loud, AL_FORMAT_MONO16, 48000)});
  ALuint two = QueuedSource({BufferOf(loud, AL_FORMAT_MONO16, 48000)});
  alSourcePlay(one);
  alSourcePlay(two);
  int16_t out[6] = {};
  // Both sources are summed into the 16-bit output. 30000 + 30000 is above 32767 and clamps to
  // 32767, -60000 clamps to -32768, and 100 + 100 gives 200. out[0], out[2] and out[4] are the
  // left channels of the three frames.
  aluMixData(&mixer.device, out, 3, true);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[2], -32768);
  EXPECT_EQ(out[4], 200);
}

TEST(MixerTest, LateStartBeginsInsideTheBlock) {
  MixerContext mixer;
  std::vector<int16_t> data(4000, 8000);
  ALuint id = QueuedSource({BufferOf(data, AL_FORMAT_MONO16, 48000)});
  g_mixerTimestamp = 1000000;
  g_audioTimestamp = 1010000;  // 10 ms after the last mix: 480 frames at 48 kHz
  alSourcePlay(id);
  mixer.Mix(1024);
  EXPECT_EQ(mixer.out[2 * 479], 0.0f);
  EXPECT_FLOAT_EQ(mixer.out[2 * 480], 8000 / 32768.f);
  // Playback starts at frame 480 of the block, so the offset reaches 1024 - 480 = 544.
  EXPECT_EQ(SourceInt(id, AL_SAMPLE_OFFSET), 1024 - 480);

  // A start a block or more after the last mix is not delayed.
  alSourceStop(id);
  alSourcef(id, AL_SAMPLE_OFFSET, 0);
  g_mixerTimestamp = 1000000;
  // 30 ms is 1440 frames at 48 kHz, more than the 1024-frame block.
  g_audioTimestamp = 1030000;
  alSourcePlay(id);
  mixer.Mix(1024);
  EXPECT_FLOAT_EQ(mixer.out[0], 8000 / 32768.f);
}

TEST(MixerTest, ListenerMaskSelectsWhatIsHeardButAllSourcesAdvance) {
  MixerContext mixer;
  std::vector<int16_t> data(1000, 8000);
  ALuint id = QueuedSource({BufferOf(data, AL_FORMAT_MONO16, 48000)});
  alcSetListenerMask(2);
  alSourcePlay(id);
  // Under listener mask 2 the source is silent, yet its offset still moves on by the block's 100
  // frames.
  mixer.Mix(100);
  EXPECT_EQ(mixer.out[0], 0.0f);
  EXPECT_EQ(SourceInt(id, AL_SAMPLE_OFFSET), 100);
  mixer.device.listenerMask = 3;
  mixer.Mix(100);
  EXPECT_FLOAT_EQ(mixer.out[0], 8000 / 32768.f);
}

TEST(MixerTest, DeletedSourcesAreRecycledStoppedWithoutBuffers) {
  MixerContext mixer;
  std::vector<int16_t> data(1000, 8000);
  ALuint buffer = BufferOf(data, AL_FORMAT_MONO16, 48000);
  ALuint id = QueuedSource({buffer});
  alSourcef(id, AL_GAIN, 0.3f);
  alSourcePlay(id);
  mixer.Mix(10);
  // Held: neither deleted nor refilled.
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_TRUE(alIsBuffer(buffer));

  alDeleteSources(1, &id);
  // A deleted source can no longer be queried: the read leaves -1 and sets an invalid-name error.
  EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), -1);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  ALuint again = 0;
  alGenSources(1, &again);
  // The next generated source reuses the deleted name. It keeps gain 0.3 but comes back stopped
  // with no buffer and an empty queue.
  EXPECT_EQ(again, id);
  float gain = 0;
  alGetSourcef(again, AL_GAIN, &gain);
  EXPECT_EQ(gain, 0.3f);
  EXPECT_EQ(SourceInt(again, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(SourceInt(again, AL_BUFFER), 0);
  EXPECT_EQ(SourceInt(again, AL_BUFFERS_QUEUED), 0);
  // Let go, the buffer can be deleted.
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(buffer));
  ALuint fresh = 0;
  alGenSources(1, &fresh);
  // The recycled name is already taken, so a new name id + 1 is made. It starts in the initial
  // state.
  EXPECT_EQ(fresh, id + 1);
  EXPECT_EQ(SourceInt(fresh, AL_SOURCE_STATE), AL_INITIAL);
}

TEST(MixerTest, AttachedBufferRulesAndBufferQueries) {
  MixerContext mixer;
  std::vector<int16_t> data(10, 1);
  ALuint buffer = BufferOf(data, AL_FORMAT_MONO16, 22050);
  ALint value = 0;
  alGetBufferi(buffer, AL_FREQUENCY, &value);
  EXPECT_EQ(value, 22050);
  alGetBufferi(buffer, AL_BITS, &value);
  EXPECT_EQ(value, 16);
  alGetBufferi(buffer, AL_SIZE, &value);
  // 10 mono 16-bit frames take 20 bytes.
  EXPECT_EQ(value, 20);
  alGetBufferi(buffer + 5, AL_SIZE, &value);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  // Stereo 16-bit frames are 4 bytes each, so 6 bytes is a frame and a half.
  alBufferData(buffer, AL_FORMAT_STEREO16, data.data(), 6, 48000);  // not whole frames
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  // The quad format is not accepted, which gives an invalid-enum error.
  alBufferData(buffer, AL_FORMAT_QUAD16, data.data(), 8, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  // Zero bytes of data give an invalid-value error.
  alBufferData(buffer, AL_FORMAT_MONO16, data.data(), 0, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

  ALuint id;
  alGenSources(1, &id);
  alSourcei(id, AL_BUFFER, static_cast<ALint>(buffer));
  EXPECT_EQ(SourceInt(id, AL_BUFFER), 1);
  alSourcePlay(id);
  // The buffer of a playing source cannot be changed.
  alSourcei(id, AL_BUFFER, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alSourcePause(id);
  alSourcePlayv(1, &id);  // from pause: the position stays
  mixer.Mix(3);
  alSourceStop(id);
  // The buffer is still attached to the stopped source, so it cannot be deleted until AL_BUFFER is
  // set to 0.
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alSourcei(id, AL_BUFFER, 0);
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace

namespace {

TEST(MixerTest, MisuseNeitherCorruptsQueuesNorOverreads) {
  MixerContext mixer;
  std::vector<int16_t> mono(100, 1000);
  std::vector<uint8_t> narrow(10, 200);
  ALuint buffer = BufferOf(mono, AL_FORMAT_MONO16, 48000);
  ALuint first = QueuedSource({buffer});
  ALuint second = QueuedSource({});
  // A buffer carries the links of one queue only.
  alSourceQueueBuffers(second, 1, &buffer);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(SourceInt(second, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(SourceInt(first, AL_BUFFERS_QUEUED), 1);

  // A queued buffer of another format ends the block instead of being read as this one's.
  ALuint other = BufferOf(narrow, AL_FORMAT_MONO8, 48000);
  alSourceQueueBuffers(first, 1, &other);
  alSourcePlay(first);
  // 105 frames run past the 100-frame mono16 buffer. Frames 100 to 104 are left silent instead of
  // reading the 8-bit buffer as 16-bit.
  mixer.Mix(105);
  EXPECT_FLOAT_EQ(mixer.out[2 * 99], 1000 / 32768.f);
  EXPECT_EQ(mixer.out[2 * 100], 0.0f);
  mixer.Mix(5);  // the next block reads it with its own format
  // Read as unsigned 8-bit, 200 gives (200 - 128)/128 = 72/128.
  EXPECT_FLOAT_EQ(mixer.out[0], 72 / 128.f);

  // Looping over a buffer that never got data stops instead of spinning.
  ALuint empty = 0;
  alGenBuffers(1, &empty);
  ALuint looping = QueuedSource({empty});
  alSourcei(looping, AL_LOOPING, 1);
  alSourcePlay(looping);
  mixer.Mix(10);
  // A looping source on a buffer with no data ends stopped after one block.
  EXPECT_EQ(SourceInt(looping, AL_SOURCE_STATE), AL_STOPPED);

  // An absurd pitch moves the position without overflowing it.
  ALuint fast = QueuedSource({BufferOf(mono, AL_FORMAT_MONO16, 48000)});
  alSourcei(fast, AL_LOOPING, 1);
  alSourcef(fast, AL_PITCH, 3.0e38f);
  alSourcePlay(fast);
  mixer.Mix(64);
  // Even at a pitch of 3e38 the looping position stays inside the 100-frame buffer.
  EXPECT_LT(SourceInt(fast, AL_SAMPLE_OFFSET), 100);
}

}  // namespace
