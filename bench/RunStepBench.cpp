// One whole step (DoAStep) of a room holding 10,000 instances of an object with empty compiled
// Begin Step, Step and End Step events: every stage, the deferred-work passes and the collection
// included. Nothing is drawn (no Draw event). Argument 0: a legacy room; 1: layer mode, where every
// instance sits on a layer and the step's layer animation walks their elements.
#include <benchmark/benchmark.h>

#include "core/CompiledCode.h"
#include "core/GCObjectContainer.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/RunGlobals.h"
#include "run/Step.h"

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
bool g_layerMode = false;

void SetUpRoom(int n, bool layerMode) {
  if (g_object < 0) {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    INITIALIZE_Variable_BuiltIn();
    // The global object and its container keep the room's instances alive through the collections
    // at the end of each step, as in a loaded game.
    g_NewObjGCgen = GC_NUM_GENERATIONS - 1;
    g_pGlobal = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    if (g_fGarbageCollection) g_GCGens[GC_NUM_GENERATIONS - 1].AddRoot(g_pGlobal);
    CreateGCObjectContainer();
    g_NewObjGCgen = 0;
    g_object = Object_Add();
    for (int subtype : {0, 1, 2}) AddEmptyEvent(g_object, subtype);
    PatchParents();
    Create_Object_Lists();
  } else if (Run_Room != nullptr && g_layerMode == layerMode) {
    return;
  }
  delete Run_Room;
  Run_Room = nullptr;
  g_isVesk = g_layerMode = layerMode;
  if (layerMode) CLayerManager::Init();
  Run_Room = new CRoom();
  New_Room = ROOM_NONE;
  Draw_Automatic = false;  // the step alone: the room is not drawn
  for (int i = 0; i < n; ++i) Run_Room->AddInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), g_object);
}

void BM_Step10kInstances(benchmark::State& state) {
  SetUpRoom(10000, state.range(0) != 0);
  g_calls = 0;
  for (auto _ : state) DoAStep();
  state.counters["events_per_step"] = static_cast<double>(g_calls) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Step10kInstances)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
