// Gestures: one Tap dispatched to 1,000 instances that all hold a local Tap handler under the
// touch (the instance list built at the point, the event queued, performed and destroyed), and
// the gesture pass with one held, still touch that raises no events.
#include <benchmark/benchmark.h>

#include "core/CompiledCode.h"
#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "core/WorldConstants.h"
#include "platform/Gesture.h"
#include "platform/GestureEvents.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/Event.h"
#include "run/InputState.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "sprite/Sprite.h"

namespace {

int64_t g_now = 0;
const GestureEnvironment kEnvironment = {[] { return g_now; }, [] { return 96.0f; }, [] { return 96.0f; }};

void EmptyHandler(CInstance*, CInstance*) {}
QZCodeTriple g_tap{"gml_Object_bench_Gesture_0", EmptyHandler, nullptr};

// One object with a local Tap handler and a 100 by 100 mask, n instances of it at the origin.
void SetUpRoom(int n) {
  static bool once = false;
  if (!once) {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    INITIALIZE_Variable_BuiltIn();
    Sprite_Init();
    once = true;
  }
  delete Run_Room;
  FINALIZE_Object_Main();
  Run_Room = new CRoom();
  New_Room = ROOM_NONE;
  const int sprite = Sprite_AddEmpty();
  CSprite* s = Sprite_Data(sprite);
  s->m_bbox = {0, 0, 99, 99};
  s->m_numb = 1;
  s->m_width = s->m_height = 100;
  const int object = Object_Add();
  Object_Data(object)->m_spriteindex = sprite;
  CEvent* tap = new CEvent();
  tap->m_pCode = new CCode(0, false);
  tap->m_pCode->m_pCompiled = &g_tap;
  Object_Data(object)->AddEvent(ev_gesture, eGestureEvent_Tap, tap);
  PatchParents();
  Create_Object_Lists();
  for (int i = 0; i < n; ++i) Run_Room->AddInstance(0, 0, object);
  Gesture_SetEnvironment(&kEnvironment);
}

void BM_TapTo1000LocalHandlers(benchmark::State& state) {
  SetUpRoom(1000);
  std::vector<int32_t> list;
  for (auto _ : state) {
    GetInstanceListWithEventType(ev_gesture, eGestureEvent_Tap, 50.0f, 50.0f, &list, false);
    QueueGestureEvent(eGestureEvent_Tap, -1, list);
    ProcessGestureEvents();
    DestroyGestureEvents();
  }
  state.counters["instances"] = static_cast<double>(list.size());
}
BENCHMARK(BM_TapTo1000LocalHandlers)->Unit(benchmark::kMicrosecond);

void BM_PassWithOneHeldTouch(benchmark::State& state) {
  SetUpRoom(1);
  CleanGestures();
  _IO_ButtonDown[0][0] = true;
  g_MousePosX[0] = 50;
  g_MousePosY[0] = 50;
  // Past the drag time: the touch is a still drag, which raises nothing until it moves.
  for (int i = 0; i < 20; ++i) {
    g_now += 16000;
    RunGesturePass();
  }
  for (auto _ : state) {
    g_now += 16000;
    RunGesturePass();
  }
  state.counters["events"] = static_cast<double>(GestureEvents().size());
  _IO_ButtonDown[0][0] = false;
  CleanGestures();
}
BENCHMARK(BM_PassWithOneHeldTouch)->Unit(benchmark::kNanosecond);

}  // namespace
