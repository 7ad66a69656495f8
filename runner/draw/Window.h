// The window settings the drawing layer tracks: the window and drawing-region sizes, the client
// offset, the full-screen flag, the size limits the game set, the cursor kind and the caption.
// The platform shell writes most of them (window creation, resizes, full screen); the window
// built-ins read and set them. Main thread only.
#pragma once

extern int g_WindowWidth;        // the window's content size
extern int g_WindowHeight;
extern int g_WindowClientX;      // client offset inside the window (0 here)
extern int g_WindowClientY;
extern int wind_regionwidth;     // the drawing region
extern int wind_regionheight;
extern void* g_pMainWindow;      // the runner's own window object (none: the shell owns the window)
extern bool wind_fullscreen;     // the runner believes the window is in full screen
extern int g_WindowMinWidth;     // size limits the game set; -1 until set
extern int g_WindowMaxWidth;
extern int g_WindowMinHeight;
extern int g_WindowMaxHeight;
extern int gMainWindowCursor;    // the cursor kind; -1 shows no cursor
extern char* g_pWindowCaption;   // owned copy of the caption, null until set
