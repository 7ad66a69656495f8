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

// Start-up to the first room: the runner prints "Run_Start" when it starts the first room, after
// the whole data file has loaded and every asset kind is prepared.
static void BM_StartToFirstRoomVersusLove(benchmark::State& state) {
  std::string love = EmptyLoveGame();
  double tolvicTotal = 0, loveTotal = 0;
  int runs = 0;
  for (auto _ : state) {
    double t = SecondsUntil({QZ_BIN_DIR "/tolvic", "-game", QZ_BIN_DIR "/game.ios"}, "Run_Start");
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
BENCHMARK(BM_StartToFirstRoomVersusLove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
