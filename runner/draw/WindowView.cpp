// Window views and coordinate mapping; see WindowView.h.
#include "draw/WindowView.h"

#include <cmath>

#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/DrawWorld.h"
#include "draw/GuiView.h"
#include "draw/Surface.h"
#include "render/ViewPresent.h"
#include "render/Graphics.h"

WindowView _views[kWindowViews];
int _views_count = 0;
bool g_AppSurfaceEnabled = true;
// Both start true and INITIALIZE_Graphics_Window restores them; Offsets applies the letterbox only
// while g_bUsingAppSurface is set.
bool g_bUsingAppSurface = true;

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kMouseDevices = 10;

// The default hooks: the pointer reads (0, 0), moves are ignored and no button is ever released.
void NoMouse(int, int* x, int* y) { *x = *y = 0; }
void NoPointerMove(int, int) {}
bool NoRelease(int, int) { return false; }

// Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int Nearest(float v) { return static_cast<int>(std::lround(v)); }

// Letterbox offsets of the application surface inside the window (0 without keep-aspect), and
// the scaled extent s of the side that fills the window.
struct Letterbox {
  int left, top;
  float extent;
  bool bars;       // keep-aspect is in force
  bool vertical;   // bars above and below
};

Letterbox Offsets() {
  Letterbox box{0, 0, 0.0f, false, false};
  // With keep-aspect off, the application surface unused, or a non-positive application size,
  // there are no bars and every offset is 0.
  if (!g_KeepAspectRatio || !g_bUsingAppSurface || g_ApplicationHeight <= 0 || g_ApplicationWidth <= 0) return box;
  const float appW = static_cast<float>(g_ApplicationWidth), appH = static_cast<float>(g_ApplicationHeight);
  const float devW = static_cast<float>(g_DeviceWidth), devH = static_cast<float>(g_DeviceHeight);
  const float r = appW / appH;
  box.bars = true;
  // Compares the device height with the height the device width needs at the application's aspect.
  // E.g. a 640x480 application on a 1920x1080 device: 1080 is not above 1440, so extent 1440 and
  // left 240 (side bars). On a 1080x1920 device, 1920 > 810, so extent 810 and top 555.
  if (devH > devW / r) {
    box.vertical = true;
    box.extent = appH / appW * devW;
    box.top = static_cast<int>((devH - box.extent) * 0.5f);
  } else {
    box.extent = r * devH;
    box.left = static_cast<int>((devW - box.extent) * 0.5f);
  }
  return box;
}

bool Usable(int view) { return view >= 0 && view < kWindowViews && _views[view].defined; }

// A slot that can be picked: defined, one of the room's eight views, visible and drawn to the screen.
bool Eligible(int i) {
  if (i >= 8 || !_views[i].defined) return false;
  bool visible = false;
  int surface = -1, camera = -1;
  // Surface -1 means the view draws to the screen rather than to a surface; a view the room does
  // not report fails as well.
  return g_DrawWorld.roomView(i, &visible, &surface, &camera) && visible && surface == -1;
}

// A window point in application-surface pixels (before subtracting a view's port).
float AppX(float x, int ox) {
  // Scales by the application width over the client width left between the bars, then undoes the
  // display scale. E.g. application 640, client 1920, ox 240 and scale 1 map x 720 to 320.
  return static_cast<float>(g_ApplicationWidth) / static_cast<float>(g_ClientWidth - 2 * ox) / g_DisplayScaleX * x;
}
float AppY(float y, int oy) {
  return static_cast<float>(g_ApplicationHeight) / static_cast<float>(g_ClientHeight - 2 * oy) / g_DisplayScaleY * y;
}

bool PortHit(const WindowView& v, int ax, int ay) {
  // Half-open: a point on the right or bottom edge of the port counts as outside.
  return v.portX <= static_cast<float>(ax) && static_cast<float>(ax) < v.portX + v.portW &&
         v.portY <= static_cast<float>(ay) && static_cast<float>(ay) < v.portY + v.portH;
}

