// Sprite drawing: picks the frame (wrapped into the frame count, -1 the last), culls it against
// the room area visible through the current view using the sprite's maximum radius, and hands it
// to the texture-page drawers (bitmap sprites), the nine-slice drawing (sprites whose nine-slice
// settings are enabled), the vector drawing (VectorSpriteDraw.cpp) or the skeleton's drawing.
// Nothing is allocated per draw. Main thread only.
#include <algorithm>
#include <cmath>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/GraphicsState.h"
#include "draw/TextureDraw.h"
#include "draw/TextureTable.h"
#include "run/Instance.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"

namespace {

// Angles arrive in degrees and the texture drawers are given radians. For example, 90 degrees
// becomes about 1.5708.
constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

// The frame for an index, or -1 when the sprite has no frames.
inline int WrapFrame(int frame, int count) {
  // A sprite with no frames gives -1. Every caller returns before this when m_numb is below 1, so
  // they never index with it.
  if (count < 1) return -1;
  // C++ remainder keeps the sign of the dividend, so a negative index needs the correction below.
  // For example, -1 with 4 frames gives -1 % 4 = -1, then +4 = 3, the last frame. An index of 9
  // with 4 frames gives 1.
  frame %= count;
  return frame < 0 ? frame + count : frame;
}

// A null sprite name is printed as an empty string, so the format always receives a valid string.
void DrawError(const char* format, const char* name) { dbg_csol->Output(format, name != nullptr ? name : ""); }

}  // namespace

// Returns true when the square of half-side radius around (x, y) lies wholly outside the
// transformed room extents. Skeleton sprites (type 2) and the global ms_ignoreCull switch always
// report visible.
bool CSprite::IsCulled(float x, float y, float radius) const {
  if (ms_ignoreCull || m_spriteType == 2) return false;
  // The extents are recomputed lazily, only when marked dirty, so repeated culls within a frame
  // share one computation.
  if (g_transRoomExtentsDirty) UpdateTransRoomExtents();
  const float* e = g_transRoomExtents;  // left, top, right, bottom
  // Each test keeps the point within radius of one edge. For example, with left at 0, x = -40 and
  // radius 32: e[0] - x = 40 > 32, so the frame is outside and falls through to the camera check.
  if (e[1] - y <= radius && y - e[3] <= radius && e[0] - x <= radius && x - e[2] <= radius) return false;
  // A 3D camera sees past the room rectangle: newer-runtime games draw the frame anyway.
  if (g_isVesk) {
    // Only when g_isVesk is set can an active non-2D camera override the cull.
    const CCamera* camera = g_CM.GetActiveCamera();
    if (camera != nullptr && !camera->Is2D()) return false;
  }
  return true;
}

// Settings that exist but are disabled count as not enabled, so such sprites take the plain bitmap
// paths.
bool CSprite::NineSliceEnabled() const { return m_pNineSlice != nullptr && m_pNineSlice->m_enabled; }

// Returns true after raising a QZError when nine-slice is on. The calls that cannot honour
// nine-slice (DrawPos, DrawPart, DrawGeneral, DrawTiled) return on true without drawing.
bool CSprite::RefuseNineSlice() const {
  if (!NineSliceEnabled()) return false;
  QZError("This function can't be used to draw sprites that have nine-slice drawing enabled");
  return true;
}

