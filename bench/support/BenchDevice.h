// The drawing benchmarks' device: one hidden 640 x 480 OpenGL window on SDL's offscreen driver, the
// texture table with its blank texture and the primitive tables, made once per program; the
// runner's console output is dropped. False when no context can be made.
#pragma once

#include <benchmark/benchmark.h>

#include "render/Graphics.h"

bool Bench_OpenDrawDevice();

// A frame of the device's 640 x 480 view in which the batch's submissions skip the GL draw call,
// so that drawing code is measured on the CPU alone; Bench_EndCPUDraws takes what Begin returned.
bool Bench_BeginCPUDraws();
void Bench_EndCPUDraws(bool saved);

// Runs `draw(i)` count times (the benchmark's first argument) per iteration inside such a frame.
template <typename Draw>
void Bench_MeasureCPUDraws(benchmark::State& state, Draw&& draw) {
  const bool saved = Bench_BeginCPUDraws();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) draw(i);
    Graphics::Flush();
  }
  Bench_EndCPUDraws(saved);
}

// Measures draw_sprite of frame 0 of `sprite` through the built-in call, count times per iteration
// (the benchmark's first argument) on a grid over the view: the plain sprite the drawing benchmarks
// compare their own drawing with.
void Bench_MeasureDrawSprite(benchmark::State& state, int sprite);
