// The game's data file: writing it with the two audio-group files (the build-time recipe, on one
// core), and starting the game up to its first room, measured against LÖVE 11.4 starting an empty
// game in the same run (the ratio travels between machines; the times do not).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GameDataFile.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

static void BM_WriteGameFiles(benchmark::State& state) {
  for (auto _ : state) {
    game_assets::GameFiles files = game_assets::BuildGameFiles();
    benchmark::DoNotOptimize(files.game.data());
    size_t bytes = files.game.size();
    for (const auto& [name, group] : files.groups) bytes += group.size();
    state.counters["MB"] = static_cast<double>(bytes) / 1048576.0;
  }
}
BENCHMARK(BM_WriteGameFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs a program with the offscreen video and dummy audio drivers until a line of its output
// contains `marker`; returns the seconds that took (-1 when the program ended without it), and
// ends the program.
double SecondsUntil(const std::vector<std::string>& args, const std::string& marker) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_DATA_HOME", "/tmp/qz-bench-save", 1);
  Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double seconds = -1;
  if (spawned == 0) {
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<size_t>(n));
      if (seen.find(marker) != std::string::npos) {
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        break;
      }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return seconds;
}

// An empty LÖVE game whose load callback prints a line.
std::string EmptyLoveGame() {
  std::string dir = "/tmp/qz-bench-love";
  std::string command = "mkdir -p " + dir;
  if (std::system(command.c_str()) != 0) return {};
  std::ofstream(dir + "/main.lua") << "function love.load() print(\"loaded\") io.stdout:flush() end\n";
  return dir;
}

// The runner started as the program, timed until it prints the marker, beside an empty LÖVE game
// timed until it has loaded; the iteration time is the runner's.
void StartVersusLove(benchmark::State& state, const char* program, const char* marker) {
  std::string love = EmptyLoveGame();
  double tolvicTotal = 0, loveTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    double t = SecondsUntil({program, "-game", QZ_BIN_DIR "/game.ios"}, marker);
    double l = SecondsUntil({"/usr/bin/love", love}, "loaded");
    if (t < 0 || l < 0) {
      state.SkipWithError("a program ended before its marker");
      return;
    }
    state.SetIterationTime(t);
    tolvicTotal += t;
    loveTotal += l;
    ++runs;
  }
  state.counters["tolvic_ms"] = 1000 * tolvicTotal / runs;
  state.counters["love_ms"] = 1000 * loveTotal / runs;
  state.counters["ratio"] = tolvicTotal / loveTotal;
}

// Start-up to the first room: the runner prints "Run_Start" when it starts the first room, after
// the whole data file has loaded and every asset kind is prepared.
static void BM_StartToFirstRoomVersusLove(benchmark::State& state) {
  StartVersusLove(state, QZ_BIN_DIR "/tolvic", "Run_Start");
}
BENCHMARK(BM_StartToFirstRoomVersusLove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Start-up to the splash room's first frame, window, GL context and audio included: the start-up
// room's Create events ask for the splash room, which starts before the first step; the observed
// game (the game with a line printed at the end of each step) prints its second step's line once
// the splash room's first frame is drawn.
static void BM_StartToSplashFrameVersusLove(benchmark::State& state) {
  StartVersusLove(state, QZ_BIN_DIR "/tolvic_observed", "observe: step=2 ");
}
BENCHMARK(BM_StartToSplashFrameVersusLove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The saver's work in the running game, each timed inside the observed game around the saver's End
// Step: a save's part in the frame (encode, hand the bytes to the background writer) and the next
// launch's load (read, decode, check, apply). Beside them, the writer's own time for that save
// (temporary file, flush to the disk, rename), which the frame does not wait for: the observer
// waits for it only to time it.
namespace {

// The value of field ("saver_us" or "write_us") in the observer's line for that step; -1 when absent.
long long StepMicroseconds(const std::string& output, const std::string& step, const std::string& field) {
  const size_t line = output.find("observe: step=" + step + " ");
  if (line == std::string::npos) return -1;
  const size_t at = output.find(" " + field + "=", line);
  if (at == std::string::npos || at > output.find('\n', line)) return -1;
  return std::atoll(output.c_str() + at + field.size() + 2);
}

std::string RunObserved(const std::vector<std::string>& env) {
  std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_DATA_HOME=/tmp/qz-bench-saver";
  for (const std::string& e : env) command += " " + e;
  command += " " QZ_BIN_DIR "/tolvic_observed -game " QZ_BIN_DIR "/game.ios 2>&1";
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) output.append(buffer, n);
    pclose(p);
  }
  return output;
}

}  // namespace

static void BM_SaveAndLoadInTheGame(benchmark::State& state) {
  if (std::system("rm -rf /tmp/qz-bench-saver") != 0) return;
  double saveTotal = 0, writeTotal = 0, loadTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    // Step 2 saves (the first run writes the file); step 1 of the next run loads it.
    const std::string saving = RunObserved({"QZ_OBSERVE_SAVE_AT=2", "QZ_OBSERVE_STEPS=2", "QZ_OBSERVE_WAIT_FOR_WRITE=1"});
    const long long save = StepMicroseconds(saving, "2", "saver_us");
    const long long write = StepMicroseconds(saving, "2", "write_us");
    const long long load = StepMicroseconds(RunObserved({"QZ_OBSERVE_STEPS=1"}), "1", "saver_us");
    if (save < 0 || write <= 0 || load < 0) {
      state.SkipWithError("the observed game printed no saver or write time");
      return;
    }
    state.SetIterationTime(static_cast<double>(save) / 1e6);
    saveTotal += static_cast<double>(save);
    writeTotal += static_cast<double>(write);
    loadTotal += static_cast<double>(load);
    ++runs;
  }
  state.counters["save_ms"] = saveTotal / runs / 1000;
  state.counters["write_ms"] = writeTotal / runs / 1000;
  state.counters["load_ms"] = loadTotal / runs / 1000;
}
BENCHMARK(BM_SaveAndLoadInTheGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
