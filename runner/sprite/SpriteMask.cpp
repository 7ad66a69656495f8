// Bounding boxes and collision masks of sprites: the box modes, the automatic box from the frames'
// opaque pixels, masks built from bitmaps at run time, the data file's packed masks unpacked at
// first use, frames read back from their texture pages, and the scaled box instances use.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Bitmap32.h"
#include "draw/TextureTable.h"
#include "render/Graphics.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"

namespace {

// Masks unpacked from data files so far (the runner's mask statistics).
int g_MaskUnpackCount = 0;

// Callers pass width * height, giving one byte per pixel of the mask.
uint8_t* NewMaskBytes(int32_t size) {
  return static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
}

// The alpha sits in the top byte of the 32-bit pixel. For example, 0x80FFFFFF gives 0x80.
uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

// One coordinate carried through the nine-slice stretch along an axis of `size` pixels drawn at
// `scaled` pixels, with borders `low` and `high`.
float NineSliceStretch(float v, float size, float scaled, float low, float high) {
  // a is the low border clamped to the drawn size. s is the drawn length of the middle band, or 0
  // when the borders do not fit. Coordinates inside the low border stay put, those in the high
  // border shift to the far end, and those in the middle scale by s over the source middle. For
  // example, size 32 drawn at 64 with borders 8 and 8 gives a = 8 and s = 48. Then v = 16 maps to
  // 32, v = 28 maps to 60, and v = 32 maps to 64.
  const float a = low > scaled ? scaled : low;
  const float s = (low + high <= scaled && low <= scaled) ? scaled - (low + high) : 0.0f;
  float out;
  if (v <= low)
    out = v;
  else if (v >= size - high)
    out = v - (size - high) + s + a;
  else
    out = (v - low) / (size - high - low) * s + a;
  // The result is clamped so a coordinate can never pass the drawn size.
  return std::min(out, scaled);
}

}  // namespace

// Only modes 0 to 2 are accepted. An unchanged mode returns without recomputing.
void CSprite::SetBoundingBoxMode(int mode) {
  if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
  m_bboxMode = mode;
  ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const tagQZRECT& rect) {
  // A box set directly is stored only in mode 2, because the other modes recompute it.
  if (m_bboxMode == 2) m_bbox = rect;
}

// The maximum radius is refreshed first, whatever the mode. Mode 2 keeps the stored box. Mode 1
// and opaque sprites get the whole image, for example 0,0,31,31 for 32x32.
void CSprite::ComputeBoundingBox() {
  ComputeMaxRadius();
  if (m_bboxMode == 2) return;
  if (m_bboxMode == 1 || !m_transparent) {
    m_bbox = tagQZRECT{0, 0, static_cast<float>(m_width - 1), static_cast<float>(m_height - 1)};
    return;
  }
  if (m_numb <= 0) {
    m_bbox = tagQZRECT{0, 0, 0, 0};
    return;
  }
  if (m_spriteType == 1) {
    if (const SWF_VectorData* swf = SWF_Data(this)) {
      // The vector bounds are reordered into left, top, right, bottom and truncated.
      const float* b = swf->m_timeline.m_bounds;  // x min, x max, y min, y max
      m_bbox = tagQZRECT{std::trunc(b[0]), std::trunc(b[2]), std::trunc(b[1]), std::trunc(b[3])};
    }
    return;
  }
  // Bitmaps are read back from the page entries on demand. If none can be made, m_bbox stays as it
  // was.
  if (m_numBitmaps == 0) GenerateBitmapData();
  if (m_numBitmaps == 0) return;
  // The box starts inverted (left at the right edge, right at 0) so the min and max below take
  // each frame's box. The arrays BoundingBox returns are owned and freed here.
  tagQZRECT box{static_cast<float>(m_width - 1), static_cast<float>(m_height - 1), 0, 0};
  for (int i = 0; i < m_numBitmaps; ++i) {
    if (m_ppBitmaps[i] == nullptr) continue;
    float* b = m_ppBitmaps[i]->BoundingBox();
    box.left = std::min(box.left, b[0]);
    box.top = std::min(box.top, b[1]);
    box.right = std::max(box.right, b[2]);
    box.bottom = std::max(box.bottom, b[3]);
    MemoryManager::Free(b);
  }
  m_bbox = box;
}

