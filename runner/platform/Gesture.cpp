// Touch tracking, the gesture pass and the one-touch recognisers; see Gesture.h.
#include "platform/Gesture.h"

#include <algorithm>
#include <cmath>

#include "core/Timing.h"
#include "core/WorldConstants.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "draw/WindowView.h"
#include "platform/GestureEvents.h"
#include "platform/PlatformServices.h"
#include "platform/Zuva_Functions.h"
#include "run/InputState.h"

// 160000 µs is 0.16 s; see HeldStill for how the time and distance limits combine.
int64_t g_GestureDragTriggerTime = 160000;
float g_GestureDragTriggerDistance = 0.1f;
float g_GestureFlickTriggerSpeed = 2.0f;
// 100000 µs is 0.1 s between taps of one series.
int64_t g_GestureDoubleTapTriggerTime = 100000;
float g_GestureDoubleTapTriggerDistance = 0.1f;
float g_GesturePinchTriggerDistance = 0.1f;
float g_GesturePinchPointAngleTowardsThreshold = 45.0f;
float g_GesturePinchPointAngleAwayThreshold = 45.0f;
float g_GesturePinchVelAngleAwayThreshold = 45.0f;
int64_t g_GestureRotateTriggerTime = 160000;
float g_GestureRotateTriggerAngle = 5.0f;
bool g_GestureUseTapCount = true;

std::vector<std::unique_ptr<CTouchAction>> g_TouchActions;
std::vector<std::unique_ptr<CGesture>> g_Gestures;
// Incremented for every new touch and gesture, so each one gets a distinct id within a run.
int32_t g_TouchUID = 0;
int32_t g_GestureID = 0;

namespace {

const GestureEnvironment kRunnerEnvironment = {Timing_Time, GetDPIX, GetDPIY};
// Never null, because Gesture_SetEnvironment replaces null with the runner's environment.
const GestureEnvironment* g_environment = &kRunnerEnvironment;

// A device counts as touching while its button 1 is down.
bool ButtonDown(int device) { return IO_Button_Down(1, device); }

}  // namespace

void Gesture_SetEnvironment(const GestureEnvironment* environment) {
  g_environment = environment != nullptr ? environment : &kRunnerEnvironment;
}
// A display reporting 0 counts as 1 dot per inch, so a 96-pixel move reads as 96 inches rather
// than infinity.
float Gesture_DPIX() { return std::max(1.0f, g_environment->dpiX()); }
float Gesture_DPIY() { return std::max(1.0f, g_environment->dpiY()); }

float ConvertXDPI(float x) { return x / Gesture_DPIX(); }
float ConvertYDPI(float y) { return y / Gesture_DPIY(); }
float CalcDistInches(float dx, float dy) {
  const float x = ConvertXDPI(dx), y = ConvertYDPI(dy);
  return std::sqrt(x * x + y * y);
}
// A dt of 0 gives zero velocity instead of a division by zero.
void CalcVelocity(float x0, float y0, float x1, float y1, float dt, float* vx, float* vy) {
  *vx = dt != 0.0f ? (x1 - x0) / dt : 0.0f;
  *vy = dt != 0.0f ? (y1 - y0) / dt : 0.0f;
}

void ConvertRawPos(float x, float y, int view, float* roomX, float* roomY, float* guiX, float* guiY) {
  // Raw positions may come from a played-back recording: keep them where int converts safely.
  const int ix = static_cast<int>(std::clamp(x, -1e9f, 1e9f));
  // Float-to-int conversion out of range is undefined, hence the clamp to ±1e9 before the cast.
  const int iy = static_cast<int>(std::clamp(y, -1e9f, 1e9f));
  int rx = ix, ry = iy;
  if (view != -1) GR_Window_View_Convert(view, ix, iy, &rx, &ry);
  else GR_Window_Views_Convert(ix, iy, &rx, &ry);
  *roomX = static_cast<float>(rx);
  *roomY = static_cast<float>(ry);
  // The GUI position uses the unclamped floats.
  ConvertRawToGUI(x, y, guiX, guiY);
}

