// Textures: creation, lazy decode and upload, binding with cached sampler parameters, mip chains,
// discarding and freeing GPU copies. See Texture.h.
#include "render/Texture.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/ImageDecoders.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/TextureDecodeAhead.h"
#include "render/TextureDecoders.h"
#include "render/TextureGroupInfo.h"
#include "render/TextureOpacity.h"
#include "render/VertexBatch.h"
#include "render/ViewPresent.h"

// Keeps every Texture on a singly linked list headed by ms_pFirst and builds a GL copy from its
// CPU pixel block, its encoded source bytes or a render-target request only when one is needed.
// SetTexture, PrefetchTexture and UploadPixelBlock call _CreateTexture when HasGPUCopy is false,
// and SetTexture also calls it when the stage's mip policy no longer matches the copy.
// _CreateTexture picks a path by the source's leading word, uploads level 0, builds box-filtered
// mips by policy, and FinishGPUCopy marks the copy ready with its sampler state dirty.
// g_StageTexture lets SetTexture skip rebinding, and each texture's cached sampler values let
// _SetCurrentTextureSettings issue only the glTexParameter calls that changed. FlushTexture drops
// GPU copies but keeps sources and pixels so the next bind rebuilds them, while FreeTexture also
// unlinks and deletes the object.
Texture* Texture::ms_pFirst = nullptr;
Texture* g_pBlankTexture = nullptr;
// A texture whose m_SettingsStamp equals this value skips _SetCurrentTextureSettings entirely, so
// changing it makes every texture reapply its sampler state on its next bind.
int32_t g_TexParamUpdateID = 0;
// When set, SetTexture rebinds even if the stage record already holds the target; callers save and
// restore it around forced binds.
bool g_ForceTextureSet = false;
// Lets FlushTexture also free textures that own a framebuffer, which it otherwise leaves alone.
bool g_bForceSurfaceFlush = false;
int g_TextureScale = 1;
int g_TextureDebugMessages = 0;
// Counts binds of non-null textures made by SetTexture.
int g_TextureSwaps = 0;

namespace {

// The Texture each unit was last bound to through SetTexture, possibly the blank one; null after
// the texture was deleted or freed.
Texture* g_StageTexture[kMaxTextureStages];
// True when a raw bind or a deletion has left GL's binding on that unit out of step with
// g_StageTexture; read through IsStageBindingDirty.
bool g_StageDirty[kMaxTextureStages];
// Mirror of GL's active texture unit, so ActivateUnit can skip redundant glActiveTexture calls; it
// is only correct while every unit change goes through ActivateUnit.
int g_CurrentActiveUnit = 0;

constexpr uint32_t kMagicRAW = 0x20574152u;   // "RAW "
constexpr uint32_t kMagicPNG = 0x474E5089u;   // 0x89 "PNG"
constexpr uint32_t kMagicFIOQ = 0x716F6966u;  // "fioq"
constexpr uint32_t kMagic2ZOQ = 0x716F7A32u;  // "2zoq"
constexpr uint32_t kMagicPVR = 0x21525650u;   // "PVR!" (at byte 44)

// memcpy reads an unaligned 32-bit word in native byte order, which is the order the tag constants
// above are compared in.
uint32_t ReadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Sources shorter than 4 bytes give 0, which matches none of the nonzero tags, so they fall
// through to the unknown-format branch.
uint32_t SourceMagic(const Texture* t) { return t->m_SourceLength >= 4 ? ReadWord(t->m_pSource) : 0; }
// A PVR page: the tag, a size the decoder can take, and all of its compressed data inside the page.
bool SourceIsPVR(const Texture* t) {
  // A 52-byte minimum covers every header word read below, the tag at byte 44 included.
  if (t->m_SourceLength < 52 || ReadWord(t->m_pSource + 44) != kMagicPVR) return false;
  const uint32_t dataOffset = ReadWord(t->m_pSource), height = ReadWord(t->m_pSource + 4);
  const uint32_t width = ReadWord(t->m_pSource + 8), bitsPerPixel = ReadWord(t->m_pSource + 24);
  constexpr uint32_t kLargestSide = 16384;
  // Capping each side at 16384 bounds the size PVRTCDataSize is asked for before it is added to
  // the data offset.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return false;
  const size_t need = static_cast<size_t>(dataOffset) +
                      PVRTCDataSize(bitsPerPixel == 2, static_cast<int>(width), static_cast<int>(height));
  return need <= static_cast<size_t>(t->m_SourceLength);
}

void ActivateUnit(int stage) {
  if (stage != g_CurrentActiveUnit) {
    glActiveTexture(GL_TEXTURE0 + stage);
    g_CurrentActiveUnit = stage;
  }
}

// Binds a GL texture on the current unit behind the stage record's back.
void BindRaw(GLuint name) {
  // Unlike SetTexture, this leaves g_StageTexture unchanged, so the unit is flagged dirty to show
  // its record no longer matches GL.
  glBindTexture(GL_TEXTURE_2D, name);
  g_StageDirty[g_CurrentActiveUnit] = true;
}

GLuint GenAndBind() {
  GLuint name = 0;
  glGenTextures(1, &name);
  BindRaw(name);
  return name;
}

bool WantsMips(const Texture* t, int policy) {
  // eMip_On always wants mips; eMip_OnRequest wants them only for textures flagged
  // kTexFlag_WantsMips; any other policy never does.
  return policy == eMip_On || (policy == eMip_OnRequest && (t->m_Flags & kTexFlag_WantsMips) != 0);
}

// Uploads level 0 from RGBA pixels to the bound texture and builds mips by policy.
void UploadPixels(Texture* t, const uint8_t* pixels, int policy) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->m_Width, t->m_Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // kTexFlag_FromPixels tells SetTexture that this copy could be rebuilt with mips if the policy
  // later becomes eMip_On.
  t->m_Flags |= kTexFlag_FromPixels;
  TextureOpacity_Note(t, pixels);
  // Mips are built from the same level-0 pixels, so `pixels` must still be valid here.
  if (WantsMips(t, policy)) GenerateMips(t, t->m_Width, t->m_Height, 4, pixels);
}

