// Dates and the high-score table: date_get_year and date_create_datetime through the built-in call
// path beside the C library's gmtime_r and timegm called directly (UTC), and draw_highscore of a
// full table beside twenty draw_text calls of the same texts, both through the built-in call path
// with the default font on SDL's offscreen driver (the rasteriser's work waited for outside the
// timed region).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "draw/Function_Text.h"
#include "draw/GraphicsText.h"
#include "platform/Function_Interaction.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RomDisk.h"
#include "render/ViewPresent.h"
#include "run/Function_Date.h"
#include "run/HighScore.h"
#include "support/BenchDevice.h"

namespace {

RValue Real(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

RValue Text(const char* text) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text);
  return v;
}

// The handler registered under name (registering the families once).
TRoutine Handler(const char* name) {
  static bool registered = false;
  if (!registered) {
    MemoryManager::Init();
    InitDateFunctions();
    InitInteractionFunctions();
    InitTextFunctions();
    registered = true;
  }
  int id = -1;
  Code_Function_Find(name, &id);
  g_pFunction = &the_functions[id];
  return the_functions[id].f_routine;
}

// 2024-02-29 12:00 UTC and its seconds.
constexpr double kLeapNoon = 45351.500005787;
constexpr std::time_t kLeapNoonSeconds = 1709208000;

void BM_DateGetYearBuiltin(benchmark::State& state) {
  const TRoutine f = Handler("date_get_year");
  g_DateLocalTime = false;
  RValue arg = Real(kLeapNoon), result = Real(0);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.val);
  }
}
BENCHMARK(BM_DateGetYearBuiltin);

void BM_GmtimeDirect(benchmark::State& state) {
  std::time_t t = kLeapNoonSeconds;
  std::tm tm;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&t);
    gmtime_r(&t, &tm);
    benchmark::DoNotOptimize(tm.tm_year);
  }
}
BENCHMARK(BM_GmtimeDirect);

void BM_DateCreateDatetimeBuiltin(benchmark::State& state) {
  const TRoutine f = Handler("date_create_datetime");
  g_DateLocalTime = false;
  RValue args[6] = {Real(2024), Real(2), Real(29), Real(12), Real(0), Real(0)};
  RValue result = Real(0);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 6, args);
    benchmark::DoNotOptimize(result.val);
  }
}
BENCHMARK(BM_DateCreateDatetimeBuiltin);

void BM_TimegmDirect(benchmark::State& state) {
  for (auto _ : state) {
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    benchmark::DoNotOptimize(&tm);
    benchmark::DoNotOptimize(timegm(&tm));
  }
}
BENCHMARK(BM_TimegmDirect);

bool OpenWithTable() {
  static bool opened = false;
  if (opened) return true;
  if (!Bench_OpenDrawDevice()) return false;
  RomDisk::Init(g_RomDisk);
  Handler("draw_text");
  INITIALIZE_Score();
  for (int s = 1; s <= HIGHSCORE_COUNT; ++s) HighScore_Add(("player " + std::to_string(s)).c_str(), s * 12345);
  GR_Text_Set_Font(-1);
  opened = true;
  return true;
}

// Both draw inside one frame; the pixels are waited for outside the timed region.
template <typename Draw>
void DrawFrames(benchmark::State& state, Draw draw) {
  if (!OpenWithTable()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  for (auto _ : state) {
    draw();
    Graphics::Flush();
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
}

void BM_DrawHighscoreTable(benchmark::State& state) {
  const TRoutine f = Handler("draw_highscore");
  RValue args[4] = {Real(20), Real(20), Real(400), Real(220)};
  RValue result = Real(0);
  DrawFrames(state, [&] { f(result, nullptr, nullptr, 4, args); });
}
BENCHMARK(BM_DrawHighscoreTable)->Unit(benchmark::kMicrosecond);

void BM_DrawText20Calls(benchmark::State& state) {
  const TRoutine f = Handler("draw_text");
  if (!OpenWithTable()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  // The same twenty texts at the same places: each name at x 20, each score ending at x 400.
  std::vector<std::vector<RValue>> calls;
  for (int place = 1; place <= HIGHSCORE_COUNT; ++place) {
    const char* name = nullptr;
    const float y = 20.0f + 20.0f * (place - 1);
    std::string score = std::to_string(HighScore_Value(place));
    const float x = 400.0f - GR_Text_Width(std::string(score).data(), -1, -1);
    calls.push_back({Real(20), Real(y), Text(HighScore_Name(name, place))});
    calls.push_back({Real(x), Real(y), Text(score.c_str())});
  }
  RValue result = Real(0);
  DrawFrames(state, [&] {
    for (std::vector<RValue>& args : calls) f(result, nullptr, nullptr, 3, args.data());
  });
}
BENCHMARK(BM_DrawText20Calls)->Unit(benchmark::kMicrosecond);

}  // namespace
