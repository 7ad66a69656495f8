// The game's music is heard: a streamed track of the real game's music group (the data file and
// "audiogroup1.dat" the build writes) plays through SDL's "disk" audio driver, and the captured
// output is not silent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/Audio.h"
#include "audio/AudioDevice.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/OggAudio.h"
#include "audio/OggChannel.h"
#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/LoadSave.h"
#include "datafile/DataFileWriter.h"
#include "platform/AudioPlatform.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"

namespace {

// The paths are globals so that the capture-free lambdas given to LoadSave_SetAreaSource can
// return them.
std::string g_bundle, g_save;

datafile::Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return datafile::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GameMusic, AStreamedTrackOfTheMusicGroupIsHeard) {
  TempDir dir;
  const std::string capture = dir.File("out.raw");
  // The driver and capture file are set before the device is installed, so SDL's disk driver
  // writes the mix to out.raw.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  datafile::Bytes game = ReadAll(QZ_GAME_DATAFILE);
  ASSERT_FALSE(game.empty());
  // The bundle area is the data file's folder, kept with its trailing slash, which is where
  // audiogroup1.dat sits.
  g_bundle = std::string(QZ_GAME_DATAFILE).substr(0, std::string(QZ_GAME_DATAFILE).rfind('/') + 1);
  g_save = dir.Path() + "/";
  LoadSave_SetAreaSource({[] { return g_save.c_str(); }, [] { return g_bundle.c_str(); },
                          [] { return g_bundle.c_str(); }, nullptr});
  Platform_InstallAudioDevice();
  g_UseNewAudio = true;
  ConsoleCapture console;
  Audio_Init();
  auto chunk = [&](const char* id, auto load) {
    size_t at = datafile::FindChunk(game, id);
    ASSERT_NE(at, 0u) << id;
    load(game.data() + at, datafile::ReadU32(game, at - 4));
  };
  chunk("SOND", [&](const uint8_t* c, uint32_t n) { Audio_Load(c, n, game.data(), game.size()); });
  chunk("AGRP", [&](const uint8_t* c, uint32_t n) { AudioGroup_Load(c, n, game.data(), game.size()); });
  chunk("AUDO", [&](const uint8_t* c, uint32_t n) { Audio_WAVs(c, n, game.data(), game.size(), 0); });
  Audio_Prepare();
  // The group loads on another thread. The loop below ticks for up to 2000 × 5 ms = 10 s so that
  // the finished load is taken in.
  ASSERT_TRUE(g_AudioGroups.LoadGroup(1)) << console.Text();
  for (int i = 0; i < 2000 && !g_AudioGroups.IsGroupLoaded(1); ++i) {
    Audio_Tick();
    CThread::Sleep(5);
  }
  ASSERT_TRUE(g_AudioGroups.IsGroupLoaded(1));

  int track = Audio_Find("musTitle");
  ASSERT_GE(track, 0);
  EXPECT_TRUE(g_Sounds[static_cast<size_t>(track)]->IsOgg());
  // The track is played at priority 10 with looping on.
  int id = Audio_PlaySound(track, 10.0, 1);
  ASSERT_GT(id, 0) << console.Text();
  CNoise* voice = Audio_GetNoiseFromID(id);
  ASSERT_NE(voice, nullptr);
  // Half a second of music: the stream has gone through several of its 16 KB buffers.
  COggAudio::ChannelProgress progress;
  bool found = false;
  // The loop polls for up to 4000 × 5 ms = 20 s. It stops as soon as the stream channel of this
  // voice's source reports three played buffers.
  for (int i = 0; i < 4000; ++i) {
    Audio_Tick();
    found = COggAudio::GetChannelProgress(voice->mSource, -1, &progress);
    if (found && progress.buffersPlayed >= 3) break;
    CThread::Sleep(5);
  }
  ASSERT_TRUE(found);
  EXPECT_GE(progress.buffersPlayed, 3);
  EXPECT_TRUE(Audio_SoundIsPlaying(id));
  // The console must not mention "ThreadIndex" at any point during loading or streaming.
  EXPECT_EQ(console.Text().find("ThreadIndex"), std::string::npos) << console.Text();
  // The engine is shut down and the globals are restored before the capture is read.
  Audio_Shutdown();
  HttpRequest_FreeAll();
  Audio_InstallDevice(nullptr);
  g_UseNewAudio = false;
  LoadSave_SetAreaSource({});

  datafile::Bytes raw = ReadAll(capture);
  const float* samples = reinterpret_cast<const float*>(raw.data());
  const size_t count = raw.size() / sizeof(float);
  // The capture holds more than 48000 float samples.
  ASSERT_GT(count, 48000u);
  double energy = 0.0;
  for (size_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
  // The root mean square of every captured sample must be above 0.01, so the output is not silent.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(count)), 0.01);
}

}  // namespace
