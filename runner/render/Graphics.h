// Graphics: the runner's rendering device, a set of static operations over the one OpenGL 2.1
// context that the platform layer creates. Textures (Texture.cpp), the vertex batch
// (VertexBatch.cpp), render targets (RenderTarget.cpp), render-state translation
// (RenderStateTranslation.cpp) and the device itself (GraphicsDevice.cpp) each implement part of it.
// Everything runs on the main thread, which owns the context. GL errors are printed, never fatal.
#pragma once

#include <cstdint>

#include "render/RenderStates.h"
#include "render/Texture.h"

class CDS_Map;

// Primitive types of the batch.
enum ePrimType : int {
  ePrim_PointList = 1,
  ePrim_LineList = 2,
  ePrim_LineStrip = 3,
  ePrim_TriangleList = 4,
  ePrim_TriangleStrip = 5,
  ePrim_TriangleFan = 6,
};

// The device's current matrices, in this order also the shader's matrix array.
enum eMatrix : int {
  eMatrix_View = 0,
  eMatrix_Projection = 1,
  eMatrix_World = 2,
  eMatrix_WorldView = 3,
  eMatrix_WorldViewProjection = 4,
  eMatrix_MAX = 5
};

enum eClearFlags : int { eClear_Colour = 1, eClear_DepthStencil = 2 };

// Built-in vertex formats, named by their byte size. Custom formats carry bit 0x1000000.
enum : int { kVertexFormat_PosColour = 16, kVertexFormat_PosColourTex = 24, kVertexFormat_PosNormColourTex = 36 };
constexpr int kCustomVertexFormatBit = 0x1000000;

class VertexBuffer;
struct ImageInfo;

namespace Graphics {

// --- Textures -------------------------------------------------------------------------------
// An empty texture (CPU pixels, GPU copy made at first bind) or a render target (GPU storage and a
// framebuffer, no CPU pixels). A zero size gives a record with no storage.
Texture* CreateTexture(int width, int height, int mipLevels, eTextureFlags flags, eTextureFormat format);
// A texture over undecoded image bytes (which must outlive it); only the header is read.
Texture* CreateTextureFromFile(const uint8_t* bytes, uint32_t length, ImageInfo* info, eTextureFormat format,
                               bool scalable);
// A texture filled from 8-bit RGBA pixels; its GPU copy is made at once.
Texture* CreateTextureFromData(const uint8_t* pixels, int width, int height, ImageInfo* info, eTextureFormat format);
// Fills an existing texture's CPU pixels (re-uploading a GPU copy that exists); always true.
bool CopySurface(Texture* texture, int unused, int width, int height, const void* pixels);
// Re-uploads a rectangle of the CPU pixels; false without CPU pixels.
bool UpdateRegion(Texture* texture, int x, int y, int w, int h);
// Binds a texture (null = the blank texture) on stage 0-7, creating its GPU copy as needed.
void SetTexture(int stage, Texture* texture);
// Discards a GPU copy (render targets only while g_bForceSurfaceFlush is on).
void FlushTexture(Texture* texture);
// Discards the GPU copy of every texture; unless forced, resident ones are kept.
void TextureFlush(bool force);
// Creates the GPU copy now, under stage 0's mip policy.
void PrefetchTexture(Texture* texture);
// Deletes GL objects, CPU pixels and the record.
void FreeTexture(Texture* texture);
int GetMaxTextureSize();
void PreLoadTexture(Texture* texture);
void SetTexturePriority(Texture* texture, int priority);
void SetTextureBlending(bool enable);

// --- Vertex batch ---------------------------------------------------------------------------
// Room for count vertices of a primitive type, texture and format in the batch; write them at the
// returned address. A change of any of them, or a pending state or shader change, submits first.
void* AllocVerts(ePrimType prim, Texture* texture, int format, int count);
// Gives back the last count vertices handed out.
void FreeVerts(int count);
// Submits the open batch, then applies the pending render states and shader.
void Flush();
void DrawArrayEx(ePrimType prim, int count, void* vertices, int format);
// Draws count vertices of a GL buffer object (after submitting the batch).
void DrawArrayFromVB(ePrimType prim, int count, int unused, int format, Texture* texture, VertexBuffer* vb);
// Forgets the batch without drawing.
void ResetVBuffers();
bool IsSupportedNativePrimtype(ePrimType prim);
int GetMaxDynamicVertexCount();
int GetMaxDynamicVertexSpace();
void AddVertexBuffer();
void VBLinkLast();
void VBUnLast();
void FindVBSpace();
int FVFSize(int format);
int GetFVF(int format);

// --- Render targets -------------------------------------------------------------------------
bool SaveRenderTarget();
bool SetRenderTarget(int index, Texture* texture);
bool RestoreRenderTarget();

// --- Device ---------------------------------------------------------------------------------
// Opens the device over the context the platform view made; options bit 3 interpolate pixels,
// bit 4 keep the aspect ratio.
bool OpenWindow(void* view, int width, int height, int options);
void Init();
bool GraphicsReset();
bool ShadersSupported();
void SceneBegin();
void SceneEnd();
bool Flip();
bool CheckDoFrameFirst();
// Takes the device's pending error code: 0 for none, and 0 before the device is initialised.
uint32_t TakeError();
// Viewport and scissor in window coordinates (y down); flipped for GL while drawing to the screen.
void SetViewPort(int x, int y, int w, int h);
void GetMatrix(eMatrix which, float* out);
void SetMatrix(eMatrix which, const float* m);
void SetMatrices(const float* world, const float* view, const float* projection);
void Clear(uint32_t colour, float depth, int stencil, eClearFlags flags);
void SetVSync(bool sync);
int FogType();

// Pixel transfers (new MemoryManager blocks of RGBA; the caller frees them; null on error).
uint32_t* GrabScreenRect(int, int, int x, int y, int* w, int* h);
uint32_t* Texture_GrabRect(Texture* texture, int x, int y, int w, int h);
uint32_t* Surface_GrabRect(Texture* texture, int x, int y, int w, int h);
void Surface_SetRect(const void* pixels, Texture* texture, int x, int y, int w, int h);
void SurfaceCopy(Texture* dest, int dx, int dy, Texture* src, int sx, int sy, int w, int h);
void DrawQuad(Texture* texture, float left, float top, float right, float bottom, float uMin, float vMin, float uMax,
              float vMax, uint32_t colour);

// --- Render and sampler states (translation to GL) --------------------------------------------
void SetRenderState(eRenderState state, uint32_t value);
void SetRenderStateEx(int state, uint32_t value);
void SetSamplerState(int stage, eSamplerState state, uint32_t value);
void SetSamplerStateEx(int stage, int state, uint32_t value);
void PushRenderStates();
void PopRenderStates();
void ResetBlends();

}  // namespace Graphics

