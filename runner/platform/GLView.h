// The OpenGL view: the window's drawable size as the runner sees it, and the frame bracket that
// the frame loop runs around each frame (bind the window, draw, present). Built over the window
// and context of GLContext.h. Main thread only.
#pragma once

// Drawable size of the window (the back buffer) and its client size, in pixels; refreshed at every
// GLView_BeginRender.
extern int g_DeviceWidth;
extern int g_DeviceHeight;
extern int g_ClientWidth;
extern int g_ClientHeight;

// Frame start: measures the drawable, pushes the render-target stack and binds the window's
// framebuffer, sets viewport and scissor to the whole drawable, and clears it once after creation.
void GLView_BeginRender();
// Frame end: drops the frame's render-target level, binds the window with no extra attachments and
// presents the back buffer (the swap happens whether or not flip is set).
void GLView_EndRender(bool flip);

// Uploads PVRTC data behind a "PVR!" header to the bound texture; other bytes are left alone.
// (No PVRTC decoder exists yet, so nothing is uploaded.)
void GLUploadPVRTTexture(int width, int height, const void* bytes);