// The hit test of view i for window point (x, y); subtract says whether the newer runtime's test
// takes the letterbox offsets off first. rx, ry hold the point converted through the view.
bool Hit(int i, int x, int y, int rx, int ry, bool subtract, const Letterbox& box) {
  const WindowView& v = _views[i];
  // Here the point is tested against the port in application-surface pixels; when subtract is
  // false it is scaled without removing the letterbox offset.
  if (g_isVesk) {
    const int ox = subtract ? box.left : 0, oy = subtract ? box.top : 0;
    const int ax = static_cast<int>(AppX(static_cast<float>(x - ox), box.left));
    const int ay = static_cast<int>(AppY(static_cast<float>(y - oy), box.top));
    return PortHit(v, ax, ay);
  }
  // Otherwise the room point already converted through the view is tested against the view
  // rectangle, also half-open.
  const auto fx = static_cast<float>(rx), fy = static_cast<float>(ry);
  return v.viewX <= fx && fx < v.viewX + v.viewW && v.viewY <= fy && fy < v.viewY + v.viewH;
}

// A room point as a port point through a view of the older runtime (unrounded).
void PortPoint(const WindowView& v, float px, float py, float* fx, float* fy) {
  // Port units per room unit: a 320-wide view in a 640-wide port doubles bx.
  const float bx = (px - v.viewX) * v.portW / v.viewW, by = (py - v.viewY) * v.portH / v.viewH;
  // Below 0.01 degrees the view counts as unrotated.
  if (std::fabs(v.angle) < 0.01f) {
    *fx = v.portX + bx;
    *fy = by + v.portY;
    return;
  }
  // Rotates the offset from the port centre by the view angle, then moves it back into the port.
  const float hx = v.portW * 0.5f, hy = v.portH * 0.5f;
  const float dx = bx - hx, dy = by - hy;
  const float a = v.angle * kPi / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  *fx = dy * s + c * dx + v.portX + hx;
  *fy = hy + v.portY - dx * s + dy * c;
}

int MouseX(int device) {
  int x = 0, y = 0;
  g_WindowPlatform.mousePosition(device, &x, &y);
  return x;
}

int MouseY(int device) {
  int x = 0, y = 0;
  g_WindowPlatform.mousePosition(device, &x, &y);
  return y;
}

}  // namespace

WindowPlatformHooks g_WindowPlatform = {NoMouse, NoPointerMove, NoRelease};

void INITIALIZE_Graphics_Window() {
  g_AppSurfaceEnabled = true;
  g_bUsingAppSurface = true;
  GR_View_Undefine_All();
}

void GR_View_Undefine_All() {
  for (WindowView& v : _views) v.defined = false;
  _views_count = 0;
}

void GR_Window_View_Define(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int surfaceId, int cameraId) {
  if (index < 0 || index >= kWindowViews) return;
  WindowView& v = _views[index];
  // Redefining an already defined slot leaves the count unchanged.
  if (!v.defined) ++_views_count;
  v = {true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surfaceId, cameraId};
}

void GR_Window_View_UnDefine(int index) {
  // Usable rejects undefined slots, so one slot never decrements the count twice.
  if (!Usable(index)) return;
  _views[index].defined = false;
  --_views_count;
}

void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom) {
  const Letterbox box = Offsets();
  *left = 0;
  *top = 0;
  *right = g_DeviceWidth;
  *bottom = g_DeviceHeight;
  if (!box.bars) return;
  // Continuing the Offsets example, side bars give left 240 and right 1680; the other edges stay
  // at the device size.
  if (box.vertical) {
    *top = box.top;
    *bottom = static_cast<int>(static_cast<float>(box.top) + box.extent);
  } else {
    *left = box.left;
    *right = static_cast<int>(static_cast<float>(box.left) + box.extent);
  }
}

void GR_Window_GUI_Convert(int x, int y, int* gx, int* gy) {
  // A negative GUI size means the device size; the 64-bit products keep size times point from
  // overflowing int. E.g. GUI width 640, device 1920, x 960 and no display offset give 320. A zero
  // device size gives 0.
  const int64_t guiW = g_GUI_Width < 0 ? g_DeviceWidth : g_GUI_Width;
  const int64_t guiH = g_GUI_Height < 0 ? g_DeviceHeight : g_GUI_Height;
  *gx = g_DeviceWidth != 0 ? static_cast<int>(guiW * (x - g_DisplayOffsetX) / g_DeviceWidth) : 0;
  *gy = g_DeviceHeight != 0 ? static_cast<int>(guiH * (y - g_DisplayOffsetY) / g_DeviceHeight) : 0;
}

