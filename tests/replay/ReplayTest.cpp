// The whole game under recorded input: replay scripts turned into raw input records, and the
// replay harness (tolvic_replay, run as a subprocess with -playback) printing one state hash per
// step, matched against the golden lines made on a developer's machine. Offscreen video, dummy
// audio, an empty temporary save area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/ReplayScript.h"
#include "support/Process.h"

namespace {

constexpr int kRoomGameOver = 1, kRoomTitle = 5, kRoomLevel = 6, kRoomSplash = 7, kRoomHub = 8;

std::string Harness() { return std::string(QZ_GAME_DIR) + "/tolvic_replay"; }
std::string ScriptPath(const char* name) { return std::string(QZ_SOURCE_DIR) + "/tests/replay/scripts/" + name; }
std::string GoldenPath(const char* name) { return std::string(QZ_SOURCE_DIR) + "/tests/replay/golden/" + name; }

replay::Script ReadScript(const std::string& text) {
  replay::Script script;
  std::string error;
  EXPECT_TRUE(replay::ParseScript(text, &script, &error)) << error;
  return script;
}

void WriteBytes(const std::string& path, const void* data, size_t n) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

void WriteRecords(const std::string& path, const replay::Script& script) {
  const std::vector<uint8_t> records = replay::ScriptRecords(script);
  WriteBytes(path, records.data(), records.size());
}

struct StepLine {
  int step, room, instances;
  std::string hash;
};

struct Replay {
  ProcessResult process;
  std::vector<std::string> lines;  // "step ..." lines in order
  std::vector<StepLine> steps;
};

// One run of the harness on a record file, in a fresh save area under home.
Replay RunReplay(const TempDir& home, const std::string& record, std::vector<std::string> env, int timeout = 900,
                 const char* mode = "-playback") {
  env.push_back("XDG_DATA_HOME=" + home.Path());
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  Replay run{RunProcess(Harness(), {"-game", QZ_GAME_DATAFILE, mode, record}, env, timeout), {}, {}};
  std::istringstream lines(run.process.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("step ", 0) != 0) continue;
    run.lines.push_back(line);
    StepLine s{};
    char hash[32] = {};
    if (std::sscanf(line.c_str(), "step %d room %d instances %d hash %31s", &s.step, &s.room, &s.instances, hash) == 4) {
      s.hash = hash;
      run.steps.push_back(s);
    }
  }
  return run;
}

// The short replay's records played against its golden lines, with more settings.
template <typename... Settings>
Replay RunShortReplay(const TempDir& home, Settings... settings) {
  TempDir files;
  const std::string record = files.File("short.rec");
  WriteRecords(record, ReadScript(ReadTextFile(ScriptPath("short.txt"))));
  return RunReplay(home, record,
                   {"QZ_REPLAY_SCRIPT=" + ScriptPath("short.txt"), "QZ_REPLAY_GOLDEN=" + GoldenPath("short.txt"), settings...});
}

std::string OutputTail(const Replay& run) {
  const std::string& out = run.process.output;
  return out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
}

// The rooms in the order the run passed them, each stay once.
std::vector<int> RoomsPassed(const Replay& run) {
  std::vector<int> rooms;
  for (const StepLine& s : run.steps)
    if (rooms.empty() || rooms.back() != s.room) rooms.push_back(s.room);
  return rooms;
}

bool PassesInOrder(const std::vector<int>& rooms, const std::vector<int>& wanted) {
  size_t next = 0;
  for (int r : rooms)
    if (next < wanted.size() && r == wanted[next]) ++next;
  return next == wanted.size();
}

// A number field of the save file's text ("key": value).
double SavedNumber(const std::string& save, const std::string& key) {
  const size_t at = save.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atof(save.c_str() + at + key.size() + 3);
}

std::string SaveFile(const TempDir& home) { return ReadTextFile(home.Path() + "/tolvic_replay/tolvicsavegame.sav"); }

// ---- The script reader and record writer -------------------------------------------------------