// The GPU copy of a texture with CPU pixels, uploaded from `pixels` (the block itself, or null for
// storage whose rows follow by Graphics::UploadPixelRows).
void CreateFromPixelBlock(Texture* t, const uint8_t* pixels, int policy) {
  dbg_csol->Output("Texture #2 %d,%d\n", t->m_Width, t->m_Height);
  GLErrorCheck("GLError  #1");
  // m_GLTexture is assigned only after GenAndBind has bound the new name, so HasGPUCopy stays
  // false until a name exists.
  const GLuint name = GenAndBind();
  GLErrorCheck("GLError  #2");
  t->m_GLTexture = name;
  GLErrorCheck("GLError  #3");
  // With null pixels, WantsMips must be false for the policy, as with eMip_Never in
  // BeginPixelRows, or GenerateMips would read from null.
  UploadPixels(t, pixels, policy);
  GLErrorCheck("GLError  #4");
}

void DeleteGLObjects(Texture* t) {
  if (t->HasGPUCopy()) {
    glDeleteTextures(1, &t->m_GLTexture);
    t->m_GLTexture = kNoGLName;
    // Stage records that still point at this texture are cleared and dirtied, so SetTexture's
    // same-texture early-out cannot match a deleted GL name.
    for (int s = 0; s < kMaxTextureStages; ++s) {
      if (g_StageTexture[s] == t) {
        g_StageTexture[s] = nullptr;
        g_StageDirty[s] = true;
      }
    }
  }
  // Framebuffer and renderbuffers are deleted independently of the colour texture, so a render
  // target with no colour name still loses them.
  if (t->m_FrameBuffer != kNoGLName) {
    ForgetDepthStencilClear(t->m_FrameBuffer);
    glDeleteFramebuffers(1, &t->m_FrameBuffer);
    t->m_FrameBuffer = kNoGLName;
  }
  if (t->m_DepthBuffer != kNoGLName) {
    glDeleteRenderbuffers(1, &t->m_DepthBuffer);
    t->m_DepthBuffer = kNoGLName;
  }
  if (t->m_StencilBuffer != kNoGLName) {
    glDeleteRenderbuffers(1, &t->m_StencilBuffer);
    t->m_StencilBuffer = kNoGLName;
  }
}

// A source that cannot be decoded: the failure was reported, and the texture's GPU copy becomes
// one transparent texel, so the page draws nothing and is not decoded again at every bind.
void MarkDamaged(Texture* t) {
  static const uint8_t kClear[4] = {0, 0, 0, 0};
  // The flag makes later _CreateTexture calls come straight back here without decoding, and
  // SetTexture never recreates a damaged page for a mip policy.
  t->m_Flags |= kTexFlag_Damaged;
  const GLuint name = GenAndBind();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kClear);
  t->m_GLTexture = name;
}

void LoadTextureFromPNG(Texture* t, int policy) {
  int w = 0, h = 0;
  // Pixels decoded ahead are the ones the reader would give here.
  uint32_t* const ahead = TextureDecodeAhead_Take(t, &w, &h);
  const uint32_t* pixels = ahead != nullptr ? ahead
                                            : ReadPNGFile(t->m_pSource, static_cast<int>(t->m_SourceLength), &w, &h,
                                                          (t->m_Flags & kTexFlag_NoScale) == 0);
  if (pixels == nullptr) {
    dbg_csol->Output("LoadTextureFromPNG :: a PNG error occured\n");
    MarkDamaged(t);
    return;
  }
  // The current unit is reset to the blank texture before the new name is bound, so the stage
  // record does not claim a texture this upload will replace.
  _InvalidateTextureState();
  // Width and height must be set before UploadPixels, which sizes the GL image and any mips from
  // them.
  t->m_Width = w;
  t->m_Height = h;
  const GLuint name = GenAndBind();
  UploadPixels(t, reinterpret_cast<const uint8_t*>(pixels), policy);
  if (ahead != nullptr)
    std::free(ahead);
  else
    FreePNGFile();
  t->m_GLTexture = name;
  t->m_Format = eTexFormat_RGBA8;
}

void LoadTextureFromQOIF(Texture* t, int policy) {
  int w = 0, h = 0;
  uint32_t* pixels = ReadQOIFFile(t->m_pSource, static_cast<int>(t->m_SourceLength), &w, &h, false);
  if (pixels == nullptr) {
    dbg_csol->Output("LoadTextureFromQOIF :: a QOIF error occured\n");
    MarkDamaged(t);
    return;
  }
  _InvalidateTextureState();
  t->m_Width = w;
  t->m_Height = h;
  const GLuint name = GenAndBind();
  UploadPixels(t, reinterpret_cast<const uint8_t*>(pixels), policy);
  // The QOI reader's buffer is handed back by pointer, unlike the PNG reader's FreePNGFile, which
  // takes none.
  FreeQOIFFile(reinterpret_cast<uint8_t*>(pixels));
  t->m_GLTexture = name;
  t->m_Format = eTexFormat_RGBA8;
}

void AllocPixels(Texture* t) {
  // The block holds width*height RGBA texels of 4 bytes each, plus 16 bytes more.
  const size_t bytes = static_cast<size_t>(t->m_Width) * t->m_Height * 4 + 16;
  t->m_pPixelBlock = MemoryManager::Alloc(bytes, __FILE__, __LINE__, false);
  t->m_pPixels = static_cast<uint8_t*>(t->m_pPixelBlock);
}

