// The cost of an idle frame: the game standing at its title, against LÖVE 11.4 drawing one
// full-window image at 60 frames a second, both in a 1366 x 768 window on the same X server (a
// private Xvfb) and the same GL driver. Each side runs as its own process; after a settling time
// the benchmark takes the process's CPU time (every thread: the driver's raster threads included)
// and the X server's over a measured span, and counts the frames drawn in it. Rounds alternate the
// two programs; the ratio is the game's CPU over LÖVE's. The game also reports the CPU time its
// vertical-blank waits spent spinning in the span (a wait for the next blank spins from the end of
// the frame's work to the blank), and ratio_without_spin is its CPU less that, over LÖVE's.
// QZ_IDLE_SECONDS sets the measured span (60 s unless set). QZ_IDLE_BASELINE names another build's
// tolvic_observed (its game.ios beside it): each round then runs it too, between the game and LÖVE,
// so old and new are measured in the same minutes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LovePeer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 4.0;

double MeasuredSeconds() {
  const char* v = std::getenv("QZ_IDLE_SECONDS");
  const double s = v != nullptr ? std::atof(v) : 60.0;
  return s > 0 ? s : 60.0;
}

// The process's user + system CPU seconds, all threads (from /proc/<pid>/stat); -1 when gone.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(f, stat)) return -1;
  // The fields after the command name (which may hold blanks) start after its closing parenthesis.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t Spawn(const std::vector<std::string>& args, int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The X server removes its lock file and socket in /tmp when it ends on SIGTERM (on SIGKILL it
// leaves them behind), so it is asked to end and waited for; one still running after a few seconds
// is killed.
void EndXServer(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) return End(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A private X server with a screen larger than the window, so the window keeps its size.
struct XServer {
  pid_t pid = -1;
  std::string display;
  bool Start() {
    const int number = 90 + static_cast<int>(getpid() % 100);
    display = ":" + std::to_string(number);
    pid = Spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, -1);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 100 && pid > 0; ++i) {
      struct stat st{};
      if (stat(socket.c_str(), &st) == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  ~XServer() { EndXServer(pid); }
};

struct Sample {
  double cpu = -1, xcpu = 0;
  int frames = 0;
  double spin = -1;  // CPU seconds the waits spun in the span; -1 when the program does not report it
};

// The value of ` spin_us=` in a frame line (cumulative microseconds), -1 without one.
double SpinField(const std::string& line) {
  const size_t at = line.find(" spin_us=");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + 9);
}

// Runs a program, lets it settle, then measures its CPU, the X server's, the frames it reported
// (lines holding `frameMarker`) and the spin those lines report over the measured span; ends it.
Sample Measure(const std::vector<std::string>& args, const char* frameMarker, pid_t xserver) {
  int out[2];
  Sample s;
  if (pipe(out) != 0) return s;
  const pid_t pid = Spawn(args, out[1]);
  close(out[1]);
  if (pid <= 0) {
    close(out[0]);
    return s;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  const double span = MeasuredSeconds();
  const Clock::time_point start = Clock::now();
  const Clock::time_point from = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSettleSeconds));
  const Clock::time_point to = from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span));
  double cpu0 = -1, x0 = 0;
  // The spin count of the last frame line before the span and of the last one in it.
  double spinBefore = -1, spinLast = -1;
  std::string pending;
  bool counting = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (!counting && now >= from) {
      counting = true;
      cpu0 = ProcessCpuSeconds(pid);
      x0 = ProcessCpuSeconds(xserver);
    }
    char buffer[8192];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t line; (line = pending.find('\n')) != std::string::npos; pending.erase(0, line + 1)) {
        if (pending.compare(0, std::strlen(frameMarker), frameMarker) != 0 || line < std::strlen(frameMarker)) continue;
        const double spin = SpinField(pending.substr(0, line));
        if (counting) {
          ++s.frames;
          spinLast = spin;
        } else {
          spinBefore = spin;
        }
      }
    }
    if (n == 0) break;  // the program ended
    if (now >= to) {
      const double cpu1 = ProcessCpuSeconds(pid);
      if (cpu0 >= 0 && cpu1 >= 0) s.cpu = cpu1 - cpu0;
      s.xcpu = ProcessCpuSeconds(xserver) - x0;
      if (spinBefore >= 0 && spinLast >= 0) s.spin = (spinLast - spinBefore) / 1e6;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  End(pid);
  close(out[0]);
  return s;
}

