// Ogg Vorbis in the sound engine: decoding at load, the in-memory reading callbacks, streams played
// by the workers (ending, looping, seeking while paused, missing and vanishing files) and the
// fallback to polling from the audio tick, on the silent null device that mixes by the wall clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>

#include "EngineFixture.h"
#include "support/OggEncoder.h"
#include "audio/AudioQueue.h"
#include "audio/OggAudio.h"
#include "audio/OggChannel.h"
#include "audio/OggThread.h"

namespace {

using namespace engine_test;

// Mono Ogg of a sine: `frames` frames at `rate`.
datafile::Bytes MonoOgg(int frames, int rate = 22050) { return EncodeOgg(SineFrames(440, rate, frames, 1), 1, rate); }

// A stream's progress as the runner reads it, under its worker's lock.
COggAudio::ChannelProgress Progress(int source) {
  COggAudio::ChannelProgress progress;
  EXPECT_TRUE(COggAudio::GetChannelProgress(source, -1, &progress)) << source;
  return progress;
}

TEST_F(Engine, DecodingAtLoadGivesAMonoBufferAtTheStreamRate) {
  ConsoleCapture console;
  datafile::Bytes corrupt = MonoOgg(4000);
  for (size_t i = 0; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
  Start({Sound("snd_mono", 0, 0, datafile::kSoundOggDecoded), Sound("snd_bad", 0, 1, datafile::kSoundOggDecoded)}, {},
        {{MonoOgg(5000), corrupt}});
  EXPECT_EQ(console.Count("Decoding ogg snd_mono.wav ...\n"), 1);
  cAudio_Sound* sound = g_Sounds[0];
  ASSERT_GT(sound->m_alBuffer, 0);
  ALint channels = 0, bits = 0, rate = 0, size = 0;
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_CHANNELS, &channels);
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_BITS, &bits);
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_FREQUENCY, &rate);
  alGetBufferi(static_cast<ALuint>(sound->m_alBuffer), AL_SIZE, &size);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(size, 2 * 5000);
  EXPECT_FLOAT_EQ(Audio_SoundLength(0), 5000.0f / 22050.0f);

  // The corrupt blob fails to open, is reported with the decoder's error, and does not play.
  EXPECT_NE(console.Text().find("opening ogg stream for snd_bad.wav\n"), std::string::npos) << console.Text();
  EXPECT_EQ(console.Count("Error -"), 1) << console.Text();
  EXPECT_EQ(g_Sounds[1]->m_alBuffer, -1);
  int id = Audio_PlaySound(1, 1.0, 0);
  EXPECT_FALSE(Audio_SoundIsPlaying(id));
}

TEST(OggCallbacks, SeekStaysInsideTheData) {
  cAudio_Sound sound;
  const uint8_t bytes[10] = {};
  sound.m_pOggData = bytes;
  sound.m_oggDataLength = 10;
  SOggChannel channel;
  channel.activeSound = &sound;
  struct Case {
    ogg_int64_t offset;
    int whence;
    int result;
    long position;
  };
  const Case cases[] = {
      {0, SEEK_END, 0, 10},   // the end itself
      {11, SEEK_SET, -1, 10}, // one past the end: fails, left at the end
      {4, SEEK_SET, 0, 4},    {-1, SEEK_CUR, 0, 3},
      {-4, SEEK_CUR, -1, 10}, // before the start counts as past the end
      {2, 7, -1, 10},         // an unknown whence changes nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ogg_seek(&channel, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(ogg_tell(&channel), c.position) << c.offset << " " << c.whence;
  }
  uint8_t out[8];
  channel.readPosition = 6;
  EXPECT_EQ(ogg_read(out, 1, 8, &channel), 4u);
  EXPECT_EQ(ogg_read(out, 1, 8, &channel), 0u);
}

TEST_F(Engine, StreamsPlayThroughAWorkerAndEnd) {
  // A quarter second streamed from memory, and a loop of 0.05 s (far less than one 16 KB refill).
  Start({Sound("mus_short", 0, 0, datafile::kSoundOggStreamed), Sound("mus_loop", 0, 1, datafile::kSoundOggStreamed)},
        {}, {{MonoOgg(5512), MonoOgg(1100)}});
  int once = Audio_PlaySound(0, 1.0, 0);
  int looped = Audio_PlaySound(1, 1.0, 1);
  ASSERT_GT(once, 0);
  CNoise* voice = Audio_GetNoiseFromID(once);
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(voice->mbOggSound);
  EXPECT_TRUE(Audio_SoundIsPlaying(once));
  ASSERT_TRUE(TickUntil([&] { return SourceInt(voice->Source(), AL_SOURCE_STATE) == AL_PLAYING; }));
  EXPECT_TRUE(Audio_SoundIsPlaying(once));
  ASSERT_TRUE(TickUntil([&] { return !Audio_SoundIsPlaying(once); }));
  EXPECT_FALSE(voice->mActive);
  // The looping stream has gone round many times and plays on.
  const int loopSource = Audio_GetNoiseFromID(looped)->mSource;
  ASSERT_TRUE(TickUntil([&] { return Progress(loopSource).buffersPlayed >= 3; }));
  EXPECT_TRUE(Audio_SoundIsPlaying(looped));
  Audio_StopSoundNoise(Audio_GetNoiseFromID(looped), true);
  EXPECT_TRUE(TickUntil([&] { return !Audio_SoundIsPlaying(looped); }));
}