void PrintTextureMessage(Texture* t, const char* groupFormat, const char* noneFormat) {
  // Level 0 prints nothing; textures with a negative table index are never reported; a texture
  // without a group is reported only at level 2 or higher.
  if (g_TextureDebugMessages == 0 || t->m_TableIndex < 0) return;
  if (const TextureGroupInfo* group = TextureGroupInfo_FindTex(t->m_TableIndex))
    dbg_csol->Output(groupFormat, group->m_pName, t->m_TableIndex, t->m_Width, t->m_Height);
  else if (g_TextureDebugMessages >= 2)
    dbg_csol->Output(noneFormat, t->m_TableIndex, t->m_Width, t->m_Height);
}

// Copies width x height RGBA pixels into the texture's CPU block, clipped to the texture.
void FillPixels(Texture* t, const uint8_t* pixels, int width, int height) {
  if (t->m_pPixels == nullptr || pixels == nullptr) return;
  // When the source is smaller than the texture in either direction, the whole block is zeroed
  // first so uncovered texels are transparent black.
  if (width < t->m_Width || height < t->m_Height)
    std::memset(t->m_pPixels, 0, static_cast<size_t>(t->m_Width) * t->m_Height * 4);
  // Rows step by the source width in the source and by the texture width in the block; e.g. a
  // 48x80 source into a 64x64 texture copies 64 rows of 48 texels after clearing.
  const int rows = std::min(height, t->m_Height);
  const int cols = std::min(width, t->m_Width);
  for (int y = 0; y < rows; ++y)
    std::memcpy(t->m_pPixels + static_cast<size_t>(y) * t->m_Width * 4, pixels + static_cast<size_t>(y) * width * 4,
                static_cast<size_t>(cols) * 4);
}

}  // namespace

Texture* GetStageTexture(int stage) {
  // The unsigned cast turns a negative stage into a large value, so one comparison rejects both
  // ends of the range.
  return static_cast<unsigned>(stage) < kMaxTextureStages ? g_StageTexture[stage] : nullptr;
}
bool IsStageBindingDirty(int stage) {
  return static_cast<unsigned>(stage) < kMaxTextureStages && g_StageDirty[stage];
}

// n & (n - 1) clears the lowest set bit, leaving zero only for a single bit: 64 gives 0, 48 gives
// 32.
bool _IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Returns the smallest power of two that is at least n, capped at MAX_TEXTURE_SIZE: 100 gives 128,
// 0 or less gives 1, and anything above the cap gives the cap.
int GetPOW2Size(int n) {
  for (int p = 1; p <= MAX_TEXTURE_SIZE && p > 0; p <<= 1)
    if (p >= n) return p;
  return MAX_TEXTURE_SIZE;
}

void _SetTextureNPOTFlags(Texture* t) {
  if (!_IsPowerOfTwo(t->m_Width) || !_IsPowerOfTwo(t->m_Height))
    t->m_Flags |= kTexFlag_NPOT;
  else
    t->m_Flags &= ~kTexFlag_NPOT;
}

// Reads only the header of m_pSource to fill width, height and format, without decoding pixels or
// touching GL; unrecognised or unreadable sources get 0x0.
void _SetTextureInfo(Texture* t) {
  const uint8_t* s = t->m_pSource;
  const uint32_t magic = SourceMagic(t);
  if (magic == kMagicRAW && t->m_SourceLength >= 16) {
    t->m_Width = static_cast<int32_t>(ReadWord(s + 4));
    t->m_Height = static_cast<int32_t>(ReadWord(s + 8));
    // A header word of 1 at byte 12 means 16-bit RGBA4 texels; any other value means RGBA8.
    t->m_Format = ReadWord(s + 12) == 1 ? eTexFormat_RGBA4 : eTexFormat_RGBA8;
  } else if (magic == kMagicPNG) {
    int w = 0, h = 0;
    if (ReadPNGFileHeader(s, static_cast<int>(t->m_SourceLength), &w, &h, false)) {
      t->m_Width = w;
      t->m_Height = h;
    } else {
      dbg_csol->Output("getTextureInfo :: a PNG error occured\n");
      t->m_Width = t->m_Height = 0;
    }
    t->m_Format = eTexFormat_RGBA8;
  } else if ((magic == kMagicFIOQ || magic == kMagic2ZOQ) && t->m_SourceLength >= 8) {
    // These two tags store width and height as 16-bit little-endian values at bytes 4 to 7.
    t->m_Width = s[4] | (s[5] << 8);
    t->m_Height = s[6] | (s[7] << 8);
    t->m_Format = eTexFormat_RGBA8;
  } else if (SourceIsPVR(t)) {
    // PVR headers store height at byte 4 and width at byte 8, hence the swapped reads.
    t->m_Width = static_cast<int32_t>(ReadWord(s + 8));
    t->m_Height = static_cast<int32_t>(ReadWord(s + 4));
    t->m_Format = eTexFormat_RGBA8;
  } else {
    t->m_Width = t->m_Height = 0;
  }
}

// Nearest-neighbour scale using 16.16 fixed-point steps; e.g. srcW 4 to dstW 8 gives stepX 0x8000,
// so each source texel is written twice.
void ScaleTexture(int dstW, int dstH, uint32_t* dst, int srcW, int srcH, const uint32_t* src) {
  dbg_csol->Output("ScaleTexture( %d, %d, 0x%X, %d,%d, 0x%X\n", dstW, dstH,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(dst)), srcW, srcH,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(src)));
  if (dstW <= 0 || dstH <= 0) return;
  // The step is floored, so fx >> 16 stays below srcW for every x, and likewise fy >> 16 stays
  // below srcH.
  const uint32_t stepX = static_cast<uint32_t>((static_cast<uint64_t>(srcW) << 16) / dstW);
  const uint32_t stepY = static_cast<uint32_t>((static_cast<uint64_t>(srcH) << 16) / dstH);
  uint32_t fy = 0;
  for (int y = 0; y < dstH; ++y, fy += stepY) {
    const uint32_t* row = src + static_cast<size_t>(fy >> 16) * srcW;
    uint32_t fx = 0;
    for (int x = 0; x < dstW; ++x, fx += stepX) *dst++ = row[fx >> 16];
  }
}

