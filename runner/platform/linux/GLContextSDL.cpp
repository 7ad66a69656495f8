// The window and its OpenGL context over SDL2 (GLContext.h). Under SDL's "offscreen" video driver
// the context lives in no visible window (Mesa's software renderer, no display server needed).
#include <SDL.h>

#include "core/Console.h"
#include "platform/GLContext.h"

namespace {
SDL_Window* g_pWindow = nullptr;
SDL_GLContext g_Context = nullptr;
bool g_VideoInitialised = false;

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

bool TryCreate(const char* title, int width, int height, Uint32 flags, bool depthAndStencil) {
  SetAttributes(depthAndStencil);
  g_pWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (g_pWindow == nullptr) return false;
  g_Context = SDL_GL_CreateContext(g_pWindow);
  if (g_Context != nullptr) return true;
  SDL_DestroyWindow(g_pWindow);
  g_pWindow = nullptr;
  return false;
}
}  // namespace

bool Platform_CreateGLWindow(const char* title, int width, int height, bool visible) {
  if (g_Context != nullptr) return true;
  if (!g_VideoInitialised) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      dbg_csol->Output("Could not initialise video: %s\n", SDL_GetError());
      return false;
    }
    g_VideoInitialised = true;
  }
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (!TryCreate(title, width, height, flags, true) && !TryCreate(title, width, height, flags, false)) {
    dbg_csol->Output("Could not create an OpenGL context: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(g_pWindow, g_Context);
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
  if (g_pWindow != nullptr) SDL_GL_SwapWindow(g_pWindow);
}

void Platform_SetSwapInterval(int interval) {
  if (g_Context != nullptr) SDL_GL_SetSwapInterval(interval);
}

void Platform_GetDrawableSize(int* width, int* height) {
  *width = *height = 0;
  if (g_pWindow != nullptr) SDL_GL_GetDrawableSize(g_pWindow, width, height);
}

void Platform_GetClientSize(int* width, int* height) {
  *width = *height = 0;
  if (g_pWindow != nullptr) SDL_GetWindowSize(g_pWindow, width, height);
}

unsigned int Platform_DefaultFramebuffer() { return 0; }

void CreateOpenGLContext() {}
