// The OpenGL view; see GLView.h.
#include "platform/GLView.h"

#include <sys/stat.h>

#include <string>

#include "core/Console.h"
#include "draw/Window.h"
#include "platform/AppDelegate.h"
#include "platform/DialogOverlay.h"
#include "platform/FrameTimer.h"
#include "platform/GLContext.h"
#include "platform/Screens.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "render/GLRenderTarget.h"
#include "render/Graphics.h"
#include "render/OpenGLUtility.h"
#include "render/ViewPresent.h"
#include "run/CommandLine.h"
#include "run/MainLoop.h"

namespace {

// Holds the one window's view state in the single global g_View and drives it through a fixed
// order. GLView_Create makes the window and context, loads the splash, measures the drawable and
// sets the render size. Each frame then runs GLView_BeginRender and GLView_EndRender.
// GLView_SetRenderSize records the size and throws away the primary render target, and
// GLView_PrimaryRenderTarget rebuilds it lazily at the scaled size. bRequiresClear is raised by
// creation, a size change or GLView_Reshape, and only the next BeginRender consumes it. Every GL
// step first makes the context current, and GL work returns early while no context exists.
struct QZGLView {
  // Set by GLView_Create, GLView_SetRenderSize and GLView_Reshape; GLView_BeginRender passes it on
  // and then lowers it, so exactly one frame clears.
  bool bRequiresClear = false;
  // True when the drawable is wider in pixels than the client size, e.g. client 800 and drawable
  // 1600; the render target is then scaled by g_backingScaleFactor.
  bool bSupportRetina = false;
  bool bContextCreated = false;
  bool bSwapWaits = false;  // swaps wait for the display's vertical blank
  double renderWidth = 0.0, renderHeight = 0.0;
  // Made at its size (the render size, in pixels) when first asked for: frames are drawn straight
  // into the window, so a target made at every size change would only cost two buffers of the
  // view's size each time, twice before the first frame.
  GLRenderTarget* primaryRenderTarget = nullptr;
  // The render size scaled for the backing store; stays 0 until a size is set while a context
  // exists, which keeps GLView_PrimaryRenderTarget returning null.
  double targetWidth = 0.0, targetHeight = 0.0;
  // A loaded splash has a positive width and height, which is what GLView_HasSplash tests.
  _tTexture splash;
} g_View;

bool FileExists(const std::string& path) {
  struct stat st;
  // Only a regular file counts, so a directory named "splash.png" is skipped.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the trailing slash so a file name can be appended, e.g. "/games/x/data.win" gives
// "/games/x/"; a path without a slash gives an empty string, which FindSplash skips.
std::string FolderOf(const char* path) {
  std::string p = path != nullptr ? path : "";
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// "splash.png" as a path first, then as a resource of the bundle: the data file's folder, then
// the executable's.
std::string FindSplash() {
  const char* name = "splash.png";
  if (FileExists(name)) return name;
  for (const std::string& folder : {FolderOf(g_pGameName), FolderOf(Platform_ExecutablePath())})
    if (!folder.empty() && FileExists(folder + name)) return folder + name;
  return std::string();
}

// The drawable in pixels; the client size follows it.
void MeasureDrawable() {
  Platform_GetDrawableSize(&g_DeviceWidth, &g_DeviceHeight);
  // The client size is set to the pixel size, so on a scaled display it no longer matches the
  // window size in points.
  g_ClientWidth = g_DeviceWidth;
  g_ClientHeight = g_DeviceHeight;
}

void ViewFrame(float* width, float* height) {
  int w = 0, h = 0;
  Platform_GetClientSize(&w, &h);
  *width = static_cast<float>(w);
  *height = static_cast<float>(h);
}

}  // namespace

bool GLView_Create(int width, int height) {
  // Before the context exists the size only logs.
  GLView_SetRenderSize(width, height);
  g_WindowWidth = g_ClientWidth = width;
  g_WindowHeight = g_ClientHeight = height;
  g_View.bRequiresClear = true;
  g_View.bContextCreated = false;

  Shell_ProcessCommandLineOnce();
  if (!Platform_CreateGLWindow(g_pBundleID != nullptr ? g_pBundleID : "", width, height, false)) return false;
  Platform_MakeGLContextCurrent();
  GLView_SetSplashFile(FindSplash().c_str());
  int client = 0, clientH = 0;
  Platform_GetClientSize(&client, &clientH);
  MeasureDrawable();
  // Must run before the second GLView_SetRenderSize, which reads this flag to scale the target,
  // e.g. 1024x768 at factor 2 becomes 2048x1536.
  g_View.bSupportRetina = client > 0 && g_DeviceWidth > client;

  GLView_SetRenderSize(width, height);
  g_View.bContextCreated = true;
  g_ViewHasContext = true;
  g_WindowWidth = g_ClientWidth = width;
  g_WindowHeight = g_ClientHeight = height;
  float vw, vh;
  ViewFrame(&vw, &vh);
  // Draws the splash over the whole client area and presents it at once, before the first frame
  // bracket runs.
  QZOpenGLUtility::RenderFullScreen(&g_View.splash, vw, vh);
  ViewPresent_Finish();
  return true;
}

void GLView_Destroy() {
  if (Platform_HasGLContext()) {
    // GL objects can only be deleted with their context current; without a context the texture and
    // target are dropped unfreed.
    Platform_MakeGLContextCurrent();
    FreeSplash();
    delete g_View.primaryRenderTarget;
  }
  // Resets every field, including the deleted target pointer and the sizes, so a later
  // GLView_Create starts from zero.
  g_View = QZGLView{};
  g_ViewHasContext = false;
  Platform_DestroyGLWindow();
}

bool GLView_ContextCreated() { return g_View.bContextCreated; }

void GLView_SetRenderSize(double width, double height) {
  if (!Platform_HasGLContext()) {
    dbg_csol->Output("Nil context detected \n");
    return;
  }
  // Exact comparison: an unchanged size keeps the existing target and asks for no clear.
  if (width == g_View.renderWidth && height == g_View.renderHeight) return;
  g_View.bRequiresClear = true;
  Platform_MakeGLContextCurrent();
  // The old target is deleted now and rebuilt only on the next GLView_PrimaryRenderTarget call.
  delete g_View.primaryRenderTarget;
  g_View.primaryRenderTarget = nullptr;
  g_View.renderWidth = width;
  g_View.renderHeight = height;
  double targetWidth = width, targetHeight = height;
  if (g_View.bSupportRetina) {
    targetWidth *= g_backingScaleFactor;
    targetHeight *= g_backingScaleFactor;
  }
  MeasureDrawable();
  // With no screens known the display size becomes 0x0.
  ScreenRect screen = g_Screens.count() > 0 ? g_Screens.frame(0) : ScreenRect{};
  g_DisplayWidth = static_cast<int>(screen.w);
  g_DisplayHeight = static_cast<int>(screen.h);
  dbg_csol->Output("!!!!########  rendersize=(%f,%f) - displayWidthHeight(%d,%d)\n", targetWidth, targetHeight,
                   g_DeviceWidth, g_DeviceHeight);
  g_View.targetWidth = targetWidth;
  g_View.targetHeight = targetHeight;
}

void GLView_GetRenderSize(double* width, double* height) {
  *width = g_View.renderWidth;
  *height = g_View.renderHeight;
}

const GLRenderTarget* GLView_PrimaryRenderTarget() {
  // Lazy creation: null until a size has been set with a context.
  if (g_View.primaryRenderTarget == nullptr && g_View.targetWidth > 0.0 && Platform_HasGLContext()) {
    Platform_MakeGLContextCurrent();
    g_View.primaryRenderTarget = new GLRenderTarget(g_View.targetWidth, g_View.targetHeight);
  }
  return g_View.primaryRenderTarget;
}

void GLView_BeginRender(bool splash) {
  if (!Platform_HasGLContext()) return;
  Platform_MakeGLContextCurrent();
  MeasureDrawable();
  float vw = 0.0f, vh = 0.0f;
  // The splash is drawn over the client size; without the splash the size stays 0x0 and no picture
  // is passed.
  if (splash) ViewFrame(&vw, &vh);
  ViewPresent_BeginFrame(g_View.bRequiresClear, splash ? &g_View.splash : nullptr, vw, vh);
  g_View.bRequiresClear = false;
}

void GLView_EndRender(bool flip) {
  if (!Platform_HasGLContext()) return;
  int backingWidth = 0, backingHeight = 0;
  // The backing size is read fresh here, while the overlay still uses g_DeviceWidth/Height as
  // measured at frame start.
  Platform_GetDrawableSize(&backingWidth, &backingHeight);
  // A text-input or login panel that is up shows over the game's frame.
  DialogOverlay_Draw(g_DeviceWidth, g_DeviceHeight);
  ViewPresent_EndFrame(flip, backingWidth, backingHeight);
  // With sleep timing the frame pacing is left to the main loop and only the swap remains.
  if (!g_UseSleepTiming) WaitForVBlank(g_SyncInterval);
  Platform_SwapGLWindow();
  // Counts a vertical blank after the swap only when setWaitForVBlank established that swaps
  // really wait.
  if (g_View.bSwapWaits) VSync_SwapWaited();
}

void GLView_Reshape() { g_View.bRequiresClear = true; }

void setWaitForVBlank(int wait) {
  const bool taken = Platform_SetSwapInterval(wait != 0 ? 1 : 0);
  // Only a real display's swap marks a vertical blank the count can follow.
  g_View.bSwapWaits = taken && wait != 0 && Platform_HasRealDisplay();
}

void* GetWindow() { return Platform_WindowHandle(); }
void* GetOglContext() { return Platform_GLContextHandle(); }

void GLView_SetSplashFile(const char* path) {
  if (!Platform_HasGLContext()) return;
  // The old texture is deleted first so a replacement does not keep both.
  QZOpenGLUtility::DeleteTexture(&g_View.splash);
  QZOpenGLUtility::LoadTextureFile(path, &g_View.splash);
}

void GLView_SetSplashData(const void* bytes, int length) {
  if (!Platform_HasGLContext()) return;
  QZOpenGLUtility::DeleteTexture(&g_View.splash);
  QZOpenGLUtility::LoadTextureEncoded(bytes, length, &g_View.splash);
}

bool GLView_HasSplash() { return g_View.splash.width > 0 && g_View.splash.height > 0; }

void FreeSplash() {
  if (Platform_HasGLContext()) QZOpenGLUtility::DeleteTexture(&g_View.splash);
}