void GenerateMips(Texture* t, int width, int height, int bytesPerPixel, const uint8_t* pixels) {
  (void)bytesPerPixel;  // always 4: RGBA
  if (width > 1 || height > 1) {
    // Level 1 is the largest mip, so two buffers of its size hold every smaller level.
    const size_t scratchBytes = static_cast<size_t>(std::max(1, width / 2)) * std::max(1, height / 2) * 4;
    uint8_t* scratch[2] = {static_cast<uint8_t*>(MemoryManager::Alloc(scratchBytes, __FILE__, __LINE__, false)),
                           static_cast<uint8_t*>(MemoryManager::Alloc(scratchBytes, __FILE__, __LINE__, false))};
    const uint8_t* src = pixels;
    int level = 0;
    // Each level is read from the previous one, so the two scratch buffers alternate as source and
    // destination.
    int which = 0;
    while (width > 1 || height > 1) {
      const int nw = std::max(1, width / 2);
      const int nh = std::max(1, height / 2);
      uint8_t* dst = scratch[which];
      const size_t stride = static_cast<size_t>(width) * 4;
      for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
          uint8_t* out = dst + (static_cast<size_t>(y) * nw + x) * 4;
          for (int c = 0; c < 4; ++c) {
            // A 2x2 box average; once one side has reached 1, only the two texels along the other
            // side are averaged. E.g. 4x2 goes to 2x1, then 1x1.
            if (width > 1 && height > 1) {
              const uint8_t* a = src + (2 * y) * stride + (2 * x) * 4 + c;
              out[c] = static_cast<uint8_t>((a[0] + a[4] + a[stride] + a[stride + 4]) >> 2);
            } else if (width == 1) {
              const uint8_t* a = src + (2 * y) * stride + c;
              out[c] = static_cast<uint8_t>((a[0] + a[stride]) >> 1);
            } else {
              const uint8_t* a = src + (2 * x) * 4 + c;
              out[c] = static_cast<uint8_t>((a[0] + a[4]) >> 1);
            }
          }
        }
      }
      ++level;
      // Each level is uploaded before its buffer is reused as the next source, since the buffer
      // written after that is the other one.
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst);
      src = dst;
      which ^= 1;
      width = nw;
      height = nh;
    }
    MemoryManager::Free(scratch[0]);
    MemoryManager::Free(scratch[1]);
  }
  // Set even for a 1x1 texture, where there are no extra levels, so SetTexture does not keep
  // recreating it under a mip policy.
  t->m_Flags |= kTexFlag_HasMips;
}

void TextureDebugReady(Texture* t) {
  PrintTextureMessage(t, "Texture unpacked - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n",
                      "Texture unpacked - Group: None, Texture ID: %d, Width: %d, Height %d\n");
}

void TextureDebugFlushed(Texture* t) {
  PrintTextureMessage(t, "Texture flushed - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n",
                      "Texture flushed - Group: None, Texture ID: %d, Width: %d, Height %d\n");
}

// The flags, settings and debug message of a GPU copy just made.
static void FinishGPUCopy(Texture* t) {
  // Nothing is marked when the create path left no GL name.
  if (!t->HasGPUCopy()) return;
  if ((t->m_Flags & kTexFlag_Ready) == 0) {
    t->m_Flags |= kTexFlag_Ready;
    TextureDebugReady(t);
  }
  _SetTextureNPOTFlags(t);
  // Dirty makes the next _SetCurrentTextureSettings set every parameter on the new GL object,
  // whose defaults do not match the cached values; the -1 stamp keeps the stamp check from
  // skipping that.
  t->m_SettingsDirty = true;
  t->m_SettingsStamp = -1;
}

