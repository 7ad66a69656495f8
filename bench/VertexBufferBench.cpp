// Script vertex buffers: filling a buffer with the fast writers (through the built-in table, as
// game code reaches them in release mode, and through the compiled-code entries), and submitting
// a frozen buffer. The submit figure is the CPU cost of one vertex_submit; the software
// rasteriser's work is waited for outside the timed region. Runs on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include "support/BenchDevice.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "render/BufferVertex.h"
#include "render/Function_Shader.h"
#include "render/GL.h"
#include "render/VertexFormat.h"

namespace {

constexpr int kVertices = 100000;

RValue Real(double d) {
  RValue v{};
  Result_Real(v, d);
  return v;
}

TRoutine Routine(const char* name) {
  int id = -1;
  return Code_Function_Find(name, &id) ? the_functions[id].f_routine : nullptr;
}

// Registers the vertex built-ins once, with the fast set, and makes the format of 2D position,
// colour and texture coordinate (stride 20).
int Setup() {
  static int format = -1;
  if (format != -1) return format;
  InitVertexFormats();
  InitBufferVertexFunctions();
  Setup_VertexBufferFunctions(false);
  auto* f = new VertexFormat();
  f->Add(eVT_Float2, eVU_Position, 1);
  f->Add(eVT_Colour, eVU_Colour, 2);
  f->Add(eVT_Float2, eVU_TexCoord, 4);
  AddVertexFormat(f);
  format = f->m_ID;
  return format;
}

// 100,000 vertices through vertex_position, vertex_colour and vertex_texcoord as found in the
// built-in table (300,000 handler calls), between begin and end.
void BM_FastWritersThroughTheTable(benchmark::State& state) {
  const int format = Setup();
  const int vb = AllocBufferVertex(kVertices * 20);
  TRoutine position = Routine("vertex_position"), colour = Routine("vertex_colour"), texcoord = Routine("vertex_texcoord");
  RValue result = Real(0);
  RValue positionArgs[3] = {Real(vb), Real(10), Real(20)};
  RValue colourArgs[3] = {Real(vb), Real(0xFF00FF), Real(0.5)};
  RValue texcoordArgs[3] = {Real(vb), Real(0.25), Real(0.75)};
  for (auto _ : state) {
    QZKQL_vertex_begin(vb, format);
    for (int i = 0; i < kVertices; ++i) {
      position(result, nullptr, nullptr, 3, positionArgs);
      colour(result, nullptr, nullptr, 3, colourArgs);
      texcoord(result, nullptr, nullptr, 3, texcoordArgs);
    }
    QZKQL_vertex_end(vb);
    benchmark::DoNotOptimize(GetBufferVertex(vb)->m_pData);
  }
  state.counters["vertices"] = GetBufferVertex(vb)->m_NumVertices;
  FreeBufferVertex(vb);
}
BENCHMARK(BM_FastWritersThroughTheTable)->Unit(benchmark::kMicrosecond);

// The floor the table figure stands on: the same 300,000 calls through the same kind of function
// pointer, to a handler that only sets its result.
void EmptyHandler(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

void BM_EmptyHandlerCalls(benchmark::State& state) {
  TRoutine volatile handler = EmptyHandler;
  RValue result = Real(0);
  RValue args[3] = {Real(0), Real(10), Real(20)};
  for (auto _ : state) {
    for (int i = 0; i < 3 * kVertices; ++i) handler(result, nullptr, nullptr, 3, args);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_EmptyHandlerCalls)->Unit(benchmark::kMicrosecond);

// The same through compiled code's direct entries.
void BM_DirectEntries(benchmark::State& state) {
  const int format = Setup();
  const int vb = AllocBufferVertex(kVertices * 20);
  for (auto _ : state) {
    QZKQL_vertex_begin(vb, format);
    for (int i = 0; i < kVertices; ++i) {
      QZKQL_vertex_position(vb, static_cast<float>(i & 1023), 20);
      QZKQL_vertex_colour(vb, 0xFF00FF, 0.5f);
      QZKQL_vertex_texcoord(vb, 0.25f, 0.75f);
    }
    QZKQL_vertex_end(vb);
    benchmark::DoNotOptimize(GetBufferVertex(vb)->m_pData);
  }
  state.counters["vertices"] = GetBufferVertex(vb)->m_NumVertices;
  FreeBufferVertex(vb);
}
BENCHMARK(BM_DirectEntries)->Unit(benchmark::kMicrosecond);

// vertex_submit of a frozen buffer of quads as a triangle list (the argument: vertices). One draw
// call whatever the size; Mesa's software vertex processing, done in that call, grows with it.
void BM_SubmitFrozen(benchmark::State& state) {
  if (!Bench_OpenDrawDevice()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const int format = Setup();
  const int quads = static_cast<int>(state.range(0)) / 6;
  const int vb = AllocBufferVertex(quads * 6 * 20);
  QZKQL_vertex_begin(vb, format);
  for (int q = 0; q < quads; ++q) {
    const float x = static_cast<float>(q % 100) * 6, y = static_cast<float>(q / 100) * 4;
    const float corners[6][2] = {{x, y}, {x + 4, y}, {x, y + 3}, {x + 4, y}, {x + 4, y + 3}, {x, y + 3}};
    for (const auto& c : corners) {
      QZKQL_vertex_position(vb, c[0], c[1]);
      QZKQL_vertex_colour(vb, 0xFFFFFF, 1);
      QZKQL_vertex_texcoord(vb, 0, 0);
    }
  }
  QZKQL_vertex_end(vb);
  TRoutine submit = Routine("vertex_submit"), freeze = Routine("vertex_freeze");
  RValue result = Real(0);
  RValue freezeArgs[1] = {Real(vb)};
  freeze(result, nullptr, nullptr, 1, freezeArgs);
  if (!GetBufferVertex(vb)->m_Frozen) {
    state.SkipWithError("buffer objects are not available");
    return;
  }
  RValue submitArgs[3] = {Real(vb), Real(4), Real(-1)};
  uint64_t draws = 0;
  for (auto _ : state) {
    const uint64_t before = g_GLDrawCalls;
    submit(result, nullptr, nullptr, 3, submitArgs);
    draws = g_GLDrawCalls - before;
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  state.counters["draw_calls"] = static_cast<double>(draws);
  FreeBufferVertex(vb);
}
BENCHMARK(BM_SubmitFrozen)->Arg(6)->Arg(60000)->Unit(benchmark::kMicrosecond);

}  // namespace
