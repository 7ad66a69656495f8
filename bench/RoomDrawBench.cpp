// Room drawing: whole frames of a layer-mode room of N instances of one object with a 26 x 37
// sprite on one texture page and no Draw event, each moving every frame (gravity 0.75, bouncing
// off the edges of 800 x 600), drawn through Draw_Room into the application surface and presented
// (the peer, LÖVE 11.4, draws the same moving sprites); and a visible tile map of 10,000 cells.
//
// Each frame is timed whole, the software rasteriser's work included (glFinish before the clock
// stops). With range(1) set, the batch's submissions skip the GL draw call itself, so the figure
// is the runner's own CPU work for the frame outside the GL driver (cpu_ms: the main thread's CPU
// time). Runs on SDL's offscreen driver. The peer runs as its own process in the same benchmark:
// LÖVE on GL 2.1, vsync off, a main loop without its sleep, each frame finished by the GL as ours
// is; its mean frame time of 300 frames after 30 is reported as love_ms, with ratio = ours / its.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "draw/Background.h"
#include "draw/CameraManager.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "draw/WindowView.h"
#include "platform/GLContext.h"
#include "platform/GLView.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/VertexBatch.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomCamera.h"
#include "room/RoomDraw.h"
#include "room/TilemapDraw.h"
#include "run/DrawWorldHooks.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/Object.h"
#include "run/RoomWorldHooks.h"
#include "sprite/Sprite.h"
#include "support/LovePeer.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kSpriteW = 26, kSpriteH = 37;

int SolidTexture(int w, int h, uint32_t word) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w * h), word);
  return GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                    static_cast<uint32_t>(pixels.size() * 4));
}

// The device, the object and sprite tables and an empty running room in layer mode.
bool OpenWorld() {
  static bool opened = false;
  if (opened) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MemoryManager::Init();
  static DummyConsole quiet;
  dbg_csol = &quiet;
  if (!Platform_CreateGLWindow("bench", kWidth, kHeight, false) || !Graphics::OpenWindow(nullptr, kWidth, kHeight, 0))
    return false;
  g_States.Reset();
  GR_Texture_Init();
  _CreateBlankTexture();
  INITIALIZE_Graphics_Draw();
  Code_Variable_Init(0, 0, 0);
  Object_Init();
  Sprite_Init();
  Background_Init();
  INITIALIZE_Variable_BuiltIn();
  g_isVesk = true;
  CLayerManager::Init();
  DrawWorld_Install();
  RoomWorld_Install();
  g_CM.Clean();
  CreateDefaultCamera();
  g_Sync = false;
  g_ApplicationWidth = g_OldApplicationWidth = kWidth;
  g_ApplicationHeight = g_OldApplicationHeight = kHeight;
  opened = true;
  return true;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Mover {
  CInstance* instance;
  float hspeed, vspeed;
};

// A room of `count` moving instances of one sprite object.
std::vector<Mover> MakeRoom(int count) {
  delete Run_Room;
  Run_Room = new CRoom();
  Run_Room->m_width = kWidth;
  Run_Room->m_height = kHeight;
  Run_Room->m_showColour = true;
  Run_Room->m_colour = 0x302010;
  static int sprite = -1, object = -1;
  if (sprite < 0) {
    sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(sprite);
    s->m_numb = 1;
    s->m_width = kSpriteW;
    s->m_height = kSpriteH;
    s->m_maxRadius = 46;
    s->m_numTextures = 1;
    s->m_pTextures = new int32_t[1]{SolidTexture(kSpriteW, kSpriteH, 0xFF40C0FFu)};
    object = Object_Add();
    Create_Object_Lists();
  }
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "Instances");
  std::vector<Mover> movers;
  std::srand(7);
  for (int i = 0; i < count; ++i) {
    CInstance* inst = Run_Room->AddInstance(static_cast<float>(std::rand() % (kWidth - kSpriteW)),
                                            static_cast<float>(std::rand() % (kHeight / 2)), layer, object);
    inst->SetSpriteIndex(sprite);
    movers.push_back({inst, static_cast<float>(std::rand() % 11 - 5), 0.0f});
  }
  return movers;
}

