// The drawing colour, colour words and clearing; see Colour.h.
#include "draw/Colour.h"

#include <cmath>

#include "core/DrawEntries.h"
#include "draw/GraphicsState.h"
#include "draw/Surface.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "render/Texture.h"

// Starts as opaque black: alpha byte 0xFF and colour 0.
uint32_t Draw_Color = 0xFF000000u;
int32_t Draw_Alpha = 255;
bool g_MarkVerts = false;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFu;
uint32_t UnMarkedColArray[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// Corner marks clear the low bit of red (bit 0) and blue (bit 16): top-left both, top-right blue
// only, bottom-right red only, bottom-left neither.
uint32_t MarkedColArray[4] = {0xFFFFFFFFu & ~0x10001u, 0xFFFFFFFFu & ~0x10000u, 0xFFFFFFFFu & ~0x1u, 0xFFFFFFFFu};
uint32_t CustomColArray[4];
// Matches the full alpha the white arrays start with, so alpha 1 needs no rebuild.
float ColArrayAlpha = 1.0f;

// alpha x 255 truncated and limited to 0..255 (NaN gives 0).
uint32_t AlphaByte(float alpha) {
  // 0.5 gives 127.5, truncated to 127.
  const float b = alpha * 255.0f;
  if (!(b > 0.0f)) return 0;
  if (b >= 255.0f) return 255;
  return static_cast<uint32_t>(b);
}

}  // namespace

uint32_t ConvertAlpha(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha > 1.0f) alpha = 1.0f;
  return static_cast<uint32_t>(alpha * 255.0f);
}

// Only alpha's low 8 bits survive the shift; the colour's top byte is dropped.
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha) { return (alpha << 24) | (colour & 0xFFFFFFu); }
uint32_t GR_D3DColor_Change_Alpha(uint32_t word, uint32_t alpha) { return (alpha << 24) | (word & 0xFFFFFFu); }
uint32_t GR_D3DColor_To_Color(uint32_t word) { return word; }

uint32_t GR_RGBA_To_D3DColor(int a, int b, int c, uint32_t alpha) {
  return (alpha << 24) | ((static_cast<uint32_t>(a) & 0xFFu) << 16) | ((static_cast<uint32_t>(b) & 0xFFu) << 8) |
         (static_cast<uint32_t>(c) & 0xFFu);
}

// With c1 red 255, c2 red 0 and t 0.5 the red byte is 127.5, which rounds to the even 128.
uint32_t GR_Color_Merge(uint32_t c1, uint32_t c2, float t) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const float a = static_cast<float>((c1 >> (8 * k)) & 0xFFu);
    const float b = static_cast<float>((c2 >> (8 * k)) & 0xFFu);
    // nearbyint rounds ties to even under the default rounding mode; NaN and overflow give 0.
    const float v = std::nearbyint(b * t + a * (1.0f - t));
    // Going through int32 lets a negative result keep its low byte, so -1 (t outside 0..1) gives
    // 0xFF.
    const uint32_t byte = (v == v && std::fabs(v) < 2147483648.0f) ? static_cast<uint32_t>(static_cast<int32_t>(v)) : 0u;
    out |= (byte & 0xFFu) << (8 * k);
  }
  return out;
}

void QZKQL_draw_set_colour(int colour) {
  // The current alpha is kept in the top byte; only the colour's low 24 bits are used.
  Draw_Color = (static_cast<uint32_t>(colour) & 0xFFFFFFu) | (static_cast<uint32_t>(Draw_Alpha) << 24);
}

namespace {
// Compiled game code reaches the entry through core's table of drawing entries.
[[maybe_unused]] const bool g_drawSetColourSet = (g_QZDrawEntries.drawSetColour = QZKQL_draw_set_colour, true);
}  // namespace

void QZKQL_draw_set_alpha(float alpha) {
  // The alpha byte is stored first so the colour word's top byte follows it.
  Draw_Alpha = static_cast<int32_t>(ConvertAlpha(alpha));
  Draw_Color = GR_D3DColor_Change_Alpha(Draw_Color, static_cast<uint32_t>(Draw_Alpha));
}

void GR_Draw_Set_Color3(int a, int b, int c) {
  Draw_Color = GR_RGBA_To_D3DColor(a, b, c, static_cast<uint32_t>(Draw_Alpha));
}

void GR_Draw_Set_Color4(int a, int b, int c, float alpha) {
  Draw_Alpha = static_cast<int32_t>(ConvertAlpha(alpha));
  Draw_Color = GR_RGBA_To_D3DColor(a, b, c, static_cast<uint32_t>(Draw_Alpha));
}