void _CreateTexture(Texture* t, bool bindBlank, eMipEnable policy) {
  // bindBlank false is used when the blank texture itself is being created, where rebinding it
  // would call back into this function.
  if (bindBlank) _InvalidateTextureState();
  // Only an upload of RGBA pixels finds the copy opaque; any other kind of copy is taken as not.
  TextureOpacity_Forget(t);
  if (t->m_Flags & kTexFlag_Damaged) {
    MarkDamaged(t);
  } else if (t->m_pSource != nullptr) {
    const uint8_t* s = t->m_pSource;
    const uint32_t magic = SourceMagic(t);
    if (magic == kMagicRAW && t->m_SourceLength >= 16) {
      t->m_Width = static_cast<int32_t>(ReadWord(s + 4));
      t->m_Height = static_cast<int32_t>(ReadWord(s + 8));
      const size_t pixelBytes = static_cast<size_t>(t->m_Width) * t->m_Height;
      const GLuint name = GenAndBind();
      if (ReadWord(s + 12) == 1) {
        t->m_Format = eTexFormat_RGBA4;
        // The 16-bit upload runs only when the source holds 16 header bytes plus 2 bytes per
        // texel; otherwise the name is kept with no image.
        if (16 + pixelBytes * 2 <= t->m_SourceLength)
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->m_Width, t->m_Height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                       s + 16);
      } else {
        t->m_Format = eTexFormat_RGBA8;
        // RGBA8 goes through UploadPixels, so it alone of the RAW cases can get mips and an
        // opacity note.
        if (16 + pixelBytes * 4 <= t->m_SourceLength) UploadPixels(t, s + 16, policy);
      }
      t->m_GLTexture = name;
    } else if (magic == kMagicPNG) {
      dbg_csol->Output("Texture #3 %d,%d\n", t->m_Width, t->m_Height);
      GLErrorCheck("GLError  #5");
      LoadTextureFromPNG(t, policy);
      GLErrorCheck("GLError  #6");
    } else if (magic == kMagicFIOQ || magic == kMagic2ZOQ) {
      dbg_csol->Output("Texture #3-QOI %d,%d\n", t->m_Width, t->m_Height);
      GLErrorCheck("GLError  #5");
      LoadTextureFromQOIF(t, policy);
      GLErrorCheck("GLError  #6");
    } else if (SourceIsPVR(t)) {
      t->m_Width = static_cast<int32_t>(ReadWord(s + 8));
      t->m_Height = static_cast<int32_t>(ReadWord(s + 4));
      t->m_Format = eTexFormat_RGBA8;
      t->m_GLTexture = GenAndBind();
      // The texture is already bound by GenAndBind, so the PVR upload targets it.
      GLUploadPVRTTexture(t->m_Width, t->m_Height, s);
    } else {
      dbg_csol->Output("FAILED: Unknown texture format. %08x\n", magic);
      MarkDamaged(t);
    }
  } else {
    dbg_csol->Output("Texture #1 %d,%d\n", t->m_Width, t->m_Height);
    // No source: CPU pixels become a plain texture, and a texture with neither pixels nor source
    // is taken as a render target and gets storage and an FBO.
    if (t->m_pPixels != nullptr) {
      CreateFromPixelBlock(t, t->m_pPixels, policy);
    } else {
      t->m_GLTexture = GenAndBind();
      AllocateRenderTargetStorage(t->m_Width, t->m_Height);
      _SetupRenderTargetFBO(t, t->m_Width, t->m_Height);
    }
  }
  // Called after every branch, MarkDamaged included, so even a one-texel damaged copy is flagged
  // ready with dirty settings.
  FinishGPUCopy(t);
}

void AllocateRenderTargetStorage(int width, int height) {
  // A sized GL_RGBA8 would pin the storage to R8G8B8A8. Unsized, with BGRA-ordered (absent) data,
  // the driver is free to keep the window's own B8G8R8A8 layout, which makes a frame shown 1:1 a
  // copy of rows rather than a shader pass that swaps channels. Reads, draws and uploads still
  // see RGBA: the layout is the driver's business.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
}

void _CreateTextureIfInvalid(Texture* t, bool bindBlank, eMipEnable policy) {
  // A null texture or one that already has a GPU copy is left untouched.
  if (t != nullptr && !t->HasGPUCopy()) _CreateTexture(t, bindBlank, policy);
}

void _SetCurrentTextureSettings() {
  Texture* t = g_StageTexture[g_CurrentActiveUnit];
  if (t == nullptr) t = g_pBlankTexture;
  // Falls back to the blank texture when the unit's record is empty, and skips textures already
  // updated for the current g_TexParamUpdateID.
  if (t == nullptr || !t->HasGPUCopy() || t->m_SettingsStamp == g_TexParamUpdateID) return;
  const StageSamplerValues& s = g_StageSamplers[g_CurrentActiveUnit];
  const bool all = t->m_SettingsDirty;
  if (all || t->m_MagFilter != s.magFilter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.magFilter == 1 ? GL_LINEAR : GL_NEAREST);
    t->m_MagFilter = s.magFilter;
  }
  if (t->m_Flags & kTexFlag_HasMips) {
    if (all || t->m_MinFilter != s.minFilter || t->m_MipFilter != s.mipFilter) {
      // Min filter values 1 and 2 count as linear; mip filter 0 picks the nearest mip level and
      // any other value blends between levels.
      const bool linearMin = s.minFilter == 1 || s.minFilter == 2;
      GLint filter;
      if (s.mipFilter == 0)
        filter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      else
        filter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      t->m_MinFilter = s.minFilter;
      t->m_MipFilter = s.mipFilter;
    }
    if (g_SupportsLODBias && (all || t->m_LodBias != s.mipBias)) {
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, s.mipBias);
      t->m_LodBias = s.mipBias;
    }
    if (g_SupportsAnisotropy) {
      // Anisotropy is used only for mip filter 2, clamped to the hardware maximum; otherwise it is
      // reset to 1.
      const int aniso = s.mipFilter == 2 ? std::min(s.maxAniso, g_MaxAnisotropy) : 1;
      if (all || t->m_MaxAniso != aniso) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(aniso));
        t->m_MaxAniso = aniso;
      }
    }
    if (g_SupportsLODRange) {
      if (all || t->m_MinLod != s.minMip) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, s.minMip);
        t->m_MinLod = s.minMip;
      }
      if (all || t->m_MaxLod != s.maxMip) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, s.maxMip);
        t->m_MaxLod = s.maxMip;
      }
    }
  } else if (all || t->m_MinFilter != s.minFilter || t->m_MipFilter != -1) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.minFilter == 1 ? GL_LINEAR : GL_NEAREST);
    t->m_MinFilter = s.minFilter;
    t->m_MipFilter = -1;  // the cached min filter is a plain one
  }
  if (all || t->m_WrapU != s.wrapU) {
    // Wrap value 1 clamps to the edge; any other value repeats.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.wrapU == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    t->m_WrapU = s.wrapU;
  }
  if (all || t->m_WrapV != s.wrapV) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.wrapV == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    t->m_WrapV = s.wrapV;
  }
  t->m_SettingsDirty = false;
  t->m_SettingsStamp = g_TexParamUpdateID;
}