// One step of every mover: gravity, movement, bounces off the room's edges.
void Step(std::vector<Mover>& movers) {
  for (Mover& m : movers) {
    CInstance* inst = m.instance;
    m.vspeed += 0.75f;
    float x = inst->i_x + m.hspeed, y = inst->i_y + m.vspeed;
    if (x < 0 || x > kWidth - kSpriteW) {
      m.hspeed = -m.hspeed;
      x = x < 0 ? 0 : static_cast<float>(kWidth - kSpriteW);
    }
    if (y > kHeight - kSpriteH) {
      m.vspeed = -m.vspeed * 0.85f;
      y = static_cast<float>(kHeight - kSpriteH);
    }
    inst->i_x = x;
    inst->i_y = y;
  }
}

void BM_RoomFrame(benchmark::State& state) {
  if (!OpenWorld()) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<Mover> movers = MakeRoom(static_cast<int>(state.range(0)));
  const bool gl = g_UsingGL2;
  g_UsingGL2 = gl && state.range(1) == 0;
  uint64_t draws = 0;
  double cpu = 0.0, wall = 0.0;
  for (int warm = 0; warm < 30; ++warm) {
    GLView_BeginRender(false);
    Step(movers);
    Draw_Room();
    GLView_EndRender(true);
  }
  for (auto _ : state) {
    const uint64_t before = g_GLDrawCalls;
    const double cpuBefore = ThreadCpuMs();
    const auto wallBefore = std::chrono::steady_clock::now();
    GLView_BeginRender(false);
    Step(movers);
    Draw_Room();
    GLView_EndRender(true);
    glFinish();
    cpu += ThreadCpuMs() - cpuBefore;
    wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count();
    draws = g_GLDrawCalls - before;
  }
  g_UsingGL2 = gl;
  state.counters["draw_calls"] = static_cast<double>(draws);
  const auto frames = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / frames;
  if (state.range(1) == 0) {
    // The peer right after ours in the same run; the ratio is of mean frame times.
    const double love = LoveFrameMs(static_cast<int>(state.range(0)));
    if (love > 0.0) {
      state.counters["love_ms"] = love;
      state.counters["ratio"] = wall / frames / love;
    }
  }
}
BENCHMARK(BM_RoomFrame)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"instances", "no_gl"})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// 100 x 100 cells of 8 x 6 tiles covering the 800 x 600 view, all visible, drawn into the batch
// (CPU only: the batch's submissions skip the GL draw call).
void BM_TilemapVisible(benchmark::State& state) {
  if (!OpenWorld()) {
    state.SkipWithError("no GL context");
    return;
  }
  const int tileset = Background_AddEmpty();
  CBackground* b = Background_Data(tileset);
  static std::vector<int32_t> ids = {0, 1, 2, 3};
  b->m_texture = SolidTexture(32, 6, 0xFF808080u);
  b->m_width = 32;
  b->m_height = 6;
  b->m_tileWidth = 8;
  b->m_tileHeight = 6;
  b->m_tileColumns = b->m_tileCount = 4;
  b->m_framesPerTile = 1;
  b->m_pTileIds = ids.data();
  std::vector<uint32_t> cells(10000);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = (1 + static_cast<uint32_t>(i % 3)) | (i % 5 == 0 ? kTileMirror : 0u);
  CLayerTilemapElement map;
  map.m_tilesetIndex = tileset;
  map.m_mapWidth = map.m_mapHeight = 100;
  map.m_pTiledata = cells.data();
  tagQZRECT rect{0, 0, kWidth, kHeight};
  const bool gl = g_UsingGL2;
  g_UsingGL2 = false;
  GLView_BeginRender(false);
  int vertices = 0;
  for (auto _ : state) {
    const int before = g_TrianglesDrawn;
    DrawLayerTilemapElement(&rect, nullptr, &map, 0, 0, 0);
    Graphics::Flush();
    vertices = g_TrianglesDrawn - before;
  }
  GLView_EndRender(false);
  g_UsingGL2 = gl;
  state.counters["cells_drawn"] = static_cast<double>(vertices / 6);  // six vertices a cell
}
BENCHMARK(BM_TilemapVisible)->Unit(benchmark::kMicrosecond);

}  // namespace