void GR_Window_View_Convert(int view, int x, int y, int* rx, int* ry) {
  // Undefined slots and empty ports leave the outputs untouched, so callers see their own initial
  // values.
  if (!Usable(view) || _views[view].portW == 0.0f || _views[view].portH == 0.0f) return;
  const WindowView& v = _views[view];
  const Letterbox box = Offsets();
  // The letterbox is removed and the point scaled to application-surface pixels, then taken
  // relative to the port origin.
  const int ax = static_cast<int>(AppX(static_cast<float>(x - box.left), box.left)) - static_cast<int>(v.portX);
  const int ay = static_cast<int>(AppY(static_cast<float>(y - box.top), box.top)) - static_cast<int>(v.portY);
  *rx = ax;
  *ry = ay;
  if (g_isVesk) {
    CCamera* camera = g_CM.GetCamera(v.cameraId);
    if (camera == nullptr) return;
    if (camera->IsViewDirty()) camera->BuildView();
    // Port pixels become -1..1 across the port (the left or top edge gives -1). Then only the x, y
    // and translation terms of the inverse view-projection are applied, with no division by w.
    // Adding 0.5 before truncation rounds non-negative results.
    const float nx = static_cast<float>(ax) / v.portW * 2.0f - 1.0f;
    const float ny = static_cast<float>(ay) / v.portH * 2.0f - 1.0f;
    const float* m = camera->m_invViewProjMat.m;
    *rx = static_cast<int>(m[0] * nx + m[4] * ny + m[12] + 0.5f);
    *ry = static_cast<int>(m[1] * nx + m[5] * ny + m[13] + 0.5f);
    return;
  }
  // Room units per port pixel: a 640-wide port showing a 320-wide view at viewX 100 maps ax 200 to
  // bx 100 and rx 200.
  const float bx = static_cast<float>(ax) * v.viewW / v.portW, by = static_cast<float>(ay) * v.viewH / v.portH;
  if (std::fabs(v.angle) < 0.0001f) {
    *rx = Nearest(v.viewX + bx);
    *ry = Nearest(v.viewY + by);
    return;
  }
  const float hx = v.viewW * 0.5f, hy = v.viewH * 0.5f;
  const float dx = bx - hx, dy = by - hy;
  // The negated angle turns the point back the opposite way to PortPoint's rotation, about the
  // view centre.
  const float a = v.angle * -kPi / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  *rx = Nearest(dy * s + c * dx + v.viewX + hx);
  *ry = Nearest(dy * c + hy + v.viewY - dx * s);
}

void GR_Window_View_Convert_World(int view, float px, float py, int* wx, int* wy) {
  *wx = Nearest(px);
  *wy = Nearest(py);
  // The rounded room point stays as the result for an unusable view, an empty view rectangle or a
  // missing camera.
  if (!Usable(view) || _views[view].viewW == 0.0f || _views[view].viewH == 0.0f) return;
  const WindowView& v = _views[view];
  if (g_isVesk) {
    CCamera* camera = g_CM.GetCamera(v.cameraId);
    if (camera == nullptr) return;
    const float* m = camera->m_viewProjMat.m;
    const float cx = m[0] * px + m[4] * py + m[12];
    const float cy = m[1] * px + m[5] * py + m[13];
    const float cw = m[3] * px + m[7] * py + m[15];
    *wx = static_cast<int>((cx / cw * 0.5f + 0.5f) * v.portW + v.portX);
    *wy = static_cast<int>((cy / cw * 0.5f + 0.5f) * v.portH + v.portY);
    return;
  }
  float fx = 0.0f, fy = 0.0f;
  PortPoint(v, px, py, &fx, &fy);
  *wx = Nearest(fx);
  *wy = Nearest(fy);
}

int GR_Window_Views_Get_ID(int x, int y) {
  int rw = 0, rh = 0;
  // -1 while no room size is available.
  if (!g_DrawWorld.roomSize(&rw, &rh)) return -1;
  const Letterbox box = Offsets();
  for (int i = kWindowViews - 1; i >= 0; --i) {
    if (!Eligible(i)) continue;
    int rx = 0, ry = 0;
    // Each eligible view converts the point first, because the older runtime's hit test needs that
    // room point.
    GR_Window_View_Convert(i, x, y, &rx, &ry);
    if (Hit(i, x, y, rx, ry, false, box)) return i;
  }
  return -1;
}