void CSprite::SetCollisionChecking(bool precise) {
  if (precise == m_preciseCollision) return;
  m_preciseCollision = precise;
  // Only bitmap sprites rebuild their masks when the precision setting changes.
  if (m_spriteType == 0) CreateMask();
}

void CSprite::ComputeCollisionMask() { CreateMask(); }

void CSprite::FreeMask() {
  // Does nothing unless masks were created, so it is harmless to call twice.
  if (!m_maskCreated) return;
  for (int i = 0; i < m_numMasks; ++i) {
    MemoryManager::Free(m_pMasks[i].m_pMaskData);
    m_pMasks[i].m_pMaskData = nullptr;
    m_pMasks[i].m_Size = 0;
  }
  delete[] m_pMasks;
  m_pMasks = nullptr;
  m_numMasks = 0;
  m_maskCreated = false;
}

void CSprite::CreateMask() {
  FreeMask();
  // Frames that come straight from the data file's page entries get no mask built here.
  const bool dataFileFrames = m_ppTPE != nullptr && !m_localTPE;
  // The mask is freed above in every case, so a sprite failing any of these tests ends with no
  // masks.
  if (!m_preciseCollision || !m_transparent || m_numb <= 0 || m_spriteType != 0 || dataFileFrames) return;
  const int32_t size = m_width * m_height;
  m_numMasks = m_numb;
  m_pMasks = new CMask[static_cast<size_t>(m_numMasks)];
  for (int f = 0; f < m_numMasks; ++f) {
    CMask& mask = m_pMasks[f];
    mask.m_Size = size;
    mask.m_pMaskData = NewMaskBytes(size);
    const CBitmap32* b = f < m_numBitmaps ? m_ppBitmaps[f] : nullptr;
    if (b == nullptr) continue;
    // Only the overlap of bitmap and sprite sizes is copied. A pixel counts as solid when its
    // alpha is non-zero.
    const int w = std::min(m_width, b->GetWidth()), h = std::min(m_height, b->GetHeight());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        mask.m_pMaskData[y * m_width + x] = Alpha(b->GetData()[y * b->GetWidth() + x]) != 0 ? 1 : 0;
  }
  m_maskCreated = true;
}

