// The camera registry; see Camera.h.
#include "draw/Camera.h"

#include "core/Error.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "room/RoomRecords.h"

CCameraManager g_CM;

CCamera* CCameraManager::CreateCamera() {
  int slot = m_firstCamera < 0 ? 0 : m_firstCamera;
  while (slot < m_capacity && m_pCameras[slot] != nullptr) ++slot;
  if (slot >= m_capacity) {
    int capacity = m_capacity > 0 ? m_capacity * 2 : 1;
    while (capacity <= slot) capacity *= 2;
    m_pCameras = static_cast<CCamera**>(
        MemoryManager::ReAlloc(m_pCameras, sizeof(CCamera*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    for (int i = m_capacity; i < capacity; ++i) m_pCameras[i] = nullptr;
    m_capacity = capacity;
  }
  CCamera* camera = new CCamera();
  camera->m_id = slot;
  m_pCameras[slot] = camera;
  m_lastCreated = slot;
  return camera;
}

CCamera* CCameraManager::CreateCameraFromView(const QZRoomView* view) {
  if (view == nullptr) return nullptr;
  CCamera* camera = CreateCamera();
  camera->m_viewX = static_cast<float>(view->viewX);
  camera->m_viewY = static_cast<float>(view->viewY);
  camera->m_viewWidth = static_cast<float>(view->viewW);
  camera->m_viewHeight = static_cast<float>(view->viewH);
  camera->m_speedX = static_cast<float>(view->hspeed);
  camera->m_speedY = static_cast<float>(view->vspeed);
  camera->m_borderX = static_cast<float>(view->hborder);
  camera->m_borderY = static_cast<float>(view->vborder);
  camera->m_targetInstance = view->follow;
  return camera;
}

CCamera* CCameraManager::CloneCamera(int id) {
  CCamera* source = GetCamera(id);
  if (source == nullptr) return nullptr;
  CCamera* camera = CreateCamera();
  int newId = camera->m_id;
  *camera = *source;
  camera->m_id = newId;
  camera->m_automatic = true;
  return camera;
}

CCamera* CCameraManager::GetCamera(int id) {
  if (id < 0 || id >= m_capacity) return nullptr;
  return m_pCameras[id];
}

void CCameraManager::Clean() {
  for (int i = 0; i < m_capacity; ++i) delete m_pCameras[i];
  MemoryManager::Free(m_pCameras);
  m_pCameras = nullptr;
  m_capacity = 0;
  m_firstCamera = 0;
  m_lastCreated = -1;
}

bool ValidateValidScriptValue(const RValue* value, const char* name) {
  switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return true;
    case VALUE_OBJECT:
      if (value->pObj != nullptr && JS_IsCallable_Object(value->pObj)) return true;
      break;
    default:
      break;
  }
  QZError("%s :: invalid script reference", name);
  return false;
}
