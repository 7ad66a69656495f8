// Sounds made at run time: buffer sounds over PCM in buffers, play queues that report each played
// buffer with an event of subtype 74, sync groups that sum Ogg stems sample for sample, and
// recording when no capture device can be opened; on the silent null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "EngineFixture.h"
#include "support/OggEncoder.h"
#include "audio/ALContext.h"
#include "audio/AudioQueue.h"
#include "audio/OggAudio.h"
#include "audio/OggChannel.h"
#include "core/Error.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "platform/AudioPlatform.h"

namespace {

using namespace engine_test;

// The maps of every queued event of that subtype, in posting order.
std::vector<int> Events(int subtype) {
  // Each queued entry's process callback is called to learn its subtype and fill in its map;
  // entries of other subtypes are skipped, and walking from the head keeps the posting order.
  std::vector<int> maps;
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
    int map = -1;
    if (r->m_pProcess(r, r->m_pUserData, &map) == subtype) maps.push_back(map);
  }
  return maps;
}

// A missing key reads as -999 rather than 0, so an absent field fails the equality checks instead
// of passing those that expect 0.
double Num(int map, const char* key) {
  const RValue* value = MapValue(map, key);
  return value != nullptr ? value->val : -999.0;
}

// A fixed buffer holding `count` 16-bit samples of `value`, all of it used.
int SampleBuffer(int count, int16_t value) {
  int number = CreateBuffer(2 * count, eBuffer_Format_Fixed, 1);
  IBuffer* buffer = GetIBuffer(number);
  for (int i = 0; i < count; ++i) std::memcpy(buffer->m_pData + 2 * i, &value, 2);
  // The used size must be set, as buffer sounds take their whole-buffer length from it: 8000
  // samples give 16000 used bytes.
  buffer->m_UsedSize = 2 * count;
  return number;
}

TEST_F(Engine, BufferSounds) {
  Start({}, {}, {});
  int buffer = SampleBuffer(8000, 1000);
  // offset 0 and length 0 take the whole used part; the rate is clamped; audio_3d is mono.
  int whole = Audio_CreateBufferSound(buffer, 4, 96000, 0, 0, 2);
  ASSERT_EQ(whole, kBufferSoundBase);
  cAudio_Sound* sound = Audio_GetSound(whole);
  ALint channels = 0, rate = 0, size = 0;
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_CHANNELS, &channels);
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_FREQUENCY, &rate);
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_SIZE, &size);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(size, 16000);
  // Each buffer sound holds a reference on its buffer: one after the first sound, two after the
  // second, and back to one once the first is freed.
  EXPECT_EQ(GetIBuffer(buffer)->m_RefCount, 1);
  // Stereo from part of the buffer: its length counts only its own bytes and both channels.
  int part = Audio_CreateBufferSound(buffer, 4, 500, 4000, 8000, 1);
  // The rate of 500 is raised to 1000, so 8000 bytes of 16-bit stereo last 8000 / (1000 × 2
  // channels × 2 bytes) = 4 s.
  EXPECT_FLOAT_EQ(Audio_SoundLength(part), 8000.0f / (1000 * 2 * 2));
  EXPECT_EQ(GetIBuffer(buffer)->m_RefCount, 2);

  ConsoleCapture console;
  // Offset 10000 plus length 8000 needs 18000 bytes, more than the 16000 used.
  EXPECT_EQ(Audio_CreateBufferSound(buffer, 4, 8000, 10000, 8000, 0), -1);
  EXPECT_EQ(Audio_CreateBufferSound(77, 4, 8000, 0, 0, 0), -1);
  EXPECT_EQ(console.Count("audio_create_buffer_sound: Invalid buffer id: 77\n"), 1);
  EXPECT_EQ(console.Count("not enough data in buffer to create sound with offset 10000 length 8000"), 1);
  // Format 2 goes through the error path; with errors suppressed the test sees it through
  // Code_Error_Occured, cleared first so the flag comes from this call alone.
  g_fSuppressErrors = true;
  Code_Error_Occured = false;
  EXPECT_EQ(Audio_CreateBufferSound(buffer, 2, 8000, 0, 0, 0), -1);
  EXPECT_TRUE(Code_Error_Occured);
  g_fSuppressErrors = false;

  int id = Audio_PlaySound(whole, 1.0, 1);
  EXPECT_TRUE(Audio_SoundIsPlaying(id));
  // Freeing a buffer sound also stops the voice playing it; a second free of the same sound fails.
  EXPECT_TRUE(Audio_FreeBufferSound(whole));
  EXPECT_FALSE(Audio_SoundIsPlaying(id));
  EXPECT_FALSE(Audio_FreeBufferSound(whole));
  EXPECT_EQ(GetIBuffer(buffer)->m_RefCount, 1);
}

