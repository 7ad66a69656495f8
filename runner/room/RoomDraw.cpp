// Drawing a frame of the running room; see RoomDraw.h.
#include "room/RoomDraw.h"

#include <algorithm>

#include "core/Error.h"
#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "core/WorldConstants.h"
#include "draw/Background.h"
#include "draw/CameraManager.h"
#include "draw/Camera.h"
#include "draw/Colour.h"
#include "draw/DrawFrame.h"
#include "draw/GraphicsState.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "draw/WindowView.h"
#include "particles/ParticleSystem.h"
#include "render/ViewPresent.h"
#include "render/Graphics.h"
#include "render/RenderTarget.h"
#include "room/Room.h"
#include "room/RoomCamera.h"
#include "draw/GuiView.h"
#include "room/RoomDrawEvents.h"
#include "room/RoomDrawLayers.h"
#include "room/RoomGui.h"
#include "sprite/Sprite.h"

int32_t g_OldApplicationWidth = -1;
int32_t g_OldApplicationHeight = -1;
bool g_creatingApplicationSurface = false;
bool g_Application_Surface_Autodraw = true;
Texture* g_CurrViewSurfaceTexture = nullptr;
int Cursor_Sprite = -1;
int Cursor_Subimage = 0;
int64_t g_GLSleepTime = 0;

