// The graphics state front; see GraphicsState.h.
#include "draw/GraphicsState.h"

#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "draw/GraphicsPerf.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/BufferVertex.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"

// The drawing region starts at 640 x 480 and is replaced, limited to the display, by GR_D3D_Init
// and GR_D3D_Set_Region.
int32_t region_width = 640, region_height = 480;
float g_ViewAreaX = -1.0f, g_ViewAreaY = -1.0f, g_ViewAreaW = -1.0f, g_ViewAreaH = -1.0f, g_ViewAreaA = -1.0f;
float g_roomExtents[4];
float g_transRoomExtents[4];
// Starts dirty so that the first UpdateTransRoomExtents computes the mapped extents.
// DirtyRoomExtents sets it again, and only UpdateTransRoomExtents clears it.
bool g_transRoomExtentsDirty = true;
// Stays -1 until _CreateBlankTexture succeeds. The create and destroy functions both test it, so
// repeated calls do nothing.
int32_t g_SolidWhiteTexture = -1;
Texture* g_SolidWhiteTexturePtr = nullptr;
bool g_ProjIsOrtho = true;
float g_ProjNear = 1.0f, g_ProjFar = 32000.0f;

namespace {

constexpr eClearFlags kClearAll = static_cast<eClearFlags>(7);

// Source and destination factors of blend modes 0-3.
constexpr int kBlendModes[4][2] = {{eBlend_SrcAlpha, eBlend_InvSrcAlpha},
                                   {eBlend_SrcAlpha, eBlend_One},
                                   {eBlend_SrcAlpha, eBlend_InvSrcColour},
                                   {eBlend_Zero, eBlend_InvSrcColour}};

// Copies the float's bit pattern into an integer, because render states take 32-bit words. memcpy
// avoids reading the float through a pointer of another type. For example, 100.0f gives
// 0x42C80000.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A value above the display's is replaced by it (no limit while the display size is unknown).
int LimitToDisplay(int value, int display) { return (display > 0 && value >= display) ? display : value; }

// Batched geometry is flushed before the viewport changes, so it is drawn with the old viewport.
// Before the device opens the call does nothing, and GR_D3D_Init sets the viewport again once it
// is open.
void SetViewPortIfOpen(int x, int y, int w, int h) {
  if (!g_GraphicsInitialised) return;
  Graphics::Flush();
  Graphics::SetViewPort(x, y, w, h);
}

// The default view of a W x H area: view area (0, 0, W, H, 0) with a margin on the extents.
void DefaultView(int width, int height) {
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  g_ViewAreaX = 0.0f;
  g_ViewAreaY = 0.0f;
  g_ViewAreaW = w;
  g_ViewAreaH = h;
  g_ViewAreaA = 0.0f;
  // The extents reach 0.999 past each edge, so a 640 x 480 area runs from -0.999 to 640.999 and
  // from -0.999 to 480.999.
  g_roomExtents[0] = -0.999f;
  g_roomExtents[1] = -0.999f;
  g_roomExtents[2] = w + 0.999f;
  g_roomExtents[3] = h + 0.999f;
  SetOrthoRoomView(0.0f, 0.0f, w, h, 0.0f);
}

// Magnification and minification are switched together: 1 when linear, 0 otherwise.
// GR_D3D_Get_Texture_Interpolation reads back the magnification value of stage 0.
void SetStageFilter(int stage, bool linear) {
  g_States.SetSamplerState(stage, eSS_MagFilter, linear ? 1u : 0u);
  g_States.SetSamplerState(stage, eSS_MinFilter, linear ? 1u : 0u);
}

// Both address modes get 0 for repeat and 1 otherwise. The getters test only U.
void SetStageRepeat(int stage, bool repeat) {
  g_States.SetSamplerState(stage, eSS_AddressU, repeat ? 0u : 1u);
  g_States.SetSamplerState(stage, eSS_AddressV, repeat ? 0u : 1u);
}

void ClearAll() { Graphics::Clear(0, 1.0f, 0, kClearAll); }

}  // namespace