TEST_F(Engine, PlayQueuesReportEveryBufferInPlayingOrder) {
  Start({}, {}, {});
  // The queue rate of 500 is raised to 1000, the same floor as for buffer sounds.
  int queue = Audio_CreatePlayQueue(4, 500, 0);
  ASSERT_EQ(queue, kQueueSoundBase);
  EXPECT_EQ(Audio_GetSound(queue)->m_sampleRate, 1000);
  // Three tenths of a second, queued before the queue plays.
  std::vector<int> buffers = {SampleBuffer(100, 100), SampleBuffer(100, 200), SampleBuffer(100, 300)};
  // Queuing returns the voice id; all three buffers land on the same voice, which exists before
  // the queue is played.
  int voice = Audio_QueueBufferSound(queue, buffers[0], 0, 0);
  EXPECT_GT(voice, BASE_SOUND_INDEX);
  EXPECT_EQ(Audio_QueueBufferSound(queue, buffers[1], 0, 0), voice);
  EXPECT_EQ(Audio_QueueBufferSound(queue, buffers[2], 0, 0), voice);
  EXPECT_GT(Audio_PlaySound(queue, 1.0, 0), 0);
  // At 1000 Hz each 100-sample buffer lasts 0.1 s, so the three events of subtype 74 arrive after
  // about 0.3 s of ticks.
  ASSERT_TRUE(TickUntil([] { return Events(74).size() == 3; }));
  std::vector<int> played = Events(74);
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(Num(played[i], "queue_id"), queue);
    EXPECT_EQ(Num(played[i], "buffer_id"), buffers[i]);
    EXPECT_EQ(Num(played[i], "queue_shutdown"), 0.0);
  }
  // Once a buffer has played and been reported, the queue no longer holds a reference on it.
  EXPECT_EQ(GetIBuffer(buffers[0])->m_RefCount, 0);

  // Freed with two buffers still queued: one shutdown event for each.
  Audio_QueueBufferSound(queue, buffers[0], 0, 0);
  Audio_QueueBufferSound(queue, buffers[1], 0, 0);
  // Freeing with buffers still queued posts their events at once with queue_shutdown 1, after the
  // three earlier ones, hence indices 3 and 4.
  EXPECT_TRUE(Audio_FreePlayQueue(queue));
  std::vector<int> events = Events(74);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(Num(events[3], "buffer_id"), buffers[0]);
  EXPECT_EQ(Num(events[4], "buffer_id"), buffers[1]);
  EXPECT_EQ(Num(events[3], "queue_shutdown"), 1.0);
  EXPECT_EQ(Num(events[4], "queue_shutdown"), 1.0);
  EXPECT_FALSE(Audio_FreePlayQueue(queue));
  EXPECT_EQ(Audio_GetSound(queue), nullptr);
  // The freed slot is reused, so the new queue gets the same id, and its 96000 rate is capped at
  // 48000.
  EXPECT_EQ(Audio_CreatePlayQueue(4, 96000, 1), kQueueSoundBase);
  EXPECT_EQ(Audio_GetSound(queue)->m_sampleRate, 48000);
}

