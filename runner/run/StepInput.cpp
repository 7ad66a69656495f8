// The keyboard, mouse, other and asynchronous stages of the step; see StepInput.h.
#include "run/StepInput.h"

#include <cmath>

#include "core/Profiler.h"
#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/DrawFrame.h"
#include "render/ViewPresent.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/EventData.h"
#include "run/Header.h"
#include "run/InputState.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"
#include "run/NetworkHooks.h"
#include "run/ShellHooks.h"
#include "sequence/SequenceManager.h"

namespace {

// CreateDsMap below takes each entry as a key, a real and a text; this null text keeps the entry's
// real, while the "url" entry passes 0.0 with a string instead.
const char* const kNoText = nullptr;  // a map entry holding a real

// Visits every instance of the objects listed for the event that the dispatch may touch (present
// and not created after the stamp), reading the successor first.
template <typename Visit>
void ForListed(int type, int subtype, int64_t stamp, Visit visit) {
  // obj_numb_event gives how many objects have the event and obj_has_event lists their indices; an
  // index whose object data is gone is skipped.
  for (int i = 0; i < obj_numb_event[type][subtype]; ++i) {
    CObjectKQ* obj = Object_Data(obj_has_event[type][subtype].m_pObjects[i]);
    if (obj == nullptr) continue;
    ForEachListed(obj->m_Instances, [&](CInstance* inst) {
      // The stamp is taken before the walk, so an instance whose counter is later than it is left
      // out, as are inactive instances.
      if (inst->IsActive() && inst->i_createCounter <= stamp) visit(inst);
    });
  }
}

bool HasShape(const CInstance* inst) {
  // The mask, when set (0 or more), gives the shape in place of the drawn sprite: with mask -1 and
  // sprite 3 the test looks up sprite 3. An index with no sprite data makes callers treat the
  // instance as a point.
  int index = inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex;
  return Sprite_Data(index) != nullptr;
}

const tagQZRECT& Box(CInstance* inst) {
  // The stored box is recomputed only while the dirty flag is set, so callers read a current box
  // without recomputing it on every test.
  if ((inst->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
  return inst->i_bbox;
}

bool MouseOver(CInstance* inst) {
  // The mouse position is taken for index 0 and tested as a point against the instance's shape.
  float mx = static_cast<float>(GR_Window_Views_Mouse_Get_X(0));
  float my = static_cast<float>(GR_Window_Views_Mouse_Get_Y(0));
  return inst->Collision_Point(mx, my, true);
}

// A view's area in the room: its bounding rectangle, and for an angled view its four corners.
struct ViewArea {
  // The bounds are whole numbers in both paths: rounded to nearest for a plain view, truncated
  // toward zero from the corners for an angled one.
  float left, top, right, bottom;
  bool angled;
  float cx[4], cy[4];  // corners in order around the quad
};

ViewArea ViewAreaOf(const CViewKQ& view) {
  // Zero-initialised, so a missing camera yields a 0,0,0,0 area that is not angled.
  ViewArea area{};
  float x = view.viewX, y = view.viewY, w = view.viewW, h = view.viewH, angle = view.angle;
  if (g_isVesk) {
    // The view's camera gives the area; a view whose camera does not exist has an empty one.
    CCamera* camera = g_CM.GetCamera(view.cameraId);
    if (camera == nullptr) return area;
    x = camera->m_viewX;
    y = camera->m_viewY;
    w = camera->m_viewWidth;
    h = camera->m_viewHeight;
    angle = camera->m_viewAngle;
  }
  // Only the path without cameras, with an angle within 0.0001 of zero, gets a plain rectangle.
  // With cameras every view takes the corner path, even at angle 0, so its edges are truncated
  // rather than rounded: x 10.6 gives left 10 there, but 11 here.
  if (!g_isVesk && std::fabs(angle) <= 0.0001f) {
    area.left = std::nearbyint(x);
    area.top = std::nearbyint(y);
    area.right = std::nearbyint(x + w);
    area.bottom = std::nearbyint(y + h);
    return area;
  }
  area.angled = true;
  double cxm = x + w / 2.0, cym = y + h / 2.0;
  // The angle is negated before the half-extents are rotated about the view's centre. Example: a
  // 100 by 50 view at 10,20 turned 90 degrees has its centre at 60,45 and corners 35,95 / 35,-5 /
  // 85,-5 / 85,95, so its bounds are 35,-5 to 85,95.
  double rad = -angle * M_PI / 180.0;
  double c = std::cos(rad), s = std::sin(rad);
  const double dx[4] = {-w / 2.0, w / 2.0, w / 2.0, -w / 2.0};
  const double dy[4] = {-h / 2.0, -h / 2.0, h / 2.0, h / 2.0};
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (int i = 0; i < 4; ++i) {
    double px = cxm + dx[i] * c - dy[i] * s;
    double py = cym + dx[i] * s + dy[i] * c;
    area.cx[i] = static_cast<float>(px);
    area.cy[i] = static_cast<float>(py);
    minX = std::fmin(minX, px);
    minY = std::fmin(minY, py);
    maxX = std::fmax(maxX, px);
    maxY = std::fmax(maxY, py);
  }
  // std::trunc rounds toward zero, so a corner at -4.7 gives -4, not -5.
  area.left = std::trunc(minX);
  area.top = std::trunc(minY);
  area.right = std::trunc(maxX);
  area.bottom = std::trunc(maxY);
  return area;
}

// The side of the quad's edge i a point lies on: positive outside. The corners run clockwise on
// screen (y down), so the interior is on the right-hand side of every edge.
float EdgeSide(const ViewArea& a, int i, float px, float py) {
  // (i + 1) & 3 wraps edge 3 back to corner 0. The value is the negated cross product of the edge
  // with the corner-to-point vector: for the unturned top edge of a 100-wide view, a point 1 above
  // it gives -(100 * -1) = 100, outside.
  int j = (i + 1) & 3;
  float ex = a.cx[j] - a.cx[i], ey = a.cy[j] - a.cy[i];
  return -(ex * (py - a.cy[i]) - ey * (px - a.cx[i]));
}

// True when every point lies on the outer side of one of the quad's edges.
bool AllOutsideOneEdge(const ViewArea& a, const float* px, const float* py, int n) {
  // Each edge is tried on its own, so a box whose corners lie outside different edges is not
  // reported outside by this test.
  for (int e = 0; e < 4; ++e) {
    bool all = true;
    for (int k = 0; k < n && all; ++k) all = EdgeSide(a, e, px[k], py[k]) > 0.0f;
    if (all) return true;
  }
  return false;
}

bool InsideQuad(const ViewArea& a, float px, float py) {
  // A point exactly on an edge gives 0 and counts as inside.
  for (int e = 0; e < 4; ++e)
    if (EdgeSide(a, e, px, py) > 0.0f) return false;
  return true;
}

bool OutsideView(CInstance* inst, const ViewArea& a) {
  // With a shape, the box is first tested against the bounding rectangle; the strict comparisons
  // mean a box only touching the area's edge is not outside. A plain view needs nothing more; an
  // angled one also tries the box's corners against each quad edge.
  if (HasShape(inst)) {
    const tagQZRECT& b = Box(inst);
    if (b.right < a.left || b.left > a.right || b.bottom < a.top || b.top > a.bottom) return true;
    if (!a.angled) return false;
    const float px[4] = {b.left, b.right, b.right, b.left};
    const float py[4] = {b.top, b.top, b.bottom, b.bottom};
    return AllOutsideOneEdge(a, px, py, 4);
  }
  // Without a shape the instance's position is tested the same way, as a single point.
  float x = inst->i_x, y = inst->i_y;
  if (x < a.left || x > a.right || y < a.top || y > a.bottom) return true;
  return a.angled && AllOutsideOneEdge(a, &x, &y, 1);
}

bool CrossesView(CInstance* inst, const ViewArea& a) {
  // Crossing means the box overlaps the area without lying wholly inside it; an instance with no
  // shape never crosses.
  if (!HasShape(inst)) return false;
  const tagQZRECT& b = Box(inst);
  bool overlaps = b.right >= a.left && b.left <= a.right && b.bottom >= a.top && b.top <= a.bottom;
  if (!overlaps) return false;
  if (!a.angled) return b.left < a.left || b.right > a.right || b.top < a.top || b.bottom > a.bottom;
  const float px[4] = {b.left, b.right, b.right, b.left};
  const float py[4] = {b.top, b.top, b.bottom, b.bottom};
  // An angled view's bounding rectangle can overlap a box that one edge of the quad fully
  // separates, which is not a crossing; otherwise any box corner outside the quad makes it one.
  if (AllOutsideOneEdge(a, px, py, 4)) return false;
  for (int k = 0; k < 4; ++k)
    if (!InsideQuad(a, px[k], py[k])) return true;
  return false;
}

}  // namespace

// ---- Keyboard -----------------------------------------------------------------------------------

void HandleKey(int code) { Perform_Event_List(ev_keyboard, code); }
void HandleKeyPress(int code) { Perform_Event_List(ev_keypress, code); }
void HandleKeyRelease(int code) { Perform_Event_List(ev_keyrelease, code); }

void HandleKeyboard() {
  // The special-key queries seed the three summaries. A key pressed this step counts as held, so
  // its Keyboard event runs even when IO_KeyDown is not set for it.
  bool anyDown = IO_AnySpecialKeysDown() || IO_AnySpecialKeysPressed();
  bool anyPressed = IO_AnySpecialKeysPressed();
  bool anyReleased = IO_AnySpecialKeysReleased();
  for (int code = 8; code < IO_KEY_COUNT; ++code) {
    if (IO_KeyDown[code] || IO_KeyPressed[code]) {
      HandleKey(code);
      anyDown = true;
    }
    if (IO_KeyPressed[code]) {
      HandleKeyPress(code);
      anyPressed = true;
    }
    if (IO_KeyReleased[code]) {
      HandleKeyRelease(code);
      anyReleased = true;
    }
  }
  // Each summary subtype is 1 when anything matched and 0 when nothing did, so exactly one of the
  // two runs for each of the three events.
  HandleKey(anyDown ? 1 : 0);
  HandleKeyPress(anyPressed ? 1 : 0);
  HandleKeyRelease(anyReleased ? 1 : 0);
}

// ---- Mouse --------------------------------------------------------------------------------------

void HandleButton(int subtype) {
  // No stamp is taken and nothing runs when no object has this mouse subtype.
  if (obj_numb_event[ev_mouse][subtype] == 0) return;
  int64_t stamp = Event_TakeDispatchStamp();
  ForListed(ev_mouse, subtype, stamp, [subtype](CInstance* inst) {
    // Only instances whose shape contains the mouse point get the event.
    if (MouseOver(inst)) Perform_Event(inst, inst, ev_mouse, subtype);
  });
}

void HandleMouseGlobal(int subtype) { Perform_Event_List(ev_mouse, subtype); }

void HandleJoy(int subtype) { Perform_Event_List(ev_mouse, subtype); }

void HandleEnter() {
  // Nothing runs, and no stamp is taken, when no object has either event.
  if (obj_numb_event[ev_mouse][ev_mouse_enter] == 0 && obj_numb_event[ev_mouse][ev_mouse_leave] == 0) return;
  int64_t s = Event_TakeDispatchStamp();
  auto update = [s](CInstance* inst) {
    // The stamp field marks the instances already updated in this step.
    if (inst->i_createCounter == s) return;
    inst->i_createCounter = s;
    // The low two bits hold 1 for over and 2 for not over, and bits 2 and 3 hold their XOR with
    // the previous state. Moving onto an instance: previous 2, now 1, change 3, stored 1 | 12 =
    // 0xD; moving off stores 2 | 12 = 0xE; staying over stores 1.
    uint16_t now = MouseOver(inst) ? 1 : 2;
    uint16_t change = static_cast<uint16_t>((inst->i_mouseOver & 3) ^ now);
    inst->i_mouseOver = static_cast<uint16_t>(now | (change << 2));
  };
  // An instance whose object has both events is updated only once, by the stamp check above, and
  // both updates finish before either event runs.
  ForListed(ev_mouse, ev_mouse_enter, s, update);
  ForListed(ev_mouse, ev_mouse_leave, s, update);
  int64_t enter = Event_TakeDispatchStamp();
  ForListed(ev_mouse, ev_mouse_enter, enter, [](CInstance* inst) {
    // 0x5 needs the now-over bit and the low change bit: 0xD passes, while 0xE and 1 do not.
    if ((inst->i_mouseOver & 0x5) == 0x5) Perform_Event(inst, inst, ev_mouse, ev_mouse_enter);
  });
  int64_t leave = Event_TakeDispatchStamp();
  ForListed(ev_mouse, ev_mouse_leave, leave, [](CInstance* inst) {
    // 0xA needs the not-over bit and the high change bit, so of those states only 0xE raises
    // Leave.
    if ((inst->i_mouseOver & 0xA) == 0xA) Perform_Event(inst, inst, ev_mouse, ev_mouse_leave);
  });
}

void HandleGestures() {
  if (!g_isVesk || !g_ShellRunHooks.usesGestures()) return;
  g_ShellRunHooks.handleGestures();
}

void HandleMouse() {
  ProfileScope profile(TYPE_ENGINE, ePRF_HandleMouse);
  // While g_Visible is false no mouse event is raised, gestures included.
  if (!g_Visible) return;
  HandleGestures();
  // For buttons 1 to 3, a held or pressed button raises instance subtype button - 1 and global
  // subtype 49 + button (button 1: 0 and 50); when none is held, the instances get the no-button
  // subtype.
  auto held = [] {
    bool any = false;
    for (int button = 1; button <= 3; ++button) {
      if (!IO_Button_Down(button, 0) && !IO_Button_Pressed(button, 0)) continue;
      any = true;
      HandleButton(button - 1);
      HandleMouseGlobal(50 + button - 1);
    }
    if (!any) HandleButton(ev_no_button);
  };
  // A pressed button raises instance subtype 3 + button, the global press and global 52 + button
  // (button 1: 4 and 53).
  auto pressed = [] {
    for (int button = 1; button <= 3; ++button) {
      if (!IO_Button_Pressed(button, 0)) continue;
      HandleButton(3 + button);
      HandleMouseGlobal(ev_global_press);
      HandleMouseGlobal(52 + button);
    }
  };
  // With g_isVesk set, press events run before held ones; otherwise held ones come first.
  if (g_isVesk) {
    pressed();
    held();
  } else {
    held();
    pressed();
  }
  // Releases come after both: instance subtype 6 + button, the global release and global 55 +
  // button (button 1: 7 and 56).
  for (int button = 1; button <= 3; ++button) {
    if (!IO_Button_Released(button, 0)) continue;
    HandleButton(6 + button);
    HandleMouseGlobal(ev_global_release);
    HandleMouseGlobal(55 + button);
  }
  HandleEnter();
  if (IO_Wheel_Up(0)) HandleMouseGlobal(ev_mouse_wheel_up);
  if (IO_Wheel_Down(0)) HandleMouseGlobal(ev_mouse_wheel_down);
}

// ---- Other --------------------------------------------------------------------------------------

void HandleOther() {
  ProfileScope profile(TYPE_ENGINE, ePRF_HandleOther);
  // Without a running room nothing is checked.
  if (Run_Room == nullptr) return;
  const float width = static_cast<float>(Run_Room->m_width);
  const float height = static_cast<float>(Run_Room->m_height);

  // Outside Room fires once when the box (or, without a shape, the position) leaves 0..width by
  // 0..height; the flag stops it firing again until the instance is seen inside.
  if (obj_numb_event[ev_other][ev_outside] > 0) {
    int64_t stamp = Event_TakeDispatchStamp();
    ForListed(ev_other, ev_outside, stamp, [width, height](CInstance* inst) {
      bool inside;
      if (HasShape(inst)) {
        const tagQZRECT& b = Box(inst);
        inside = b.right >= 0.0f && b.left <= width && b.bottom >= 0.0f && b.top <= height;
      } else {
        inside = inst->i_x >= 0.0f && inst->i_x <= width && inst->i_y >= 0.0f && inst->i_y <= height;
      }
      if (inside) {
        inst->i_flags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
      } else if ((inst->i_flags & INSTANCE_FLAG_OUTSIDE_ROOM) == 0) {
        Perform_Event(inst, inst, ev_other, ev_outside);
        inst->i_flags |= INSTANCE_FLAG_OUTSIDE_ROOM;
      }
    });
  }

  if (obj_numb_event[ev_other][ev_boundary] > 0) {
    int64_t stamp = Event_TakeDispatchStamp();
    ForListed(ev_other, ev_boundary, stamp, [width, height](CInstance* inst) {
      bool crosses;
      if (HasShape(inst)) {
        const tagQZRECT& b = Box(inst);
        // Intersect Boundary fires on every step the box reaches past a room edge; a box exactly
        // touching an edge does not count.
        crosses = b.left < 0.0f || b.right > width || b.top < 0.0f || b.bottom > height;
      } else {
        crosses = inst->i_x < 0.0f || inst->i_x > width || inst->i_y < 0.0f || inst->i_y > height;
      }
      if (crosses) Perform_Event(inst, inst, ev_other, ev_boundary);
    });
  }

  if (!Run_Room->m_enableViews) return;
  // A view is checked only when it is visible and some object has its outside or crossing event;
  // the room is rechecked per view because event code for the previous view runs in between.
  for (int v = 0; v < 8; ++v) {
    if (Run_Room == nullptr) return;
    const CViewKQ* view = Run_Room->m_pViews[v];
    if (view == nullptr || !view->visible) continue;
    const int outside = ev_outside_view0 + v, crossing = ev_boundary_view0 + v;
    if (obj_numb_event[ev_other][outside] == 0 && obj_numb_event[ev_other][crossing] == 0) continue;
    // The area is worked out once per view and used by both events.
    ViewArea area = ViewAreaOf(*view);
    if (obj_numb_event[ev_other][outside] > 0) {
      int64_t stamp = Event_TakeDispatchStamp();
      ForListed(ev_other, outside, stamp, [&area, outside](CInstance* inst) {
        if (OutsideView(inst, area)) Perform_Event(inst, inst, ev_other, outside);
      });
    }
    if (obj_numb_event[ev_other][crossing] > 0) {
      int64_t stamp = Event_TakeDispatchStamp();
      ForListed(ev_other, crossing, stamp, [&area, crossing](CInstance* inst) {
        if (CrossesView(inst, area)) Perform_Event(inst, inst, ev_other, crossing);
      });
    }
  }
}

// ---- Asynchronous -------------------------------------------------------------------------------

void HandleWebEvent(int subtype) {
  // Subtypes outside the asynchronous range, and ev_async_skipped, raise nothing.
  if (subtype < ev_async_first || subtype > ev_async_last || subtype == ev_async_skipped) return;
  // The playing sequences hear the System event before the objects do.
  if (subtype == ev_async_system) g_SequenceManager.PerformInstanceEvents(Run_Room, ev_other, ev_async_system);
  int64_t stamp = Event_TakeDispatchStamp();
  ForListed(ev_other, subtype, stamp, [subtype](CInstance* inst) {
    // Dispatch goes through the asynchronous form with the instance's own object index.
    Perform_Event_Object_ASync(inst, inst, inst->i_objindex, ev_other, subtype);
  });
}

// Status is always 1 in this map, and the url entry falls back to an empty string when the request
// has none.
int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* request, void*, int* mapId) {
  *mapId = CreateDsMap(5, "id", static_cast<double>(request->m_id), kNoText, "status", 1.0, kNoText, "url", 0.0,
                       request->m_pURL != nullptr ? request->m_pURL : "", "contentLength",
                       static_cast<double>(request->m_contentLength), kNoText, "sizeDownloaded",
                       static_cast<double>(request->m_dataLength), kNoText);
  return ev_async_web;
}

void HandleAsyncEvents() {
  g_ShellRunHooks.dispatchPushEvents();
  // The locks in the order the step's poll takes them: event code may call the network built-ins.
  struct SocketHold {
    Mutex* lock = g_NetworkRunHooks.socketLock();
    SocketHold() {
      if (lock != nullptr) lock->Lock();
    }
    ~SocketHold() {
      if (lock != nullptr) lock->Unlock();
    }
  } socketHold;
  Mutex_AutoLock httpLock(HttpMutex());
  DS_AutoMutex dsLock;
  HTTP_REQ_CONTEXT* request = g_pHttpHead;
  // Requests are walked from the head; inactive ones are passed over untouched.
  while (request != nullptr) {
    if (!request->m_active) {
      request = request->m_pNext;
      continue;
    }
    // The poll callback, when present, runs before the status is read, so it can move the request
    // to finished.
    if (request->m_pPoll != nullptr) request->m_pPoll(request);
    if (request->m_status == HTTP_STATUS_FINISHED) {
      // A finished request is unlinked before its event runs, so it is no longer in the list while
      // event code runs.
      HttpRequest_Unlink(request);
      request->TakeResponseHeaders();
      // Reset first, so the Finish guard destroys only a map that the process callback stored.
      g_HTTP_AsyncLoad = -1;
      int subtype = 0;
      // Without a process callback the subtype stays 0, and a subtype below ev_async_first raises
      // no event.
      if (request->m_pProcess != nullptr)
        subtype = request->m_pProcess(request, request->m_pUserData, &g_HTTP_AsyncLoad);
      // The map and the request go even when an event throws.
      struct Finish {
        HTTP_REQ_CONTEXT* request;
        ~Finish() {
          if (g_HTTP_AsyncLoad >= 0) HttpRequest_DestroyEventMap(request, g_HTTP_AsyncLoad);
          g_HTTP_AsyncLoad = -1;
          if (request->m_pCleanup != nullptr) request->m_pCleanup(request);
          delete request;
        }
      } finish{request};
      if (subtype >= ev_async_first) HandleWebEvent(subtype);
      // The walk restarts at the head because this request is freed when finish leaves scope, so
      // its m_pNext cannot be read afterwards.
      request = g_pHttpHead;
      continue;
    }
    // A request still in progress gets a progress event on each step only when it has a process
    // callback; its map lasts only for that event.
    if (request->m_status == HTTP_STATUS_IN_PROGRESS && request->m_pProcess != nullptr) {
      int map = -1;
      HttpCreateUpdateMap(request, request->m_pData, &map);
      g_HTTP_AsyncLoad = map;
      struct Finish {
        int map;
        ~Finish() {
          DestroyDsMap(map);
          g_HTTP_AsyncLoad = -1;
        }
      } finish{map};
      HandleWebEvent(ev_async_web);
    }
    request = request->m_pNext;
  }
}

void HandleBroadcastMessage() {
  const int64_t stamp = Event_TakeDispatchStamp();
  ForListed(ev_other, ev_broadcast_message, stamp,
            [](CInstance* inst) { Perform_Event(inst, inst, ev_other, ev_broadcast_message); });
}