// The map is filled before the lock is taken; the lock covers only the slot search and the store.
// With no free slot the map is deleted and -1 is returned.
int Gesture_MakeMap(const char* const* keys, const double* values, int count) {
  CDS_Map* map = new CDS_Map();
  for (int i = 0; i < count; ++i) map->Add(keys[i], values[i], nullptr);
  DS_AutoMutex lock;
  const int handle = FindFreeDsMapIndex();
  if (handle < 0) {
    delete map;
    return -1;
  }
  themaps[handle] = map;
  return handle;
}

// ---- Touches ------------------------------------------------------------------------------------

void CTouchAction::AddRecord(int64_t now, int x, int y) {
  // Inch values are stored next to the pixels, so later distance checks need no DPI lookup.
  m_history[m_head] = {now, x, y, ConvertXDPI(static_cast<float>(x)), ConvertYDPI(static_cast<float>(y))};
  m_head = (m_head + 1) % kHistory;
  // After 63 records head is 63 and tail 0. The 64th record makes head wrap to 0, which equals
  // tail, so tail moves to 1 and the oldest record is dropped; Count never exceeds 63.
  if (m_head == m_tail) m_tail = (m_head + 1) % kHistory;
}

// Ended touches match too; IsTouchDown skips them.
CTouchAction* GetTouchAction(int device, int uid) {
  for (auto& touch : g_TouchActions)
    if (touch->m_device == device && (uid == -1 || touch->m_uid == uid)) return touch.get();
  return nullptr;
}

bool IsTouchDown(int device, int uid) {
  for (auto& touch : g_TouchActions)
    if (touch->m_device == device && (uid == -1 || touch->m_uid == uid) && !touch->m_ended) return true;
  return false;
}

CTouchAction* GetTouchActionFromUID(int uid) {
  for (auto& touch : g_TouchActions)
    if (touch->m_uid == uid) return touch.get();
  return nullptr;
}

void UpdateTouchActions(int64_t now) {
  // A released touch stays in the list, ended, for one pass so that two-touch gestures see it end.
  std::erase_if(g_TouchActions, [now](const std::unique_ptr<CTouchAction>& touch) {
    if (touch->m_ended) return true;
    if (ButtonDown(touch->m_device)) touch->AddRecord(now, GetRawMouseX(touch->m_device), GetRawMouseY(touch->m_device));
    else touch->m_ended = true;
    return false;
  });
  for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
    // Each device has at most one touch: a new one starts only once the old entry is gone.
    if (!ButtonDown(device) || GetTouchAction(device, -1) != nullptr) continue;
    auto touch = std::make_unique<CTouchAction>();
    touch->m_device = device;
    touch->m_uid = g_TouchUID++;
    touch->AddRecord(now, GetRawMouseX(device), GetRawMouseY(device));
    // m_start keeps the first record after the ring drops it.
    touch->m_start = touch->m_history[touch->Latest()];
    g_TouchActions.push_back(std::move(touch));
  }
}

// ---- The pass -----------------------------------------------------------------------------------

void AddSingleFingerGestures(int64_t now) {
  for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
    if (!ButtonDown(device)) continue;
    // Two-touch gestures claim devices too, through IsUsingTouch, so a claimed device gets no
    // Unknown gesture.
    const bool used = std::any_of(g_Gestures.begin(), g_Gestures.end(),
                                  [device](const std::unique_ptr<CGesture>& g) { return g->IsUsingTouch(device); });
    if (used) continue;
    const int x = GetRawMouseX(device), y = GetRawMouseY(device);
    Gesture_Add<CGestureUnknown>(eGesture_Unknown, now, device, x, y, x, y);
  }
}