// The source of the one sync group (the only non-spatial source).
ALsource* GroupSource() {
  // The source list is walked under the context lock.
  ALContextLock lock;
  for (ALsource* s = lock.context()->sourceFirst; s != nullptr; s = s->next) {
    if (s->nonSpatial) return s;
  }
  return nullptr;
}

TEST_F(Engine, SyncGroupsSumTheirStemsSampleForSample) {
  const int rate = 22050, frames = 22050;
  datafile::Bytes a = EncodeOgg(SineFrames(440, rate, frames, 2, 0.6), 2, rate);
  datafile::Bytes b = EncodeOgg(SineFrames(660, rate, frames, 2, 0.6), 2, rate);
  Start({Sound("stem_a", 0, 0, datafile::kSoundOggStreamed), Sound("stem_b", 0, 1, datafile::kSoundOggStreamed),
         Sound("stem_a_decoded", 0, 0, datafile::kSoundOggDecoded), Sound("stem_b_decoded", 0, 1, datafile::kSoundOggDecoded)},
        {}, {{a, b}});
  // Half gain on stem_b, which the mix check below applies as stemB × 0.5.
  g_Sounds[1]->m_gain = 0.5f;
  // With no group created yet, the position reads as -1.
  EXPECT_EQ(Audio_SyncGroupGetTrackPos(0), -1.0f);
  int group = Audio_CreateSyncGroup(0);
  ASSERT_EQ(group, 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
  Audio_StartSyncGroup(group);
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
  ALsource* source = GroupSource();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(source->id, AL_SOURCE_STATE) == AL_PLAYING; }));
  Audio_PauseSyncGroup(group);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(source->id, AL_SOURCE_STATE) == AL_PAUSED; }));

  // The first buffer queued holds 16 KB of each stem, the second at half gain: the first 16 KB,
  // or a later 16 KB when a slow machine let the source play through buffers before the pause.
  ALContextLock lock;
  // The decoded copies of the same Ogg data give the samples each stem should contribute to the
  // mix.
  auto samples = [&](ALuint id) { return static_cast<const int16_t*>(lock.context()->FindBuffer(id)->data); };
  const int16_t* mixed = static_cast<const int16_t*>(source->queueFirst->data);
  const int16_t* stemA = samples(static_cast<ALuint>(g_Sounds[2]->m_alBuffer));
  const int16_t* stemB = samples(static_cast<ALuint>(g_Sounds[3]->m_alBuffer));
  // kOggHalf bytes per queued buffer, so half as many 16-bit samples; the mix and the stems are
  // both interleaved stereo, so they line up sample for sample.
  const int perBuffer = kOggHalf / 2;
  int fewest = perBuffer, at = 0;
  // Tries each buffer-aligned window over the frames × 2 interleaved samples and keeps the one
  // with fewest mismatches, stopping early on an exact match, since the pause may come after some
  // buffers have played.
  for (int start = 0; start + perBuffer <= frames * 2 && fewest > 0; start += perBuffer) {
    int mismatches = 0;
    for (int k = 0; k < perBuffer; ++k) {
      // The float sum is truncated toward zero and then clamped to ±32767; for example B = 3 and A
      // = 10 give 1.5 + 10 = 11.5, stored as 11.
      int sum = static_cast<int>(static_cast<float>(stemB[start + k]) * 0.5f + static_cast<float>(stemA[start + k]));
      mismatches += mixed[k] != std::max(-32767, std::min(32767, sum)) ? 1 : 0;
    }
    if (mismatches < fewest) {
      fewest = mismatches;
      at = start;
    }
  }
  EXPECT_EQ(fewest, 0) << "closest at sample " << at;
  // Checks that the mix is not stem A passing through alone, so stem B really contributes.
  EXPECT_NE(mixed[100], stemA[at + 100]);
}