void GR_Window_Views_Convert(int x, int y, int* rx, int* ry) {
  const Letterbox box = Offsets();
  int rw = 0, rh = 0;
  // Without a room, only the letterbox offset is removed.
  if (!g_DrawWorld.roomSize(&rw, &rh)) {
    *rx = x - box.left;
    *ry = y - box.top;
    return;
  }
  // With no eligible views, the window point is scaled to the room size. E.g. room width 1280 and
  // client 1920 with left 240 give cw 1440, so x 960 becomes 640.
  bool any = false;
  for (int i = kWindowViews - 1; i >= 0; --i) {
    if (!Eligible(i)) continue;
    any = true;
    GR_Window_View_Convert(i, x, y, rx, ry);
    if (Hit(i, x, y, *rx, *ry, true, box)) return;
  }
  // When views exist but none was hit, the outputs keep the conversion through the last view
  // tried, the lowest-index eligible one.
  if (any) return;
  // A client area with no width or height (a window not sized yet) maps every point to 0, not to a
  // division by zero.
  const int cw = g_ClientWidth - 2 * box.left, ch = g_ClientHeight - 2 * box.top;
  *rx = cw > 0 ? static_cast<int>(static_cast<float>(x - box.left) * static_cast<float>(rw) / static_cast<float>(cw)) : 0;
  *ry = ch > 0 ? static_cast<int>(static_cast<float>(y - box.top) * static_cast<float>(rh) / static_cast<float>(ch)) : 0;
}

int GR_Window_Mouse_Get_X() { return MouseX(0); }
int GR_Window_Mouse_Get_Y() { return MouseY(0); }

int GR_Window_View_Mouse_Get_X(int view) {
  int rx = 0, ry = 0;
  GR_Window_View_Convert(view, MouseX(0), MouseY(0), &rx, &ry);
  return rx;
}

int GR_Window_View_Mouse_Get_Y(int view) {
  int rx = 0, ry = 0;
  GR_Window_View_Convert(view, MouseX(0), MouseY(0), &rx, &ry);
  return ry;
}

void GR_Window_Views_Mouse_Get_XY(int* x, int* y, int device) {
  *x = *y = 0;
  // Devices outside 0-9 read as (0, 0).
  if (device < 0 || device >= kMouseDevices) return;
  int mx = 0, my = 0;
  g_WindowPlatform.mousePosition(device, &mx, &my);
  int rw = 0, rh = 0;
  if (!g_DrawWorld.roomSize(&rw, &rh)) {
    *x = mx;
    *y = my;
    return;
  }
  GR_Window_Views_Convert(mx, my, x, y);
}

int GR_Window_Views_Mouse_Get_X(int device) {
  int x = 0, y = 0;
  GR_Window_Views_Mouse_Get_XY(&x, &y, device);
  return x;
}

int GR_Window_Views_Mouse_Get_Y(int device) {
  int x = 0, y = 0;
  GR_Window_Views_Mouse_Get_XY(&x, &y, device);
  return y;
}

void GR_Window_View_Mouse_Set(int view, float px, float py) {
  if (!Usable(view) || _views[view].viewW == 0.0f || _views[view].viewH == 0.0f) return;
  const WindowView& v = _views[view];
  int wx = 0, wy = 0;
  // The newer runtime projects through the camera and moves the pointer directly; the older one
  // truncates the port point before moving it.
  if (g_isVesk) {
    GR_Window_View_Convert_World(view, px, py, &wx, &wy);
    g_WindowPlatform.setMousePosition(wx, wy);
    return;
  }
  float fx = 0.0f, fy = 0.0f;
  PortPoint(v, px, py, &fx, &fy);
  wx = static_cast<int>(fx);
  wy = static_cast<int>(fy);
  GR_Window_Mouse_Set(wx, wy);
}

void GR_Window_Views_Mouse_Set(float px, float py) {
  for (int i = 0; i < kWindowViews; ++i) {
    // Only definition counts here, not visibility or target surface; with no defined view the
    // pointer does not move.
    if (_views[i].defined) {
      GR_Window_View_Mouse_Set(i, px, py);
      return;
    }
  }
}

void GR_Window_Mouse_Set(int x, int y) { g_WindowPlatform.setMousePosition(x, y); }
