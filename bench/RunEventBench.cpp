// Event dispatch and built-in variable access: an empty compiled Step event raised on 10,000
// instances through the event-list dispatch, and a read plus a write of x through the built-in
// variable path.
#include <benchmark/benchmark.h>

#include "core/ArrayAccess.h"
#include "core/CompiledCode.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/VariableAccess.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"

namespace {

void EmptyStep(CInstance*, CInstance*) {}

QZCodeTriple g_emptyStep{"gml_Object_bench_Step_0", EmptyStep, nullptr};

// One object with an empty Step event and n instances of it in the running room.
int SetUpRoom(int n) {
  static bool once = false;
  if (!once) {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    INITIALIZE_Variable_BuiltIn();
    once = true;
  }
  delete Run_Room;
  FINALIZE_Object_Main();
  Run_Room = new CRoom();
  New_Room = ROOM_NONE;
  int object = Object_Add();
  CEvent* step = new CEvent();
  step->m_pCode = new CCode(0, false);
  step->m_pCode->m_pCompiled = &g_emptyStep;
  Object_Data(object)->AddEvent(ev_step, 0, step);
  PatchParents();
  Create_Object_Lists();
  for (int i = 0; i < n; ++i) Run_Room->AddInstance(static_cast<float>(i), 0, object);
  return object;
}

void BM_StepDispatch10k(benchmark::State& state) {
  SetUpRoom(10000);
  for (auto _ : state) Perform_Event_List(ev_step, 0);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_StepDispatch10k)->Unit(benchmark::kMicrosecond);

void BM_BuiltInXReadWrite(benchmark::State& state) {
  SetUpRoom(1);
  CInstance* inst = Run_Room->m_Active.m_pFirst;
  RValue out;
  RValue value;
  value.flags = 0;
  value.kind = VALUE_REAL;
  double x = 0;
  for (auto _ : state) {
    Variable_GetValue_Direct(inst, 0, ARRAY_INDEX_NO_INDEX, &out, false, false);
    value.val = out.val + 1.0;
    Variable_SetValue_Direct(inst, 0, ARRAY_INDEX_NO_INDEX, &value);
    x = out.val;
  }
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_BuiltInXReadWrite);

}  // namespace