// Masks are rebuilt for bitmap sprites only. For data-file page entries they are freed and the box
// mode is left unchanged.
void CSprite::ComputeMask(bool separate, int boxMode, const tagQZRECT& rect, int kind, uint32_t tolerance) {
  if (m_spriteType == 1 || m_spriteType == 2) return;
  FreeMask();
  if (m_ppTPE != nullptr && !m_localTPE) return;
  const int32_t size = m_width * m_height;
  m_numMasks = m_numb;
  // The count is clamped so a negative frame count allocates an empty array.
  m_pMasks = new CMask[static_cast<size_t>(std::max(m_numMasks, 0))];
  for (int i = 0; i < m_numMasks; ++i) m_pMasks[i] = CMask{size, NewMaskBytes(size)};
  m_bboxMode = boxMode;
  const float maxX = static_cast<float>(m_width - 1), maxY = static_cast<float>(m_height - 1);
  if (boxMode == 1) {
    m_bbox = tagQZRECT{0, 0, maxX, maxY};
  } else if (boxMode == 2) {
    // A manual box is clamped into the image. For example, a width of 32 with rect.right 40 gives
    // 31.
    m_bbox = tagQZRECT{std::clamp(rect.left, 0.0f, maxX), std::clamp(rect.top, 0.0f, maxY),
                       std::clamp(rect.right, 0.0f, maxX), std::clamp(rect.bottom, 0.0f, maxY)};
  } else {
    tagQZRECT box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int f = 0; f < m_numBitmaps; ++f) {
      const CBitmap32* b = m_ppBitmaps[f];
      if (b == nullptr) continue;
      for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
          if ((Alpha(b->GetData()[y * b->GetWidth() + x]) << 24) > tolerance) {
            box.left = std::min(box.left, static_cast<float>(x));
            box.top = std::min(box.top, static_cast<float>(y));
            box.right = std::max(box.right, static_cast<float>(x));
            box.bottom = std::max(box.bottom, static_cast<float>(y));
          }
    }
    // When no pixel passed, the box becomes 0,0,0,0.
    m_bbox = box.left == FLT_MAX ? tagQZRECT{0, 0, 0, 0} : box;
    // Local page entries are trimmed to each frame's pixels of non-zero alpha.
    for (int f = 0; m_localTPE && m_ppTPE != nullptr && f < std::min(m_numBitmaps, m_numLocalTPE); ++f) {
      const CBitmap32* b = m_ppBitmaps[f];
      QZTPageEntry* e = m_ppTPE[f];
      if (b == nullptr || e == nullptr) continue;
      // Trimming uses the bitmap's own box, not the tolerance. For example, r = {4, 2, 19, 9}
      // gives offsets 4,2, a 16x8 crop, and the page rectangle moved by 4,2 and resized to 16x8.
      // An empty frame keeps a 1x1 crop at offset 0.
      float* r = b->BoundingBox();
      const bool any = r[0] <= r[2] && r[1] <= r[3];
      const auto x0 = static_cast<int16_t>(r[0]), y0 = static_cast<int16_t>(r[1]);
      if (any) {
        e->xoffset = x0;
        e->yoffset = y0;
        e->CropWidth = static_cast<int16_t>(r[2] - r[0] + 1);
        e->CropHeight = static_cast<int16_t>(r[3] - r[1] + 1);
        e->x = static_cast<int16_t>(e->x + x0);
        e->y = static_cast<int16_t>(e->y + y0);
        e->w = e->CropWidth;
        e->h = e->CropHeight;
      } else {
        e->xoffset = e->yoffset = 0;
        e->CropWidth = e->CropHeight = 1;
      }
      MemoryManager::Free(r);
    }
  }
  for (int f = 0; f < m_numMasks; ++f) {
    const CBitmap32* b = f < m_numBitmaps ? m_ppBitmaps[f] : nullptr;
    // Without separate, every later frame's mask also takes every pixel set in mask 0.
    TMaskCreate((separate || f == 0) ? nullptr : &m_pMasks[0], &m_pMasks[f], b, 0, kind, tolerance);
  }
  m_maskCreated = true;
}

void CSprite::TMaskCreate(const CMask* previous, CMask* mask, const CBitmap32* bitmap, int, int kind,
                          uint32_t tolerance) {
  // The mask is cleared first. set ignores points outside the sprite size.
  std::memset(mask->m_pMaskData, 0, static_cast<size_t>(mask->m_Size));
  auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < m_width && y < m_height) mask->m_pMaskData[y * m_width + x] = 1;
  };
  // Kind 0 uses the frame's pixels. Kinds 1 to 3 fill the current m_bbox as a rectangle, an
  // ellipse or a diamond. Any other kind, or kind 0 without a bitmap, leaves the mask empty apart
  // from the OR below.
  if (kind == 0 && bitmap != nullptr) {
    const int w = std::min(m_width, bitmap->GetWidth()), h = std::min(m_height, bitmap->GetHeight());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((Alpha(bitmap->GetData()[y * bitmap->GetWidth() + x]) << 24) > tolerance) set(x, y);
  } else if (kind >= 1 && kind <= 3) {
    const tagQZRECT b = m_bbox;
    const float cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // The radii include half a pixel so edge pixels count. For example, a box of 0 to 31 gives
    // centre 15.5 and radius 16, so x = 0 has dx of about -0.97 and falls inside on the centre
    // row.
    const float rx = cx - b.left + 0.5f, ry = cy - b.top + 0.5f;
    // The rectangle always fills. The ellipse and diamond are skipped when a radius is not
    // positive, as with an inverted box.
    if (kind == 1 || (rx > 0 && ry > 0)) {
      for (int x = static_cast<int>(b.left); static_cast<float>(x) <= b.right; ++x)
        for (int y = static_cast<int>(b.top); static_cast<float>(y) <= b.bottom; ++y) {
          const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
          if (kind == 1 || (kind == 2 && dx * dx + dy * dy < 1) || (kind == 3 && std::fabs(dx) + std::fabs(dy) < 1))
            set(x, y);
        }
    }
  }
  // The previous mask is OR-ed in over the shorter of the two sizes.
  if (previous != nullptr)
    for (int32_t i = 0; i < std::min(mask->m_Size, previous->m_Size); ++i)
      if (previous->m_pMaskData[i] != 0) mask->m_pMaskData[i] = 1;
}

