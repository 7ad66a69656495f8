// The game's backdrops drawn by the shipped game (tests/observed: the game's code with an observer)
// at 1366 x 768 on SDL's offscreen driver, frame pacing lifted: the title's starfield (3,000 stars,
// a method call and a sprite draw each) and the parallax demo's background (250 stars on the demo's
// data file). Each run reports the mean whole frame (step, draw, presentation; frame_ms), the CPU
// time of the backdrop's Draw event alone (draw_cpu_ms) and the GL draw calls of a frame, over the
// frames after the first 30. The peer in the same run: LÖVE 11.4 drawing as many moving sprites
// (bench/support/LovePeer.h), love_ms and ratio = ours / its.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/LovePeer.h"

namespace {

using Fields = std::map<std::string, double>;

// The observed game's lines that begin with `prefix`, as key=value fields.
std::vector<Fields> RunObserved(const std::string& env, const char* dataFile, const std::string& prefix) {
  const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_DATA_HOME=/tmp/qz-bench-backdrop " +
                              env + " " QZ_BIN_DIR "/tolvic_observed -game " + dataFile + " 2>&1";
  std::vector<Fields> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string line = buffer;
    if (line.rfind(prefix, 0) != 0) continue;
    Fields f;
    std::istringstream words(line.substr(prefix.size()));
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) f[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    lines.push_back(f);
  }
  pclose(pipe);
  return lines;
}

// Means of the fields over the lines after the first 30, with the peer drawing `sprites` sprites.
void Report(benchmark::State& state, const std::vector<Fields>& lines, const char* frame, const char* cpu,
            int sprites) {
  double frameUs = 0, cpuUs = 0, calls = 0;
  int n = 0;
  for (size_t i = 30; i < lines.size(); ++i, ++n) {
    frameUs += lines[i].at(frame);
    cpuUs += lines[i].at(cpu);
    calls += lines[i].at("draw_calls");
  }
  if (n == 0) {
    state.SkipWithError("the observed game reported no frames");
    return;
  }
  state.counters["frame_ms"] = frameUs / n / 1000;
  state.counters["draw_cpu_ms"] = cpuUs / n / 1000;
  state.counters["draw_calls"] = calls / n;
  const double love = LoveFrameMs(sprites);
  if (love > 0) {
    state.counters["love_ms"] = love;
    state.counters["ratio"] = frameUs / n / 1000 / love;
  }
}

void BM_TitleStarfieldFrame(benchmark::State& state) {
  std::vector<Fields> title;
  for (auto _ : state) {
    const std::vector<Fields> all = RunObserved("QZ_OBSERVE_TITLE_AT=1 QZ_OBSERVE_UNPACED=1 QZ_OBSERVE_STEPS=300",
                                                QZ_BIN_DIR "/game.ios", "observe: ");
    // The title's frames whose starfield was drawn (room 5, after the first frame there).
    title.clear();
    for (const Fields& f : all)
      if (f.count("room") && f.at("room") == 5 && f.at("starfield_cpu_us") > 0) title.push_back(f);
  }
  Report(state, title, "frame_us", "starfield_cpu_us", 3000);
}
BENCHMARK(BM_TitleStarfieldFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParallaxDemoFrame(benchmark::State& state) {
  std::vector<Fields> frames;
  for (auto _ : state)
    frames = RunObserved("QZ_OBSERVE_UNPACED=1 QZ_OBSERVE_STEPS=300", QZ_BIN_DIR "/parallaxdemo.ios", "parallax: ");
  // The first line has no previous frame to measure from.
  if (!frames.empty()) frames.erase(frames.begin());
  Report(state, frames, "frame_us", "cpu_us", 250);
}
BENCHMARK(BM_ParallaxDemoFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
