// Textures: the runner's record of one OpenGL 2D texture (size, format, flags, CPU pixels or the
// undecoded image bytes it was made from, its GPU copy and, for render targets, a framebuffer and
// renderbuffers). Textures made from image bytes decode and upload at their first bind; the GPU
// copy can be discarded at any time and is rebuilt from the source or the CPU pixels at the next
// bind. Every record lives in one list headed by Texture::ms_pFirst. Main thread only.
#pragma once

#include <cstdint>

#include "render/RenderStates.h"

// Pixel formats. Storage is 8-bit RGBA except eTexFormat_RGBA4 ("RAW " images of format 1).
enum eTextureFormat : int {
  eTexFormat_RGBA8 = 6,
  eTexFormat_RGBA4 = 11,
  eTexFormat_Surface12 = 12,
  eTexFormat_Surface13 = 13,
};

// Creation flags of Graphics::CreateTexture.
enum eTextureFlags : int {
  eTexFlags_None = 0,
  eTexFlags_RenderTarget = 0x2,
  eTexFlags_Depth = 0x4,  // render targets only
  eTexFlags_Unused8 = 0x8,
};

// Texture::m_Flags bits.
enum : uint32_t {
  kTexFlag_WantsDepth = 0x01,   // with kTexFlag_WantsDepth2: attach depth to the framebuffer
  kTexFlag_NoScale = 0x02,      // never halved by the global texture scale
  kTexFlag_NPOT = 0x04,         // a dimension is not a power of two (or is 0)
  kTexFlag_WantsDepth2 = 0x08,
  kTexFlag_WantsMips = 0x10,    // the on-request mip policy makes mips for it
  kTexFlag_HasMips = 0x20,      // the GPU copy carries a full mip chain
  kTexFlag_FromPixels = 0x40,   // the GPU copy was uploaded from image pixels
  kTexFlag_Ready = 0x80,        // the GPU copy exists and its unpacked message was issued
  kTexFlag_Resident = 0x100,    // a non-forced flush of all textures skips it
  kTexFlag_Damaged = 0x200,     // the source cannot be decoded: reported once, drawn as nothing
  kTexFlag_Opaque = 0x400,      // every texel of the GPU copy has alpha 255 (found when uploaded)
};

struct Texture {
  int32_t m_Format = eTexFormat_RGBA8;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_MipLevels = 0;
  int32_t m_TableIndex = -1;
  uint32_t m_Flags = 0;
  uint32_t m_GLTexture = 0xFFFFFFFFu;
  uint32_t m_FrameBuffer = 0xFFFFFFFFu;
  uint32_t m_DepthBuffer = 0xFFFFFFFFu;
  uint32_t m_StencilBuffer = 0xFFFFFFFFu;
  // Sampler values last applied to the GL texture; -1 = not yet.
  int32_t m_MagFilter = -1, m_MinFilter = -1, m_MipFilter = -1, m_WrapU = -1, m_WrapV = -1;
  float m_MinLod = -1.0f, m_MaxLod = -1.0f, m_LodBias = -1.0f;
  int32_t m_MaxAniso = -1;
  bool m_SettingsDirty = true;
  int32_t m_SettingsStamp = -1;
  // CPU pixels: width x height x 4 bytes (+16 slack), RGBA rows top-down; owned.
  void* m_pPixelBlock = nullptr;
  uint8_t* m_pPixels = nullptr;
  // Undecoded image bytes; not owned (data file, resource disk or the caller's buffer).
  const uint8_t* m_pSource = nullptr;
  uint32_t m_SourceLength = 0;
  // Where the GPU copy is opaque when it is not throughout: one bit per texel, set for alpha 255,
  // rows of (width + 7) / 8 bytes; owned, null when unknown (see TextureOpacity.h).
  uint8_t* m_pOpaqueBits = nullptr;
  // The last rectangle asked about and whether it is opaque: a draw repeated every frame asks once.
  uint64_t m_OpaqueKey = ~0ull;
  bool m_OpaqueAnswer = false;
  Texture* m_pNext = nullptr;

  bool HasGPUCopy() const { return m_GLTexture != 0xFFFFFFFFu; }
  bool HasFrameBuffer() const { return m_FrameBuffer != 0xFFFFFFFFu; }

  static Texture* ms_pFirst;
};

// Image description filled by the texture constructors.
struct ImageInfo {
  int32_t m_Width;
  int32_t m_Height;
  int32_t m_BitsPerPixel;  // 32 for format 6, else 16
  int32_t m_Reserved;      // 0
  int32_t m_Kind;          // 6 for textures filled from memory
  int32_t m_Mips;          // -1 for textures filled from memory
  int32_t m_Format;
};