void UpdateCurrentTextureSettings(int stage) {
  if (static_cast<unsigned>(stage) >= kMaxTextureStages || !g_GraphicsInitialised) return;
  ActivateUnit(stage);
  // Settings are applied to the texture recorded for the unit, or not at all if none is recorded.
  if (g_StageTexture[stage] != nullptr) _SetCurrentTextureSettings();
}

void SetLastTextureDirty(int stage) {
  if (static_cast<unsigned>(stage) < kMaxTextureStages) g_StageDirty[stage] = true;
}
void SetLastTextureDirty() { SetLastTextureDirty(g_CurrentActiveUnit); }

void _InvalidateTextureState() {
  // The previous force flag is restored afterwards so a caller that already forces binds keeps
  // doing so.
  const bool force = g_ForceTextureSet;
  g_ForceTextureSet = true;
  // Binding null makes SetTexture bind the blank texture on the current unit, even if the record
  // says it is already bound.
  Graphics::SetTexture(g_CurrentActiveUnit, nullptr);
  g_ForceTextureSet = force;
}

void ResetCurrentTextures() {
  const bool force = g_ForceTextureSet;
  g_ForceTextureSet = true;
  for (int s = 0; s < kMaxTextureStages; ++s) {
    Texture* t = g_StageTexture[s];
    // The blank texture is passed as null so SetTexture takes its blank path, which recreates the
    // blank GPU copy if it was flushed.
    Graphics::SetTexture(s, t == g_pBlankTexture ? nullptr : t);
  }
  g_ForceTextureSet = force;
}

void SetupBlankTexture() {
  Texture* blank = Graphics::CreateTexture(16, 16, 0, eTexFlags_None, eTexFormat_RGBA8);
  // 0xFF in every byte makes all 16x16 texels opaque white.
  std::memset(blank->m_pPixels, 0xFF, 16 * 16 * 4);
  // Resident textures survive TextureFlush(false).
  blank->m_Flags |= kTexFlag_Resident;
  // The global is set before the GPU copy is made; CreateTexture above saw it null and so did not
  // rebind the blank texture.
  g_pBlankTexture = blank;
  _CreateTexture(blank, false, eMip_Never);
}

void FreeTextureResources() {
  if (g_pBlankTexture == nullptr) return;
  Texture* blank = g_pBlankTexture;
  // Cleared before freeing, so SetTexture with null does nothing until InitTextureResources
  // creates a new blank texture.
  g_pBlankTexture = nullptr;
  Graphics::FreeTexture(blank);
}

void InitTextureResources() {
  FreeTextureResources();
  SetupBlankTexture();
}

uint8_t* _GetCPUSideTextureData(Texture* t, bool& fromPng, bool& fromQoif) {
  fromPng = fromQoif = false;
  // The CPU pixel block wins over any source; RAW RGBA4 and PVR sources give null because they
  // hold no RGBA8 texels.
  if (t->m_pPixels != nullptr) return t->m_pPixels;
  if (t->m_pSource != nullptr) {
    const uint32_t magic = SourceMagic(t);
    if (magic == kMagicRAW && t->m_SourceLength >= 16)
      return ReadWord(t->m_pSource + 12) == 1 ? nullptr : const_cast<uint8_t*>(t->m_pSource + 16);
    int w = 0, h = 0;
    if (magic == kMagicPNG) {
      // The flags tell the caller which reader's buffer it got; LoadTextureFromPNG and
      // LoadTextureFromQOIF release such buffers with FreePNGFile and FreeQOIFFile.
      fromPng = true;
      return reinterpret_cast<uint8_t*>(ReadPNGFile(t->m_pSource, static_cast<int>(t->m_SourceLength), &w, &h,
                                                    (t->m_Flags & kTexFlag_NoScale) == 0));
    }
    if (magic == kMagicFIOQ || magic == kMagic2ZOQ) {
      fromQoif = true;
      return reinterpret_cast<uint8_t*>(ReadQOIFFile(t->m_pSource, static_cast<int>(t->m_SourceLength), &w, &h, false));
    }
    if (SourceIsPVR(t)) return nullptr;
  }
  dbg_csol->Output("FAILED\n");
  return nullptr;
}