void RunGesturePass() {
  // The previous step's events go first, and touches update before gestures so that gestures see
  // this step's ended flags. Finished gestures are removed only after their events are performed,
  // and new gestures start last, so they first update on the next pass.
  DestroyGestureEvents();
  const int64_t now = g_environment->now();
  UpdateTouchActions(now);
  // Gestures appended during the walk (a tap becoming a drag) are updated in the same pass.
  for (size_t i = 0; i < g_Gestures.size(); ++i) {
    // Indexing, not iterators: Gesture_Add may reallocate g_Gestures during the walk, and size()
    // is read again each time.
    CGesture* gesture = g_Gestures[i].get();
    gesture->Update(now);
    // Set after Update, so Update still reads the previous pass's time; the drag uses that for dt.
    gesture->m_lastUpdate = now;
  }
  ProcessGestureEvents();
  std::erase_if(g_Gestures, [](const std::unique_ptr<CGesture>& g) { return g->m_state == -1; });
  AddSingleFingerGestures(now);
  AddMultiFingerGestures(now);
}

// ---- One-touch recognisers -----------------------------------------------------------------------

CGesture::CGesture(int kind, int64_t now) : m_id(g_GestureID++), m_kind(kind), m_startTime(now), m_lastUpdate(now) {}

CSingleFingerGesture::CSingleFingerGesture(int kind, int64_t now, int device, int x, int y, int startX, int startY)
    : CGesture(kind, now), m_device(device), m_x(x), m_y(y), m_sx(startX), m_sy(startY) {}

bool CSingleFingerGesture::Held() const { return ButtonDown(m_device); }

// Both limits must hold: still inside the drag time, and the last step's movement (not the
// distance from the start) within the drag distance. Held for 0.2 s without moving, this returns
// false.
bool CSingleFingerGesture::HeldStill(int64_t now) const {
  return now - m_startTime <= g_GestureDragTriggerTime &&
         CalcDistInches(static_cast<float>(m_dx), static_cast<float>(m_dy)) <= g_GestureDragTriggerDistance;
}

void CSingleFingerGesture::CommonUpdate(int64_t) {
  // Without the button the positions freeze, so m_x and m_y stay at the last held position and
  // m_dx and m_dy at the last step's movement.
  if (!Held()) return;
  m_px = m_x;
  m_py = m_y;
  m_x = GetRawMouseX(m_device);
  m_y = GetRawMouseY(m_device);
  // Positions from a played-back recording may lie far apart: the difference wraps, never traps.
  m_dx = static_cast<int32_t>(static_cast<int64_t>(m_x) - m_px);
  m_dy = static_cast<int32_t>(static_cast<int64_t>(m_y) - m_py);
  // The view is chosen at the first held update and kept for the gesture's whole life.
  if (m_view == -1) m_view = GR_Window_Views_Get_ID(m_x, m_y);
}

int CSingleFingerGesture::GenerateMap(int x, int y, int px, int py, int64_t) {
  static const char* const kKeys[] = {
      "gesture",      "touch",        "posX",         "posY",          "rawposX",       "rawposY",       "guiposX",
      "guiposY",      "diffX",        "diffY",        "rawdiffX",      "rawdiffY",      "guidiffX",      "guidiffY",
      "rawstartposX", "rawstartposY", "guistartposX", "guistartposY", "viewstartposX", "viewstartposY",
  };
  float rx, ry, gx, gy, prx, pry, pgx, pgy, srx, sry, sgx, sgy;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fpx = static_cast<float>(px), fpy = static_cast<float>(py);
  ConvertRawPos(fx, fy, m_view, &rx, &ry, &gx, &gy);
  ConvertRawPos(fpx, fpy, m_view, &prx, &pry, &pgx, &pgy);
  ConvertRawPos(static_cast<float>(m_sx), static_cast<float>(m_sy), m_view, &srx, &sry, &sgx, &sgy);
  // The values follow kKeys by index: room positions through m_view, raw and GUI diffs as current
  // minus previous, and room start positions under the viewstartpos keys.
  const double values[] = {
      static_cast<double>(m_id), static_cast<double>(m_device), rx, ry, fx, fy, gx, gy, rx - prx, ry - pry,
      static_cast<double>(x) - px, static_cast<double>(y) - py, gx - pgx, gy - pgy,
      static_cast<double>(m_sx), static_cast<double>(m_sy), sgx, sgy, srx, sry,
  };
  return Gesture_MakeMap(kKeys, values, 20);
}