namespace {


// Adds the time a clear or target switch takes to g_GLSleepTime.
struct GLWaitTimer {
  int64_t start = Timing_Time();
  ~GLWaitTimer() { g_GLSleepTime += Timing_Time() - start; }
};

tagQZRECT DeviceRect() {
  return {0.0f, 0.0f, static_cast<float>(g_DeviceWidth), static_cast<float>(g_DeviceHeight)};
}

tagQZRECT CurrentExtents() { return {g_roomExtents[0], g_roomExtents[1], g_roomExtents[2], g_roomExtents[3]}; }

// Creates, re-creates, resizes or frees the application surface as the game asks, before anything
// of the frame is drawn.
void PrepareApplicationSurface() {
  if (g_AppSurfaceEnabled) {
    if (!g_bUsingAppSurface) {
      g_ApplicationWidth = g_OldApplicationWidth;
      g_ApplicationHeight = g_OldApplicationHeight;
    }
    if (g_ApplicationSurface < 0 || !GR_Surface_Exists(g_ApplicationSurface)) {
      // A size asked for before the surface exists is the size it is made at: the same surface as
      // making it and resizing it at once, without making its buffers twice.
      const bool sized = g_NewApplicationSize;
      g_creatingApplicationSurface = true;
      g_ApplicationSurface = GR_Surface_Create(sized ? g_NewApplicationWidth : g_ApplicationWidth,
                                               sized ? g_NewApplicationHeight : g_ApplicationHeight, -1);
      g_creatingApplicationSurface = false;
      region_width = g_ApplicationWidth;
      region_height = g_ApplicationHeight;
      if (sized) {
        g_NewApplicationSize = false;
        g_ApplicationWidth = g_NewApplicationWidth;
        g_ApplicationHeight = g_NewApplicationHeight;
      }
    }
    if (g_NewApplicationSize) {
      g_NewApplicationSize = false;
      GR_Surface_Resize(g_ApplicationSurface, g_NewApplicationWidth, g_NewApplicationHeight);
      g_ApplicationWidth = g_NewApplicationWidth;
      g_ApplicationHeight = g_NewApplicationHeight;
    }
  } else {
    // The size the surface had is what turning it back on restores.
    if (g_bUsingAppSurface) {
      g_OldApplicationWidth = g_ApplicationWidth;
      g_OldApplicationHeight = g_ApplicationHeight;
    }
    g_ApplicationWidth = g_DeviceWidth;
    g_ApplicationHeight = g_DeviceHeight;
    if (GR_Surface_Exists(g_ApplicationSurface)) GR_Surface_Free(g_ApplicationSurface, true);
    g_ApplicationSurface = kNoApplicationSurface;
  }
  g_bUsingAppSurface = g_AppSurfaceEnabled;
}

// The view area of the whole device through the default camera (newer runtime) or the view area.
void FullDeviceView(float w, float h) {
  if (g_isVesk) {
    UpdateDefaultCamera(0.0f, 0.0f, w, h, 0.0f);
  } else {
    GR_D3D_Set_View_Area(0.0f, 0.0f, w, h, 0.0f);
  }
}

// A port value times the display scale, truncated; a port near the ends of the int range (or a
// scale from a degenerate port layout) gives the range's end instead of an undefined conversion.
int ScaledPort(int32_t value, float scale) {
  const double scaled = static_cast<double>(value) * static_cast<double>(scale);
  if (!(scaled == scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(scaled);
}

// One visible view: its target (a view surface or its port on the current target), its camera or
// view area, the room, then the camera's end script.
void DrawView(const CViewKQ* view) {
  const float scaleX = g_DisplayScaleX, scaleY = g_DisplayScaleY;
  const RSurface* surface = view->surfaceId != -1 ? GR_Surface_Get(view->surfaceId) : nullptr;
  if (surface != nullptr) {
    Graphics::Flush();
    if (g_isVesk) g_CM.SetActiveCamera(view->cameraId);
    {
      GLWaitTimer timer;
      QZKQL_surface_set_target_ext(0, view->surfaceId);
    }
    g_CurrViewSurfaceTexture = GR_Texture_Get_Surface(surface->m_Texture);
    GR_D3D_Set_View_Port(0, 0, surface->m_Width, surface->m_Height);
  } else {
    GR_D3D_Set_View_Port(ScaledPort(view->portX, g_DisplayScaleX), ScaledPort(view->portY, g_DisplayScaleY),
                         ScaledPort(view->portW, g_DisplayScaleX), ScaledPort(view->portH, g_DisplayScaleY));
  }
  if (g_isVesk) {
    g_CM.SetActiveCamera(view->cameraId);
    if (CCamera* camera = g_CM.GetActiveCamera()) {
      RunCameraScript(camera, camera->GetBeginScript());
      camera->ApplyMatrices();
    }
  } else {
    GR_D3D_Set_View_Area(view->viewX, view->viewY, view->viewW, view->viewH, view->angle);
  }
  tagQZRECT rect = CurrentExtents();
  DrawTheRoom(&rect);
  if (g_isVesk) {
    g_CM.SetActiveCamera(view->cameraId);
    if (CCamera* camera = g_CM.GetActiveCamera()) RunCameraScript(camera, camera->GetEndScript());
    g_CM.SetActiveCamera(-1);
  }
  if (g_CurrViewSurfaceTexture != nullptr) {
    g_CurrViewSurfaceTexture = nullptr;
    GLWaitTimer timer;
    QZKQL_surface_reset_target();
  }
  g_DisplayScaleX = scaleX;
  g_DisplayScaleY = scaleY;
}

void DrawBackgroundSlots(const CRoom* room, const tagQZRECT& rect, bool foreground) {
  for (const CBackKQ* slot : room->m_pBackgrounds) {
    if (!slot->visible || slot->foreground != foreground || !Background_Exists(slot->index)) continue;
    Background_Data(slot->index)
        ->DrawTiled(slot->x, slot->y, slot->xscale, slot->yscale, slot->htiled, slot->vtiled, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, slot->blend, slot->alpha);
  }
}

void DrawLegacyRoom(CRoom* room, tagQZRECT* rect) {
  GR_3D_Set_Depth(12000.0f);
  DrawBackgroundSlots(room, *rect, false);
  const float particles = ParticleSystem_LargestDepth();
  const int instances = room->m_Active.m_Count;
  if (room->m_tileCount > 0) DoSlowDrawRoom(rect);
  else if (particles > -1e9f && instances > 0) DrawInstancesParticlesOnly(rect);
  else if (instances > 0) DrawInstancesOnly(rect);
  else DoSlowDrawRoom(rect);
  GR_3D_Set_Depth(-12000.0f);
  DrawBackgroundSlots(room, *rect, true);
  GR_3D_Set_Depth(-13000.0f);
}

void DrawCursor() {
  CSprite* sprite = Sprite_Data(Cursor_Sprite);
  if (sprite == nullptr) return;
  qzMatrix view;
  view.SetIdentity();
  view.m[12] = -static_cast<float>(g_DeviceWidth) * 0.5f;
  view.m[13] = -static_cast<float>(g_DeviceHeight) * 0.5f;
  view.m[14] = 16000.0f;
  Graphics::SetMatrix(eMatrix_View, view.m);
  const bool savedCull = CSprite::ms_ignoreCull;
  CSprite::ms_ignoreCull = true;
  int mx = 0, my = 0;
  g_WindowPlatform.mousePosition(0, &mx, &my);
  sprite->Draw(static_cast<float>(Cursor_Subimage), static_cast<float>(mx), static_cast<float>(my), 1.0f, 1.0f,
               0.0f, 0xFFFFFF, 1.0f);
  CSprite::ms_ignoreCull = savedCull;
}

}  // namespace

void DrawTheRoom(tagQZRECT* rect) {
  ProfileScope profile(TYPE_ENGINE, ePRF_DrawTheRoom);
  CRoom* room = Run_Room;
  g_roomExtents[0] = rect->left;
  g_roomExtents[1] = rect->top;
  g_roomExtents[2] = rect->right;
  g_roomExtents[3] = rect->bottom;
  DirtyRoomExtents();
  {
    GLWaitTimer timer;
    if (room->m_showColour) {
      Graphics::Clear(room->m_colour | 0xFF000000u, 1.0f, 0, static_cast<eClearFlags>(7));
    } else if (room->m_clearDisplayBuffer) {
      Graphics::Clear(0, 1.0f, 0, static_cast<eClearFlags>(6));
    }
  }
  ExecuteDrawEvent(rect, ev_draw, ev_draw_begin);
  if (room->m_Layers.m_Count > 0) {
    DrawRoomLayers(rect);
  } else {
    DrawLegacyRoom(room, rect);
  }
  ExecuteDrawEvent(rect, ev_draw, ev_draw_end);
}

void Draw_Room() {
  ProfileScope profile(TYPE_ENGINE, ePRF_DrawRoom);
  CRoom* room = Run_Room;
  // A run without a graphics device (-headless) has nothing to draw into: its frames skip the
  // drawing, instead of failing each frame on an application surface that cannot exist.
  if (room == nullptr || !g_GraphicsInitialised) return;
  PrepareApplicationSurface();
  const auto dw = static_cast<float>(g_DeviceWidth), dh = static_cast<float>(g_DeviceHeight);
  tagQZRECT rect = DeviceRect();
  GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
  FullDeviceView(dw, dh);
  g_DisplayScaleX = g_DisplayScaleY = 1.0f;

  const bool usingSurface = g_bUsingAppSurface;
  const bool cleared = ExecutePreDrawEvent(&rect, ev_draw, ev_draw_pre, room->m_clearDisplayBuffer);
  bool pendingWindowClear = false;
  if (!cleared && room->m_clearDisplayBuffer) {
    if (usingSurface) pendingWindowClear = true;
    else GR_Draw_Clear(GR_Window_Get_Color());
  }
  if (usingSurface) {
    GLWaitTimer timer;
    QZKQL_surface_set_target_ext(0, g_ApplicationSurface);
  }

  UpdateViews();
  if (room->m_Layers.m_Count == 0) room->SortTiles();
  g_CurrViewSurfaceTexture = nullptr;
  if (room->m_enableViews) {
    if (room->m_clearViewBackground) GR_Draw_Clear(GR_Window_Get_Color());
    for (int i = 0; i < 8; ++i) {
      Current_View = i;
      if (room->m_pViews[i]->visible) DrawView(room->m_pViews[i]);
    }
    // Outside the views (post-draw, GUI) no view is being drawn.
    Current_View = 0;
    Graphics::Flush();
  } else {
    Current_View = 0;
    Graphics::Flush();
    GR_D3D_Set_View_Port(0, 0, g_ApplicationWidth, g_ApplicationHeight);
    const auto rw = static_cast<float>(room->m_width), rh = static_cast<float>(room->m_height);
    if (g_isVesk) {
      UpdateCamera(0.0f, 0.0f, rw, rh, 0.0f, g_CM.GetCamera(g_DefaultCameraID));
      g_CM.SetActiveCamera(g_DefaultCameraID);
    } else {
      GR_D3D_Set_View_Area(0.0f, 0.0f, rw, rh, 0.0f);
    }
    tagQZRECT roomRect = CurrentExtents();
    DrawTheRoom(&roomRect);
  }

  if (usingSurface) {
    GLWaitTimer timer;
    QZKQL_surface_reset_target();
  }
  rect = DeviceRect();
  GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
  FullDeviceView(dw, dh);
  const float scaleX = g_DisplayScaleX, scaleY = g_DisplayScaleY;
  g_DisplayScaleX = g_DisplayScaleY = 1.0f;
  // When the window is the target, the post-draw event has nothing to run and the frame is then
  // shown, nothing touches the window between its clear and the frame: the clear is held for the
  // presentation, which drops its colour part where a copy of the frame covers the window.
  const bool presenting = g_Application_Surface_Autodraw && usingSurface;
  if (pendingWindowClear) {
    if (presenting && GR_Surface_StackDepth() == 0 && !DrawEventRuns(ev_draw, ev_draw_post))
      HoldWindowClear(GR_Window_Get_Color());
    else
      GR_Draw_Clear(GR_Window_Get_Color());
  }
  ExecuteDrawEvent(&rect, ev_draw, ev_draw_post);

  if (GR_Surface_StackDepth() != 0) {
    QZError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    Current_View = 0;
    return;
  }
  g_DisplayScaleX = scaleX;
  g_DisplayScaleY = scaleY;
  if (g_isVesk) GR_3D_Set_Depth(0.0f);
  if (presenting)
    RenderSurface_AspectAdjusted(g_ApplicationSurface, 0, 0, g_DeviceWidth, g_DeviceHeight, g_KeepAspectRatio, false,
                                 true);
  RunHeldWindowClear();  // an application surface without a texture shows nothing

  g_InGUI_Zone = true;
  SetGuiView();
  tagQZRECT gui = CurrentExtents();
  ExecuteDrawEvent(&gui, ev_draw, ev_gui_begin);
  ExecuteDrawEvent(&gui, ev_draw, ev_gui);
  ExecuteDrawEvent(&gui, ev_draw, ev_gui_end);
  g_InGUI_Zone = false;
  DrawCursor();
  Current_View = 0;
}

void Draw_Room_SetSize() {
  const CRoom* room = Run_Room;
  if (room == nullptr) return;
  int w = room->m_width, h = room->m_height;
  if (room->m_enableViews) {
    int64_t right = 8, bottom = 8;
    for (const CViewKQ* view : room->m_pViews) {
      if (!view->visible) continue;
      right = std::max(right, view->PortRight());
      bottom = std::max(bottom, view->PortBottom());
    }
    w = static_cast<int>(std::min<int64_t>(right, INT32_MAX));
    h = static_cast<int>(std::min<int64_t>(bottom, INT32_MAX));
  }
  if (Graphics_DisplayWidth() > 0) w = std::min(w, Graphics_DisplayWidth());
  if (Graphics_DisplayHeight() > 0) h = std::min(h, Graphics_DisplayHeight());
  if (w != region_width || h != region_height) GR_D3D_Set_Region(w, h);
}