void CSprite::UnpackWADMask(int) {
  // Unpacking runs once, and only when the data file supplied masks.
  if (m_maskCreated || m_numWADMasks == 0 || m_pMaskBase == nullptr) return;
  ++g_MaskUnpackCount;
  // Masks count as separate only when there is one per frame.
  m_sepMasks = m_numWADMasks == m_numb;
  const int32_t size = m_width * m_height;
  // Packed rows hold one bit per pixel, padded to whole bytes. For example, a width of 10 gives 2
  // bytes per row.
  const size_t stride = static_cast<size_t>(m_width + 7) / 8;
  m_numMasks = m_numWADMasks;
  m_pMasks = new CMask[static_cast<size_t>(m_numMasks)];
  const uint8_t* packed = m_pMaskBase;
  for (int i = 0; i < m_numMasks; ++i, packed += stride * static_cast<size_t>(m_height)) {
    CMask& mask = m_pMasks[i];
    mask.m_Size = size;
    mask.m_pMaskData = NewMaskBytes(size);
    for (int y = 0; y < m_height; ++y) {
      const uint8_t* row = packed + stride * static_cast<size_t>(y);
      uint8_t* out = mask.m_pMaskData + static_cast<size_t>(y) * static_cast<size_t>(m_width);
      // The most significant bit comes first. For example, x = 9 reads byte 1, bit 6.
      for (int x = 0; x < m_width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  m_maskCreated = true;
}

// Bitmaps are rebuilt from the page entries of bitmap sprites only. On a missing entry or a failed
// read-back it returns false, leaving m_numBitmaps at the frames finished so far.
bool CSprite::GenerateBitmapData() {
  if (m_spriteType != 0 || m_ppTPE == nullptr) return false;
  for (int i = 0; i < m_numBitmaps; ++i) delete m_ppBitmaps[i];
  delete[] m_ppBitmaps;
  m_ppBitmaps = new CBitmap32*[static_cast<size_t>(std::max(m_numb, 0))]();
  m_numBitmaps = 0;
  for (int f = 0; f < m_numb; ++f) {
    const QZTPageEntry* e = m_ppTPE[f];
    if (e == nullptr) return false;
    uint32_t* pixels = Graphics::Texture_GrabRect(GR_Texture_Get_Surface(e->tp), e->x, e->y, e->w, e->h);
    if (pixels == nullptr) return false;
    // The page may hold the frame reduced; the factor is at least 1 so that a page entry larger
    // on the page than in the frame cannot divide by zero.
    const int k = std::max(e->w > 0 ? e->CropWidth / e->w : 1, 1);
    // The bitmap covers the frame's original size divided by the reduction. For example, CropWidth
    // 64 on a 32-wide page entry gives k = 2 and half-size bitmaps.
    auto* bitmap = new CBitmap32(e->OW / k, e->OH / k, 0);
    std::fill_n(bitmap->GetData(), static_cast<size_t>(bitmap->GetWidth()) * bitmap->GetHeight(), 0u);
    // Page pixels are placed at the crop offset, and pixels falling outside the bitmap are
    // skipped.
    const int dx = e->xoffset / k, dy = e->yoffset / k;
    for (int y = 0; y < e->h; ++y) {
      if (dy + y < 0 || dy + y >= bitmap->GetHeight()) continue;
      for (int x = 0; x < e->w; ++x) {
        if (dx + x < 0 || dx + x >= bitmap->GetWidth()) continue;
        bitmap->GetData()[(dy + y) * bitmap->GetWidth() + dx + x] = CBitmap32::WordOfRGBA(pixels[y * e->w + x]);
      }
    }
    MemoryManager::Free(pixels);
    m_ppBitmaps[f] = bitmap;
    m_numBitmaps = f + 1;
  }
  return true;
}

tagQZRECT CSprite::GetScaledBoundingBox(float xscale, float yscale) const {
  const float ax = std::fabs(xscale), ay = std::fabs(yscale);
  const float c = g_Collision_Compatibilty_Mode ? 1.0f : 0.0f;
  // The box is made relative to the origin. Right and bottom gain 1 so they become exclusive
  // edges, and compatibility mode takes the 1 off again at the end. For example, box 0,0,31,31
  // with origin 16,16 at scale 2 gives -32,-32,32,32.
  const float l = m_bbox.left, t = m_bbox.top, R = m_bbox.right + 1, B = m_bbox.bottom + 1;
  const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
  tagQZRECT r;
  if (m_pNineSlice == nullptr || !m_pNineSlice->m_enabled) {
    r = tagQZRECT{(l - ox) * ax, (t - oy) * ay, (R - ox) * ax, (B - oy) * ay};
  } else if (l == 0 && t == 0 && static_cast<int>(R) == static_cast<int>(static_cast<float>(m_width) - 1 + c) &&
             static_cast<int>(B) == static_cast<int>(static_cast<float>(m_height) - 1 + c)) {
    // When nine-slice is on and the box is the whole image, it is scaled directly.
    r = tagQZRECT{0, 0, R * ax, B * ay};
  } else {
    const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
    const float W = w * ax, H = h * ay;
    const auto& n = *m_pNineSlice;
    const float nl = static_cast<float>(n.m_left), nr = static_cast<float>(n.m_right);
    const float nt = static_cast<float>(n.m_top), nb = static_cast<float>(n.m_bottom);
    // Otherwise each edge is carried through the nine-slice stretch before the origin is
    // subtracted.
    r = tagQZRECT{NineSliceStretch(l, w, W, nl, nr) - ox * ax, NineSliceStretch(t, h, H, nt, nb) - oy * ay,
                  NineSliceStretch(R, w, W, nl, nr) - ox * ax, NineSliceStretch(B, h, H, nt, nb) - oy * ay};
  }
  // Negative scales mirror the box about the origin. The reorder below truncates the new right or
  // bottom edge. For example, -16..16 mirrors to 16..-16 and becomes -16..16.
  if (xscale < 0) {
    r.left = -r.left;
    r.right = -r.right;
  }
  if (yscale < 0) {
    r.top = -r.top;
    r.bottom = -r.bottom;
  }
  if (r.left > r.right) r = tagQZRECT{r.right, r.top, std::trunc(r.left), r.bottom};
  if (r.top > r.bottom) r = tagQZRECT{r.left, r.bottom, r.right, std::trunc(r.top)};
  r.right -= c;
  r.bottom -= c;
  return r;
}

// The caller owns the returned rectangle. A frame out of range returns it as allocated.
tagQZRECT* CSprite::GetBoundingBoxImg(int frame) const {
  auto* r = static_cast<tagQZRECT*>(MemoryManager::Alloc(sizeof(tagQZRECT), __FILE__, __LINE__, true));
  if (frame < 0 || frame >= m_numb) return r;
  if (m_spriteType == 1) {
    const SWF_VectorData* swf = SWF_Data(this);
    if (swf != nullptr && static_cast<size_t>(frame) < swf->m_timeline.m_frames.size()) {
      const float* b = swf->m_timeline.m_frames[static_cast<size_t>(frame)].m_bounds;
      *r = tagQZRECT{b[0], b[2], b[1], b[3]};
    }
  } else if (m_ppTPE != nullptr && m_spriteType == 0) {
    // For page entries the box runs from the crop offset across the page entry's size.
    const QZTPageEntry* e = m_ppTPE[frame];
    if (e != nullptr)
      *r = tagQZRECT{static_cast<float>(e->xoffset), static_cast<float>(e->yoffset),
                     static_cast<float>(e->xoffset + e->w), static_cast<float>(e->yoffset + e->h)};
  } else if (frame < m_numBitmaps && m_ppBitmaps[frame] != nullptr) {
    float* b = m_ppBitmaps[frame]->BoundingBox();
    *r = tagQZRECT{b[0], b[1], b[2], b[3]};
    MemoryManager::Free(b);
  }
  return r;
}
