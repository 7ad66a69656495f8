// Render targets: framebuffer objects (with optional depth/stencil renderbuffers) for textures that
// can be drawn into, and a stack of 100 framebuffer bindings so drawing can be redirected into a
// texture and returned to wherever it went before. Up to four colour attachments are bound at once
// (the first is the target's own framebuffer). The platform view pushes one level per frame and
// pops it at the end; surfaces push and pop above it. Main thread only.
#pragma once

#include <cstdint>

struct Texture;

struct RenderBufferStackEntry {
  uint32_t m_FrameBuffer;     // 0 = the default framebuffer
  uint32_t m_Attachments[4];  // GL textures at colour attachments 1-3 (slot 0 stays 0)
  int32_t m_Width;
  int32_t m_Height;
};

constexpr int kRenderBufferStackSize = 100;

extern uint32_t g_CurrentFrameBuffer;
extern int g_CurrFBOWidth, g_CurrFBOHeight;
extern int g_maxColAttachments;
// The platform's framebuffer name for the window; -1 unless the platform view sets it.
extern uint32_t g_defaultFramebuffer;
// 1 while drawing goes to the screen (y flipped for GL), -1 while it goes into a surface.
extern int g_RenderTargetActive;

void initRenderBufferStack();
bool pushRenderBufferStack();
void popRenderBufferStack();
RenderBufferStackEntry topRenderBufferStack();
int countRenderBufferStack();
void bindFBO(int frameBuffer, int width, int height);
void _UpdateActiveDrawBuffers();
void _SetupRenderTargetFBO(Texture* texture, int width, int height);
// Copies a render target's first w x h pixels over the window, its top row to the window's top row:
// the pixels a quad of the target drawn 1:1 over the whole viewport at depth z gives when nothing
// stands between texel and pixel (the built-in shader, white, no blending, alpha test, fog, culling,
// depth or stencil test, every channel written, nothing clipped). The copy moves the pixels without
// running a fragment for each, which is most of what such a quad costs a software rasteriser. False,
// with nothing done, when the window is not the target, w x h is not its size, or the current state
// would make the quad give anything else.
bool CopyTargetToWindow(Texture* source, int w, int h, float z);
// A clear of the whole window (colour, depth 1.0, stencil 0) held back by a caller that knows
// nothing draws into the window before it shows a frame there. A copy over the whole window
// (above) then overwrites every channel of the colour, so only depth and stencil are cleared; any
// other way of showing the frame runs the whole clear first (RunHeldWindowClear).
void HoldWindowClear(uint32_t colour);
// Runs a held window clear, if any, in full; the window must still be the target.
void RunHeldWindowClear();
// Depth and stencil clears of a whole target are owed rather than done until a draw could see
// them. The runner clears them only to depth 1.0 and stencil 0, and only a draw with the depth or
// stencil test on reads or writes those buffers: until such a draw comes on that target they hold
// exactly what the clear would have left, and where none comes (a frame of 2D drawing) the clear's
// pass over the buffers is saved. OweDepthStencilClear records the debt for the bound draw
// framebuffer; false (with nothing owed) when no more can be held, and the caller clears at once.
// Every draw pays a debt of its framebuffer first when it tests depth or stencil
// (GL_DrawArrays). A framebuffer is forgotten (ForgetDepthStencilClear) as it is deleted, so a new
// one under its name starts with nothing owed.
bool OweDepthStencilClear();
void ForgetDepthStencilClear(uint32_t frameBuffer);
// Drops a target's buffers still to be made as the target itself goes, whether or not its GL
// objects are deleted with it (they are not once the graphics device is closed).
void ForgetDepthStencilTarget(const Texture* texture);
// Pays the bound draw framebuffer's owed clear, if any, whatever the tests: for a reader of the
// depth or stencil values themselves (glReadPixels), which the draws never are.
void PayBoundDepthStencilClear();
bool isTextureBoundAsRenderTarget(const Texture* texture);
bool isSurfaceBoundAsTexture(int frameBuffer);
// Every framebuffer bind goes through here; binding -1 first prints where it came from.
void DBG_BIND_FRAMEBUFFER_AT(uint32_t frameBuffer, const char* file, int line);
#define DBG_BIND_FRAMEBUFFER(fb) DBG_BIND_FRAMEBUFFER_AT((fb), __FILE__, __LINE__)
