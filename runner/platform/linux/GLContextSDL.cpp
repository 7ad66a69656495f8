// The window and its OpenGL context over SDL2 (GLContext.h). Under SDL's "offscreen" video driver
// the context lives in no visible window (Mesa's software renderer, no display server needed).
#include <SDL.h>

#include <cstdio>
#include <cstring>
#if defined(QZ_SANITIZE)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

#include "core/Console.h"
#include "platform/GLContext.h"
#include "platform/linux/GLDriverPreload.h"

namespace {
SDL_Window* g_pWindow = nullptr;
SDL_GLContext g_Context = nullptr;
bool g_DepthAndStencil = true;  // the context's buffers have them (the first try succeeded)
bool g_VideoInitialised = false;
unsigned long long g_Swaps = 0;

void SetAttributes(bool depthAndStencil) {
  SDL_GL_ResetAttributes();
  // No profile is requested, so the context is the legacy (compatibility) one: GL 2.1 and up.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthAndStencil ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depthAndStencil ? 8 : 0);
}

#if defined(QZ_SANITIZE)
// In the sanitizer build every library loaded once the context exists (the GL driver among them)
// stays loaded to the end. SDL unloads the driver with the last window, and LeakSanitizer could
// then neither scan nor name the memory the driver keeps in its own tables.
void KeepLoadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* list) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(list)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

bool TryCreate(const char* title, int width, int height, Uint32 flags, bool depthAndStencil) {
  SetAttributes(depthAndStencil);
  g_pWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (g_pWindow == nullptr) return false;
  g_Context = SDL_GL_CreateContext(g_pWindow);
  if (g_Context != nullptr) {
    g_DepthAndStencil = depthAndStencil;
    return true;
  }
  SDL_DestroyWindow(g_pWindow);
  g_pWindow = nullptr;
  return false;
}

// SDL's offscreen driver draws a window into a surface made once at the window's first size: a
// later size reaches the window, and SDL reports the drawable at it, but the surface keeps its
// first size, so whatever is drawn or read outside it is lost. There the window is made again at
// its new size and the context moved onto it, which keeps the context and everything made in it.
void FollowSizeWithSurface() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") != 0) return;
  if (SDL_GetWindowFlags(g_pWindow) & SDL_WINDOW_FULLSCREEN) return;
  constexpr Uint32 kKept = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN |
                           SDL_WINDOW_RESIZABLE;
  int x = 0, y = 0, width = 0, height = 0, minWidth = 0, minHeight = 0;
  SDL_GetWindowPosition(g_pWindow, &x, &y);
  SDL_GetWindowSize(g_pWindow, &width, &height);
  SDL_GetWindowMinimumSize(g_pWindow, &minWidth, &minHeight);
  // The new surface is chosen from the attributes the context was made with.
  SetAttributes(g_DepthAndStencil);
  SDL_Window* window =
      SDL_CreateWindow(SDL_GetWindowTitle(g_pWindow), x, y, width, height, SDL_GetWindowFlags(g_pWindow) & kKept);
  if (window == nullptr) return;
  if (SDL_GL_MakeCurrent(window, g_Context) != 0) {
    SDL_DestroyWindow(window);
    SDL_GL_MakeCurrent(g_pWindow, g_Context);
    return;
  }
  if (minWidth > 0 || minHeight > 0) SDL_SetWindowMinimumSize(window, minWidth, minHeight);
  SDL_DestroyWindow(g_pWindow);
  g_pWindow = window;
}

void ResizeWindow(int width, int height) {
  int oldWidth = 0, oldHeight = 0, newWidth = 0, newHeight = 0;
  SDL_GetWindowSize(g_pWindow, &oldWidth, &oldHeight);
  SDL_SetWindowSize(g_pWindow, width, height);
  SDL_GetWindowSize(g_pWindow, &newWidth, &newHeight);
  if (newWidth != oldWidth || newHeight != oldHeight) FollowSizeWithSurface();
}
}  // namespace

bool Platform_InitVideo() {
  if (g_VideoInitialised) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "Could not initialise video: %s\n", SDL_GetError());
    return false;
  }
  g_VideoInitialised = true;
  return true;
}

bool Platform_HasRealDisplay() {
  const char* driver = g_VideoInitialised ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
         std::strcmp(driver, "evdev") != 0;
}

bool Platform_HasDisplayForWindow() {
  const char* named = SDL_getenv("SDL_VIDEODRIVER");
  if (Platform_HasRealDisplay() || (named != nullptr && named[0] != '\0')) return true;
  std::fprintf(stderr,
               "No display found (none could be opened through DISPLAY or WAYLAND_DISPLAY): run with -headless to "
               "run without a window, or set SDL_VIDEODRIVER=offscreen to draw without a visible one.\n");
  return false;
}

