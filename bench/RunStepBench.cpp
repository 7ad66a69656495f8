// One whole step (DoAStep) of a room holding 1,000, 10,000 or 100,000 instances of an object with
// empty compiled Begin Step, Step and End Step events, on one instance layer: every stage, the
// deferred-work passes and the collection included. With drawn = 1 the step also draws the room
// (automatic drawing on, into the back buffer of SDL's offscreen driver, no application surface
// and no clear), although no instance has a Draw event or a sprite: the draw stage then visits no
// instance, and its cost per instance should be nothing.
//
// Counters: ns_per_instance (the thread's CPU time per step over the instance count); growth (that
// figure over the one at 1,000 instances with the same drawn setting, measured earlier in the run);
// lua_ns_per_instance and ratio (ours over Lua 5.4's), for the peer: the same per-instance work
// written as Lua loops over tables (previous position, animation, the three events called through
// the instance's object), run right after ours on the same count.
//
// The sizes run in ascending order: the room grows to each size and keeps its instances.
#include <benchmark/benchmark.h>


#include "core/CompiledCode.h"
#include "core/GCObjectContainer.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "draw/WindowView.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/DrawWorldHooks.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/RunGlobals.h"
#include "run/Step.h"
#include "sprite/Sprite.h"
#include "support/BenchDevice.h"
#include "support/LuaPeer.h"
#include "support/ThreadCpu.h"

namespace {

int64_t g_calls = 0;
void EmptyEvent(CInstance*, CInstance*) { ++g_calls; }

QZCodeTriple g_empty{"kql_Object_bench_Step", EmptyEvent, nullptr};

void AddEmptyEvent(int object, int subtype) {
  CEvent* event = new CEvent();
  event->m_pCode = new CCode(0, false);
  event->m_pCode->m_pCompiled = &g_empty;
  Object_Data(object)->AddEvent(ev_step, subtype, event);
}

int g_object = -1;
CLayer* g_layer = nullptr;
bool g_canDraw = false;

void SetUpWorld() {
  if (g_object >= 0) return;
  g_canDraw = Bench_OpenDrawDevice();
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  Object_Init();
  Sprite_Init();
  INITIALIZE_Variable_BuiltIn();
  g_isVesk = true;
  CLayerManager::Init();
  DrawWorld_Install();
  // The global object and its container keep the room's instances alive through the collections
  // at the end of each step, as in a loaded game.
  g_NewObjGCgen = GC_NUM_GENERATIONS - 1;
  g_pGlobal = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  if (g_fGarbageCollection) g_GCGens[GC_NUM_GENERATIONS - 1].AddRoot(g_pGlobal);
  CreateGCObjectContainer();
  g_NewObjGCgen = 0;
  Run_Room = new CRoom();
  Run_Room->m_width = 640;
  Run_Room->m_height = 480;
  Run_Room->m_showColour = false;
  Run_Room->m_clearDisplayBuffer = false;
  g_AppSurfaceEnabled = false;
  New_Room = ROOM_NONE;
  g_object = Object_Add();
  for (int subtype : {0, 1, 2}) AddEmptyEvent(g_object, subtype);
  PatchParents();
  Create_Object_Lists();
  g_layer = CLayerManager::AddLayer(Run_Room, 0, "Instances");
}

// Grows the room to n instances; false when it already holds more.
bool GrowRoom(int n) {
  SetUpWorld();
  if (Run_Room->m_Active.m_Count > n) return false;
  for (int i = Run_Room->m_Active.m_Count; i < n; ++i)
    Run_Room->AddInstance(static_cast<float>(i % 640), static_cast<float>(i / 640 % 480), g_layer, g_object);
  return true;
}

// The peer: tables with the fields the step touches, sharing one object table of three empty
// events.
constexpr const char* kLuaStep = R"(
local object = {}
function object.begin_step(self) end
function object.step(self) end
function object.end_step(self) end
local meta = {__index = object}
local insts = {}
function grow(n)
  for i = #insts + 1, n do
    insts[i] = setmetatable({x = i % 640, y = i // 640 % 480, xprevious = 0, yprevious = 0,
                             image_index = 0, image_speed = 1, image_number = 1}, meta)
  end
  return #insts
end
function step(n)
  for i = 1, n do
    local t = insts[i]
    t.xprevious = t.x
    t.yprevious = t.y
    local frame = t.image_index + t.image_speed
    if frame >= t.image_number then frame = frame - t.image_number end
    t.image_index = frame
  end
  for i = 1, n do local t = insts[i]; t:begin_step() end
  for i = 1, n do local t = insts[i]; t:step() end
  for i = 1, n do local t = insts[i]; t:end_step() end
  return n
end
)";

LuaPeer& Lua() {
  static LuaPeer peer(kLuaStep);
  return peer;
}

// CPU nanoseconds per instance of one Lua step over n tables (best of a few rounds).
double LuaNsPerInstance(int n) {
  Lua().Call("grow", n);
  const int steps = n >= 100000 ? 10 : (n >= 10000 ? 50 : 500);
  double best = 0.0;
  for (int round = 0; round < 3; ++round) {
    const double start = ThreadCpuNs();
    for (int i = 0; i < steps; ++i) Lua().Call("step", n);
    const double ns = (ThreadCpuNs() - start) / steps / n;
    if (round == 0 || ns < best) best = ns;
  }
  return best;
}

double g_perInstanceAt1k[2] = {0.0, 0.0};

void BM_Step(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool drawn = state.range(1) != 0;
  if (!GrowRoom(n)) {
    state.SkipWithError("the sizes run in ascending order");
    return;
  }
  if (drawn && !g_canDraw) {
    state.SkipWithError("no GL context");
    return;
  }
  Draw_Automatic = drawn;
  DoAStep();  // the first step after growing settles the lists
  g_calls = 0;
  const double start = ThreadCpuNs();
  for (auto _ : state) DoAStep();
  const double perInstance = (ThreadCpuNs() - start) / static_cast<double>(state.iterations()) / n;
  Draw_Automatic = false;
  state.counters["events_per_step"] = static_cast<double>(g_calls) / static_cast<double>(state.iterations());
  state.counters["ns_per_instance"] = perInstance;
  if (n == 1000) g_perInstanceAt1k[drawn ? 1 : 0] = perInstance;
  if (g_perInstanceAt1k[drawn ? 1 : 0] > 0.0) state.counters["growth"] = perInstance / g_perInstanceAt1k[drawn ? 1 : 0];
  const double lua = LuaNsPerInstance(n);
  state.counters["lua_ns_per_instance"] = lua;
  state.counters["ratio"] = perInstance / lua;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Step)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"instances", "drawn"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
