// The camera registry and the cameras' saved form; see CameraManager.h.
#include "draw/CameraManager.h"

#include <cstring>

#include "core/BuiltinResult.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/Buffer.h"
#include "draw/Camera.h"
#include "draw/DrawWorld.h"
#include "draw/ViewRecord.h"

// The single registry; its constructor already grows the table to one slot, so the lookups and
// FreeSlot always have a table to scan.
CCameraManager g_CM;
int32_t g_DefaultCameraID = -1;

namespace {

// Loaded ids above this are refused, which caps the id + 16 growth AddCameraToList performs for a
// far-off id.
constexpr int kMaxSavedId = 65535;

// The saved form is packed little-endian words at the buffer's cursor.
void WriteWord(IBuffer* buffer, const void* word) { buffer->Write(word, 4, 1); }
void WriteInt(IBuffer* buffer, int32_t v) { WriteWord(buffer, &v); }
void WriteFloat(IBuffer* buffer, float v) { WriteWord(buffer, &v); }

// The bytes written into the buffer that lie after the cursor.
int BytesLeft(const IBuffer* buffer) {
  // A missing data pointer or a cursor outside 0..used size counts as nothing left, so every
  // ReadWord at such a cursor fails and reads nothing.
  if (buffer->m_pData == nullptr || buffer->m_Seek < 0 || buffer->m_Seek > buffer->m_UsedSize) return 0;
  return buffer->m_UsedSize - buffer->m_Seek;
}

// Reads one word at the cursor; false (nothing read) when fewer than four bytes are left.
bool ReadWord(IBuffer* buffer, void* word) {
  if (BytesLeft(buffer) < 4) return false;
  std::memcpy(word, buffer->m_pData + buffer->m_Seek, 4);
  buffer->m_Seek += 4;
  return true;
}

// Function objects have no number to save and go out as -1, which reads back as no script; numbers
// are converted to int32, so a script index 3.0 saves as 3.
int32_t SavedScript(const RValue* v) { return RValue_Kind(v) == VALUE_OBJECT ? -1 : INT32_RValue(v); }

}  // namespace

// ---- The camera record -------------------------------------------------------------------------

void CCamera::Serialize(IBuffer* buffer) const {
  // Writes exactly kRecordBytes: id 4, six matrices 6 x 64 = 384, nine floats 36, target 4, three
  // scripts 12 and two flags 8, which add to 448.
  WriteInt(buffer, m_id);
  for (const qzMatrix* m : {&m_projMat, &m_viewMat, &m_viewProjMat, &m_invProjMat, &m_invViewMat, &m_invViewProjMat})
    for (float f : m->m) WriteFloat(buffer, f);
  for (float f : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_viewAngle})
    WriteFloat(buffer, f);
  WriteInt(buffer, m_targetInstance);
  WriteInt(buffer, SavedScript(&m_beginScript));
  WriteInt(buffer, SavedScript(&m_endScript));
  WriteInt(buffer, SavedScript(&m_updateScript));
  WriteInt(buffer, m_is2D ? 1 : 0);
  WriteInt(buffer, m_viewDirty ? 1 : 0);
}

bool CCamera::DeSerialize(IBuffer* buffer) {
  // The whole record is checked up front, so none of the ReadWord calls below can run short; a
  // short buffer leaves the camera untouched.
  if (BytesLeft(buffer) < CCameraManager::kRecordBytes) return false;
  ReadWord(buffer, &m_id);
  for (qzMatrix* m : {&m_projMat, &m_viewMat, &m_viewProjMat, &m_invProjMat, &m_invViewMat, &m_invViewProjMat})
    for (float& f : m->m) ReadWord(buffer, &f);
  for (float* f : {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_speedX, &m_speedY, &m_borderX, &m_borderY,
                   &m_viewAngle})
    ReadWord(buffer, f);
  ReadWord(buffer, &m_targetInstance);
  for (RValue* script : {&m_beginScript, &m_endScript, &m_updateScript}) {
    int32_t value = -1;
    ReadWord(buffer, &value);
    // Scripts come back as reals: a saved index keeps its number and a saved function object
    // becomes -1, no script.
    Result_Real(*script, value);
  }
  int32_t flag = 0;
  ReadWord(buffer, &flag);
  m_is2D = flag != 0;
  ReadWord(buffer, &flag);
  m_viewDirty = flag != 0;
  return true;
}

