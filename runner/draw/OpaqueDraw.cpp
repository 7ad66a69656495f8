// See OpaqueDraw.h. The switch is a pending render state: the batch submits what came before with
// blending on, and the state set back afterwards ends the unblended batch the same way.
#include "draw/OpaqueDraw.h"

#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureOpacity.h"

namespace {

// Source alpha and one less source alpha for colour and alpha alike: with alpha 1, src * 1 + dst * 0.
bool NormalBlend() {
  return g_States.GetRenderState(eRS_SrcBlend) == eBlend_SrcAlpha &&
         g_States.GetRenderState(eRS_DestBlend) == eBlend_InvSrcAlpha &&
         g_States.GetRenderState(eRS_SrcBlendAlpha) == eBlend_SrcAlpha &&
         g_States.GetRenderState(eRS_DestBlendAlpha) == eBlend_InvSrcAlpha;
}

// The texels a sample near one edge of the span [from, from + size) can read along an axis of
// `extent` texels: the span and one texel either side. Past a clamped edge of the texture a sample
// reads the edge texel, which a span reaching that edge holds already, so the texel beyond is not
// asked about; past a repeating edge it reads the far side, and a span there does not qualify.
bool AxisReach(int from, int size, int extent, bool clamped, int& lo, int& count) {
  lo = clamped && from == 0 ? 0 : from - 1;
  const int hi = clamped && from + size == extent ? extent : from + size + 1;
  count = hi - lo;
  return lo >= 0 && hi <= extent;
}

// Whether every texel the draw can sample is opaque: the rectangle and the texels around it. A
// linear filter reads those neighbours at the image's edges, and so does a nearest sample there:
// the interpolated coordinate of a fragment whose centre lies on a tile's edge can round to just
// outside the rectangle when the image is drawn at a fractional scale or position. Mip levels and
// anisotropic taps reach further, so with those only a texture opaque throughout will do.
bool SamplesOpaque(Texture* t, int x, int y, int w, int h) {
  if (t->m_Flags & kTexFlag_Opaque) return true;
  // A texture decoded at a reduced scale no longer has its images at their rectangles' texels.
  if (g_TextureScale != 1 && (t->m_Flags & kTexFlag_NoScale) == 0) return false;
  if ((t->m_Flags & kTexFlag_HasMips) != 0 || g_States.GetSamplerState(0, eSS_MipFilter) == 2) return false;
  int x0, y0, cols, rows;
  if (!AxisReach(x, w, t->m_Width, g_States.GetSamplerState(0, eSS_AddressU) == 1, x0, cols) ||
      !AxisReach(y, h, t->m_Height, g_States.GetSamplerState(0, eSS_AddressV) == 1, y0, rows))
    return false;
  return TextureOpacity_Region(t, x0, y0, cols, rows);
}

}  // namespace

OpaqueDraw::OpaqueDraw(Texture* texture, int x, int y, int w, int h, const uint32_t* colours) {
  const uint32_t blend = g_States.GetRenderState(eRS_AlphaBlendEnable);
  if (blend == 0 || texture == nullptr) return;
  // A background drawn first after the last frame's palette swap would otherwise see the swap's
  // shader, reset but not yet out of force.
  if (!ApplyPendingShaderReset()) return;
  if ((colours[0] & colours[1] & colours[2] & colours[3]) >> 24 != 0xFFu || !NormalBlend()) return;
  if (!SamplesOpaque(texture, x, y, w, h)) return;
  m_Blend = blend;
  g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
}

OpaqueDraw::~OpaqueDraw() {
  if (m_Blend != 0) g_States.SetRenderState(eRS_AlphaBlendEnable, m_Blend);
}