// The frame must already be wrapped into [0, m_numb). Page entries are preferred when present.
// Otherwise the texture id comes from m_pTextures, or is -1 when that array is absent or shorter
// than the frame. The drawer's success is returned for the caller's error report.
bool CSprite::DrawFrame(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha) {
  const float a = angle * kRadiansPerDegree;
  const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
  if (m_ppTPE != nullptr) return GR_Texture_Draw(m_ppTPE[frame], ox, oy, x, y, xscale, yscale, a, colour, alpha);
  const int texture = (m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1;
  return GR_Texture_Draw(texture, ox, oy, x, y, xscale, yscale, a, colour, alpha);
}

// The steps run in this order: reject empty sprites and negative images on sequence-backed
// sprites, wrap floor(image), cull, then dispatch by type. Vector sprites go first, then
// skeletons, then enabled nine-slice, then plain bitmaps. For example, image 2.7 with 3 frames
// gives frame 2, and image -0.5 without a sequence floors to -1 and wraps to frame 2.
void CSprite::Draw(float image, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
  ProfileScope profile(TYPE_ENGINE, ePRF_SpriteDraw);
  if (m_numb < 1 || (image < 0 && m_pSequence != nullptr)) return;
  const int frame = WrapFrame(static_cast<int>(std::floor(image)), m_numb);
  // The larger scaled radius is used so that stretching on either axis never culls a visible
  // frame. For example, xscale -2, yscale 1 and m_maxRadius 20 give 40.
  const float radius = std::max(std::fabs(xscale * static_cast<float>(m_maxRadius)),
                                std::fabs(yscale * static_cast<float>(m_maxRadius)));
  if (IsCulled(x, y, radius)) return;
  if (m_spriteType == 1) {
    DrawSWF(this, frame, static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, xscale, yscale, angle,
            colour, alpha);
    return;
  }
  if (m_spriteType == 2) {
    // The skeleton receives the raw image value rather than the wrapped frame, and no instance.
    CSkeletonSprite::DrawSprite(this, nullptr, image, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (NineSliceEnabled()) {
    // Nine-slice is given the drawn size in pixels rather than scale factors. For example, a
    // 32-pixel-wide sprite at xscale 2 is drawn 64 wide. The last argument is false here and true
    // only in DrawStretched.
    m_pNineSlice->Draw(x, y, static_cast<float>(m_width) * xscale, static_cast<float>(m_height) * yscale, angle,
                       colour, alpha, frame, this, false);
    return;
  }
  if (!DrawFrame(frame, x, y, xscale, yscale, angle, colour, alpha))
    DrawError("Error attempting to draw sprite %s\n", m_pName);
}

// t holds a 2x3 affine matrix as {a, b, c, d, tx, ty}. The call returns false only for non-bitmap
// or nine-slice sprites, so the caller can draw another way. In every other case it returns true,
// even when nothing was drawn or the draw failed.
bool CSprite::DrawTransformed(float image, const float* t, uint32_t colour, float alpha) {
  if (m_spriteType != 0 || NineSliceEnabled()) return false;
  ProfileScope profile(TYPE_ENGINE, ePRF_SpriteDraw);
  if (m_numb < 1 || (image < 0 && m_pSequence != nullptr)) return true;
  const int frame = WrapFrame(static_cast<int>(std::floor(image)), m_numb);
  const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
  // The larger column length bounds how far t can stretch the radius. For example, t = {2, 0, 0,
  // 3, ...} gives a scale of 3.
  const float scale = std::max(std::hypot(t[0], t[1]), std::hypot(t[2], t[3]));
  // The cull point is the sprite origin mapped through t, which is where the origin lands on
  // screen.
  if (IsCulled(t[0] * ox + t[2] * oy + t[4], t[1] * ox + t[3] * oy + t[5], scale * static_cast<float>(m_maxRadius)))
    return true;
  // The quad transform is set only around this draw and cleared afterwards, so later draws are not
  // transformed. The frame is drawn at its own origin with unit scale, so t alone places it.
  GR_Texture_SetQuadTransform(t);
  const bool ok = DrawFrame(frame, ox, oy, 1.0f, 1.0f, 0.0f, colour, alpha);
  GR_Texture_SetQuadTransform(nullptr);
  if (!ok) DrawError("Error attempting to draw sprite %s\n", m_pName);
  return true;
}

// This is the fast path: integer frame, unit scale, no rotation, white colour and full alpha.
// Culling uses the unscaled m_maxRadius.
void CSprite::DrawSimple(int frame, float x, float y) {
  ProfileScope profile(TYPE_ENGINE, ePRF_SpriteDrawSimple);
  if (m_numb < 1 || (frame < 0 && m_pSequence != nullptr)) return;
  frame = WrapFrame(frame, m_numb);
  if (IsCulled(x, y, static_cast<float>(m_maxRadius))) return;
  if (m_spriteType == 1) {
    DrawSWF(this, frame, static_cast<float>(m_xOrigin), static_cast<float>(m_yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (m_spriteType == 2) {
    // Unlike Draw, the skeleton here receives the already wrapped frame as its image.
    CSkeletonSprite::DrawSprite(this, nullptr, static_cast<float>(frame), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (NineSliceEnabled()) {
    m_pNineSlice->Draw(x, y, static_cast<float>(m_width), static_cast<float>(m_height), 0, 0xFFFFFFFF, 1, frame, this,
                       false);
    return;
  }
  bool ok;
  // The simple drawer takes the top-left corner, so the origin is subtracted here. Error codes 7
  // and 6 tell the page-entry path from the texture-id path.
  if (m_ppTPE != nullptr)
    ok = GR_Texture_Draw_Simple(m_ppTPE[frame], x - static_cast<float>(m_xOrigin), y - static_cast<float>(m_yOrigin));
  else
    ok = GR_Texture_Draw_Simple((m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1,
                                x - static_cast<float>(m_xOrigin), y - static_cast<float>(m_yOrigin));
  if (!ok)
    DrawError(m_ppTPE != nullptr ? "Error attempting to draw sprite (7) %s\n" : "Error attempting to draw sprite (6) %s\n",
              m_pName);
}

// A null instance draws nothing. Non-skeleton sprites forward the instance's image fields to Draw,
// which culls and profiles itself.
void CSprite::Draw(CInstance* instance) {
  if (instance == nullptr) return;
  const float image = instance->GetImageIndex();
  if (m_spriteType != 2) {
    Draw(image, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle,
         instance->i_imageblend, instance->i_imagealpha);
    return;
  }
  // The skeleton path skips culling and frame wrapping and passes the instance to the skeleton
  // drawer. It still needs at least one frame.
  ProfileScope profile(TYPE_ENGINE, ePRF_SpriteDraw);
  if (m_numb >= 1)
    CSkeletonSprite::DrawSprite(this, instance, image, instance->i_x, instance->i_y, instance->i_imagescalex,
                                instance->i_imagescaley, instance->i_imageangle, instance->i_imageblend,
                                instance->i_imagealpha);
}

// The image index is truncated toward zero rather than floored as in Draw. For example, 2.9 gives
// 2 and -0.5 gives 0, so -0.5 draws frame 0 here instead of the last frame.
void CSprite::DrawSimple(CInstance* instance) {
  if (instance == nullptr) return;
  const float image = instance->GetImageIndex();
  if (m_spriteType != 2) {
    DrawSimple(static_cast<int>(image), instance->i_x, instance->i_y);
    return;
  }
  ProfileScope profile(TYPE_ENGINE, ePRF_SpriteDrawSimple);
  // Skeletons drawn this way get unit scale, no rotation, white and full alpha, like the other
  // simple draws.
  if (m_numb >= 1) CSkeletonSprite::DrawSprite(this, instance, image, instance->i_x, instance->i_y, 1, 1, 0, 0xFFFFFFFF, 1);
}

// The frame is stretched onto four arbitrary corners. Only bitmap sprites with page entries are
// drawn. Other types return silently, while enabled nine-slice also raises an error.
void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (m_numb < 1 || (frame < 0 && m_pSequence != nullptr)) return;
  frame = WrapFrame(frame, m_numb);
  if (RefuseNineSlice() || m_ppTPE == nullptr || m_spriteType != 0) return;
  if (!GR_Texture_Draw_Pos(m_ppTPE[frame], x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
    DrawError("Error attempting to draw sprite (5) %s\n", m_pName);
}

// The frame is stretched to w by h with (x, y) as its top-left, because origin 0,0 is passed.
// Non-positive sizes, empty or zero-sized sprites and skeletons draw nothing.
void CSprite::DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  if (w <= 0 || h <= 0 || m_numb < 1 || m_width < 1 || m_height < 1) return;
  if (frame < 0 && m_pSequence != nullptr) return;
  if (m_spriteType == 2) return;
  frame = WrapFrame(frame, m_numb);
  // The scale factors map the sprite size to the target size. For example, a 64x32 sprite drawn
  // into 128x16 gives xs 2 and ys 0.5.
  const float xs = w / static_cast<float>(m_width), ys = h / static_cast<float>(m_height);
  if (m_spriteType == 1) {
    DrawSWF(this, frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
    return;
  }
  if (NineSliceEnabled()) {
    m_pNineSlice->Draw(x, y, w, h, 0, colour, alpha, frame, this, true);
    return;
  }
  // Stretched frames are never rotated. Error codes 10 and 11 tell page entries from textures.
  const float a = 0;
  bool ok;
  if (m_ppTPE != nullptr)
    ok = GR_Texture_Draw(m_ppTPE[frame], 0, 0, x, y, xs, ys, a, colour, alpha);
  else
    ok = GR_Texture_Draw((m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1, 0, 0, x, y, xs,
                         ys, a, colour, alpha);
  if (!ok)
    DrawError(m_ppTPE != nullptr ? "Error attempting to draw sprite (10) %s\n"
                                 : "Error attempting to draw sprite (11) %s\n",
              m_pName);
}

// Draws the left/top/w/h region of a bitmap frame, unrotated and without culling. Other sprite
// types return silently, and nine-slice is refused with an error.
void CSprite::DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  if (m_spriteType != 0 || m_numb < 1 || (frame < 0 && m_pSequence != nullptr)) return;
  frame = WrapFrame(frame, m_numb);
  if (RefuseNineSlice()) return;
  bool ok;
  if (m_ppTPE != nullptr)
    ok = GR_Texture_Draw_Part(m_ppTPE[frame], left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
  else
    ok = GR_Texture_Draw_Part((m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1, left, top,
                              w, h, x, y, xscale, yscale, 0, colour, alpha);
  if (!ok)
    DrawError(m_ppTPE != nullptr ? "Error attempting to draw sprite (12) %s\n"
                                 : "Error attempting to draw sprite (13) %s\n",
              m_pName);
}

// Like DrawPart, but rotated by angle in degrees, with one colour per corner, and culled first.
// Non-bitmap sprites return silently.
void CSprite::DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) {
  if (m_spriteType != 0 || m_numb < 1 || (frame < 0 && m_pSequence != nullptr)) return;
  frame = WrapFrame(frame, m_numb);
  const float s = std::sin(angle * kRadiansPerDegree), c = std::cos(angle * kRadiansPerDegree);
  if (!ms_ignoreCull) {
    // The part's centre and radius; a mirrored part is culled like the unmirrored one.
    const float m = std::max(std::fabs(xscale), std::fabs(yscale));
    // The part's centre is found by rotating its half-extents about (x, y). For example, at angle
    // 0 a 20x10 part at scale 1 is centred at (x + 10, y + 5), with a cull radius of sqrt(500) /
    // 2, about 11.18.
    const float cx = x + m * (c * w * 0.5f + s * h * 0.5f);
    const float cy = y - m * (s * w * 0.5f - c * h * 0.5f);
    if (IsCulled(cx, cy, std::sqrt(w * w + h * h) * m * 0.5f)) return;
  }
  if (RefuseNineSlice()) return;
  bool ok;
  // The drawer takes radians. Error codes 14 and 15 distinguish the two texture paths.
  const float a = angle * kRadiansPerDegree;
  if (m_ppTPE != nullptr)
    ok = GR_Texture_Draw_Part_Color(m_ppTPE[frame], left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  else
    ok = GR_Texture_Draw_Part_Color((m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1, left,
                                    top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  if (!ok)
    DrawError(m_ppTPE != nullptr ? "Error attempting to draw sprite (14) %s\n"
                                 : "Error attempting to draw sprite (15) %s\n",
              m_pName);
}

void CSprite::DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                        float top, float width, float height, uint32_t colour, float alpha) {
  if (m_numb < 1 || (frame < 0 && m_pSequence != nullptr)) return;
  frame = WrapFrame(frame, m_numb);
  // Vector sprites tile through their own drawer before the nine-slice check, so they are never
  // refused here.
  if (m_spriteType == 1) {
    DrawSWFTiled(this, frame, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour, alpha);
    return;
  }
  // Enabled nine-slice is refused with an error. Other non-bitmap types return silently. Error
  // codes 16 and 17 follow the page-entry and texture paths.
  if (RefuseNineSlice() || m_spriteType != 0) return;
  const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
  bool ok;
  if (m_ppTPE != nullptr)
    ok = GR_Texture_Draw_Tiled(m_ppTPE[frame], ox, oy, x, y, xscale, yscale, htiled, vtiled, left, top, width, height,
                               colour, alpha);
  else
    ok = GR_Texture_Draw_Tiled((m_pTextures != nullptr && frame < m_numTextures) ? m_pTextures[frame] : -1, ox, oy, x,
                               y, xscale, yscale, htiled, vtiled, left, top, width, height, colour, alpha);
  if (!ok)
    DrawError(m_ppTPE != nullptr ? "Error attempting to draw sprite (16) %s\n"
                                 : "Error attempting to draw sprite (17) %s\n",
              m_pName);
}
