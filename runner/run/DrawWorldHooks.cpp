// The world's answers to the drawing and rendering layers; see DrawWorldHooks.h.
#include "run/DrawWorldHooks.h"

#include "core/GarbageCollector.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/Colour.h"
#include "draw/DrawWorld.h"
#include "draw/Surface.h"
#include "draw/Transform3D.h"
#include "render/EffectsManager.h"
#include "render/ScriptTexture.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomCamera.h"
#include "room/RoomGui.h"
#include "room/RoomDisplay.h"
#include "room/LayerEffects.h"
#include "sprite/Sprite.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Script.h"

namespace {

bool RoomSize(int* width, int* height) {
  if (Run_Room == nullptr) return false;
  *width = Run_Room->m_width;
  *height = Run_Room->m_height;
  return true;
}

bool RoomView(int index, bool* visible, int* surfaceId, int* cameraId) {
  if (Run_Room == nullptr || index < 0 || index > 7) return false;
  const CViewKQ* view = Run_Room->m_pViews[index];
  *visible = view->visible;
  *surfaceId = view->surfaceId;
  *cameraId = view->cameraId;
  return true;
}

bool Followable(const CInstance* inst) {
  return inst != nullptr && (inst->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

bool TargetPosition(int target, float* x, float* y) {
  CInstance* found = nullptr;
  if (target > 99999) {
    found = CInstance::ms_ID2Instance.Find(target);
    if (!Followable(found)) found = nullptr;
  } else if (CObjectKQ* object = Object_Data(target)) {
    for (SInstanceListNode* n = object->m_Instances.m_pFirst; n != nullptr && found == nullptr; n = n->m_pNext)
      if (Followable(n->m_pInstance)) found = n->m_pInstance;
  }
  if (found == nullptr) return false;
  if ((found->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) found->Compute_BoundingBox(true);
  *x = found->i_x;
  *y = found->i_y;
  return true;
}

CInstance* NewScriptInstance() { return CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false); }

// While the collector runs, it owns every instance and frees this one once nothing holds it.
void DeleteScriptInstance(CInstance* instance) {
  if (!g_fGarbageCollection) delete instance;
}

void PerformScript(int script, CInstance* instance) {
  RValue result;
  RValue_SetUndefined(&result);
  Script_Perform(script, instance, instance, 0, &result, nullptr);
  FREE_RValue(&result);
}

bool InGuiZone() { return g_InGUI_Zone; }

void UpdateDefault(float x, float y, float w, float h, float angle) { UpdateDefaultCamera(x, y, w, h, angle); }

DisplayMapping Display() {
  return {g_DisplayScaleX, g_DisplayScaleY, g_DisplayOffsetX, g_DisplayOffsetY, g_GUI_Width, g_GUI_Height};
}

void ForEachEffectLayer(CRoom* room, void (*visit)(EffectLayerState&, void*), void* context) {
  if (room == nullptr) room = Run_Room;
  if (room == nullptr) return;
  for (int i = 0; i < room->m_EffectLayerIDs.m_count; ++i) {
    CLayer* layer = CLayerManager::GetLayerFromID(room, room->m_EffectLayerIDs.m_pItems[i]);
    if (layer == nullptr) continue;
    EffectLayerState state{&layer->m_effect, &layer->m_effectEnabled, layer->m_effectToBeEnabled,
                           layer->m_visible != 0};
    visit(state, context);
  }
}

int CreateSurface(int width, int height) { return GR_Surface_Create(width, height, -1); }
void FreeSurface(int id) { GR_Surface_Free(id, false); }
QZObjectBase* NewHostInstance() { return NewScriptInstance(); }
void DeleteHostInstance(QZObjectBase* instance) { DeleteScriptInstance(static_cast<CInstance*>(instance)); }

bool SpriteTexture(int index, Texture** texture, int* width, int* height) {
  const CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr || sprite->m_isVector || sprite->m_pSkeletonSprite != nullptr) return false;
  const int64_t handle = sprite->GetTexture(0);
  if (handle < 0 || !ResolveScriptTexture(handle, texture) || *texture == nullptr) return false;
  *width = sprite->m_width;
  *height = sprite->m_height;
  return true;
}

int CurrentSurface() { return QZKQL_surface_get_target(); }
bool SurfaceSize(int id, int* width, int* height) {
  if (!GR_Surface_Exists(id)) return false;
  *width = GR_Surface_Get_Width(id);
  *height = GR_Surface_Get_Height(id);
  return true;
}
void SetSurfaceTarget(int id) { QZKQL_surface_set_target_ext(0, id); }
void ResetSurfaceTarget() { QZKQL_surface_reset_target(); }
void DrawSurface(int id, float x, float y, float xscale, float yscale) {
  GR_Surface_Draw(id, x, y, xscale, yscale, 0.0f, 0xFFFFFF, 1.0f);
}
void ClearTarget() { GR_Draw_Clear_Alpha(0, 0.0f); }

void* CloneActiveCamera() {
  const CCamera* active = g_CM.GetActiveCamera();
  return active != nullptr ? g_CM.CloneCamera(active->GetID()) : nullptr;
}
// The active camera (after a target change) takes the copy's view; the copy's matrices come into
// force and the copy goes.
void ApplyCameraClone(void* clone) {
  auto* copy = static_cast<CCamera*>(clone);
  if (CCamera* active = g_CM.GetActiveCamera())
    UpdateCamera(copy->GetViewX(), copy->GetViewY(), copy->GetViewWidth(), copy->GetViewHeight(), copy->GetViewAngle(),
                 active);
  copy->ApplyMatrices();
  g_CM.DestroyCamera(copy->GetID());
}
bool CameraOffset(float* x, float* y) {
  const CCamera* active = g_CM.GetActiveCamera();
  if (active == nullptr) return false;
  *x = active->GetViewX();
  *y = active->GetViewY();
  return true;
}

}  // namespace

void DrawWorld_Install() {
  g_DrawWorld = {RoomSize,    RoomView,     TargetPosition,      NewScriptInstance, DeleteScriptInstance,
                 PerformScript, UpdateCamera, UpdateDefault, SetGuiView,        InGuiZone,
                 Display};
  g_EffectsWorld = {ForEachEffectLayer, CreateSurface,     GR_Surface_Exists, FreeSurface,        NewHostInstance,
                    DeleteHostInstance, LayerEffects_Setup, LayerEffects_Clear, Sprite_Find,        SpriteTexture,
                    CurrentSurface,     SurfaceSize,       SetSurfaceTarget,   ResetSurfaceTarget, DrawSurface,
                    ClearTarget,        &GR_Depth,         CloneActiveCamera,  ApplyCameraClone,   CameraOffset};
}