void CSingleFingerGesture::Raise(int type, int x, int y, int px, int py, const char* extraKey, double extra,
                                 bool keepList) {
  const int map = GenerateMap(x, y, px, py, 0);
  // The map is already registered under a handle, so adding the extra entry takes the lock.
  if (extraKey != nullptr) {
    DS_AutoMutex lock;
    if (CDS_Map* m = DS_GetMap(map)) m->Add(extraKey, extra, nullptr);
  }
  if (!keepList)
    GetInstanceListWithEventType(ev_gesture, type, static_cast<float>(x), static_cast<float>(y), &m_instances, false);
  QueueGestureEvent(type, map, m_instances);
}

void CGestureUnknown::Update(int64_t now) {
  CommonUpdate(now);
  if (!Held()) {
    // A release before any drag hands over to a tap at the last position, keeping the start; the
    // new gesture is updated later in this same pass.
    Gesture_Add<CGestureTap>(eGesture_Tap, now, m_device, m_x, m_y, m_sx, m_sy);
    Finish();
  } else if (!HeldStill(now)) {
    // Drags start from the press point, so the drag's current and start positions are both m_sx
    // and m_sy.
    Gesture_Add<CGestureDrag>(eGesture_Drag, now, m_device, m_sx, m_sy, m_sx, m_sy);
    Finish();
  }
}

void CGestureTap::Update(int64_t now) {
  CommonUpdate(now);
  // The distance is measured from the first press of the series to the current position.
  const float distance = CalcDistInches(static_cast<float>(m_x - static_cast<int64_t>(m_sx)),
                                        static_cast<float>(m_y - static_cast<int64_t>(m_sy)));
  const bool near = distance < g_GestureDoubleTapTriggerDistance;
  // Without tap counts a tap waits for the double-tap window: a near second press becomes a double
  // tap, while a far press or a timeout gives a single tap with tapcount 1.
  if (!g_GestureUseTapCount) {
    if (now - m_startTime > g_GestureDoubleTapTriggerTime) {
      Raise(eGestureEvent_Tap, m_x, m_y, m_px, m_py, "tapcount", 1.0, false);
      Finish();
    } else if (!Held()) {
      // Waiting for a second press.
    } else if (near) {
      Gesture_Add<CGestureDoubleTap>(eGesture_DoubleTap, now, m_device, m_x, m_y, m_x, m_y);
      Finish();
    } else {
      Raise(eGestureEvent_Tap, m_x, m_y, m_px, m_py, "tapcount", 1.0, false);
      Finish();
    }
    return;
  }
  switch (m_state) {
    // The first update raises tapcount 1 at once, then waits for a next press.
    case 0:
      m_tapCount = 1;
      Raise(eGestureEvent_Tap, m_x, m_y, m_px, m_py, "tapcount", 1.0, false);
      m_startTime = now;
      m_state = 1;
      break;
    case 1:
      // Between presses: a timeout ends the series, and a near press moves to state 2 with the
      // time reset. Only the second press also adds a double-tap gesture.
      if (now - m_startTime > g_GestureDoubleTapTriggerTime) {
        Finish();
      } else if (!Held()) {
        // Waiting for the next press of the series.
      } else if (near) {
        m_startTime = now;
        m_state = 2;
        if (m_tapCount == 1) Gesture_Add<CGestureDoubleTap>(eGesture_DoubleTap, now, m_device, m_x, m_y, m_x, m_y);
      } else {
        Finish();
      }
      break;
    case 2:
      // While pressed, HeldStill measures from that press: movement or a long hold turns it into a
      // drag. A release raises the next count, so the third release gives tapcount 3.
      if (Held()) {
        if (!HeldStill(now)) {
          Gesture_Add<CGestureDrag>(eGesture_Drag, now, m_device, m_sx, m_sy, m_sx, m_sy);
          Finish();
        }
      } else {
        ++m_tapCount;
        Raise(eGestureEvent_Tap, m_x, m_y, m_px, m_py, "tapcount", m_tapCount, false);
        m_startTime = now;
        m_state = 1;
      }
      break;
    default:
      break;
  }
}