bool Platform_CreateGLWindow(const char* title, int width, int height, bool visible) {
  if (g_Context != nullptr) {
    Platform_SetWindowTitle(title);
    Platform_SetWindowContentSize(width, height);
    if (visible) SDL_ShowWindow(g_pWindow);
    SDL_GL_MakeCurrent(g_pWindow, g_Context);
    return true;
  }
  if (!Platform_InitVideo()) return false;
  GLDriverPreload_Wait();
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (!TryCreate(title, width, height, flags, true) && !TryCreate(title, width, height, flags, false)) {
    dbg_csol->Output("Could not create an OpenGL context: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(g_pWindow, g_Context);
#if defined(QZ_SANITIZE)
  KeepLoadedLibraries();
#endif
  return true;
}

void Platform_DestroyGLWindow() {
  if (g_Context != nullptr) SDL_GL_DeleteContext(g_Context);
  if (g_pWindow != nullptr) SDL_DestroyWindow(g_pWindow);
  g_Context = nullptr;
  g_pWindow = nullptr;
}

bool Platform_HasGLContext() { return g_Context != nullptr; }

void Platform_MakeGLContextCurrent() {
  if (g_Context != nullptr) SDL_GL_MakeCurrent(g_pWindow, g_Context);
}

void Platform_SwapGLWindow() {
  if (g_pWindow == nullptr) return;
  SDL_GL_SwapWindow(g_pWindow);
  ++g_Swaps;
}

unsigned long long Platform_SwapCount() { return g_Swaps; }

bool Platform_SetSwapInterval(int interval) { return g_Context != nullptr && SDL_GL_SetSwapInterval(interval) == 0; }

void Platform_GetDrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (g_pWindow != nullptr) SDL_GL_GetDrawableSize(g_pWindow, width, height);
}

void Platform_GetClientSize(int* width, int* height) {
  *width = *height = 0;
  if (g_pWindow != nullptr) SDL_GetWindowSize(g_pWindow, width, height);
}

void* Platform_WindowHandle() { return g_pWindow; }
void* Platform_GLContextHandle() { return g_Context; }

unsigned int Platform_DefaultFramebuffer() { return 0; }

void Platform_ShowWindow() {
  if (g_pWindow != nullptr) SDL_ShowWindow(g_pWindow);
}

void Platform_RaiseWindow() {
  if (g_pWindow != nullptr && (SDL_GetWindowFlags(g_pWindow) & SDL_WINDOW_SHOWN)) SDL_RaiseWindow(g_pWindow);
}

void Platform_SetWindowTitle(const char* title) {
  if (g_pWindow != nullptr) SDL_SetWindowTitle(g_pWindow, title != nullptr ? title : "");
}

void Platform_SetWindowContentSize(int width, int height) {
  if (g_pWindow != nullptr && width > 0 && height > 0) ResizeWindow(width, height);
}

void Platform_GetWindowMinimumSize(int* width, int* height) {
  *width = *height = 0;
  if (g_pWindow != nullptr) SDL_GetWindowMinimumSize(g_pWindow, width, height);
}

void Platform_SetWindowMinimumSize(int width, int height) {
  if (g_pWindow != nullptr) SDL_SetWindowMinimumSize(g_pWindow, width, height);
}

void Platform_GetWindowPosition(int* x, int* y) {
  *x = *y = 0;
  if (g_pWindow == nullptr) return;
  int top = 0, left = 0;
  SDL_GetWindowPosition(g_pWindow, x, y);
  // SDL places the client area; the frame starts at its decorations.
  if (SDL_GetWindowBordersSize(g_pWindow, &top, &left, nullptr, nullptr) == 0) {
    *x -= left;
    *y -= top;
  }
}

void Platform_SetWindowPosition(int x, int y) {
  if (g_pWindow == nullptr) return;
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(g_pWindow, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  SDL_SetWindowPosition(g_pWindow, x + left, y + top);
}

void Platform_GetWindowFrameSize(int* width, int* height) {
  *width = *height = 0;
  if (g_pWindow == nullptr) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowSize(g_pWindow, width, height);
  if (SDL_GetWindowBordersSize(g_pWindow, &top, &left, &bottom, &right) == 0) {
    *width += left + right;
    *height += top + bottom;
  }
}

void Platform_SetWindowResizable(bool resizable) {
  if (g_pWindow != nullptr) SDL_SetWindowResizable(g_pWindow, resizable ? SDL_TRUE : SDL_FALSE);
}

void Platform_SetFullScreen(bool on) {
  if (g_pWindow != nullptr) SDL_SetWindowFullscreen(g_pWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Platform_IsFullScreen() {
  return g_pWindow != nullptr && (SDL_GetWindowFlags(g_pWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

int Platform_WindowScreen() {
  int index = g_pWindow != nullptr ? SDL_GetWindowDisplayIndex(g_pWindow) : 0;
  return index > 0 ? index : 0;
}

void Platform_ShowCursor(bool show) {
  if (g_VideoInitialised) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void Platform_WarpMouse(int x, int y) {
  if (g_pWindow != nullptr) SDL_WarpMouseInWindow(g_pWindow, x, y);
}

int Platform_WindowRefreshRate() {
  SDL_DisplayMode mode;
  if (g_pWindow == nullptr || SDL_GetWindowDisplayMode(g_pWindow, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void CreateOpenGLContext() {}