// ---- The registry ------------------------------------------------------------------------------

CCameraManager::CCameraManager()
    : m_pActiveCamera(nullptr),
      m_pScriptInstance(nullptr),
      m_pCameras(nullptr),
      m_pRoomCameras{},
      m_capacity(0),
      m_firstCamera(0),
      m_lastHit(-1),
      m_lastCreated(-1) {
  Grow(1);
}

// The process-lifetime registry: its cameras are destroyed by Clean, not at exit (the collector
// and memory manager may be gone by then).
CCameraManager::~CCameraManager() = default;

void CCameraManager::Grow(int capacity) {
  m_pCameras = static_cast<CCamera**>(
      MemoryManager::ReAlloc(m_pCameras, sizeof(CCamera*) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  // Only the new tail is cleared, so every slot past the old capacity reads as empty until filled.
  for (int i = m_capacity; i < capacity; ++i) m_pCameras[i] = nullptr;
  m_capacity = capacity;
}

int CCameraManager::FreeSlot() {
  // The scan starts at m_firstCamera (a negative value counts as 0), leaving the lower slots to
  // the data file's cameras.
  for (int i = m_firstCamera < 0 ? 0 : m_firstCamera; i < m_capacity; ++i)
    if (m_pCameras[i] == nullptr) return i;
  const int slot = m_capacity;
  // Full table: the first slot past the end is returned and the table doubles, or grows to one
  // slot when it had none; capacity 4 gives slot 4 and capacity 8.
  Grow(m_capacity * 2 > slot ? m_capacity * 2 : slot + 1);
  return slot;
}

CCamera* CCameraManager::CreateCamera() {
  const int slot = FreeSlot();
  auto* camera = new CCamera();
  camera->m_id = slot;
  m_pCameras[slot] = camera;
  // Recording the slot as the last hit lets an immediate GetCamera on the new id return without a
  // scan.
  m_lastHit = slot;
  m_lastCreated = slot;
  return camera;
}

int CCameraManager::FindCameraInList(int id) {
  // -1 means no camera and is answered without a scan.
  if (id == -1) return -1;
  if (m_lastHit >= 0 && m_lastHit < m_capacity && m_pCameras[m_lastHit] != nullptr &&
      m_pCameras[m_lastHit]->m_id == id)
    return m_lastHit;
  // Scans from slot 0, not from m_firstCamera, so the data file's cameras are found too; the hit
  // is remembered for the next lookup.
  for (int i = 0; i < m_capacity; ++i) {
    if (m_pCameras[i] != nullptr && m_pCameras[i]->m_id == id) {
      m_lastHit = i;
      return i;
    }
  }
  return -1;
}

CCamera* CCameraManager::GetCamera(int id) {
  if (m_lastHit >= 0 && m_lastHit < m_capacity && m_pCameras[m_lastHit] != nullptr &&
      m_pCameras[m_lastHit]->m_id == id)
    return m_pCameras[m_lastHit];
  // The room list is tried before the full scan, so the room's cameras are found in at most nine
  // checks.
  for (CCamera* camera : m_pRoomCameras)
    if (camera != nullptr && camera->m_id == id) return camera;
  if (id == -1) return nullptr;
  const int slot = FindCameraInList(id);
  return slot >= 0 ? m_pCameras[slot] : nullptr;
}

// An unknown id makes the active camera none.
void CCameraManager::SetActiveCamera(int id) { m_pActiveCamera = GetCamera(id); }

void CCameraManager::DestroyCamera(int id) {
  if (id == -1) return;
  const int slot = FindCameraInList(id);
  if (slot < 0) return;
  CCamera* camera = m_pCameras[slot];
  // Clearing the active pointer before the delete keeps drawing from reaching the freed camera.
  if (camera == m_pActiveCamera) m_pActiveCamera = nullptr;
  m_pCameras[slot] = nullptr;
  delete camera;
  // The last hit may name the emptied slot, so it is forgotten; rebuilding the room list drops
  // this camera from it too.
  m_lastHit = -1;
  BuildRoomCameraList();
}

void CCameraManager::AddCameraToList(CCamera* camera, int id) {
  if (camera == nullptr) return;
  if (id == -1) {
    // -1 asks for the same free slot CreateCamera would take.
    id = FreeSlot();
  } else {
    if (id < 0) return;
    // Grows to double when that reaches the id, else to id + 16: capacity 8 with id 10 gives 16,
    // with id 40 gives 56.
    if (id >= m_capacity) Grow(id < m_capacity * 2 ? m_capacity * 2 : id + 16);
    // An occupant goes through DestroyCamera so the active pointer and the room list are updated.
    if (m_pCameras[id] != nullptr) DestroyCamera(m_pCameras[id]->m_id);
    // A camera saved under another id than its slot's may still sit in the slot.
    if (m_pCameras[id] != nullptr) {
      delete m_pCameras[id];
      m_pCameras[id] = nullptr;
    }
  }
  camera->m_id = id;
  m_pCameras[id] = camera;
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
  camera->m_viewAngle = 0.0f;
  camera->m_targetInstance = view->follow;
  // The view is centred on the rectangle: x 100 and width 640 give a centre x of 420.
  camera->Build2DView(camera->m_viewX + camera->m_viewWidth / 2.0f, camera->m_viewY + camera->m_viewHeight / 2.0f);
  return camera;
}

CCamera* CCameraManager::CloneCamera(int id) {
  CCamera* source = GetCamera(id);
  if (source == nullptr) return nullptr;
  CCamera* camera = CreateCamera();
  camera->m_viewX = source->m_viewX;
  camera->m_viewY = source->m_viewY;
  camera->m_viewWidth = source->m_viewWidth;
  camera->m_viewHeight = source->m_viewHeight;
  camera->m_speedX = source->m_speedX;
  camera->m_speedY = source->m_speedY;
  camera->m_borderX = source->m_borderX;
  camera->m_borderY = source->m_borderY;
  camera->m_viewAngle = source->m_viewAngle;
  camera->m_targetInstance = source->m_targetInstance;
  // The setters store copies of the source's script values in the clone's own slots.
  camera->SetBeginScript(source->GetBeginScript());
  camera->SetEndScript(source->GetEndScript());
  camera->SetUpdateScript(source->GetUpdateScript());
  // Setting view then projection leaves the clone's view-projection, inverses and 2D flag computed
  // from the source's matrices, not rebuilt from its rectangle.
  camera->SetViewMat(source->m_viewMat);
  camera->SetProjMat(source->m_projMat);
  // Automatic marks the clone for destruction at room end unless keep, copied from the source, is
  // set.
  camera->m_automatic = true;
  camera->m_keep = source->m_keep;
  return camera;
}

void CCameraManager::BuildRoomCameraList() {
  int cameraIds[8];
  bool visible = false;
  int surface = -1;
  // When any view can't be reported (no room runs) this returns before an entry changes, leaving
  // the previous list.
  for (int i = 0; i < 8; ++i)
    if (!g_DrawWorld.roomView(i, &visible, &surface, &cameraIds[i])) return;
  // Lookups go through the last hit and the table, never through the list being refilled.
  auto find = [this](int id) -> CCamera* {
    const int slot = FindCameraInList(id);
    return slot >= 0 ? m_pCameras[slot] : nullptr;
  };
  // Entry 0 is the default camera, 1-8 the cameras of views 0-7; an id with no camera gives a null
  // entry.
  m_pRoomCameras[0] = find(g_DefaultCameraID);
  for (int i = 0; i < 8; ++i) m_pRoomCameras[i + 1] = find(cameraIds[i]);
}

void CCameraManager::StartRoom(CInstance* scriptInstance) {
  if (scriptInstance != nullptr) {
    // The address of m_pScriptInstance is registered once as a collector root, so whichever
    // instance it later holds stays reachable.
    static bool s_rootRegistered = false;
    if (!s_rootRegistered) {
      GC_AddDynamicRootSource(reinterpret_cast<QZObjectBase**>(&m_pScriptInstance));
      s_rootRegistered = true;
    }
    // A null argument keeps the instance already held.
    m_pScriptInstance = scriptInstance;
  }
  BuildRoomCameraList();
}

CInstance* CCameraManager::TakeScriptInstance() {
  CInstance* instance = m_pScriptInstance;
  m_pScriptInstance = nullptr;
  return instance;
}

void CCameraManager::EndRoom() {
  // Only slots from m_firstCamera on are checked, so the data file's cameras survive a room end;
  // each DestroyCamera also rebuilds the room list, which is then emptied.
  for (int i = m_firstCamera < 0 ? 0 : m_firstCamera; i < m_capacity; ++i) {
    CCamera* camera = m_pCameras[i];
    if (camera != nullptr && camera->m_automatic && !camera->m_keep) DestroyCamera(camera->m_id);
  }
  for (CCamera*& camera : m_pRoomCameras) camera = nullptr;
}

void CCameraManager::Clean() {
  // Cameras are deleted directly, without DestroyCamera's room list rebuild for each one.
  for (int i = 0; i < m_capacity; ++i) {
    delete m_pCameras[i];
    m_pCameras[i] = nullptr;
  }
  for (CCamera*& camera : m_pRoomCameras) camera = nullptr;
  m_pActiveCamera = nullptr;
  m_pScriptInstance = nullptr;
  m_lastHit = -1;
  m_lastCreated = -1;
  // The next game data's cameras take the slots from the first on again; left where the last
  // load's room cameras ended, every load would start a table's length further on.
  m_firstCamera = 0;
}

void CCameraManager::Serialize(IBuffer* buffer) const {
  // The count is the capacity, not the number of cameras: empty slots are written as a 0 word so
  // slot positions line up on reading.
  WriteInt(buffer, m_capacity);
  for (int i = 0; i < m_capacity; ++i) {
    WriteInt(buffer, m_pCameras[i] != nullptr ? 1 : 0);
    if (m_pCameras[i] != nullptr) m_pCameras[i]->Serialize(buffer);
  }
}

bool CCameraManager::DeSerialize(IBuffer* buffer) {
  auto destroyAll = [this] {
    // Destroying through DestroyCamera also clears the active camera and rebuilds the room list.
    for (int i = 0; i < m_capacity; ++i)
      if (m_pCameras[i] != nullptr) DestroyCamera(m_pCameras[i]->m_id);
  };
  destroyAll();
  int32_t count = 0;
  // Every slot takes at least its presence word, so a count beyond the bytes left is malformed.
  bool ok = ReadWord(buffer, &count) && count >= 0 && count <= BytesLeft(buffer) / 4;
  // With 12 bytes after the count, at most 3 slots pass the check; the loop stops at the first
  // failure, and a zero presence word is an empty slot that reads nothing more.
  for (int i = 0; ok && i < count; ++i) {
    int32_t present = 0;
    ok = ReadWord(buffer, &present);
    if (!ok || present == 0) continue;
    auto* camera = new CCamera();
    // The camera goes into the slot named by its saved id, not slot i, and ids outside
    // 0..kMaxSavedId are refused.
    ok = camera->DeSerialize(buffer) && camera->m_id >= 0 && camera->m_id <= kMaxSavedId;
    if (ok) {
      AddCameraToList(camera, camera->m_id);
    } else {
      delete camera;
    }
  }
  // On any failure the cameras already added are destroyed too, so the table ends empty rather
  // than half loaded.
  if (!ok) destroyAll();
  return ok;
}
