// The sound engine in the runner process: a data file with the newer audio system and one WAV
// sound, run on the "audio" test game with SDL's disk driver capturing the mix. Sounds played from
// events are heard when their steps ran, and the start-up status event reaches the game once.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "AudioTestUtil.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Options.h"
#include "datafile/Rooms.h"
#include "datafile/Sounds.h"
#include "support/Process.h"

namespace {

constexpr int kCreate = 0, kAlarm = 2, kOther = 7;

std::string WriteGame(const TempDir& dir, const std::vector<datafile::Bytes>& blobs) {
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 60.0f;
  header.roomOrder = {0};
  WriteHeader(w, header);
  datafile::OptnNew options;
  options.flags = 1u << 2;  // the newer audio system
  WriteOptions(w, options);
  datafile::SoundEntry sound;
  sound.name = "snd_beep";
  sound.fileName = "beep.wav";
  sound.audioIndex = 0;
  WriteSounds(w, {sound});
  WriteAudioWaves(w, blobs);
  datafile::ObjectEntry object;
  object.name = "audio";
  object.events = {{kCreate, 0, 0}, {kAlarm, 0, 1}, {kAlarm, 1, 2}, {kOther, 75, 3}};
  WriteObjects(w, {object});
  datafile::RoomEntry room;
  room.name = "room0";
  datafile::RoomInstance instance;
  instance.id = 100001;
  room.instances.push_back(instance);
  WriteRooms(w, {room});
  std::string path = dir.File("t.ios");
  EXPECT_TRUE(datafile::WriteFile(path, w.Finish()));
  return path;
}

ProcessResult RunAudioGame(const TempDir& dir, const std::string& game, const std::string& driver,
                  const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-game", game};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunProcess(QZ_TESTGAME_PATH, args,
                    {"QZ_TEST_GAME=audio", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=" + driver,
                     "SDL_DISKAUDIOFILE=" + dir.File("out.raw"), "XDG_DATA_HOME=" + dir.Path()});
}

// The runner-clock times the game logged for its plays, and the ids they returned.
std::vector<std::pair<int, double>> Plays(const std::string& output) {
  std::vector<std::pair<int, double>> plays;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    int id = 0;
    long long at = 0;
    if (std::sscanf(line.c_str(), "played %d at %lld", &id, &at) == 2) plays.emplace_back(id, at / 1e6);
  }
  return plays;
}

// Frames (of the stereo float capture) where sound starts after at least 0.1 s of silence.
std::vector<size_t> Onsets(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const float* samples = reinterpret_cast<const float*>(raw.data());
  size_t frames = raw.size() / 8;
  std::vector<size_t> onsets;
  size_t quiet = 4800;
  for (size_t f = 0; f < frames; ++f) {
    bool loud = std::fabs(samples[2 * f]) > 0.01f;
    if (loud && quiet >= 4800) onsets.push_back(f);
    quiet = loud ? 0 : quiet + 1;
  }
  return onsets;
}

TEST(GameAudio, PlaysAreHeardWhenTheirStepsRan) {
  TempDir dir;
  // A tenth of a second at half scale.
  std::string game = WriteGame(dir, {WavImage().Format(1, 1, 48000, 16).Data(std::vector<int16_t>(4800, 16384)).Bytes()});
  ProcessResult r = RunAudioGame(dir, game, "disk");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::pair<int, double>> plays = Plays(r.output);
  ASSERT_EQ(plays.size(), 2u) << r.output;
  EXPECT_EQ(plays[0].first, 400001);
  EXPECT_EQ(plays[1].first, 400002);
  std::vector<size_t> onsets = Onsets(dir.File("out.raw"));
  ASSERT_EQ(onsets.size(), 2u);
  // The second play is heard as long after the first as its step ran after the first's, within
  // two frames at 60 frames per second. The disk driver paces its writes only roughly (it sleeps a
  // whole number of milliseconds per block, then writes, and falls behind further on a loaded
  // machine), so its timeline runs off the wall clock: up to a fifth more is allowed.
  // Under ThreadSanitizer the game and the mixer run many times slower, and the driver falls
  // behind by seconds on a loaded machine: the timing is not compared there.
#ifndef QZ_TSAN
  double heard = static_cast<double>(onsets[1] - onsets[0]) / 48000.0;
  double stepped = plays[1].second - plays[0].second;
  EXPECT_NEAR(heard, stepped, 2.0 / 60.0 + 0.2 * stepped)
      << "heard " << heard << " s apart, played " << stepped << " s apart";
#endif
  size_t status = r.output.find("audio status event\n");
  EXPECT_NE(status, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("audio status event\n", status + 1), std::string::npos);
}

TEST(GameAudio, NoAudioSwitchPlaysNothingAndExits) {
  TempDir dir;
  std::string game = WriteGame(dir, {WavImage().Format(1, 1, 48000, 16).Data(std::vector<int16_t>(480, 100)).Bytes()});
  ProcessResult r = RunAudioGame(dir, game, "dummy", {"-noaudio"});
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::pair<int, double>> plays = Plays(r.output);
  ASSERT_EQ(plays.size(), 2u) << r.output;
  EXPECT_EQ(plays[0].first, -1);
}

}  // namespace
