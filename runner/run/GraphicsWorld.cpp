// The run layer's side of the drawing and sprite built-ins' seams; see GraphicsWorld.h.
#include "run/GraphicsWorld.h"

#include "draw/GraphicsHost.h"
#include "motion/Path.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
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

}  // namespace

void GraphicsWorld_Install() {
  g_GraphicsRun.currentView = CurrentView;
  g_GraphicsRun.requestDeviceReset = RequestDeviceReset;
  g_GraphicsRun.sleepTiming = SleepTiming;
  g_GraphicsRun.setSleepTiming = SetSleepTiming;
  g_GraphicsRun.setDrawAutomatic = SetDrawAutomatic;
  g_GraphicsRun.pathData = Path_Data;
  g_GraphicsRun.drawPath = DrawPath;
  g_SpriteWorld.imageIndex = ImageIndex;
  g_SpriteWorld.drawState = DrawState;
}
