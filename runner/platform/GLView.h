// The OpenGL view: the one window the game draws into, its context, the splash picture shown while
// the runner starts, the render size with its primary render target, and the frame bracket the
// shell runs around every tick from the splash on (beginRender ... endRender). The GL work of the
// bracket is the rendering back end's (render/ViewPresent.h); this side measures the window, waits
// for the vertical blanks and presents. Main thread only.
#pragma once

class GLRenderTarget;

// Creates the window (hidden until the splash shows it) with its context at width x height, loads
// "splash.png" (the working directory first, then the data file's folder, then the executable's)
// and sets the render size. False when no context could be made; the view then draws nothing. A
// window that exists already becomes the view's at width x height, its context kept.
bool GLView_Create(int width, int height);
// Destroys the splash, the render target, the context and the window.
void GLView_Destroy();

// The context exists (the shell only ends frames while it does).
bool GLView_ContextCreated();

// Frame start: measures the drawable into g_DeviceWidth/g_DeviceHeight, pushes the render-target
// stack, clears once after creation or a size change, and with `splash` clears and draws the splash
// centred with its aspect kept.
void GLView_BeginRender(bool splash);
// Frame end: back to the window's framebuffer, glFinish, then (unless sleep timing paces the
// frames) a wait for g_SyncInterval vertical blanks, then the swap, whether or not flip is set.
void GLView_EndRender(bool flip);

// The render size (window points): a new size makes a new primary render target, measures the
// drawable and the display and asks for a clear; the same size does nothing at all.
void GLView_SetRenderSize(double width, double height);
void GLView_GetRenderSize(double* width, double* height);
// The primary render target of the current render size, made by the first call after a size
// change (null before the context exists).
const GLRenderTarget* GLView_PrimaryRenderTarget();

// The view changed size: the next frame start clears once.
void GLView_Reshape();

// Locks swaps to the display's refresh (1) or not (0).
void setWaitForVBlank(int wait);

// The main window and the view's OpenGL context (opaque handles; null without a window).
void* GetWindow();
void* GetOglContext();

// Replaces the splash picture from a file or from encoded bytes.
void GLView_SetSplashFile(const char* path);
// Whether a splash picture is loaded (a missing or undecodable file loads none).
bool GLView_HasSplash();
void GLView_SetSplashData(const void* bytes, int length);
// Deletes the splash texture.
void FreeSplash();
