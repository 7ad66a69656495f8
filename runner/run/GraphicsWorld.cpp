// The run layer's side of the drawing and sprite built-ins' seams; see GraphicsWorld.h.
#include "run/GraphicsWorld.h"

#include "core/InstanceSource.h"
#include "draw/GraphicsHost.h"
#include "motion/Path.h"
#include "room/Room.h"
#include "run/CollisionIndex.h"
#include "run/Event.h"
#include "run/EventData.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "skeleton/SkeletonWorld.h"
#include "sprite/SpriteHooks.h"

namespace {

int CurrentView() { return Current_View; }
void RequestDeviceReset() { g_DoReset = 1; }
bool SleepTiming() { return g_UseSleepTiming; }
void SetSleepTiming(bool sleep) { g_UseSleepTiming = sleep; }
void SetDrawAutomatic(bool enable) { Draw_Automatic = enable; }
void DrawPath(CPath* path, float x, float y, bool absolute) { path->Draw(x, y, absolute); }

float ImageIndex(CInstance* self) { return self != nullptr ? self->GetImageIndex() : 0.0f; }

bool DrawState(CInstance* self, SpriteDrawState* out) {
  if (self == nullptr) return false;
  out->sprite = self->i_spriteindex;
  out->image = self->GetImageIndex();
  out->x = self->i_x;
  out->y = self->i_y;
  out->xscale = self->i_imagescalex;
  out->yscale = self->i_imagescaley;
  out->angle = self->i_imageangle;
  out->blend = self->i_imageblend;
  out->alpha = self->i_imagealpha;
  return true;
}

// Instances drawn with the sprite get a new box and a new place in the collision index.
void MarkSpriteUsers(int sprite) {
  if (Run_Room == nullptr) return;
  for (SRoomInstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactive}) {
    for (CInstance* inst = list->m_pFirst; inst != nullptr; inst = inst->i_pNext) {
      if (inst->i_spriteindex != sprite) continue;
      inst->i_flags |= INSTANCE_FLAG_BBOX_DIRTY;
      CollisionMarkDirty(inst);
    }
  }
}

// What skeletal sprites ask of instances.
CSkeletonInstance* SkeletonOf(CInstance* instance) { return instance->SkeletonAnimation(); }
int SpriteIndexOf(CInstance* instance) { return instance->i_spriteindex; }
void SetImageIndexOf(CInstance* instance, float index) { instance->SetImageIndexExt(index); }
void PerformOther(CInstance* instance, int subtype) { Perform_Event(instance, instance, ev_other, subtype); }
int RoomSpeed() { return Run_Room != nullptr ? Run_Room->m_speed : 0; }

}  // namespace

void GraphicsWorld_Install() {
  g_SkeletonWorld = {SkeletonOf, SpriteIndexOf, SetImageIndexOf, PerformOther, RoomSpeed};
  g_GraphicsRun.currentView = CurrentView;
  g_GraphicsRun.requestDeviceReset = RequestDeviceReset;
  g_GraphicsRun.sleepTiming = SleepTiming;
  g_GraphicsRun.setSleepTiming = SetSleepTiming;
  g_GraphicsRun.setDrawAutomatic = SetDrawAutomatic;
  g_GraphicsRun.pathData = Path_Data;
  g_GraphicsRun.drawPath = DrawPath;
  g_SpriteWorld.imageIndex = ImageIndex;
  g_SpriteWorld.drawState = DrawState;
  g_SpriteWorld.markUsers = MarkSpriteUsers;
}
