// Cameras and the camera manager: the registry of all cameras, a camera's id being its slot.
//
// So far a camera holds only its view settings and the manager only makes, finds and clones
// cameras, and makes the cameras of room views (least behaviour until the cameras unit exists: no
// matrices, scripts, active camera or room camera list yet). The manager owns its cameras. Main
// thread only.
#pragma once

#include <cstdint>

struct QZRoomView;
struct RValue;

class CCamera {
 public:
  int GetID() const { return m_id; }
  void SetID(int id) { m_id = id; }

  int32_t m_id = -1;
  float m_viewX = 0.0f;
  float m_viewY = 0.0f;
  float m_viewWidth = 0.0f;
  float m_viewHeight = 0.0f;
  float m_speedX = 0.0f;
  float m_speedY = 0.0f;
  float m_borderX = 0.0f;
  float m_borderY = 0.0f;
  float m_viewAngle = 0.0f;
  int32_t m_targetInstance = -1;
  bool m_automatic = false;
};

class CCameraManager {
 public:
  CCameraManager() = default;
  // The process-lifetime registry is emptied by Clean, not at exit.
  ~CCameraManager() = default;
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  // A new camera in the first empty slot at or after the first slot (the table doubles when
  // full); its id is the slot.
  CCamera* CreateCamera();
  // A camera made from a view record of the room chunk; null for no record.
  CCamera* CreateCameraFromView(const QZRoomView* view);
  // A new automatic camera with the settings of camera id; null when there is none.
  CCamera* CloneCamera(int id);
  // The camera with that id, or null.
  CCamera* GetCamera(int id);
  // Destroys every camera.
  void Clean();

  CCamera** m_pCameras = nullptr;
  int32_t m_capacity = 0;
  // The lowest slot new cameras may take: cameras below it survive room ends (the room loader
  // sets it past the cameras of room views).
  int32_t m_firstCamera = 0;
  int32_t m_lastCreated = -1;  // id of the last camera made, -1 none
};

extern CCameraManager g_CM;

// Accepts the number kinds (real, int32, int64, bool) and callable objects; anything else reports
// "%s :: invalid script reference" with the name through QZError. True when accepted.
bool ValidateValidScriptValue(const RValue* value, const char* name);