void CGestureDoubleTap::Update(int64_t now) {
  CommonUpdate(now);
  // Released while still: the double tap is raised on release.
  if (!Held()) {
    Raise(eGestureEvent_DoubleTap, m_x, m_y, m_px, m_py, nullptr, 0.0, false);
    Finish();
  } else if (HeldStill(now)) {
    // Waiting for the release.
  } else if (g_GestureUseTapCount) {
    // The tap of the series starts the drag.
    Finish();
  } else {
    // Otherwise this gesture starts the drag itself and raises the pending single tap at the start
    // point.
    Gesture_Add<CGestureDrag>(eGesture_Drag, now, m_device, m_sx, m_sy, m_sx, m_sy);
    Raise(eGestureEvent_Tap, m_sx, m_sy, m_px, m_py, "tapcount", 1.0, false);
    Finish();
  }
}

void CGestureDrag::Update(int64_t now) {
  CommonUpdate(now);
  if (m_state == 0) {
    // The drag keeps one list for all its events: the instances under its start with any drag
    // handler.
    const float sx = static_cast<float>(m_sx), sy = static_cast<float>(m_sy);
    // The last argument is false for the first type, which builds the list, and true for the rest,
    // which merge their handlers in.
    GetInstanceListWithEventType(ev_gesture, eGestureEvent_DragStart, sx, sy, &m_instances, false);
    for (int type : {eGestureEvent_Dragging, eGestureEvent_DragEnd, eGestureEvent_Flick})
      GetInstanceListWithEventType(ev_gesture, type, sx, sy, &m_instances, true);
    QueueGestureEvent(eGestureEvent_DragStart, GenerateMap(m_sx, m_sy, m_sx, m_sy, now), m_instances);
    m_state = 1;
    return;
  }
  if (Held()) {
    // Dragging is raised only on steps that moved.
    if (m_dx != 0 || m_dy != 0) Raise(eGestureEvent_Dragging, m_x, m_y, m_px, m_py, nullptr, 0.0, true);
    return;
  }
  // Seconds since the previous pass. Because CommonUpdate stopped on release, px→x is the last
  // held step: 20 px at 96 dpi with dt = 1/60 s is 1200 px/s, or 12.5 in/s, which is above 2 and
  // so a flick.
  const float dt = static_cast<float>(now - m_lastUpdate) / 1000000.0f;
  float vx, vy;
  CalcVelocity(static_cast<float>(m_px), static_cast<float>(m_py), static_cast<float>(m_x), static_cast<float>(m_y), dt,
               &vx, &vy);
  const float speed = CalcDistInches(std::trunc(vx), std::trunc(vy));
  const bool flick = speed > g_GestureFlickTriggerSpeed;
  Raise(eGestureEvent_DragEnd, m_x, m_y, m_px, m_py, "isflick", flick ? 1.0 : 0.0, true);
  if (flick) {
    // Flick handlers under the release point are merged into the drag's list.
    GetInstanceListWithEventType(ev_gesture, eGestureEvent_Flick, static_cast<float>(m_x), static_cast<float>(m_y),
                                 &m_instances, true);
    Raise(eGestureEvent_Flick, m_x, m_y, m_px, m_py, nullptr, 0.0, true);
  }
  Finish();
}