// The blank texture: 16 x 16 opaque white, no mips; bound for "no texture".
extern Texture* g_pBlankTexture;
// Counts sampler changes; a texture whose stamp equals it has its parameters applied.
extern int32_t g_TexParamUpdateID;
// Re-bind even when the stage already records the texture.
extern bool g_ForceTextureSet;
// Discard render targets' GPU copies too (while GL resources are invalidated or shut down).
extern bool g_bForceSurfaceFlush;
// Texture scale (1 = none); decoders halve scalable images accordingly.
extern int g_TextureScale;
// 0 off, 1 messages for textures in a texture group, 2 or more for all textures.
extern int g_TextureDebugMessages;
// Real binds since start.
extern int g_TextureSwaps;

// The texture recorded on a stage (null when none), and whether the unit's GL binding may no longer
// match that record.
Texture* GetStageTexture(int stage);
bool IsStageBindingDirty(int stage);

// Frees and rebuilds the blank texture / frees it.
void InitTextureResources();
void FreeTextureResources();
void SetupBlankTexture();
// Binds the blank texture on the current unit (scene start).
void _InvalidateTextureState();
// Re-binds the recorded texture of every stage with the force switch on.
void ResetCurrentTextures();
// Marks a stage's binding dirty (stages 0-7; the current unit without an argument).
void SetLastTextureDirty(int stage);
void SetLastTextureDirty();

// Builds the GPU copy from the source bytes, the CPU pixels or as render-target storage.
void _CreateTexture(Texture* texture, bool bindBlank, eMipEnable policy);
// Level 0 of the bound texture as 8-bit RGBA storage to draw into, its pixels undefined; the driver
// picks the channel order that copies fastest to the window.
void AllocateRenderTargetStorage(int width, int height);
// Creates the GPU copy when it is missing.
void _CreateTextureIfInvalid(Texture* texture, bool bindBlank, eMipEnable policy);
// Applies the current unit's sampler values to the texture recorded on it.
void _SetCurrentTextureSettings();
// Makes the stage's unit active and applies its sampler values if something is bound.
void UpdateCurrentTextureSettings(int stage);
// CPU-side RGBA pixels without touching the GPU; see Texture.cpp for who frees what.
uint8_t* _GetCPUSideTextureData(Texture* texture, bool& fromPng, bool& fromQoif);
// Builds and uploads the mip chain below level 0 from RGBA pixels; sets kTexFlag_HasMips.
void GenerateMips(Texture* texture, int width, int height, int bytesPerPixel, const uint8_t* pixels);

void TextureDebugReady(Texture* texture);
void TextureDebugFlushed(Texture* texture);

bool _IsPowerOfTwo(int n);
int GetPOW2Size(int n);
void _SetTextureNPOTFlags(Texture* texture);
// Size and format from the source bytes' header.
void _SetTextureInfo(Texture* texture);
// Nearest-neighbour resize in 16.16 fixed point.
void ScaleTexture(int dstW, int dstH, uint32_t* dst, int srcW, int srcH, const uint32_t* src);

namespace Graphics {
// The texture's CPU pixel block was written in place: its GPU copy is made, or updated, from it.
bool UploadPixelBlock(Texture* texture);
// The texture's GPU copy made now with storage only, for the CPU pixel block to follow in bands of
// rows by UploadPixelRows as they are written; false (nothing made) without CPU pixels or graphics.
bool BeginPixelRows(Texture* texture);
// Uploads rows [y0, y1) of the CPU pixel block to the GPU copy made by BeginPixelRows.
void UploadPixelRows(Texture* texture, int y0, int y1);
}  // namespace Graphics

// Sampler values per texture stage, as the render-state translation stored them; applied to the
// texture bound on the stage (_SetCurrentTextureSettings).
struct StageSamplerValues {
  int32_t magFilter = 1;  // 1 linear, else nearest
  int32_t minFilter = 1;
  int32_t mipFilter = 1;  // 0 point, 1 linear, 2 anisotropic
  int32_t wrapU = 1;      // 1 clamp, else repeat
  int32_t wrapV = 1;
  float minMip = 0.0f;
  float maxMip = 16.0f;
  float mipBias = 0.0f;
  int32_t maxAniso = 1;
};
extern StageSamplerValues g_StageSamplers[kMaxTextureStages];