uint32_t GR_Draw_Get_Color() { return Draw_Color; }
uint32_t GR_Draw_Get_D3DColor() { return Draw_Color; }
// Reads bits 16-23, where GR_Draw_Set_Color3 puts its first argument.
uint32_t GR_Draw_Get_Color_Red() { return (Draw_Color >> 16) & 0xFFu; }
uint32_t GR_Draw_Get_Color_Green() { return (Draw_Color >> 8) & 0xFFu; }
uint32_t GR_Draw_Get_Color_Blue() { return Draw_Color & 0xFFu; }
float GR_Draw_Get_Alpha() { return static_cast<float>(Draw_Alpha) / 255.0f; }

// r lands in the low byte, so 255, 0, 0 gives 0x0000FF.
uint32_t GR_Draw_Create_Color(int r, int g, int b) {
  return (static_cast<uint32_t>(r) & 0xFFu) | ((static_cast<uint32_t>(g) & 0xFFu) << 8) |
         ((static_cast<uint32_t>(b) & 0xFFu) << 16);
}

const uint32_t* Graphics::GetColourArray(uint32_t colour, float alpha) {
  colour &= 0xFFFFFFu;
  if (colour == kWhite) {
    // White's arrays are rebuilt only when alpha moves more than 0.0001 from the cached one, so
    // repeated draws at one alpha reuse them.
    if (std::fabs(alpha - ColArrayAlpha) > 0.0001f) {
      ColArrayAlpha = alpha;
      const uint32_t w = (AlphaByte(alpha) << 24) | kWhite;
      for (uint32_t& c : UnMarkedColArray) c = w;
      MarkedColArray[0] = w & ~0x10001u;
      MarkedColArray[1] = w & ~0x10000u;
      MarkedColArray[2] = w & ~0x1u;
      MarkedColArray[3] = w;
    }
    return g_MarkVerts ? MarkedColArray : UnMarkedColArray;
  }
  // Other colours are rebuilt every call into one shared array that the next call overwrites.
  const uint32_t a = colour | (AlphaByte(alpha) << 24);
  if (g_MarkVerts) {
    // Custom marks: top-left both bits clear, top-right red bit set, bottom-right blue bit set,
    // bottom-left both set.
    const uint32_t base = a & ~0x10001u;
    CustomColArray[0] = base;
    CustomColArray[1] = base | 0x1u;
    CustomColArray[2] = base | 0x10000u;
    CustomColArray[3] = a | 0x10001u;
  } else {
    for (uint32_t& c : CustomColArray) c = a;
  }
  return CustomColArray;
}

void GR_Draw_Clear(uint32_t word) {
  // Flushing first draws the batched vertices before the target is cleared under them.
  Graphics::Flush();
  const eClearFlags all = static_cast<eClearFlags>(7);
  const RSurface* surface = currenttargets[0] != -1 ? GR_Surface_Get(currenttargets[0]) : nullptr;
  const Texture* texture = surface != nullptr ? GR_Texture_Get_Surface(surface->m_Texture) : nullptr;
  // Only when the viewport covers exactly the whole surface and the texture is padded beyond it; a
  // 100 x 60 surface in a 128 x 64 texture clears 101 x 61, then the viewport is restored.
  if (surface != nullptr && texture != nullptr && g_ViewPortX == 0 && g_ViewPortY == 0 &&
      g_ViewPortW == surface->m_Width && g_ViewPortH == surface->m_Height &&
      (texture->m_Width != surface->m_Width || texture->m_Height != surface->m_Height)) {
    // Also clear the one-pixel border beyond the surface inside its padded texture.
    const int w = surface->m_Width + 1 < texture->m_Width ? surface->m_Width + 1 : texture->m_Width;
    const int h = surface->m_Height + 1 < texture->m_Height ? surface->m_Height + 1 : texture->m_Height;
    GR_D3D_Set_View_Port(0, 0, w, h);
    Graphics::Clear(word, 1.0f, 0, all);
    GR_D3D_Set_View_Port(0, 0, surface->m_Width, surface->m_Height);
    return;
  }
  Graphics::Clear(word, 1.0f, 0, all);
}

// The alpha byte is ORed into the top of the colour word passed on.
void GR_Draw_Clear_Alpha(uint32_t colour, float alpha) { GR_Draw_Clear(colour | (ConvertAlpha(alpha) << 24)); }