TEST_F(Engine, SyncGroupsTakeAtMost32Sounds) {
  Start({Sound("stem", 0, 0, datafile::kSoundOggStreamed), Sound("wav", 0, 1)}, {}, {{EncodeOgg(SineFrames(440, 8000, 800, 1), 1, 8000), LongWav()}});
  int group = Audio_CreateSyncGroup(1);
  ConsoleCapture console;
  // Slots 0 to 31 are handed out in order; the 33rd add is refused with one message.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Audio_PlayInSyncGroup(group, 0), i);
  Audio_PlayInSyncGroup(group, 0);
  EXPECT_EQ(console.Count("Too many sounds added to sync group, not adding this one.\n"), 1);
  // An uncompressed sound is refused, and sound 9 was never loaded, so both adds fail.
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), -1);
  EXPECT_EQ(console.Count("Error: cannot play uncompressed sounds in a sync group\n"), 1);
  EXPECT_EQ(Audio_PlayInSyncGroup(group, 9), -1);
  // After destruction the group reads as not playing, with position -1.
  Audio_DestroySyncGroup(group);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
  EXPECT_EQ(Audio_SyncGroupGetTrackPos(group), -1.0f);
}

// Recording through SDL's "disk" driver, which reads its capture input from a file.
TEST_F(Engine, RecordingHandsEveryTenthOfASecondToTheGame) {
  Start({}, {}, {});
  // 32000 samples of 1234 make the 64000 bytes written: two seconds at the 16000 Hz rate the
  // recorder reports below.
  std::vector<int16_t> input(32000, 1234);
  ASSERT_TRUE(datafile::WriteFile(dir_.File("in.raw"), datafile::Bytes(reinterpret_cast<uint8_t*>(input.data()),
                                                                       reinterpret_cast<uint8_t*>(input.data()) + 64000)));
  // The variables are set before the device is installed, as SDL reads its driver choice when the
  // audio subsystem starts.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", dir_.File("in.raw").c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", dir_.File("out.raw").c_str(), 1);
  Platform_InstallAudioDevice();
  ConsoleCapture console;
  ASSERT_EQ(Audio_GetRecorderCount(), 1);
  int info = Audio_GetRecorderInfo(0);
  ASSERT_GE(info, 0);
  EXPECT_EQ(Num(info, "sample_rate"), 16000.0);
  EXPECT_EQ(Num(info, "data_format"), 4.0);
  EXPECT_EQ(Audio_GetRecorderInfo(1), -1);
  EXPECT_EQ(console.Count("audio_get_recorder_info: device 1 no longer attached\n"), 1);
  int channel = Audio_StartRecording(0);
  // Some SDL builds cannot capture through the disk driver; the device is uninstalled before
  // skipping so later tests are not left with it.
  if (channel == -1 && console.Count("Unable to open recording device") == 1) {
    Audio_InstallDevice(nullptr);
    GTEST_SKIP() << "this SDL build cannot capture through its disk driver";
  }
  ASSERT_EQ(channel, 0) << console.Text();
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_EQ(console.Count("audio_start_recording: device 0 already recording\n"), 1);
  // Subtype 73 events carry recorded data.
  ASSERT_TRUE(TickUntil([] { return !Events(73).empty(); }));
  int event = Events(73)[0];
  const int bytes = static_cast<int>(Num(event, "data_len"));
  // 3200 bytes is a tenth of a second of 16-bit samples at 16000 Hz (1600 × 2), so the first event
  // holds more than that.
  EXPECT_GT(bytes, 3200);
  EXPECT_EQ(Num(event, "channel_index"), 0.0);
  IBuffer* buffer = GetIBuffer(static_cast<int>(Num(event, "buffer_id")));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->m_UsedSize, bytes);
  int16_t first = 0;
  std::memcpy(&first, buffer->m_pData, 2);
  // The first recorded sample matches the input file, so the data reaches the buffer unchanged.
  EXPECT_EQ(first, 1234);
  EXPECT_EQ(Audio_StopRecording(0), 0);
  EXPECT_EQ(Audio_StopRecording(0), -1);
  EXPECT_EQ(console.Count("audio_stop_recording : recorder 0 is not currently recording\n"), 1);
  // The recording device is uninstalled so later tests start without it.
  Audio_InstallDevice(nullptr);
}

}  // namespace
