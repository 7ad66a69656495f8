// GUI space: its settings and the GUI view; see GuiView.h.
#include "draw/GuiView.h"

#include <cmath>

#include "draw/GraphicsState.h"
#include "draw/Surface.h"
#include "draw/WindowView.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/RenderTarget.h"
#include "render/ViewPresent.h"

float g_DisplayScaleX = 1.0f;
float g_DisplayScaleY = 1.0f;
int32_t g_DisplayOffsetX = 0;
int32_t g_DisplayOffsetY = 0;
int32_t g_GUI_Width = -1;
int32_t g_GUI_Height = -1;
bool g_GUI_Maximise = false;
float g_GUI_Xoffset = GUI_OFFSET_UNSET;
float g_GUI_Yoffset = GUI_OFFSET_UNSET;
float g_GUI_X_Scale = 1.0f;
float g_GUI_Y_Scale = 1.0f;
bool g_InGUI_Zone = false;
float g_ScreenToGUITransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives every setting the same start value as its initializer above, so a reset and a fresh start
// look the same to the GUI code.
void GuiView_Reset() {
  g_DisplayScaleX = g_DisplayScaleY = 1.0f;
  g_DisplayOffsetX = g_DisplayOffsetY = 0;
  g_GUI_Width = g_GUI_Height = -1;
  g_GUI_Maximise = false;
  g_GUI_Xoffset = g_GUI_Yoffset = GUI_OFFSET_UNSET;
  g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
  g_InGUI_Zone = false;
}

namespace {

// With row vectors the scale lies on the diagonal (m[0], m[5]) and the translation in the last row
// (m[12..14]).
qzMatrix ScaleTranslate(float sx, float sy, float tx, float ty, float tz) {
  qzMatrix m;
  m.SetIdentity();
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[12] = tx;
  m.m[13] = ty;
  m.m[14] = tz;
  return m;
}

// The room rectangle the GUI view shows, as whole numbers.
void SetGuiExtents(float scaleX, float scaleY, float offsetX, float offsetY) {
  const float hw = static_cast<float>(g_DeviceWidth) * 0.5f, hh = static_cast<float>(g_DeviceHeight) * 0.5f;
  // Inverts screen = room * scale + offset about the device centre. For example, a 640-pixel
  // device with scale 2 and offset -320 gives hw 320, x from floor(0/2) = 0 to ceil(640/2) = 320.
  g_roomExtents[0] = std::floor((-hw - offsetX) / scaleX);
  g_roomExtents[1] = std::floor((-hh - offsetY) / scaleY);
  g_roomExtents[2] = std::ceil((hw - offsetX) / scaleX);
  g_roomExtents[3] = std::ceil((hh - offsetY) / scaleY);
  DirtyRoomExtents();
}

// The view matrix of GUI space, its screen-to-GUI matrix and its extents.
void ApplyGuiTransform() {
  qzMatrix guiToScreen, screenToGui;
  float scaleX = 1.0f, scaleY = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
  CalcGUITransformMat(guiToScreen, screenToGui, scaleX, scaleY, offsetX, offsetY);
  // Copied out before the view changes, so input code reads the same mapping the drawing uses.
  for (int i = 0; i < 16; ++i) g_ScreenToGUITransform[i] = screenToGui.m[i];
  Graphics::SetMatrix(eMatrix_View, guiToScreen.m);
  SetGuiExtents(scaleX, scaleY, offsetX, offsetY);
}

}  // namespace

void CalcGUITransformMat(qzMatrix& guiToScreen, qzMatrix& screenToGui, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY) {
  const auto dw = static_cast<float>(g_DeviceWidth), dh = static_cast<float>(g_DeviceHeight);
  const bool noSurface = g_ApplicationSurface == kNoApplicationSurface;
  auto gw = static_cast<float>(g_GUI_Width), gh = static_cast<float>(g_GUI_Height);
  // A negative GUI size means the application surface's size, or the device's size when there is
  // no surface.
  if (g_GUI_Width < 0) gw = noSurface ? dw : static_cast<float>(GR_Surface_Get_Width(g_ApplicationSurface));
  if (g_GUI_Height < 0) gh = noSurface ? dh : static_cast<float>(GR_Surface_Get_Height(g_ApplicationSurface));
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Get_FullScreenOffset(&x1, &y1, &x2, &y2);
  if (g_GUI_Maximise) {
    // Offsets are measured from the device centre, so an unset offset puts GUI 0 at the left or
    // top edge. For example, dw 1024 gives hx 512 and offset -512; an x offset of 100 gives -412.
    const float hx = std::floor(dw * 0.5f), hy = std::floor(dh * 0.5f);
    offsetX = g_GUI_Xoffset == GUI_OFFSET_UNSET ? -hx : g_GUI_Xoffset - hx;
    offsetY = g_GUI_Yoffset == GUI_OFFSET_UNSET ? -hy : g_GUI_Yoffset - hy;
    scaleX = g_GUI_X_Scale;
    scaleY = g_GUI_Y_Scale;
  } else {
    // Fits the GUI to the full-screen rectangle. For example, a rectangle 1280 wide with a GUI 640
    // wide gives scale 2 and offset -640.
    scaleX = static_cast<float>(x2 - x1) / gw;
    scaleY = static_cast<float>(y2 - y1) / gh;
    offsetX = static_cast<float>(x2 - x1) * -0.5f;
    offsetY = static_cast<float>(y2 - y1) * -0.5f;
  }
  // A z of 16000 lies between the near (1) and far (32000) planes of the projection SetGuiView
  // builds.
  guiToScreen = ScaleTranslate(scaleX, scaleY, offsetX, offsetY, 16000.0f);
  // The inverse works from top-left device pixels: it removes half the device size and the offset,
  // then divides by the scale.
  screenToGui = ScaleTranslate(1.0f / scaleX, 1.0f / scaleY, -(dw * 0.5f + offsetX) / scaleX,
                               -(dh * 0.5f + offsetY) / scaleY, -1.0f);
}

void SetGuiView() {
  GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
  qzMatrix projection;
  qzMatrix::OrthoLH(projection, static_cast<float>(g_DeviceWidth),
                    -(static_cast<float>(g_DeviceHeight) * static_cast<float>(g_RenderTargetActive)), 1.0f, 32000.0f);
  Graphics::SetMatrix(eMatrix_Projection, projection.m);
  ApplyGuiTransform();
}

// Leaves the viewport and projection as they are.
void Calc_GUI_Scale() { ApplyGuiTransform(); }

