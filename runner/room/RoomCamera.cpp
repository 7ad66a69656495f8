// The room drawing's camera services; see RoomCamera.h.
#include "room/RoomCamera.h"

#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/GraphicsState.h"
#include "render/ViewPresent.h"

void CreateDefaultCamera() { g_DefaultCameraID = g_CM.CreateCamera()->GetID(); }

void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera) {
  if (camera == nullptr) return;
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(width);
  camera->SetViewHeight(height);
  camera->SetViewAngle(angle);
  camera->Build2DView(x + width / 2.0f, y + height / 2.0f);
  camera->ApplyMatrices();
}

void UpdateDefaultCamera(float x, float y, float width, float height, float angle) {
  CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
  UpdateCamera(x, y, width, height, angle, camera);
  g_CM.SetActiveCamera(g_DefaultCameraID);
}

void SetGuiView() {
  GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
  GR_D3D_Set_View_Area(0.0f, 0.0f, static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight), 0.0f);
}
