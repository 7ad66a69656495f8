// The platform shell: the time from starting the runner's process to its first frame (the runner
// with an empty game, one empty room, -runTest, offscreen video), against LÖVE 11.4 showing an
// empty game's first frame (audio and joystick off) in the same run; and the steadiness of frame
// intervals paced by the vertical-blank wait at 60 frames per second.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Rooms.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/FrameTimer.h"
#include "platform/Function_Interaction.h"
#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "platform/Shell.h"
#include "run/MainLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string TempFolder() {
  char pattern[] = "/tmp/qzbench-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "/tmp";
}

// Starts argv with the offscreen and dummy drivers and returns the milliseconds until a line holding
// `marker` appears on its output (-1 when it never does); the process is then asked to quit.
double MillisecondsToMarker(const std::vector<std::string>& args, const std::string& marker, const std::string& home) {
  int fds[2];
  if (pipe(fds) != 0) return -1.0;
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  double ms = -1.0;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<size_t>(n));
    if (ms < 0.0 && output.find(marker) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      kill(pid, SIGTERM);
    }
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1.0 : v[v.size() / 2];
}

bool HasProgram(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The runner's marker is the main loop's banner, printed when the second start-up pass has started
// the first room, one tick before the first frame; LÖVE's is printed from its first love.draw.
void BM_StartToFirstFrame(benchmark::State& state) {
  const std::string folder = TempFolder();
  datafile::Writer w;
  datafile::Gen8Header header;
  header.roomOrder.push_back(0);
  WriteHeader(w, header);
  datafile::RoomEntry room;
  room.name = "empty";
  WriteRooms(w, std::vector<std::optional<datafile::RoomEntry>>{room});
  const std::string game = folder + "/game.ios";
  datafile::WriteFile(game, w.Finish());

  const std::string love = folder + "/love";
  mkdir(love.c_str(), 0755);
  if (FILE* f = std::fopen((love + "/conf.lua").c_str(), "w")) {
    std::fputs("function love.conf(t)\n  t.modules.audio = false\n  t.modules.sound = false\n"
               "  t.modules.joystick = false\nend\n", f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((love + "/main.lua").c_str(), "w")) {
    std::fputs("function love.draw()\n  print('first frame')\n  io.stdout:flush()\n  love.event.quit()\nend\n", f);
    std::fclose(f);
  }
  const bool haveLove = HasProgram("love");
  std::vector<double> runner, peer;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      runner.push_back(MillisecondsToMarker({QZ_BENCH_RUNNER_PATH, "-game", game, "-runTest"}, "Entering main loop.", folder));
      if (haveLove) peer.push_back(MillisecondsToMarker({"love", love}, "first frame", folder));
    }
  }
  state.counters["runner_ms"] = Median(runner);
  if (haveLove) {
    state.counters["love_ms"] = Median(peer);
    state.counters["runner_over_love"] = Median(runner) / Median(peer);
  }
  std::system(("rm -rf " + folder).c_str());
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// 600 frames through the view's bracket at 60 frames per second, paced by the vertical-blank wait.
void BM_FrameIntervals60(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MemoryManager::Init();
  if (!Platform_InitVideo() || !GLView_Create(640, 480)) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  g_DisplayRefresh = 60.0;
  g_SyncInterval = 1;
  g_UseSleepTiming = false;
  std::vector<double> intervals;
  for (auto _ : state) {
    auto last = Clock::now();
    for (int frame = 0; frame < 600; ++frame) {
      GLView_BeginRender(false);
      GLView_EndRender(true);
      const auto now = Clock::now();
      if (frame > 0) intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
  }
  // The same pacing without the GL work of a frame: how steady the wait itself is.
  std::vector<double> waits;
  auto last = Clock::now();
  for (int frame = 0; frame < 600; ++frame) {
    WaitForVBlank(1);
    const auto now = Clock::now();
    if (frame > 0) waits.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  const auto stats = [](const std::vector<double>& v, double* mean, double* deviation) {
    double sum = 0.0, sq = 0.0;
    for (double x : v) sum += x;
    *mean = sum / static_cast<double>(v.size());
    for (double x : v) sq += (x - *mean) * (x - *mean);
    *deviation = std::sqrt(sq / static_cast<double>(v.size()));
  };
  double mean = 0.0, deviation = 0.0;
  stats(intervals, &mean, &deviation);
  state.counters["mean_ms"] = mean;
  state.counters["stddev_ms"] = deviation;
  state.counters["max_ms"] = *std::max_element(intervals.begin(), intervals.end());
  stats(waits, &mean, &deviation);
  state.counters["wait_only_stddev_ms"] = deviation;
}
BENCHMARK(BM_FrameIntervals60)->Iterations(1)->Unit(benchmark::kMillisecond);

// One step's input with 64 events queued in SDL's queue: the shell's pump into the view's capture,
// the hand-over and IO_Start_Step. Queuing the events is not timed.
void BM_InputUpdate64Events(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MemoryManager::Init();
  if (!Platform_InitVideo() || !Platform_CreateGLWindow("bench", 640, 480, false)) {
    state.SkipWithError("no video");
    return;
  }
  IO_Init();
  Mac_RunnerAppDelegate delegate;
  SDL_Event events[64];
  for (int i = 0; i < 64; ++i) {
    SDL_Event& e = events[i];
    e = SDL_Event{};
    switch (i % 4) {
      case 0: e.type = SDL_KEYDOWN; e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26); break;
      case 1: e.type = SDL_KEYUP; e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26); break;
      case 2: e.type = SDL_MOUSEMOTION; e.motion.x = i; e.motion.y = i; break;
      default: e.type = (i & 8) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP; e.button.button = SDL_BUTTON_LEFT; break;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    SDL_PeepEvents(events, 64, SDL_ADDEVENT, 0, 0);
    state.ResumeTiming();
    ShellEvent e;
    while (Platform_PollEvent(&e)) delegate.handleEvent(e);
    updateEvents();
    IO_Start_Step();
  }
}
BENCHMARK(BM_InputUpdate64Events)->Unit(benchmark::kMicrosecond);

// keyboard_check as compiled code calls it.
void BM_KeyboardCheckCompiled(benchmark::State& state) {
  int key = 37;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QZKQL_keyboard_check(key));
    key = (key + 1) & 255;
  }
}
BENCHMARK(BM_KeyboardCheckCompiled);

}  // namespace
