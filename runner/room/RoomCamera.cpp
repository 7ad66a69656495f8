// The per-frame update of the running room's views; see RoomCamera.h.
#include "room/RoomCamera.h"

#include <cmath>

#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/Surface.h"
#include "draw/WindowView.h"
#include "room/Room.h"
#include "draw/GuiView.h"
#include "room/RoomDraw.h"
#include "room/RoomWorld.h"
#include "core/RuntimeMode.h"
#include "core/Error.h"
#include "core/ScriptCall.h"
#include "core/ValueConversion.h"
#include "run/Script.h"

namespace {

// One axis of the older runtime's target following: inside the border, clamped to the room,
// limited by the speed (negative: no limit).
float FollowAxis(float target, int border, float size, float current, float roomSize, int speed) {
  // Each axis follows in three cases, tested in order: a border of half the view or more centres
  // the view on the target; otherwise the view moves only far enough to keep the target that many
  // pixels inside its near or far edge. Example: border 32, size 320, current 100, target 120
  // gives 120 - 32 = 88 < 100, so next is 88.
  float next = current;
  if (2.0f * static_cast<float>(border) >= size) {
    next = target - size * 0.5f;
  } else if (target - static_cast<float>(border) < current) {
    next = target - static_cast<float>(border);
  } else if (target + static_cast<float>(border) > current + size) {
    next = target + static_cast<float>(border) - size;
  }
  // The room clamp runs before the speed limit, and the upper clamp runs last, so it decides when
  // both bounds apply.
  if (next < 0.0f) next = 0.0f;
  if (next + size > roomSize) next = roomSize - size;
  // With speed 5, the move from 100 to 88 is 12 > 5, so next becomes 100 - 5 = 95.
  if (speed >= 0) {
    const auto s = static_cast<float>(speed);
    if (current - next > s) next = current - s;
    else if (next - current > s) next = current + s;
  }
  return next;
}

void FollowTarget(CViewKQ* view, const CRoom* room) {
  float tx = 0.0f, ty = 0.0f;
  // A view whose target gives no position keeps its position.
  if (!RoomWorld_FollowTarget(view->index, &tx, &ty)) return;
  // The target is floored to whole pixels before following.
  const float ix = std::floor(tx), iy = std::floor(ty);
  const float nx = FollowAxis(ix, view->hborder, view->viewW, view->viewX, static_cast<float>(room->m_width),
                              view->hspeed);
  const float ny = FollowAxis(iy, view->vborder, view->viewH, view->viewY, static_cast<float>(room->m_height),
                              view->vspeed);
  view->viewX = nx;
  view->viewY = ny;
}

}  // namespace

bool RunCameraScript(CCamera* camera, const RValue* script) {
  if (script == nullptr) return false;
  const int savedObject = Current_Object;
  // The destructor puts Current_Object back on every return below.
  struct Restore {
    int saved;
    ~Restore() { Current_Object = saved; }
  } restore{savedObject};
  Current_Object = camera->GetID();
  CInstance* instance = g_CM.m_pScriptInstance;
  // A function object is called with no arguments, and its result is freed at once.
  if (RValue_Kind(script) == VALUE_OBJECT) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    Call_RValue(instance, result, const_cast<RValue*>(script), 0, nullptr);
    FREE_RValue(&result);
    return true;
  }
  const int index = INT32_RValue(script);
  // An index of -1 counts as no script, so the caller falls back to target following.
  if (index == -1) return false;
  // A script is present but has no instance to run on: it counts as run without running.
  if (instance == nullptr) return true;
  Script_PerformOn(index, instance);
  return true;
}

void UpdateViewCamera(CCamera* camera, const CRoom* room) {
  float x = 0.0f, y = 0.0f;
  // Following happens only when no update script was present, the camera has a target and that
  // target yields a position.
  if (!RunCameraScript(camera, camera->GetUpdateScript()) && camera->GetTargetInstance() >= 0 &&
      RoomWorld_CameraTarget(camera->GetTargetInstance(), &x, &y))
    camera->Follow(x, y, room->m_width, room->m_height);
  // The rebuild follows the script or the following, so the view reflects this frame's moves.
  if (camera->IsViewDirty()) camera->BuildView();
}

void UpdateViews() {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  if (!room->m_enableViews) {
    // With views off, all 8 window slots are cleared and the display scales keep their values.
    for (int j = 0; j < 8; ++j) GR_Window_View_UnDefine(j);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    CViewKQ* view = room->m_pViews[i];
    if (!view->visible) continue;
    if (g_isVesk) {
      // The camera update sees view i as the current view, and the current view goes back to 0
      // afterwards.
      Current_View = i;
      if (view->cameraId != -1) {
        if (CCamera* camera = g_CM.GetCamera(view->cameraId)) UpdateViewCamera(camera, room);
      }
      Current_View = 0;
    } else {
      FollowTarget(view, room);
    }
  }
  float minX = 999999.0f, minY = 999999.0f, maxX = -999999.0f, maxY = -999999.0f;
  for (int j = 0; j < 8; ++j) {
    // Every slot is cleared first, so a hidden view leaves no stale slot defined.
    GR_Window_View_UnDefine(j);
    const CViewKQ* v = room->m_pViews[j];
    if (!v->visible) continue;
    minX = std::fmin(minX, static_cast<float>(v->portX));
    minY = std::fmin(minY, static_cast<float>(v->portY));
    maxX = std::fmax(maxX, static_cast<float>(v->PortRight()));
    maxY = std::fmax(maxY, static_cast<float>(v->PortBottom()));
    GR_Window_View_Define(j, static_cast<float>(v->portX), static_cast<float>(v->portY), static_cast<float>(v->portW),
                          static_cast<float>(v->portH), v->viewX, v->viewY, v->viewW, v->viewH, v->angle,
                          v->surfaceId, v->cameraId);
  }
  // Example: visible ports spanning x 0 to 640 on a 1280-wide application surface give a scale of
  // 2.
  g_DisplayScaleX = static_cast<float>(g_ApplicationWidth) / (maxX - minX);
  g_DisplayScaleY = static_cast<float>(g_ApplicationHeight) / (maxY - minY);
}