TEST_F(Engine, SeekingAPausedStreamLeavesItPausedThere) {
  Start({Sound("mus", 0, 0, datafile::kSoundOggStreamed)}, {}, {{MonoOgg(22050 * 4)}});
  int id = Audio_PlaySound(0, 1.0, 0);
  CNoise* voice = Audio_GetNoiseFromID(id);
  // A pause while the start is still pending: the stream starts paused.
  Audio_PauseSound(id);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(voice->Source(), AL_SOURCE_STATE) == AL_PAUSED; }));
  Audio_SetTrackPos(id, 2.5f);
  ASSERT_TRUE(TickUntil([&] {
    const COggAudio::ChannelProgress p = Progress(voice->mSource);
    return p.seekMs == 2500 && p.command == 0;
  }));
  CThread::Sleep(100);
  Audio_Tick();
  EXPECT_EQ(SourceInt(voice->Source(), AL_SOURCE_STATE), AL_PAUSED);
  EXPECT_NEAR(Audio_GetTrackPos(id), 2.5f, 0.01f);
  Audio_ResumeSound(id);
  EXPECT_EQ(SourceInt(voice->Source(), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(Engine, WithoutThreadsStreamsArePolledFromTheTick) {
  g_OggThreadStartFailure = 11;
  ConsoleCapture console;
  Start({Sound("mus", 0, 0, datafile::kSoundOggStreamed)}, {}, {{MonoOgg(5512)}});
  int id = Audio_PlaySound(0, 1.0, 0);
  EXPECT_EQ(console.Count("Error 11 creating ogg thread, swapping to main thread polling\n"), 1);
  EXPECT_TRUE(COggAudio::Polling());
  EXPECT_TRUE(Audio_SoundIsPlaying(id));
  EXPECT_TRUE(TickUntil([&] { return !Audio_SoundIsPlaying(id); }));
  g_OggThreadStartFailure = 0;
  g_bOggMainThreadPolling = false;
}

TEST_F(Engine, StreamFiles) {
  Start({Sound("mus_missing", 0, 0, 1)}, {}, {{}});
  ConsoleCapture console;
  // A sound streamed from a file that is not there does not play.
  EXPECT_EQ(Audio_PlaySound(0, 1.0, 0), -1);
  EXPECT_EQ(console.Count("COggAudio::PlaySound- could not find audio file for sound mus_missing.wav\n"), 1);
  COggAudio::CalcSoundInfo(g_Sounds[0]);
  EXPECT_EQ(console.Count("can't find file for mus_missing.wav at "), 1);

  // audio_create_stream prefers the save area; a looping stream whose file is cut short while it
  // plays stops with one message.
  datafile::Bytes ogg = MonoOgg(22050 * 3);
  ASSERT_TRUE(datafile::WriteFile(dir_.File("music.ogg"), ogg));
  int stream = Audio_CreateStream("music.ogg");
  EXPECT_EQ(stream, kStreamSoundBase);
  EXPECT_EQ(Audio_CreateStream("nothing.ogg"), -1);
  EXPECT_EQ(console.Count("audio_create_stream : could not file file 'nothing.ogg'\n"), 1);
  EXPECT_FLOAT_EQ(Audio_SoundLength(stream), 3.0f);
  int id = Audio_PlaySound(stream, 1.0, 1);
  ASSERT_TRUE(TickUntil([&] { return Progress(Audio_GetNoiseFromID(id)->mSource).buffersPlayed > 0; }));
  std::ofstream(dir_.File("music.ogg"), std::ios::trunc).close();
  size_t before = console.Text().size();
  EXPECT_TRUE(TickUntil([&] { return !Audio_SoundIsPlaying(id); }));
  std::string after = console.Text().substr(before);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << after;

  // A destroyed stream no longer resolves and its record goes once nothing plays it.
  EXPECT_EQ(Audio_DestroyStream(stream), 1);
  EXPECT_EQ(Audio_GetSound(stream), nullptr);
  EXPECT_EQ(Audio_DestroyStream(stream), -1);
  Audio_Tick();
  EXPECT_EQ(g_StreamSounds[0], nullptr);
  EXPECT_EQ(Audio_DestroyStream(5), -1);
  EXPECT_EQ(console.Count("audio_destroy_stream : Invalid stream id: 5\n"), 1);
}

}  // namespace
