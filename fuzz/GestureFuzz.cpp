// libFuzzer target: arbitrary bytes as pointer traces through the gesture recognisers and the
// dispatch. The bytes are frames of 19: the milliseconds since the last frame, the display's dots
// per inch (0 included), the buttons of devices 0 to 7, then the x and y (16 bits each) of devices
// 0 to 3; devices 4 to 7 stay at fixed spots. A first byte sets tap-count mode and the drag time.
// Every frame runs one gesture pass over a room whose instances have every gesture handler.
// Nothing may crash, and no event may come from a gesture that an earlier pass already ended.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "core/WorldConstants.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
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
float g_dpi = 96.0f;
const GestureEnvironment kEnvironment = {[] { return g_now; }, [] { return g_dpi; }, [] { return g_dpi; }};

int g_handled = 0;
void Handler(CInstance*, CInstance*) { ++g_handled; }
QZCodeTriple g_handler{"gml_Object_fuzz_Gesture", Handler, nullptr};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  Object_Init();
  Sprite_Init();
  INITIALIZE_Variable_BuiltIn();
  g_fSuppressErrors = true;
  Run_Room = new CRoom();
  New_Room = ROOM_NONE;
  const int sprite = Sprite_AddEmpty();
  // The sprite table is a plain vector of owned records: without this the sprite is left
  // unreachable at exit, and every fork job would stop there on a leak.
  std::atexit(FINALIZE_Sprite_Main);
  CSprite* s = Sprite_Data(sprite);
  s->m_bbox = {0, 0, 199, 199};
  s->m_numb = 1;
  s->m_width = s->m_height = 200;
  const int object = Object_Add();
  Object_Data(object)->m_spriteindex = sprite;
  for (int subtype : g_gesturetypes) {
    CEvent* event = new CEvent();
    event->m_pCode = new CCode(0, false);
    event->m_pCode->m_pCompiled = &g_handler;
    Object_Data(object)->AddEvent(ev_gesture, subtype, event);
  }
  PatchParents();
  Create_Object_Lists();
  for (int i = 0; i < 4; ++i) Run_Room->AddInstance(static_cast<float>(i * 150), static_cast<float>(i * 100), object);
  Gesture_SetEnvironment(&kEnvironment);
}

int16_t Read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

int GestureOf(const CGestureEvent* event) {
  DS_AutoMutex lock;
  CDS_Map* map = DS_GetMap(event->m_map);
  if (map == nullptr) return -1;
  RValue key{};
  key.kind = VALUE_UNDEFINED;
  QZCreateString(&key, "gesture");
  MapStore* entry = map->Find(&key);
  FREE_RValue(&key);
  return entry != nullptr ? static_cast<int>(entry->m_value.val) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1) return 0;
  CleanGestures();
  g_GestureUseTapCount = (data[0] & 1) != 0;
  g_GestureDragTriggerTime = (data[0] >> 1) * 10000;
  for (int d = 0; d < IO_MOUSE_DEVICES; ++d) _IO_ButtonDown[d][0] = false;
  std::set<int> alive, ended;
  for (size_t at = 1; at + 19 <= size; at += 19) {
    const uint8_t* f = data + at;
    g_now += f[0] * 1000;
    g_dpi = static_cast<float>(f[1]);
    for (int d = 0; d < 8; ++d) {
      _IO_ButtonDown[d][0] = (f[2] >> d & 1) != 0;
      g_MousePosX[d] = d < 4 ? Read16(f + 3 + d * 4) : d * 37;
      g_MousePosY[d] = d < 4 ? Read16(f + 5 + d * 4) : d * 53;
    }
    RunGesturePass();
    for (const CGestureEvent* event : GestureEvents())
      if (ended.count(GestureOf(event)) != 0) std::abort();
    std::set<int> now;
    for (const auto& gesture : g_Gestures) now.insert(gesture->m_id);
    for (int id : alive)
      if (now.count(id) == 0) ended.insert(id);
    alive.swap(now);
  }
  CleanGestures();
  g_GestureUseTapCount = true;
  g_GestureDragTriggerTime = 160000;
  return 0;
}
