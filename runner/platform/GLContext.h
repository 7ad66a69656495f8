// The window that carries the runner's OpenGL context, as the rest of the runner sees it.
// One window and one legacy (2.1, compatibility) context exist at a time; the backend in
// platform/<os>/ creates them. Everything here runs on the main thread, which owns the context.
#pragma once

// Creates the window and its OpenGL context and makes the context current. The context asks for
// 24-bit colour, 8-bit alpha, 24-bit depth and 8-bit stencil, double-buffered, and is retried
// without depth and stencil when that fails. `visible` false keeps the window hidden (tests and
// headless runs; under a display-less video driver there is never anything to see).
// Returns false, with the reason on the debug console, when no context could be made.
bool Platform_CreateGLWindow(const char* title, int width, int height, bool visible);

// Destroys the context and the window; nothing when none exists.
void Platform_DestroyGLWindow();

// True between a successful Platform_CreateGLWindow and Platform_DestroyGLWindow.
bool Platform_HasGLContext();

// Makes the context current on the calling thread again.
void Platform_MakeGLContextCurrent();

// Presents the back buffer.
void Platform_SwapGLWindow();

// Swap interval: 0 presents at once, 1 waits for the vertical blank. Ignored without a context.
void Platform_SetSwapInterval(int interval);

// Size of the drawable (the back buffer) in pixels, and of the window's client area in points.
void Platform_GetDrawableSize(int* width, int* height);
void Platform_GetClientSize(int* width, int* height);

// The framebuffer object name that stands for the window (0 for a plain window system buffer).
unsigned int Platform_DefaultFramebuffer();

// The context is made by the view before the device opens, so this hook does nothing.
void CreateOpenGLContext();
