// Presentation and the cursor quad; see RoomGui.h.
#include "room/RoomGui.h"

#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "draw/WindowView.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/ViewPresent.h"

int32_t g_Display_x1 = 0, g_Display_y1 = 0, g_Display_x2 = 0, g_Display_y2 = 0;

namespace {

// Shows a surface 1:1 over the whole window by copying its pixels, where that gives exactly what
// drawing it stretched to its own size (white, opaque) would; false when it has to be drawn.
bool CopySurfaceToWindow(int id) {
  const RSurface* s = GR_Surface_Get(id);
  const TextureEntry* slot = s != nullptr ? GR_Texture_Get(s->m_Texture) : nullptr;
  // The stretched draw scales the texture slot's size to the surface's: 1:1 only when they agree.
  if (slot == nullptr || slot->m_Width != s->m_Width || slot->m_Height != s->m_Height) return false;
  return CopyTargetToWindow(slot->m_pTexture, s->m_Width, s->m_Height, GR_Depth);
}

}  // namespace

void RenderSurface_AspectAdjusted(int surface, int x, int y, int width, int height, bool keepAspect, bool,
                                  bool presenting) {
  Graphics::Flush();
  if (GR_Texture_Get_Surface(GR_Surface_Get_Texture(g_ApplicationSurface)) == nullptr) return;
  const auto sw = static_cast<float>(GR_Surface_Get_Width(surface));
  const auto sh = static_cast<float>(GR_Surface_Get_Height(surface));
  if (presenting) {
    Graphics::SetRenderState(eRS_CullMode, 0);
    Graphics::SetRenderState(eRS_ZEnable, 0);
    Graphics::SetRenderState(eRS_Lighting, 0);
    Graphics::SetRenderState(eRS_FogEnable, 0);
    Graphics::SetRenderState(eRS_AlphaBlendEnable, 0);
    Graphics::SetRenderState(eRS_AlphaTestEnable, 0);
    Graphics::SetRenderState(eRS_StencilEnable, 0);
  }
  auto dx = static_cast<float>(x), dy = static_cast<float>(y);
  auto dw = static_cast<float>(width), dh = static_cast<float>(height);
  if (keepAspect && sw > 0.0f && sh > 0.0f) {
    const float ratio = sw / sh;
    if (dh > dw / ratio) {
      const float fitted = sh / sw * dw;
      dy += (dh - fitted) * 0.5f;
      dh = fitted;
    } else if (dh < dw / ratio) {
      const float fitted = ratio * dh;
      dx += (dw - fitted) * 0.5f;
      dw = fitted;
    }
  }
  // Shown 1:1 over the whole window, the frame is copied rather than drawn: the same pixels without
  // a fragment run for each.
  const bool copied = presenting && dx == 0.0f && dy == 0.0f && dw == sw && dh == sh && CopySurfaceToWindow(surface);
  if (!copied) {
    // Drawn, the frame may leave some of the window (or of its alpha) as the clear made it.
    RunHeldWindowClear();
    GR_Surface_DrawStretched(surface, dx, dy, dw, dh, 0xFFFFFF, 1.0f);
  }
  Graphics::Flush();
  if (presenting) {
    g_WindowClientX = g_Display_x1 = static_cast<int32_t>(dx - static_cast<float>(x));
    g_WindowClientY = g_Display_y1 = 0;
    g_Display_x2 = static_cast<int32_t>(dx - static_cast<float>(x) + dw);
    g_Display_y2 = g_DeviceHeight;
    g_States.Force();
  }
}

void DrawHardwareCursor(float x, float y, float alpha) {
  auto* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, g_MouseCursor, kVertexFormat_PosColourTex, 6));
  if (v == nullptr) return;
  const uint32_t colour = (static_cast<uint32_t>(static_cast<int>(alpha * 255.0f)) << 24) | 0xFFFFFFu;
  const float l = x - 32.0f, t = y - 32.0f, r = x + 32.0f, b = y + 32.0f;
  const SVertex corners[6] = {{l, t, 1.0f, colour, 0.0f, 0.0f}, {r, t, 1.0f, colour, 1.0f, 0.0f},
                              {l, b, 1.0f, colour, 0.0f, 1.0f}, {l, b, 1.0f, colour, 0.0f, 1.0f},
                              {r, t, 1.0f, colour, 1.0f, 0.0f}, {r, b, 1.0f, colour, 1.0f, 1.0f}};
  for (const SVertex& c : corners) *v++ = c;
}