bool GR_D3D_Init(void* window, int width, int height, int flags) {
  // A size at or above the display's becomes the display's, so 1920 wide on a 1280-wide display
  // opens at 1280. While the display size is unknown (0), the request stands.
  region_width = LimitToDisplay(width, Graphics_DisplayWidth());
  region_height = LimitToDisplay(height, Graphics_DisplayHeight());
  // The overlay's init, begin-frame and end-frame functions are handed to the device layer before
  // OpenWindow.
  g_GraphicsFrameHooks = {GraphicsPerf::Init, GraphicsPerf::BeginFrame, GraphicsPerf::EndFrame};
  const bool ok = Graphics::OpenWindow(window, region_width, region_height, flags);
  // The world matrix starts as identity, and UpdateTransRoomExtents later inverts it.
  qzMatrix identity;
  identity.SetIdentity();
  Graphics::SetMatrix(eMatrix_World, identity.m);
  GR_Texture_Init();
  // Pending states are reset before GR_D3D_Settings_Init writes the defaults. That function does
  // nothing while g_GraphicsInitialised is false.
  g_States.Reset();
  GR_D3D_Settings_Init();
  ClearAll();
  SetViewPortIfOpen(0, 0, g_DeviceWidth, g_DeviceHeight);
  // The view is built from the device size, which can differ from the requested region.
  DefaultView(g_DeviceWidth, g_DeviceHeight);
  Graphics::Init();
  _CreateBlankTexture();
  // Every step runs even when OpenWindow fails; only the returned flag reports the failure.
  return ok;
}

void GR_D3D_Settings_Init() {
  if (!g_GraphicsInitialised) return;
  // Stage 0 becomes the default stage and gets no texture. Alpha blending is turned on, and
  // filtering follows g_InterpolatePixels.
  g_DefaultTextureStage = 0;
  Graphics::ResetBlends();
  g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
  Graphics::SetTexture(g_DefaultTextureStage, nullptr);
  GR_D3D_Set_Texture_Interpolation(g_InterpolatePixels);
  // Batched geometry is flushed before texture blending changes. Force comes last, after all the
  // states above are pending.
  Graphics::Flush();
  Graphics::SetTextureBlending(true);
  g_States.Force();
}

// The device layer has no window size to refresh on this platform.
void GR_D3D_PartialReset() {}

bool GR_D3D_Reset() {
  // Surfaces are freed before the device reset. A failed reset returns false and leaves the back
  // buffer uncleared.
  GR_Surface_FreeAll();
  if (!Graphics::GraphicsReset()) return false;
  ClearAll();
  // The newer runtime keeps the game's own states (blending, filtering) across the reset; the
  // older one starts again from the defaults.
  if (g_isVesk)
    g_States.Force();
  else
    GR_D3D_Settings_Init();
  return true;
}

void GR_D3D_End() {
  // Teardown order: the white texture first, then surfaces, frozen vertex buffers and vertex data.
  _DestroyBlankTexture();
  GR_Surface_FreeAll();
  InvalidateFrozenVBs();
  FreeAllVertexData();
}

bool GR_D3D_Start_Frame() {
  ProfileScope profile(TYPE_ENGINE, ePRF_Start_Frame);
  // Returns false without beginning a scene while the device is closed, as GR_D3D_Finish_Frame
  // also does.
  if (!g_GraphicsInitialised) return false;
  Graphics::SceneBegin();
  return true;
}

bool GR_D3D_Finish_Frame(bool present) {
  ProfileScope profile(TYPE_ENGINE, ePRF_End_Frame);
  if (!g_GraphicsInitialised) return false;
  Graphics::SceneEnd();
  // With present false the scene ends without a flip.
  if (present) Graphics::Flip();
  return true;
}

bool GR_D3D_Refresh() {
  // Draws an empty scene and flips at once, without testing whether the device is open.
  Graphics::SceneBegin();
  Graphics::SceneEnd();
  Graphics::Flip();
  return true;
}

uint32_t GR_D3D_GetPixel(int x, int y) {
  int w = 1, h = 1;
  // A 1 x 1 rectangle is grabbed against a region-sized screen. The returned buffer is freed here
  // after its first word is read.
  uint32_t* pixels = Graphics::GrabScreenRect(region_width, region_height, x, y, &w, &h);
  if (pixels == nullptr) return 0;
  const uint32_t value = pixels[0];
  MemoryManager::Free(pixels);
  return value;
}