// Hooks of the performance overlay, which lives above this layer: Init runs init, every
// SceneBegin runs beginFrame once the scene is open, every SceneEnd runs endFrame before the final
// submission. Set by the drawing layer; null entries are skipped.
struct GraphicsFrameHooks {
  void (*init)() = nullptr;
  void (*beginFrame)() = nullptr;
  void (*endFrame)() = nullptr;
};
extern GraphicsFrameHooks g_GraphicsFrameHooks;

// Device state shared across the back end.
extern bool g_GraphicsInitialised;
extern bool g_UsingGL2;
extern int MAX_TEXTURE_SIZE;
// Capabilities read by GetOpenGLInfo (start values stand on a desktop context).
extern bool g_SupportsNPOT, g_Supports24BitDepth, g_SupportsPackedDepthStencil, g_SupportsDepthStencilAttachment,
    g_SupportsStencil8, g_SupportsLODRange, g_SupportsLODBias, g_SupportsAnisotropy, g_SupportsVBOs;
extern int g_MaxAnisotropy;
// Incremented on every matrix change; shaders compare it with their last upload.
extern int32_t g_MatrixSetID;
// The five current matrices (row-major, row vectors), eMatrix order.
extern float m_CurrentMatrix[eMatrix_MAX][16];
extern bool g_fFlip;
// The vertical-sync interval the game chose: the least number of vertical blanks per flip (1 at start).
extern int g_Sync;
extern bool g_InterpolatePixels;
extern bool g_KeepAspectRatio;
extern bool g_bManualClear;
extern int g_ClearCount;

void InitOGLResources();
void InvalidateOGLResources();
void DeleteOGLResources();
void FINALIZE_Graphics_Display();
// The display size in pixels as the platform keeps it in g_DisplayWidth / g_DisplayHeight; 0 while
// the platform has not reported one (callers then apply no display limit).
extern int g_DisplayWidth, g_DisplayHeight;
int Graphics_DisplayWidth();
int Graphics_DisplayHeight();
void GetOpenGLInfo();
bool CheckGLVersion(int major, int minor);
bool HasExtension(const char* list, const char* name);
// Adds the current context's "GL_VERSION", "GL_VENDOR", "GL_RENDERER", "GL_EXTENSIONS" and
// "GL_SHADING_LANGUAGE_VERSION" texts ("" when GL gives none) and "GL_MAX_TEXTURE_SIZE" (a number;
// 1024 when the query fails) to the map. Keys already in the map keep their values.
void AddGraphicsInfo(CDS_Map* map);