TEST(ReplayScript, RejectsFaultsNamingTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"seed 1\nlength 10\nstep 3 press Q!\n", "line 3: unknown key \"Q!\""},
      {"seed 1\nlength 10\n\nsteps 5 to 4 hold W\n", "line 4: range ends before it starts"},
      {"seed 1\nlength 10\nsteps 0 to 4 hold W\n", "line 3: steps start at 1"},
      {"seed 1\nlength 10\nsteps 2 to 11 hold W\n", "line 3: range ends after the length, step 10"},
      {"seed 1\nlength 10\nsteps 2 to x hold W\n", "line 3: bad step number \"x\""},
      {"seed 1\nlength 10\njump 4\n", "line 3: unknown directive \"jump\""},
      {"seed 1\nlength 10\nsteps 2 to 3 W\n", "line 3: expected \"steps A to B hold KEY...\""},
      {"seed 1\nseed 2\nlength 10\n", "line 2: seed given twice"},
      {"seed -1\nlength 10\n", "line 1: seed needs one number from 0 to 4294967295"},
      {"seed 1\nlength 0\n", "line 2: length needs a step count from 1 to 216000"},
      {"seed 1\nlength 216001\n", "line 2: length needs a step count from 1 to 216000"},
      {"length 10\n", "no seed line"},
      {"seed 3 # comment\n", "no length line"},
  };
  for (const auto& c : cases) {
    replay::Script script;
    std::string error;
    EXPECT_FALSE(replay::ParseScript(c.text, &script, &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
  }
}

TEST(ReplayScript, RecordsKeepDownPressedAndReleasedInAgreement) {
  const replay::Script script = ReadScript(
      "# overlapping holds of one key join\nSeed 4000000000\nlength 8\nsteps 2 to 4 hold w\nsteps 4 to 5 hold W "
      "enter\nstep 7 press x\n");
  EXPECT_EQ(4000000000u, script.seed);
  const std::vector<uint8_t> r = replay::ScriptRecords(script);
  ASSERT_EQ(8u * replay::kRecordBytes, r.size());
  auto flag = [&](int step, int field, int key) { return r[(step - 1) * replay::kRecordBytes + field + key]; };
  auto word = [&](int step, int field) {
    int32_t v;
    std::memcpy(&v, &r[(step - 1) * replay::kRecordBytes + field], 4);
    return v;
  };
  constexpr int kDown = 4112, kReleased = 4368, kPressed = 4624, kLast = 4104, kCurrent = 4108;
  const int W = 'W', X = 'X', kEnter = 13;
  //                   step:   1  2  3  4  5  6  7  8
  const int wDown[] = {0, 0, 1, 1, 1, 1, 0, 0, 0};
  const int wPressed[] = {0, 0, 1, 0, 0, 0, 0, 0, 0};
  const int wReleased[] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
  const int xDown[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
  const int lastKey[] = {0, 0, W, W, kEnter, kEnter, kEnter, X, X};
  const int currentKey[] = {0, 0, W, W, kEnter, kEnter, 0, X, 0};
  for (int s = 1; s <= 8; ++s) {
    EXPECT_EQ(wDown[s], flag(s, kDown, W)) << s;
    EXPECT_EQ(wPressed[s], flag(s, kPressed, W)) << s;
    EXPECT_EQ(wReleased[s], flag(s, kReleased, W)) << s;
    EXPECT_EQ(xDown[s], flag(s, kDown, X)) << s;
    EXPECT_EQ(xDown[s], flag(s, kPressed, X)) << s;
    EXPECT_EQ(s == 8 ? 1 : 0, flag(s, kReleased, X)) << s;
    EXPECT_EQ(lastKey[s], word(s, kLast)) << s;
    EXPECT_EQ(currentKey[s], word(s, kCurrent)) << s;
  }
  EXPECT_EQ(1, flag(4, kPressed, kEnter));
  EXPECT_EQ(1, flag(6, kReleased, kEnter));
}

// ---- The whole game ----------------------------------------------------------------------------

// The short replay matches its golden lines; on the way it skips the splash, opens the hub, starts
// a run, dies and returns, and the save written at game over counts the one play and its death. A
// build that changes one instance variable by 1e-9 in step 1,000 is caught there, with the instance
// and the variable named by the difference of the two states.
TEST(ShortReplay, MatchesTheGoldenFromSplashThroughARunAndBackToTheHub) {
  TempDir home, files;
  const std::string record = files.File("short.rec");
  WriteRecords(record, ReadScript(ReadTextFile(ScriptPath("short.txt"))));
  const std::string reference = files.File("reference.dump");
  const Replay run = RunReplay(home, record,
                               {"QZ_REPLAY_SCRIPT=" + ScriptPath("short.txt"), "QZ_REPLAY_GOLDEN=" + GoldenPath("short.txt"),
                                "QZ_REPLAY_DUMP_AT=1000", "QZ_REPLAY_DUMP=" + reference});
  ASSERT_EQ(0, run.process.status) << run.process.output.substr(run.process.output.size() > 4000 ? run.process.output.size() - 4000 : 0);
  ASSERT_EQ(1250u, run.steps.size());
  EXPECT_TRUE(PassesInOrder(RoomsPassed(run), {kRoomSplash, kRoomTitle, kRoomHub, kRoomLevel, kRoomGameOver, kRoomHub}))
      << ::testing::PrintToString(RoomsPassed(run));
  const std::string save = SaveFile(home);
  EXPECT_EQ(1, SavedNumber(save, "totalPlays")) << save;
  EXPECT_EQ(1, SavedNumber(save, "deathsByBarrier") + SavedNumber(save, "deathsByEnemy")) << save;
  // The hero walks from step 540 to 690: every step's state differs from the one before.
  for (size_t i = 540; i < 690; ++i) EXPECT_NE(run.steps[i - 1].hash, run.steps[i - 2].hash) << "step " << i;

  TempDir home2;
  const Replay faulty = RunReplay(home2, record,
                                  {"QZ_REPLAY_SCRIPT=" + ScriptPath("short.txt"), "QZ_REPLAY_GOLDEN=" + GoldenPath("short.txt"),
                                   "QZ_REPLAY_NUDGE=1000 oDataStore barrierMoveCooldown", "QZ_REPLAY_REFERENCE=" + reference});
  EXPECT_EQ(1, faulty.process.status);
  EXPECT_EQ(1000u, faulty.steps.size());
  // The differing items: that one variable, with both values.
  const size_t at = faulty.process.output.find("replay: first difference at step 1000:");
  ASSERT_NE(std::string::npos, at) << faulty.process.output;
  std::istringstream report(faulty.process.output.substr(at));
  std::string line;
  std::vector<std::string> items;
  while (std::getline(report, line))
    if (line.rfind("instance ", 0) == 0 || line.rfind("global ", 0) == 0 || line.rfind("game ", 0) == 0) items.push_back(line);
  ASSERT_EQ(1u, items.size()) << faulty.process.output.substr(at);
  EXPECT_NE(std::string::npos, items[0].find(" oDataStore barrierMoveCooldown: ")) << items[0];
  EXPECT_NE(std::string::npos, items[0].find(".000000001")) << items[0];
}

// A second run in the same job, with live keys and clicks pushed into the window every frame,
// prints the same lines: playback reads neither the window nor the pads.
TEST(ShortReplay, ASecondRunWithLiveInputPrintsTheSameLines) {
  TempDir home;
  const Replay run = RunShortReplay(home, "QZ_REPLAY_LIVE_KEYS=1");
  EXPECT_EQ(0, run.process.status) << OutputTail(run);
  EXPECT_EQ(1250u, run.steps.size());
}

// How fast the background threads go changes no line: audio groups that take far longer to decode
// than a frame (as under heavy load: the start-up room's loads then end after the first frame's
// audio update, not before it) and saves that are on the disk as soon as anything asks.
TEST(ShortReplay, SlowAudioLoadsAndInstantSavesPrintTheSameLines) {
  TempDir home;
  const Replay run = RunShortReplay(home, "QZ_REPLAY_SLOW_LOADS=30", "QZ_REPLAY_INSTANT_SAVES=1");
  EXPECT_EQ(0, run.process.status) << OutputTail(run);
  EXPECT_EQ(1250u, run.steps.size());
  EXPECT_EQ(1, SavedNumber(SaveFile(home), "totalPlays"));
}

// Another seed: a different maze and different lines from the first step on, and the same script
// still ends the run (the barrier comes for a hero it leads astray too).
TEST(ShortReplay, AnotherSeedChangesEveryLineAndStillReachesGameOver) {
  TempDir home, files;
  const std::string record = files.File("short.rec");
  const replay::Script script = ReadScript(ReadTextFile(ScriptPath("short.txt")));
  WriteRecords(record, script);
  const Replay run = RunReplay(home, record, {"QZ_REPLAY_SEED=3", "QZ_REPLAY_STEPS=4000", "QZ_REPLAY_UNTIL_ROOM=1"});
  ASSERT_EQ(0, run.process.status) << run.process.output.substr(run.process.output.size() > 4000 ? run.process.output.size() - 4000 : 0);
  ASSERT_FALSE(run.steps.empty());
  EXPECT_EQ(kRoomGameOver, run.steps.back().room);
  std::istringstream golden(ReadTextFile(GoldenPath("short.txt")));
  std::string line;
  for (size_t i = 0; i < run.lines.size() && std::getline(golden, line); ++i) EXPECT_NE(line, run.lines[i]);
}

// A record file cut in the middle of a record plays its whole records; after the last one the
// keys stay as they were, less the edges: the Enter that skipped the splash in the last record is
// not pressed again in the title, which stays.
TEST(Replay, AfterTheLastWholeRecordTheKeysStayWithoutTheirEdges) {
  TempDir home, home2, files;
  const replay::Script script = ReadScript("seed 7\nlength 60\nsteps 55 to 60 hold ENTER\n");
  std::vector<uint8_t> records = replay::ScriptRecords(script);
  WriteBytes(files.File("whole.rec"), records.data(), records.size());
  records.resize(records.size() + replay::kRecordBytes / 2, 0xFF);
  WriteBytes(files.File("cut.rec"), records.data(), records.size());
  const Replay whole = RunReplay(home, files.File("whole.rec"), {"QZ_REPLAY_STEPS=120"});
  const Replay cut = RunReplay(home2, files.File("cut.rec"), {"QZ_REPLAY_STEPS=120"});
  ASSERT_EQ(0, whole.process.status) << whole.process.output;
  ASSERT_EQ(0, cut.process.status) << cut.process.output;
  EXPECT_EQ(whole.lines, cut.lines);
  ASSERT_EQ(120u, cut.steps.size());
  EXPECT_EQ(kRoomSplash, cut.steps[53].room);
  EXPECT_EQ(kRoomTitle, cut.steps[55].room);
  EXPECT_EQ((std::vector<int>{kRoomSplash, kRoomTitle}), RoomsPassed(cut));
}

// A live run recorded through the harness (keys and clicks pushed into its window) plays back to
// the same lines.
TEST(Replay, ALiveRunRecordedThroughTheHarnessPlaysBackAlike) {
  TempDir home, home2, files;
  const std::string record = files.File("live.rec");
  const Replay live = RunReplay(home, record, {"QZ_REPLAY_STEPS=150", "QZ_REPLAY_LIVE_KEYS=1"}, 600, "-record");
  ASSERT_EQ(0, live.process.status) << live.process.output;
  const Replay played = RunReplay(home2, record, {"QZ_REPLAY_STEPS=150"}, 600);
  ASSERT_EQ(0, played.process.status) << played.process.output;
  EXPECT_EQ(150u, played.lines.size());
  EXPECT_EQ(live.lines, played.lines);
  EXPECT_TRUE(PassesInOrder(RoomsPassed(played), {kRoomSplash, kRoomTitle})) << ::testing::PrintToString(RoomsPassed(played));
}

TEST(Replay, AMissingRecordFileFailsTheRunNamingIt) {
  TempDir home;
  const Replay run = RunReplay(home, home.File("no-such.rec"), {"QZ_REPLAY_STEPS=5"}, 300);
  EXPECT_NE(0, run.process.status);
  EXPECT_TRUE(run.steps.empty());
  EXPECT_NE(std::string::npos, run.process.output.find("cannot open the record file " + home.File("no-such.rec")))
      << run.process.output;
}

// Golden lines that end early, or go on after the run, fail at the first step without its match.
TEST(Replay, AGoldenShorterOrLongerThanTheRunFailsAtTheFirstUnmatchedStep) {
  TempDir home, files;
  WriteRecords(files.File("r.rec"), ReadScript("seed 7\nlength 20\n"));
  const Replay first = RunReplay(home, files.File("r.rec"), {"QZ_REPLAY_STEPS=20"}, 300);
  ASSERT_EQ(0, first.process.status) << first.process.output;
  ASSERT_EQ(20u, first.lines.size());
  std::string shorter, longer;
  for (size_t i = 0; i < 12; ++i) shorter += first.lines[i] + "\n";
  for (const std::string& l : first.lines) longer += l + "\n";
  longer += "step 21 room 7 instances 9 hash 0000000000000000\n";
  WriteBytes(files.File("shorter"), shorter.data(), shorter.size());
  WriteBytes(files.File("longer"), longer.data(), longer.size());
  const struct {
    const char* golden;
    size_t stepsPrinted;
    const char* message;
  } cases[] = {
      {"shorter", 13, "replay: first difference at step 13: the golden lines end at step 12"},
      {"longer", 20, "replay: first difference at step 21: the run ended, expected \"step 21 room 7"},
  };
  for (const auto& c : cases) {
    TempDir again;
    const Replay run = RunReplay(again, files.File("r.rec"), {"QZ_REPLAY_STEPS=20", "QZ_REPLAY_GOLDEN=" + files.File(c.golden)}, 300);
    EXPECT_EQ(1, run.process.status) << c.golden;
    EXPECT_EQ(c.stepsPrinted, run.steps.size()) << c.golden;
    EXPECT_NE(std::string::npos, run.process.output.find(c.message)) << run.process.output;
  }
}

}  // namespace