void _CreateBlankTexture() {
  // If creation fails, the index stays -1, so a later call tries again.
  if (g_SolidWhiteTexture != -1) return;
  const uint32_t white = 0xFFFFFFFFu;
  // One opaque white pixel, at four bytes per pixel.
  const int index = GR_Texture_Create_And_Fill(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
  if (!GR_Texture_Exists(index)) return;
  g_SolidWhiteTexture = index;
  g_SolidWhiteTexturePtr = GR_Texture_Get_Surface(index);
}

void _DestroyBlankTexture() {
  if (g_SolidWhiteTexture == -1) return;
  GR_Texture_Free(g_SolidWhiteTexture);
  g_SolidWhiteTexture = -1;
  g_SolidWhiteTexturePtr = nullptr;
}

void GR_D3D_Set_Region(int width, int height) {
  width = LimitToDisplay(width, Graphics_DisplayWidth());
  height = LimitToDisplay(height, Graphics_DisplayHeight());
  // An unchanged size returns early and keeps the current view area. Any change resets the
  // viewport and replaces the view area with the default one for the new size.
  if (width == region_width && height == region_height) return;
  region_width = width;
  region_height = height;
  SetViewPortIfOpen(0, 0, width, height);
  DefaultView(width, height);
}

void GR_D3D_Get_Region(int& width, int& height) {
  width = region_width;
  height = region_height;
}

void GR_D3D_Set_View_Port(int x, int y, int w, int h) { SetViewPortIfOpen(x, y, w, h); }

void SetViewArea(float x, float y, float w, float h, float angle) {
  g_ViewAreaX = x;
  g_ViewAreaY = y;
  g_ViewAreaW = w;
  g_ViewAreaH = h;
  g_ViewAreaA = angle;
  // Nearly unrotated areas use the rectangle plus the 0.999 margin. Otherwise the extents are the
  // axis-aligned box of the rotated area around its centre. For w 100 and h 50 at 90 degrees, rw
  // is 50 and rh is 100, giving x+25 to x+75 and y-25 to y+75.
  if (std::fabs(angle) < 0.001f) {
    g_roomExtents[0] = x - 0.999f;
    g_roomExtents[1] = y - 0.999f;
    g_roomExtents[2] = x + w + 0.999f;
    g_roomExtents[3] = y + h + 0.999f;
  } else {
    const float a = angle * kDegToRad;
    const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const float rw = c * w + s * h, rh = s * w + c * h;
    g_roomExtents[0] = x + (w - rw) / 2;
    g_roomExtents[1] = y + (h - rh) / 2;
    g_roomExtents[2] = x + (w + rw) / 2;
    g_roomExtents[3] = y + (h + rh) / 2;
  }
  // The mapped copy is recomputed lazily, by UpdateTransRoomExtents.
  DirtyRoomExtents();
}

void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle) {
  SetViewArea(x, y, w, h, angle);
  SetOrthoRoomView(x, y, w, h, angle);
}

void DirtyRoomExtents() { g_transRoomExtentsDirty = true; }

void UpdateTransRoomExtents() {
  // If nothing has changed since the last mapping, the cached values stand.
  if (!g_transRoomExtentsDirty) return;
  qzMatrix inverse;
  Graphics::GetMatrix(eMatrix_World, inverse.m);
  // The world matrix is inverted so that room-space corners map into the world's own space. The
  // four mapped corners then give an axis-aligned box.
  inverse.Invert();
  const float* e = g_roomExtents;
  const float corners[4][2] = {{e[0], e[1]}, {e[2], e[1]}, {e[2], e[3]}, {e[0], e[3]}};
  for (int i = 0; i < 4; ++i) {
    // Elements 0, 4, 12 and 1, 5, 13 form the 2D part, with the translation in 12 and 13, and
    // results are truncated toward zero. With a world matrix translating by (10, 20), corner (0,
    // 0) maps to (-10, -20).
    const float x = std::trunc(corners[i][0] * inverse.m[0] + corners[i][1] * inverse.m[4] + inverse.m[12]);
    const float y = std::trunc(corners[i][0] * inverse.m[1] + corners[i][1] * inverse.m[5] + inverse.m[13]);
    // The first corner seeds all four bounds, and later corners only widen them.
    if (i == 0 || x < g_transRoomExtents[0]) g_transRoomExtents[0] = x;
    if (i == 0 || y < g_transRoomExtents[1]) g_transRoomExtents[1] = y;
    if (i == 0 || x > g_transRoomExtents[2]) g_transRoomExtents[2] = x;
    if (i == 0 || y > g_transRoomExtents[3]) g_transRoomExtents[3] = y;
  }
  g_transRoomExtentsDirty = false;
}

void GR_D3D_Set_Blend(int mode) {
  // Modes outside 0 to 3 fall back to mode 0.
  if (mode < 0 || mode > 3) mode = 0;
  GR_D3D_Set_Blend_Ext(kBlendModes[mode][0], kBlendModes[mode][1]);
}