namespace Graphics {

Texture* CreateTexture(int width, int height, int mipLevels, eTextureFlags flags, eTextureFormat format) {
  GLErrorCheck("CreateTexture");
  auto* t = new Texture();
  t->m_Format = format;
  t->m_MipLevels = mipLevels;
  // Every texture, zero-sized ones included, is linked in before any early return, so TextureFlush
  // and FreeTexture can find it.
  t->m_pNext = Texture::ms_pFirst;
  Texture::ms_pFirst = t;
  if (width <= 0 || height <= 0) return t;
  // Without NPOT support both sides are rounded up: a 100x60 request becomes 128x64.
  if (!g_SupportsNPOT) {
    width = GetPOW2Size(width);
    height = GetPOW2Size(height);
  }
  t->m_Width = width;
  t->m_Height = height;
  if (g_pBlankTexture != nullptr) _InvalidateTextureState();
  // Ordinary textures get only a CPU block here; their GPU copy is made later on bind or
  // UploadPixelBlock. Render targets get GL storage and an FBO at once.
  if ((flags & eTexFlags_RenderTarget) == 0) {
    AllocPixels(t);
    return t;
  }
  if (flags & eTexFlags_Depth) t->m_Flags |= kTexFlag_WantsDepth | kTexFlag_WantsDepth2;
  t->m_GLTexture = GenAndBind();
  GLErrorCheck("glGenTextures");
  GLErrorCheck("glBindTexture");
  AllocateRenderTargetStorage(width, height);
  GLErrorCheck("glTexImage2D");
  _SetTextureNPOTFlags(t);
  _SetupRenderTargetFBO(t, width, height);
  return t;
}

Texture* CreateTextureFromFile(const uint8_t* bytes, uint32_t length, ImageInfo* info, eTextureFormat format,
                               bool scalable) {
  auto* t = new Texture();
  t->m_Format = format;
  // The byte pointer is stored, not copied, and _CreateTexture reads it again each time the GPU
  // copy is rebuilt after a flush.
  t->m_pSource = bytes;
  t->m_SourceLength = length;
  if (!scalable) t->m_Flags |= kTexFlag_NoScale;
  t->m_pNext = Texture::ms_pFirst;
  Texture::ms_pFirst = t;
  _SetTextureInfo(t);
  if (info != nullptr) {
    info->m_Width = t->m_Width;
    info->m_Height = t->m_Height;
    // RGBA8 reports 32 bits per pixel; every other format reports 16.
    info->m_BitsPerPixel = t->m_Format == eTexFormat_RGBA8 ? 32 : 16;
    info->m_Reserved = 0;
    info->m_Format = t->m_Format;
  }
  return t;
}

Texture* CreateTextureFromData(const uint8_t* pixels, int width, int height, ImageInfo* info, eTextureFormat format) {
  Texture* t = CreateTexture(width, height, 0, eTexFlags_None, format);
  if (info != nullptr) {
    info->m_Width = t->m_Width;
    info->m_Height = t->m_Height;
    info->m_BitsPerPixel = format == eTexFormat_RGBA8 ? 32 : 16;
    info->m_Reserved = 0;
    info->m_Kind = 6;
    info->m_Mips = -1;
    info->m_Format = format;
  }
  // The original width and height are passed, so if the texture was rounded up, FillPixels copies
  // into the top-left corner and zeroes the rest.
  CopySurface(t, 0, width, height, pixels);
  return t;
}

bool CopySurface(Texture* t, int, int width, int height, const void* pixels) {
  // A null texture counts as success.
  if (t == nullptr) return true;
  FillPixels(t, static_cast<const uint8_t*>(pixels), width, height);
  return UploadPixelBlock(t);
}

bool UploadPixelBlock(Texture* t) {
  if (t == nullptr || !g_GraphicsInitialised) return true;
  // With no GPU copy, FlushTexture clears leftover framebuffer objects and flags before a fresh
  // mip-less copy is made from the block.
  if (!t->HasGPUCopy()) {
    FlushTexture(t);
    _CreateTexture(t, true, eMip_Never);
  } else if (t->m_pPixels != nullptr) {
    // The pixels changed under an existing GPU copy: upload them again so drawing shows them.
    _InvalidateTextureState();
    BindRaw(t->m_GLTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->m_Width, t->m_Height, GL_RGBA, GL_UNSIGNED_BYTE, t->m_pPixels);
    TextureOpacity_Note(t, t->m_pPixels);
    // Mips are rebuilt only if the copy already had them, so they stay in step with the new level
    // 0.
    if (t->m_Flags & kTexFlag_HasMips) GenerateMips(t, t->m_Width, t->m_Height, 4, t->m_pPixels);
  }
  dbg_csol->Output("finished(2)!!\n");
  return true;
}

bool BeginPixelRows(Texture* t) {
  if (t == nullptr || t->m_pPixels == nullptr || !g_GraphicsInitialised) return false;
  FlushTexture(t);
  _InvalidateTextureState();
  dbg_csol->Output("Texture #1 %d,%d\n", t->m_Width, t->m_Height);
  // Allocates level-0 storage without texels; the caller then fills rows with UploadPixelRows.
  CreateFromPixelBlock(t, nullptr, eMip_Never);
  FinishGPUCopy(t);
  dbg_csol->Output("finished(2)!!\n");
  return t->HasGPUCopy();
}

void UploadPixelRows(Texture* t, int y0, int y1) {
  // Rows are the half-open range [y0, y1); e.g. y0 10 and y1 20 on a 256-wide texture upload 10
  // rows starting 10240 bytes into the block.
  if (t == nullptr || t->m_pPixels == nullptr || !t->HasGPUCopy() || y0 < 0 || y1 > t->m_Height || y1 <= y0) return;
  _InvalidateTextureState();
  BindRaw(t->m_GLTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, t->m_Width, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                  t->m_pPixels + static_cast<size_t>(y0) * static_cast<size_t>(t->m_Width) * 4);
}

bool UpdateRegion(Texture* t, int x, int y, int w, int h) {
  if (t == nullptr || t->m_pPixels == nullptr) return false;
  if (!t->HasGPUCopy()) return true;
  int x0 = std::max(0, x), y0 = std::max(0, y);
  // Clipped to the texture: x -5 with w 20 on a 64-wide texture gives x0 0, x1 15, so 15 columns.
  int x1 = std::min(t->m_Width, x + w), y1 = std::min(t->m_Height, y + h);
  if (x1 <= x0 || y1 <= y0) return true;
  const int cw = x1 - x0, ch = y1 - y0;
  TextureOpacity_Forget(t);  // not rescanned for a part: the copy is taken as not opaque
  // With the default unpack row length, glTexSubImage2D reads tightly packed rows, so the clipped
  // rows are gathered into a block of cw*4-byte rows.
  auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(cw) * ch * 4, __FILE__, __LINE__, false));
  for (int row = 0; row < ch; ++row)
    std::memcpy(block + static_cast<size_t>(row) * cw * 4,
                t->m_pPixels + (static_cast<size_t>(y0 + row) * t->m_Width + x0) * 4, static_cast<size_t>(cw) * 4);
  _InvalidateTextureState();
  BindRaw(t->m_GLTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, block);
  MemoryManager::Free(block);
  return true;
}

