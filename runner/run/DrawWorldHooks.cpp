// The world's answers to the drawing and rendering layers; see DrawWorldHooks.h.
#include "run/DrawWorldHooks.h"

#include "draw/DrawWorld.h"
#include "room/Room.h"
#include "room/RoomCamera.h"
#include "room/RoomGui.h"
#include "room/RoomDisplay.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/RoomInstanceList.h"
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

}  // namespace

void DrawWorld_Install() {
  g_DrawWorld = {RoomSize,      RoomView,     TargetPosition, RoomInstances_NewScriptInstance,
                 RoomInstances_FreeScriptInstance,
                 PerformScript, UpdateCamera, UpdateDefault,  SetGuiView,
                 InGuiZone,     Display};
}
