// The in-process game world (GameWorld.h) with drawing: a hidden 1366 x 768 window carrying an
// OpenGL 2.1 context (Mesa through SDL's offscreen driver under ctest) and the graphics device
// opened over it, so the data file's texture pages upload when first drawn and its shaders build
// (shader 0 is the palette shader). Frames are drawn by the runner's own step, or by a test's
// direct draws inside a frame bracket, and read back as pixels. One per process.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kGameGLWidth = 1366;
constexpr int kGameGLHeight = 768;

// Opens the window and the device, once per process; false, with the reason in `why`, when no
// context can be made. Either before or after GameWorld_Start: the pages and shaders the world
// loaded without a device are made when first needed.
bool GameGL_Open(const char** why);

// One step of the runner (DoAStep) as one frame of the window: the room's drawing included. The
// frame's pixels stay readable until the next frame begins. Returns the GL draw calls it made.
uint64_t GameGL_StepFrame();

// A frame for a test's own draws: the window cleared to opaque black, a 2D view of the whole
// window (x right, y down, one unit a pixel), no shader. End it before reading pixels.
void GameGL_BeginFrame();
// Submits what is batched and closes the frame; returns the GL draw calls made since it began.
uint64_t GameGL_EndFrame();

// The colour word (0xAABBGGRR) of a window pixel of the last frame, y down; and a w x h
// rectangle of them, row after row.
uint32_t GameGL_Pixel(int x, int y);
std::vector<uint32_t> GameGL_Pixels(int x, int y, int w, int h);

// Writes the window's pixels of the last frame to a binary PPM image (for looking at a failure).
bool GameGL_SaveImage(const char* path);

// The first GL error pending (0 when none), clearing it.
unsigned GameGL_Error();

// 0xAABBGGRR from bytes.
constexpr uint32_t GameGL_RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return r | (g << 8) | (b << 16) | (a << 24);
}
