// View cameras during drawing; see RoomCamera.h.
#include "room/RoomCamera.h"

#include <cmath>

#include "core/ValueConversion.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/GraphicsPerf.h"
#include "draw/GraphicsState.h"
#include "draw/Surface.h"
#include "draw/WindowView.h"
#include "render/ViewPresent.h"
#include "room/Room.h"
#include "room/RoomDisplay.h"
#include "room/RoomDraw.h"
#include "room/RoomWorld.h"
#include "core/RuntimeMode.h"

namespace {

constexpr int kCachedCameras = 16;
constexpr int kFreeSlot = -1;

// A cache slot: the camera and the frame it was last used in. Constructed at start-up, kept for the
// whole run; room changes never touch it.
struct CachedCamera {
  CCamera camera;
  int32_t frame = kFreeSlot;
};
CachedCamera CachedDefaultCameras[kCachedCameras];

bool Near(float a, float b) { return static_cast<double>(std::fabs(a - b)) <= g_KQLMathEpsilon; }

// One axis of the older runtime's target following: inside the border, clamped to the room,
// limited by the speed (negative: no limit).
float FollowAxis(float target, int border, float size, float current, float roomSize, int speed) {
  float next = current;
  if (2.0f * static_cast<float>(border) >= size) {
    next = target - size * 0.5f;
  } else if (target - static_cast<float>(border) < current) {
    next = target - static_cast<float>(border);
  } else if (target + static_cast<float>(border) > current + size) {
    next = target + static_cast<float>(border) - size;
  }
  if (next < 0.0f) next = 0.0f;
  if (next + size > roomSize) next = roomSize - size;
  if (speed >= 0) {
    const auto s = static_cast<float>(speed);
    if (current - next > s) next = current - s;
    else if (next - current > s) next = current + s;
  }
  return next;
}

void FollowTarget(CViewKQ* view, const CRoom* room) {
  float tx = 0.0f, ty = 0.0f;
  if (!RoomWorld_FollowTarget(view->index, &tx, &ty)) return;
  const float ix = std::floor(tx), iy = std::floor(ty);
  const float nx = FollowAxis(ix, view->hborder, view->viewW, view->viewX, static_cast<float>(room->m_width),
                              view->hspeed);
  const float ny = FollowAxis(iy, view->vborder, view->viewH, view->viewY, static_cast<float>(room->m_height),
                              view->vspeed);
  view->viewX = nx;
  view->viewY = ny;
}

}  // namespace

void CreateDefaultCamera() { g_DefaultCameraID = g_CM.CreateCamera()->GetID(); }

CCamera* FindCachedCamera(float x, float y, float w, float h, float angle) {
  for (CachedCamera& slot : CachedDefaultCameras) {
    if (slot.frame == kFreeSlot) continue;
    const CCamera& c = slot.camera;
    if (Near(h, c.m_viewHeight) && Near(w, c.m_viewWidth) && Near(x, c.m_viewX) && Near(y, c.m_viewY) &&
        Near(angle, c.m_viewAngle)) {
      slot.frame = GraphicsPerf::ms_frameCount;
      return &slot.camera;
    }
  }
  return nullptr;
}

void CacheCamera(CCamera* camera) {
  const int32_t now = GraphicsPerf::ms_frameCount;
  CachedCamera* target = nullptr;
  for (CachedCamera& slot : CachedDefaultCameras) {
    if (slot.frame == kFreeSlot) {
      target = &slot;
      break;
    }
    // Slots stamped after the current frame (only after the counter restarts) never qualify.
    if (slot.frame <= now && (target == nullptr || slot.frame < target->frame)) target = &slot;
  }
  if (target == nullptr) return;
  target->frame = now;
  target->camera.CopyFrom(*camera);
}

void ClearCachedCameras() {
  for (CachedCamera& slot : CachedDefaultCameras) slot.frame = kFreeSlot;
}

void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera) {
  if (camera == nullptr) return;
  if (camera->Is2D()) {
    if (const CCamera* cached = FindCachedCamera(x, y, w, h, angle)) {
      camera->CopyFrom(*cached);
      camera->SetViewDirty(false);
      camera->ApplyMatrices();
      return;
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    camera->Build2DView(x + w * 0.5f, y + h * 0.5f);
    camera->ApplyMatrices();
    CacheCamera(camera);
    return;
  }
  const float cx = x + 0.5f * w, cy = y + 0.5f * h;
  const float a = -angle * 0.017453292f;
  qzMatrix view, projection;
  qzMatrix::LookAtLH(view, {cx, cy, -w}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  qzMatrix::PerspectiveLH(projection, w / w, -h / w, 1.0f, 32000.0f);
  camera->SetViewMat(view);
  camera->SetProjMat(projection);
  camera->ApplyMatrices();
  g_ViewAreaX = x;
  g_ViewAreaY = y;
  g_ViewAreaW = w;
  g_ViewAreaH = h;
  g_ViewAreaA = angle;
  SetViewExtents(x, y, w, h, angle);
}

CCamera* UpdateDefaultCamera(float x, float y, float w, float h, float angle) {
  CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
  UpdateCamera(x, y, w, h, angle, camera);
  g_CM.SetActiveCamera(g_DefaultCameraID);
  return camera;
}

void UpdateViews() {
  CRoom* room = Run_Room;
  if (room == nullptr) return;
  if (!room->m_enableViews) {
    for (int j = 0; j < 8; ++j) GR_Window_View_UnDefine(j);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    CViewKQ* view = room->m_pViews[i];
    if (!view->visible) continue;
    if (g_isVesk) {
      Current_View = i;
      if (view->cameraId != -1) {
        if (CCamera* camera = g_CM.GetCamera(view->cameraId)) camera->CameraUpdate();
      }
      Current_View = 0;
    } else {
      FollowTarget(view, room);
    }
  }
  float minX = 999999.0f, minY = 999999.0f, maxX = -999999.0f, maxY = -999999.0f;
  for (int j = 0; j < 8; ++j) {
    GR_Window_View_UnDefine(j);
    const CViewKQ* v = room->m_pViews[j];
    if (!v->visible) continue;
    minX = std::fmin(minX, static_cast<float>(v->portX));
    minY = std::fmin(minY, static_cast<float>(v->portY));
    maxX = std::fmax(maxX, static_cast<float>(v->portX + v->portW));
    maxY = std::fmax(maxY, static_cast<float>(v->portY + v->portH));
    GR_Window_View_Define(j, static_cast<float>(v->portX), static_cast<float>(v->portY), static_cast<float>(v->portW),
                          static_cast<float>(v->portH), v->viewX, v->viewY, v->viewW, v->viewH, v->angle,
                          v->surfaceId, v->cameraId);
  }
  g_DisplayScaleX = static_cast<float>(g_ApplicationWidth) / (maxX - minX);
  g_DisplayScaleY = static_cast<float>(g_ApplicationHeight) / (maxY - minY);
}
