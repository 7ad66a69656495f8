// What buffers need of the drawing and rendering layers (surfaces and vertex buffers), which sit
// above this one. Those layers fill the table at start-up; an entry left null answers "no such
// surface" or "no such vertex buffer", so callers never test for null. Main thread only.
#pragma once

#include <cstdint>

struct BufferVertexSource {
  const uint8_t* data;  // the vertex bytes
  int vertexCount;
  int vertexSize;       // bytes per vertex; 0 when the buffer has no vertex format
  bool frozen;
};

struct BufferGraphicsHooks {
  bool (*surfaceExists)(int surface);
  int (*surfaceWidth)(int surface);
  int (*surfaceHeight)(int surface);
  // The surface's pixels as width x height x 4 RGBA bytes, rows as its texture keeps them, in a new
  // memory-manager block the caller frees; null when they cannot be read.
  uint8_t* (*surfaceGrab)(int surface);
  // Uploads width x height x 4 RGBA bytes into the surface.
  void (*surfaceSet)(int surface, const uint8_t* rgba);
  // The vertex buffer of that handle; false when there is none.
  bool (*vertexBuffer)(int handle, BufferVertexSource* out);
};

extern BufferGraphicsHooks g_BufferGraphics;

bool BufferGraphics_SurfaceExists(int surface);
bool BufferGraphics_VertexBuffer(int handle, BufferVertexSource* out);
