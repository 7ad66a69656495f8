// The vertex batch's state and the GL buffer objects behind frozen vertex buffers. The operations
// are Graphics::AllocVerts / FreeVerts / Flush (Graphics.h); this header exposes the batch's
// statistics and memory to the frame code and to tests.
#pragma once

#include <cstdint>

#include "render/Graphics.h"

// Vertex memory (grows by powers of two, never shrinks) and its size in bytes.
extern uint8_t* SrcVerts;
extern int g_sizeSrcVerts;
extern int g_maxSrcVerts;
// The open batch: -1 = none.
extern int g_LastPrimType;
extern Texture* g_pLastTexture;
extern int g_LastVertexFormat;
extern int g_LastVertexSize;
extern int g_CurrentVertexCount;
extern int g_LastBatchStart;
// The texture stage the batch binds its texture on.
extern int g_DefaultTextureStage;
// Statistics.
extern int g_MaxVertCount;
extern int g_numVertexBatches;
extern int g_TrianglesDrawn;

// Fills the pending degenerate vertices that join the last strip to the one before it.
void JoinToPreviousStrip();
// One draw call of count vertices in a format (memory address, or offset into the bound buffer).
void _DrawArray(ePrimType prim, int count, const void* vertices, int format);
// Bytes per vertex of a format id; unregistered custom ids print a message and give 1.
int VertexSizeOfFormat(int format);

// A GL buffer object holding vertices of one format.
class VertexBuffer {
 public:
  VertexBuffer() = default;
  ~VertexBuffer();
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  // Stores format, vertex size, count and flags; makes a new GL buffer name. Returns whether buffer
  // objects are supported.
  bool Init(int format, int vertexCount, int flags);
  // Uploads bytes (GL_STATIC_DRAW, or GL_STREAM_DRAW with flag 0x2).
  void UpdateFromBuffer(const void* data, int bytes);
  bool IsValid() const;
  void Lock() {}
  void Unlock() {}

  int32_t m_Flags = 0;                 // 0x2: contents change often
  uint32_t* m_pBufferName = nullptr;   // owned holder of the GL buffer name; null when none
  int32_t m_Format = 0;
  int32_t m_VertexSize = 0;
  int32_t m_VertexCount = 0;
  int32_t m_Reserved = 0;
};

void FreeAllVertexData();