void SetTexture(int stage, Texture* texture) {
  if (static_cast<unsigned>(stage) >= kMaxTextureStages || !g_UsingGL2) return;
  Texture* target = texture != nullptr ? texture : g_pBlankTexture;
  // The early-out requires a GPU copy, so a flushed texture is rebuilt even though the record
  // still names it.
  if (!g_ForceTextureSet && target != nullptr && g_StageTexture[stage] == target && target->HasGPUCopy()) return;
  if (!g_GraphicsInitialised) return;
  ActivateUnit(stage);
  if (texture != nullptr) {
    // A texture that is also the current render target is not bound for sampling; the stage record
    // is left as it was.
    if (isTextureBoundAsRenderTarget(texture)) {
      dbg_csol->Output("Trying to set texture that is also bound as surface - bailing...\n");
      return;
    }
    const int policy = static_cast<int>(g_States.GetCurrentSamplerState(stage, eSS_MipEnable));
    const uint32_t f = texture->m_Flags;
    // A damaged page keeps its one transparent texel whatever the mip policy.
    const bool recreate = !texture->HasGPUCopy() ||
                          ((f & kTexFlag_Damaged) == 0 &&
                           ((policy == eMip_Off && (f & kTexFlag_HasMips)) ||
                            (policy == eMip_On && (f & kTexFlag_FromPixels) && !(f & kTexFlag_HasMips)) ||
                            (policy == eMip_OnRequest &&
                             ((f & kTexFlag_WantsMips) != 0) != ((f & kTexFlag_HasMips) != 0))));
    if (recreate) {
      FlushTexture(texture);
      _CreateTexture(texture, true, static_cast<eMipEnable>(policy));
      // _CreateTexture may rebind through SetTexture on another unit, so this unit is made active
      // again before binding.
      ActivateUnit(stage);
    }
    ++g_TextureSwaps;
    // A texture without a GPU copy now draws as the blank one.
    GLuint name = texture->HasGPUCopy() ? texture->m_GLTexture
                                        : (g_pBlankTexture != nullptr && g_pBlankTexture->HasGPUCopy()
                                               ? g_pBlankTexture->m_GLTexture
                                               : 0);
    glBindTexture(GL_TEXTURE_2D, name);
    g_StageTexture[stage] = texture;
    g_StageDirty[stage] = false;
    _SetCurrentTextureSettings();
    return;
  }
  Texture* blank = g_pBlankTexture;
  if (blank == nullptr) return;
  // The blank texture is created on demand with no mips and without rebinding, since this path is
  // what would rebind it.
  if (!blank->HasGPUCopy()) _CreateTexture(blank, false, eMip_Never);
  glBindTexture(GL_TEXTURE_2D, blank->m_GLTexture);
  g_StageTexture[stage] = blank;
  g_StageDirty[stage] = false;
  _SetCurrentTextureSettings();
}

void FlushTexture(Texture* t) {
  if (t == nullptr) return;
  // Textures with a framebuffer keep their GPU objects unless g_bForceSurfaceFlush is set.
  if (!g_bForceSurfaceFlush && t->HasFrameBuffer()) return;
  if (t->m_Flags & kTexFlag_Ready) {
    t->m_Flags &= ~kTexFlag_Ready;
    TextureDebugFlushed(t);
  }
  // Mips are cleared with the copy so SetTexture's policy checks see the state of the next copy.
  t->m_Flags &= ~kTexFlag_HasMips;
  DeleteGLObjects(t);
  t->m_SettingsDirty = true;
  t->m_SettingsStamp = -1;
}

void TextureFlush(bool force) {
  for (Texture* t = Texture::ms_pFirst; t != nullptr; t = t->m_pNext)
    if (force || (t->m_Flags & kTexFlag_Resident) == 0) FlushTexture(t);
}

void PrefetchTexture(Texture* t) {
  // The mip policy is taken from stage 0's sampler state, whatever stage the texture is later
  // bound to.
  _CreateTextureIfInvalid(t, true, static_cast<eMipEnable>(g_States.GetCurrentSamplerState(0, eSS_MipEnable)));
}

void FreeTexture(Texture* t) {
  if (t == nullptr) return;
  if (g_pLastTexture == t) g_pLastTexture = nullptr;
  for (int s = 0; s < kMaxTextureStages; ++s) {
    if (g_StageTexture[s] == t) {
      g_StageTexture[s] = nullptr;
      g_StageDirty[s] = true;
    }
  }
  if (t->m_Flags & kTexFlag_Ready) {
    t->m_Flags &= ~kTexFlag_Ready;
    TextureDebugFlushed(t);
  }
  // GL objects are deleted only while graphics is initialised; the CPU block and decode-ahead
  // pixels are released either way.
  if (g_GraphicsInitialised) DeleteGLObjects(t);
  ForgetDepthStencilTarget(t);
  TextureDecodeAhead_Drop(t);
  TextureOpacity_Forget(t);
  MemoryManager::Free(t->m_pPixelBlock);
  t->m_pPixelBlock = nullptr;
  t->m_pPixels = nullptr;
  // A walk over pointers to links, so unlinking the head and an inner node are the same single
  // assignment.
  Texture** link = &Texture::ms_pFirst;
  while (*link != nullptr && *link != t) link = &(*link)->m_pNext;
  assert((*link != nullptr) && "Should have found the texture in this list");
  *link = t->m_pNext;
  delete t;
}

int GetMaxTextureSize() { return MAX_TEXTURE_SIZE; }
// These three do nothing; GPU copies are made on demand by SetTexture, PrefetchTexture and
// UploadPixelBlock.
void PreLoadTexture(Texture*) {}
void SetTexturePriority(Texture*, int) {}
void SetTextureBlending(bool) {}

}  // namespace Graphics
