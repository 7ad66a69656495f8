// Sprite drawing through the built-in call path: 10,000 draw_sprite_ext calls as compiled code makes
// them (the call bridge, nine arguments read, the sprite found, the cull test, six vertices written
// into the batch), CPU side, against LÖVE 11.4 drawing 10,000 rotated, scaled images from Lua in
// the same run (its love.graphics.draw calls timed inside love.draw). Runs on SDL's offscreen
// driver.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/CallBridge.h"
#include "core/Function.h"
#include "core/QZRValue.h"
#include "core/VariableNames.h"
#include "draw/GraphicsState.h"
#include "draw/TextureTable.h"
#include "platform/GLView.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/VertexBatch.h"
#include "sprite/Function_Graphics.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"

namespace {

bool OpenDevice() {
  static bool opened = false;
  if (opened) return true;
  if (!Bench_OpenDrawDevice()) return false;
  Code_Variable_Init(0, 0, 0);
  InitGraphicFunctions();
  Sprite_Init();
  opened = true;
  return true;
}

// With range(1) set, the batch's submissions skip the GL draw call itself, so the figure is the
// built-ins', the sprite's and the batch's own work. With range(2) set the quads are scaled below
// a pixel, as LÖVE's are below, so that draw calls go out without the software rasteriser's work
// holding up the next buffer.
void BM_DrawSpriteExtBuiltin(benchmark::State& state) {
  if (!OpenDevice()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  static uint8_t pixels[256 * 256 * 4];
  std::memset(pixels, 0xFF, sizeof pixels);
  const int slot = GR_Texture_Create_And_Fill(256, 256, pixels, sizeof pixels);
  QZTPageEntry entry{16, 16, 64, 64, 0, 0, 64, 64, 64, 64, static_cast<int16_t>(slot)};
  GR_TexturePage_Register(&entry);
  const int sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(sprite);
  s->m_numb = 1;
  s->m_width = s->m_height = 64;
  s->m_xOrigin = s->m_yOrigin = 32;
  s->m_ppTPE = new QZTPageEntry*[1]{&entry};
  s->ComputeBoundingBox();

  int id = -1;
  Code_Function_Find("draw_sprite_ext", &id);
  QZRValue args[9] = {QZRValue(static_cast<double>(sprite)), QZRValue(0.0), QZRValue(0.0), QZRValue(0.0),
                      QZRValue(0.5),  QZRValue(0.75), QZRValue(0.0), QZRValue(16777215.0), QZRValue(1.0)};
  QZRValue* argp[9];
  for (int i = 0; i < 9; ++i) argp[i] = &args[i];
  QZRValue result;
  if (state.range(2) != 0) args[4].val = args[5].val = 0.01;

  const int count = static_cast<int>(state.range(0));
  const bool gl = g_UsingGL2;
  g_UsingGL2 = gl && state.range(1) == 0;
  GLView_BeginRender(false);
  GR_D3D_Set_View_Area(0, 0, 640, 480, 0);
  uint64_t draws = 0;
  for (auto _ : state) {
    const uint64_t before = g_GLDrawCalls;
    for (int i = 0; i < count; ++i) {
      args[2].val = i % 600;
      args[3].val = (i / 600) * 20 % 460;
      args[6].val = i * 0.5;
      QZKQL_CallLegacyFunction(nullptr, nullptr, result, 9, id, argp);
    }
    Graphics::Flush();
    draws = g_GLDrawCalls - before;
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  g_UsingGL2 = gl;
  GLView_EndRender(false);
  state.counters["draw_calls"] = static_cast<double>(draws);
  state.counters["vertex_buffer_vertices"] = static_cast<double>(g_maxSrcVerts);
  Sprite_Free();
  GR_TexturePage_Unregister(&entry);
  GR_Texture_Free(slot);
}
BENCHMARK(BM_DrawSpriteExtBuiltin)
    ->Args({10000, 0, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 0})
    ->Unit(benchmark::kMicrosecond);

// LÖVE draws 10,000 quads per frame for 40 frames and prints the median loop time. The quads are
// scaled below a pixel: LÖVE submits its batch while the loop runs, and with visible quads the
// software rasteriser's work would be most of what is timed.
void BM_LovePeerSpriteDraws(benchmark::State& state) {
  if (std::system("command -v love >/dev/null 2>&1") != 0) {
    state.SkipWithError("LÖVE is not installed");
    return;
  }
  char pattern[] = "/tmp/qzbench-XXXXXX";
  const std::string folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  if (FILE* f = std::fopen((folder + "/conf.lua").c_str(), "w")) {
    std::fputs("function love.conf(t)\n  t.window.width = 640\n  t.window.height = 480\n"
               "  t.modules.audio = false\n  t.modules.sound = false\n  t.modules.joystick = false\nend\n",
               f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((folder + "/main.lua").c_str(), "w")) {
    std::fputs(
        "local img, quad, times = nil, nil, {}\n"
        "function love.load()\n"
        "  local data = love.image.newImageData(256, 256)\n"
        "  data:mapPixel(function() return 1, 1, 1, 1 end)\n"
        "  img = love.graphics.newImage(data)\n"
        "  quad = love.graphics.newQuad(16, 16, 64, 64, 256, 256)\n"
        "end\n"
        "function love.draw()\n"
        "  local t0 = love.timer.getTime()\n"
        "  for i = 0, 9999 do\n"
        "    love.graphics.draw(img, quad, i % 600, math.floor(i / 600) * 20 % 460, i * 0.5 * math.pi / 180,\n"
        "                       0.01, 0.01, 32, 32)\n"
        "  end\n"
        "  times[#times + 1] = (love.timer.getTime() - t0) * 1000\n"
        "  if #times == 40 then\n"
        "    table.sort(times)\n"
        "    print(string.format('ms=%f', times[20]))\n"
        "    io.stdout:flush()\n"
        "    love.event.quit()\n"
        "  end\n"
        "end\n",
        f);
    std::fclose(f);
  }
  const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 love " + folder + " 2>/dev/null";
  double ms = -1;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    char line[256];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr)
      if (std::strncmp(line, "ms=", 3) == 0) ms = std::atof(line + 3);
    if (p != nullptr) pclose(p);
  }
  if (ms < 0) {
    state.SkipWithError("LÖVE printed no time");
    return;
  }
  state.counters["love_ms_per_10000"] = ms;
}
BENCHMARK(BM_LovePeerSpriteDraws)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
