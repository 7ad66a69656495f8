// The world's answers to the drawing and rendering layers; see DrawWorldHooks.h.
#include "run/DrawWorldHooks.h"

#include "draw/DrawWorld.h"
#include "room/Room.h"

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

// The room's size, or its first visible view's port size when the room uses views.
bool OverlaySize(int* width, int* height) {
  if (Run_Room == nullptr) return false;
  const CViewKQ* view = Run_Room->m_enableViews ? Run_Room->m_pViews[0] : nullptr;
  if (view != nullptr && view->visible) {
    *width = view->portW;
    *height = view->portH;
  } else {
    *width = Run_Room->m_width;
    *height = Run_Room->m_height;
  }
  return true;
}

}  // namespace

void DrawWorld_Install() { g_DrawWorld = {RoomSize, RoomView, OverlaySize}; }