// The peer's game: one 1366 x 768 image drawn over the whole window every frame, 60 frames a
// second (vsync does not pace frames on a virtual X server, so the loop sleeps to each frame's
// start itself); one line printed per frame.
std::string LoveIdleGame() {
  const std::string dir = "/tmp/qz-bench-love-idle";
  mkdir(dir.c_str(), 0755);
  WriteLoveConf(dir, 1366, 768);
  std::ofstream(dir + "/main.lua") << R"(function love.run()
  local data = love.image.newImageData(1366, 768)
  data:mapPixel(function(x, y) return (x % 256) / 255, (y % 256) / 255, 0.5, 1 end)
  local image = love.graphics.newImage(data)
  local g = love.graphics
  local period = 1 / 60
  local nextFrame = love.timer.getTime()
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    g.origin()
    g.clear(0, 0, 0, 1)
    g.draw(image, 0, 0)
    g.present()
    io.write("frame\n")
    io.stdout:flush()
    nextFrame = nextFrame + period
    local wait = nextFrame - love.timer.getTime()
    if wait > 0 then love.timer.sleep(wait) else nextFrame = love.timer.getTime() end
  end
end
)";
  return dir;
}

// Runs the game (a tolvic_observed) at its title: sent there at its second step (the observed
// game's QZ_OBSERVE_TITLE_AT), one line per step, with the spin reported in each.
Sample MeasureGame(const std::string& observed, pid_t xserver) {
  const std::string dir = observed.substr(0, observed.rfind('/'));
  return Measure({observed, "-game", dir + "/game.ios"}, "observe: step=", xserver);
}

// CPU over LÖVE's, and the same with the spin taken off (-1 when the spin was not reported).
double Ratio(const Sample& game, const Sample& love) { return game.cpu / love.cpu; }
double RatioWithoutSpin(const Sample& game, const Sample& love) {
  return game.spin >= 0 ? (game.cpu - game.spin) / love.cpu : -1;
}

void BM_IdleFrameAtTitleVersusLove(benchmark::State& state) {
  if (access("/usr/bin/love", X_OK) != 0 || access("/usr/bin/Xvfb", X_OK) != 0) {
    state.SkipWithError("needs /usr/bin/love and /usr/bin/Xvfb");
    return;
  }
  XServer x;
  if (!x.Start()) {
    state.SkipWithError("the X server did not start");
    return;
  }
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_DATA_HOME", "/tmp/qz-bench-idle-save", 1);
  setenv("QZ_OBSERVE_TITLE_AT", "2", 1);
  setenv("QZ_OBSERVE_SPIN", "1", 1);
  const char* baselineEnv = std::getenv("QZ_IDLE_BASELINE");
  const std::string baseline = baselineEnv != nullptr ? baselineEnv : "";
  const std::string love = LoveIdleGame();
  double gameCpu = 0, gameSpin = 0, loveCpu = 0, gameX = 0, loveX = 0, baseCpu = 0;
  int gameFrames = 0, loveFrames = 0;
  bool spinReported = true;
  for (auto _ : state) {
    const Sample g = MeasureGame(QZ_BIN_DIR "/tolvic_observed", x.pid);
    const Sample b = baseline.empty() ? Sample{} : MeasureGame(baseline, x.pid);
    const Sample l = Measure({"/usr/bin/love", love}, "frame", x.pid);
    if (g.cpu < 0 || l.cpu < 0 || g.frames == 0 || l.frames == 0 || (!baseline.empty() && (b.cpu < 0 || b.frames == 0))) {
      state.SkipWithError("a program ended early or drew no frame");
      return;
    }
    state.SetIterationTime(g.cpu);
    std::printf("round: tolvic %.2f s CPU (spin %.2f s, X %.2f s), %d frames; love %.2f s CPU (X %.2f s), %d frames; "
                "ratio %.3f ratio_without_spin %.3f",
                g.cpu, g.spin, g.xcpu, g.frames, l.cpu, l.xcpu, l.frames, Ratio(g, l), RatioWithoutSpin(g, l));
    if (!baseline.empty())
      std::printf("; baseline %.2f s CPU (spin %.2f s), %d frames, ratio %.3f ratio_without_spin %.3f", b.cpu, b.spin,
                  b.frames, Ratio(b, l), RatioWithoutSpin(b, l));
    std::printf("\n");
    std::fflush(stdout);
    gameCpu += g.cpu;
    spinReported = spinReported && g.spin >= 0;
    gameSpin += g.spin;
    loveCpu += l.cpu;
    gameX += g.xcpu;
    loveX += l.xcpu;
    gameFrames += g.frames;
    loveFrames += l.frames;
    baseCpu += b.cpu;
  }
  const double span = MeasuredSeconds() * static_cast<double>(state.iterations());
  state.counters["tolvic_cores"] = gameCpu / span;
  state.counters["love_cores"] = loveCpu / span;
  state.counters["tolvic_fps"] = gameFrames / span;
  state.counters["love_fps"] = loveFrames / span;
  state.counters["tolvic_x_cores"] = gameX / span;
  state.counters["love_x_cores"] = loveX / span;
  state.counters["ratio"] = gameCpu / loveCpu;
  if (spinReported) {
    state.counters["tolvic_spin_cores"] = gameSpin / span;
    state.counters["ratio_without_spin"] = (gameCpu - gameSpin) / loveCpu;
  }
  if (!baseline.empty()) state.counters["baseline_ratio"] = baseCpu / loveCpu;
}
BENCHMARK(BM_IdleFrameAtTitleVersusLove)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(5);

}  // namespace