void GR_D3D_Set_Blend_Ext(int src, int dest) {
  g_States.SetRenderState(eRS_SrcBlend, static_cast<uint32_t>(src));
  g_States.SetRenderState(eRS_DestBlend, static_cast<uint32_t>(dest));
  // Alpha blending uses the same factors as colour.
  g_States.SetRenderState(eRS_SrcBlendAlpha, static_cast<uint32_t>(src));
  g_States.SetRenderState(eRS_DestBlendAlpha, static_cast<uint32_t>(dest));
}

void GR_D3D_Set_Culling(bool on) { g_States.SetRenderState(eRS_CullMode, on ? eCull_CounterClockwise : eCull_None); }
void GR_D3D_Set_Lighting(bool on) { g_States.SetRenderState(eRS_Lighting, on ? 1u : 0u); }
// Smooth gives shade mode 2; flat gives 1.
void GR_D3D_Set_Shading(bool smooth) { g_States.SetRenderState(eRS_ShadeMode, smooth ? 2u : 1u); }

void GR_D3D_Set_Fog(bool on, uint32_t colour, int16_t start, int16_t end) {
  if (!on) {
    g_States.SetRenderState(eRS_FogEnable, 0);
    return;
  }
  g_States.SetRenderState(eRS_FogEnable, 1);
  // Fog type 2 uses per-vertex range fog and type 1 uses table fog. Any other type turns fog off
  // again and leaves the colour and distances untouched.
  switch (Graphics::FogType()) {
    case 2:
      g_States.SetRenderState(eRS_FogVertexMode, 3);
      g_States.SetRenderState(eRS_RangeFogEnable, 1);
      break;
    case 1:
      g_States.SetRenderState(eRS_FogTableMode, 3);
      break;
    default:
      g_States.SetRenderState(eRS_FogEnable, 0);
      return;
  }
  // The fog colour is forced opaque. The start and end distances are stored as float bit patterns,
  // so a start of 100 becomes the bits of 100.0f.
  g_States.SetRenderState(eRS_FogColour, (colour & 0xFFFFFFu) | 0xFF000000u);
  g_States.SetRenderState(eRS_FogStart, FloatBits(static_cast<float>(start)));
  g_States.SetRenderState(eRS_FogEnd, FloatBits(static_cast<float>(end)));
}

bool GR_D3D_Get_Alpha_Test_Enable() { return g_States.GetRenderState(eRS_AlphaTestEnable) != 0; }
void GR_D3D_Set_Alpha_Test_Ref(uint32_t ref) { g_States.SetRenderState(eRS_AlphaRef, ref); }
uint32_t GR_D3D_Get_Alpha_Test_Ref() { return g_States.GetRenderState(eRS_AlphaRef); }
void GR_D3D_Set_Alpha_Test_Func(uint32_t func) { g_States.SetRenderState(eRS_AlphaFunc, func); }
uint32_t GR_D3D_Get_Alpha_Test_Func() { return g_States.GetRenderState(eRS_AlphaFunc); }

void GR_D3D_Set_Texture_Interpolation(bool linear) {
  // Every stage below kMaxTextureStages gets the same filter. The _Ext form changes one stage and
  // ignores out-of-range ones.
  for (int stage = 0; stage < kMaxTextureStages; ++stage) SetStageFilter(stage, linear);
}

void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear) {
  if (stage >= 0 && stage < kMaxTextureStages) SetStageFilter(stage, linear);
}

bool GR_D3D_Get_Texture_Interpolation() { return g_States.GetSamplerState(0, eSS_MagFilter) == 1; }

void GR_D3D_Set_Texture_Repeat(bool repeat) {
  for (int stage = 0; stage < kMaxTextureStages; ++stage) SetStageRepeat(stage, repeat);
}

void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat) {
  if (stage >= 0 && stage < kMaxTextureStages) SetStageRepeat(stage, repeat);
}

// Reports stage 0 only.
bool GR_D3D_Get_Texture_Repeat() { return g_States.GetSamplerState(0, eSS_AddressU) == 0; }

bool GR_D3D_Get_Texture_Repeat_Ext(int stage) {
  // An out-of-range stage reports false.
  return stage >= 0 && stage < kMaxTextureStages && g_States.GetSamplerState(stage, eSS_AddressU) == 0;
}

void GR_D3D_Set_Texture_Blending(bool on) {
  // Batched geometry is drawn before the blending mode changes.
  Graphics::Flush();
  Graphics::SetTextureBlending(on);
}

void _SetFogDistances() {}
