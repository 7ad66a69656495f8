// The window that carries the runner's OpenGL context, as the platform shell sees it: the backend
// in platform/<os>/ creates the one window and its legacy (2.1, compatibility) context and carries
// out the window requests of the shell (size, position, title, full screen, cursor, pointer).
// Everything here runs on the main thread, which owns the context. Without a window every request
// does nothing and every query answers zeros.
#pragma once

// Starts the video layer; false, with the system's reason printed on standard error, when no
// usable video driver exists. Called once before the window is made; later calls answer at once.
bool Platform_InitVideo();
// True when windows appear on a real display (not an off-screen or dummy driver).
bool Platform_HasRealDisplay();
// For a run with a window, after Platform_InitVideo: false, with one line on standard error saying
// so and how to run without a window, when the video layer found no display and fell back to a
// driver without one. A driver named in SDL_VIDEODRIVER is taken as asked for.
bool Platform_HasDisplayForWindow();

// Starts loading the system's OpenGL driver on a thread of its own; nothing when it has started
// before. Most of what a first context costs is the driver's own start (its libraries, a software
// rasteriser's compiler among them, loaded, relocated and initialised, and its screen set up), which
// needs nothing from the game: begun at start-up, it runs while the main thread reads the data file,
// and Platform_CreateGLWindow waits for it and finds the driver ready. It uses no video system
// state, so it may start before Platform_InitVideo; after MemoryManager::Init.
void Platform_PreloadGLDriver();
// Returns once a driver load begun by Platform_PreloadGLDriver has ended (at once when none runs).
// The process must not begin to exit while the load runs: exit destroys the memory manager and the
// driver's own statics that the loading thread is still using. Called at the end of main; an exit
// from elsewhere waits for the load through a handler the preload registers.
void Platform_FinishGLDriverPreload();

// Creates the window and its OpenGL context and makes the context current. The context asks for
// 24-bit colour, 8-bit alpha, 24-bit depth and 8-bit stencil, double-buffered, and is retried
// without depth and stencil when that fails. `visible` false keeps the window hidden until
// Platform_ShowWindow. Returns false, with the reason on the debug console, when no context could
// be made. When the window exists already it is kept with its context (and everything made in it):
// it takes the title and size asked for, is shown when `visible` is set, and its context is made
// current.
bool Platform_CreateGLWindow(const char* title, int width, int height, bool visible);

// Destroys the context and the window; nothing when none exists.
void Platform_DestroyGLWindow();

// True between a successful Platform_CreateGLWindow and Platform_DestroyGLWindow.
bool Platform_HasGLContext();

// Makes the context current on the calling thread again.
void Platform_MakeGLContextCurrent();

// Presents the back buffer.
void Platform_SwapGLWindow();
// Buffer swaps presented since start-up.
unsigned long long Platform_SwapCount();

// Swap interval: 0 presents at once, 1 waits for the vertical blank. True when the driver took it.
bool Platform_SetSwapInterval(int interval);

// Size of the drawable (the back buffer) in pixels, and of the window's client area in points.
void Platform_GetDrawableSize(int* width, int* height);
void Platform_GetClientSize(int* width, int* height);

// The window and the context as opaque handles of the backend (null without a window).
void* Platform_WindowHandle();
void* Platform_GLContextHandle();

// The framebuffer object name that stands for the window (0 for a plain window system buffer).
unsigned int Platform_DefaultFramebuffer();

// Window requests of the shell.
void Platform_ShowWindow();
void Platform_RaiseWindow();
void Platform_SetWindowTitle(const char* title);
void Platform_SetWindowContentSize(int width, int height);
// The smallest content size the window accepts (0 x 0 unless set).
void Platform_GetWindowMinimumSize(int* width, int* height);
void Platform_SetWindowMinimumSize(int width, int height);
// The window frame's top-left corner in desktop coordinates (y down), and the frame's size
// (content plus decorations).
void Platform_GetWindowPosition(int* x, int* y);
void Platform_SetWindowPosition(int x, int y);
void Platform_GetWindowFrameSize(int* width, int* height);
void Platform_SetWindowResizable(bool resizable);
// Full screen is the desktop's own mode, switched at once.
void Platform_SetFullScreen(bool on);
bool Platform_IsFullScreen();
// The index of the screen that holds the window (0 without a window).
int Platform_WindowScreen();
// Hides or shows the system cursor over the window.
void Platform_ShowCursor(bool show);
// Moves the pointer to a position in the window's client area.
void Platform_WarpMouse(int x, int y);
// The window's refresh rate in Hz as the display reports it (0 when it does not say).
int Platform_WindowRefreshRate();

// The context is made by the view before the device opens, so this hook does nothing.
void CreateOpenGLContext();
