// View cameras during drawing; see ViewCamera.h.
#include "draw/ViewCamera.h"

#include <cmath>

#include "core/ValueConversion.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/GraphicsPerf.h"
#include "draw/GraphicsState.h"
#include "draw/Surface.h"

namespace {

// Sixteen slots; once all hold a camera, CacheCamera overwrites the one used longest ago.
constexpr int kCachedCameras = 16;
constexpr int kFreeSlot = -1;

// A cache slot: the camera and the frame it was last used in. Constructed at start-up, kept for the
// whole run; room changes never touch it.
struct CachedCamera {
  CCamera camera;
  // The frame of the slot's last store or lookup hit; kFreeSlot marks a slot holding no camera,
  // which FindCachedCamera skips.
  int32_t frame = kFreeSlot;
};
CachedCamera CachedDefaultCameras[kCachedCameras];

bool Near(float a, float b) { return static_cast<double>(std::fabs(a - b)) <= g_KQLMathEpsilon; }

}  // namespace

void CreateDefaultCamera() { g_DefaultCameraID = g_CM.CreateCamera()->GetID(); }

CCamera* FindCachedCamera(float x, float y, float w, float h, float angle) {
  for (CachedCamera& slot : CachedDefaultCameras) {
    if (slot.frame == kFreeSlot) continue;
    const CCamera& c = slot.camera;
    if (Near(h, c.m_viewHeight) && Near(w, c.m_viewWidth) && Near(x, c.m_viewX) && Near(y, c.m_viewY) &&
        Near(angle, c.m_viewAngle)) {
      // A hit is restamped with the current frame, so CacheCamera evicts it last.
      slot.frame = GraphicsPerf::ms_frameCount;
      return &slot.camera;
    }
  }
  return nullptr;
}

void CacheCamera(CCamera* camera) {
  const int32_t now = GraphicsPerf::ms_frameCount;
  CachedCamera* target = nullptr;
  // Takes the first free slot; otherwise the oldest stamp not after now. For example, stamps 7, 3
  // and 9 at frame 10 pick the slot stamped 3.
  for (CachedCamera& slot : CachedDefaultCameras) {
    if (slot.frame == kFreeSlot) {
      target = &slot;
      break;
    }
    // Slots stamped after the current frame (only after the counter restarts) never qualify.
    if (slot.frame <= now && (target == nullptr || slot.frame < target->frame)) target = &slot;
  }
  // Reached only when every slot is stamped after the current frame; the camera then stays
  // uncached.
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
      // Cache entries are stored right after Build2DView, so the copy comes with its view already
      // built and is marked clean instead of being rebuilt.
      camera->SetViewDirty(false);
      camera->ApplyMatrices();
      return;
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    // Centred on the rectangle: x 0, y 0, w 640, h 480 gives (320, 240).
    camera->Build2DView(x + w * 0.5f, y + h * 0.5f);
    camera->ApplyMatrices();
    CacheCamera(camera);
    return;
  }
  const float cx = x + 0.5f * w, cy = y + 0.5f * h;
  // Degrees to radians, negated; at angle 0 the up vector (sin a, cos a) is (0, 1).
  const float a = -angle * 0.017453292f;
  qzMatrix view, projection;
  qzMatrix::LookAtLH(view, {cx, cy, -w}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  // The arguments are 1 and -h/w, e.g. 1 and -0.75 for a 640 by 480 rectangle; near plane 1, far
  // plane 32000.
  qzMatrix::PerspectiveLH(projection, w / w, -h / w, 1.0f, 32000.0f);
  camera->SetViewMat(view);
  camera->SetProjMat(projection);
  camera->ApplyMatrices();
  SetViewArea(x, y, w, h, angle);
}

CCamera* UpdateDefaultCamera(float x, float y, float w, float h, float angle) {
  CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
  UpdateCamera(x, y, w, h, angle, camera);
  // Made active even when the manager returned no camera, in which case null is returned.
  g_CM.SetActiveCamera(g_DefaultCameraID);
  return camera;
}
