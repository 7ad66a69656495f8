// The window's frame as the rendering back end sees it: the drawable size that the platform view
// measures, and the OpenGL half of the view's frame bracket. The platform view (above this layer)
// owns the window, measures it, calls these around every frame and presents the back buffer itself.
// Main thread only, with the view's context current.
#pragma once

#include <cstdint>

struct _tTexture;

// Drawable size of the window (the back buffer) and its client size, in pixels. The view writes
// them when it is created, at every size change and at every frame start.
extern int g_DeviceWidth;
extern int g_DeviceHeight;
extern int g_ClientWidth;
extern int g_ClientHeight;
// The platform view made its OpenGL context (the device can open over it).
extern bool g_ViewHasContext;
// The display refresh rate in Hz (60 until the window's display reports one) and the number of
// vertical blanks the shell waits for before flipping (0 until the main loop's frame timing
// chooses it, so the splash frames before the first game frame do not wait).
extern double g_DisplayRefresh;
extern int g_SyncInterval;
// The window is visible (mouse events only then); the platform view sets it.
extern bool g_Visible;
// The shell's half of a device reset (Graphics::GraphicsReset): brings the window's full-screen
// state in line with the runner's flag and re-applies the vertical-blank setting. Set by the shell;
// null (nothing to do) without one.
extern void (*g_pShellGraphicsReset)();

// Frame start: reports a pending GL error ("beginRender 1"), pushes the render-target stack and
// binds the window's framebuffer ("beginRender 2"), sets viewport and scissor to the drawable,
// clears colour and depth when `clear` is set, and, when a splash is given, clears and draws it
// centred with its aspect kept in a view of viewWidth x viewHeight. Blending and depth testing stay
// as the render-state manager last applied them, so the manager's record of the device stays true.
void ViewPresent_BeginFrame(bool clear, const _tTexture* splash, float viewWidth, float viewHeight);

// Frame end: pops the frame's render-target level ("endRender 1"), binds the window's framebuffer
// with no extra attachments and draws into the back buffer ("endRender 2"); when flip is set,
// viewport and scissor go to the backing size with the scissor test off. Ends with glFinish.
void ViewPresent_EndFrame(bool flip, int backingWidth, int backingHeight);

// Clears the window's colour (opaque black) and depth (1.0) buffers.
void ViewPresent_ClearWindow();

// Waits until the GL has finished the commands given so far.
void ViewPresent_Finish();

// The current context's vendor, renderer and version texts ("" when GL gives none).
const char* ViewPresent_GLVendor();
const char* ViewPresent_GLRenderer();
const char* ViewPresent_GLVersion();

// Decodes PVRTC data behind a "PVR!" header and uploads it as RGBA to the bound texture; other
// bytes are left alone. The caller has checked that the data lies inside the bytes it holds.
void GLUploadPVRTTexture(int width, int height, const void* bytes);
