// Text: the CPU cost of drawing 1,000 characters of a data-file font per frame (20 draw_text calls
// of 50 characters, from the text layer to the batch's draw calls) and of measuring the same
// 1,000 characters with string_width. The software rasteriser's work is waited for outside the
// timed region. Runs on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Fonts.h"
#include "datafile/Header.h"
#include "datafile/TexturePageEntries.h"
#include "draw/Colour.h"
#include "draw/GraphicsState.h"
#include "draw/GraphicsText.h"
#include "draw/Primitives.h"
#include "draw/TextureTable.h"
#include "platform/GLContext.h"
#include "render/ChunkAccess.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"
#include "sprite/Font.h"
#include "support/BenchDevice.h"

namespace {

datafile::Bytes g_file;

// A device, and a data-file font of characters 32-127 (8 x 14 cells on a 256 x 128 page) selected.
bool Open() {
  static bool opened = false;
  if (opened) return true;
  if (!Bench_OpenDrawDevice()) return false;
  static uint8_t pixels[256 * 128 * 4];
  std::memset(pixels, 0xFF, sizeof pixels);
  const int slot = GR_Texture_Create_And_Fill(256, 128, pixels, sizeof pixels);

  datafile::Writer w;
  datafile::WriteHeader(w, datafile::Gen8Header{});
  auto entries = datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(static_cast<int16_t>(slot), 0, 0, 256, 128)});
  datafile::FontEntry f;
  f.name = "fntBench";
  f.faceName = "Bench";
  f.pageEntry = entries[0];
  for (int c = 32; c < 128; ++c) {
    const int i = c - 32;
    f.glyphs.push_back({static_cast<uint16_t>(c), static_cast<int16_t>(1 + (i % 25) * 10),
                        static_cast<int16_t>(1 + (i / 25) * 16), 8, 14, 9, 0, {}});
  }
  f.glyphs['V' - 32].kerning = {{'A', -1}, {'T', -1}};
  datafile::WriteFonts(w, {f});
  g_file = w.Finish();
  size_t chunk = 0;
  for (size_t off = 8; off + 8 <= g_file.size(); off += 8 + datafile::ReadU32(g_file, off + 4))
    if (std::memcmp(&g_file[off], "FONT", 4) == 0) chunk = off + 8;
  ChunkAccess_SetFile(g_file.data(), g_file.size());
  Font_Init();
  if (!Font_Load(g_file.data() + chunk, datafile::ReadU32(g_file, chunk - 4), g_file.data(), 17)) return false;
  GR_Text_Set_Font(0);
  opened = true;
  return true;
}

// 50 characters per line, different on every line.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int l = 0; l < 20; ++l) {
    std::string s;
    for (int i = 0; i < 50; ++i) s.push_back(static_cast<char>(33 + (l * 7 + i * 3) % 94));
    lines.push_back(s);
  }
  return lines;
}

// With range(0) set, the batch's submissions skip the GL draw call itself, so the figure is the
// text layer's, the font's and the batch's own work.
void BM_DrawText1000Characters(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const std::vector<std::string> lines = Lines();
  std::vector<std::string> copies = lines;
  const bool gl = g_UsingGL2;
  g_UsingGL2 = gl && state.range(0) == 0;
  ViewPresent_BeginFrame(false, nullptr, 0.0f, 0.0f);
  uint64_t draws = 0;
  for (auto _ : state) {
    const uint64_t before = g_GLDrawCalls;
    for (int l = 0; l < 20; ++l) {
      // draw_text draws a copy of its text, as the built-in does.
      std::memcpy(copies[l].data(), lines[l].data(), 50);
      GR_Text_Draw(10.0f, 10.0f + l * 20.0f, copies[l].data(), -1, -1);
    }
    Graphics::Flush();
    draws = g_GLDrawCalls - before;
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  g_UsingGL2 = gl;
  ViewPresent_EndFrame(false, g_DeviceWidth, g_DeviceHeight);
  state.counters["draw_calls"] = static_cast<double>(draws);
}
BENCHMARK(BM_DrawText1000Characters)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StringWidth1000Characters(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  std::string text;
  for (const std::string& l : Lines()) text += l;
  std::string copy = text;
  int width = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    width = GR_Text_Width(copy.data(), -1, -1);
    benchmark::DoNotOptimize(width);
  }
  state.counters["width"] = width;
}
BENCHMARK(BM_StringWidth1000Characters)->Unit(benchmark::kMicrosecond);

}  // namespace
