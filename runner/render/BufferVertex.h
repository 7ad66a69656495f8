// Vertex buffers made by script code: bytes in a vertex format of VertexFormat.h, written element
// by element, drawn by copying into the vertex batch or, once frozen, from a GL buffer object.
// A frozen buffer keeps its bytes, so a GPU copy lost with the context is rebuilt from them.
// Handles are table indices; a freed slot is reused by the next buffer. Main thread only.
#pragma once

#include <cstdint>

class VertexBuffer;
struct VertexFormat;

struct Buffer_Vertex {
  uint8_t* m_pData = nullptr;   // owned, zero-filled at creation
  uint32_t m_Capacity = 0;
  uint32_t m_WritePos = 0;      // bytes written (the validating writers move it by whole vertices)
  uint32_t m_ElementCursor = 0; // elements of the current vertex written by the fast writers
  uint32_t m_FormatElements = 0;
  uint32_t m_WrittenBits = 0;   // element bits of the current vertex written by the validating writers
  uint32_t m_NumVertices = 0;
  bool m_Frozen = false;
  int32_t m_WriteFormat = -1;   // between begin and end
  int32_t m_Format = -1;        // of the finished contents
  VertexFormat* m_pWriteFormat = nullptr;
  uint32_t m_WriteStride = 0;   // stride of the format being written (kept should it be deleted)
  VertexBuffer* m_pVertexBuffer = nullptr;  // GPU copy of a frozen buffer

  // Grows the bytes (half the capacity plus one vertex) when the next `stride` bytes do not fit.
  void Reserve(uint32_t stride) {
    if (m_Capacity < m_WritePos + stride) Grow(m_Capacity + m_Capacity / 2 + stride);
  }
  void Grow(uint32_t capacity);
};

extern Buffer_Vertex** g_VertexBuffers;
extern int g_VertexBufferCount;

// Null outside the table or for an empty slot.
inline Buffer_Vertex* GetBufferVertex(int index) {
  return index >= 0 && index < g_VertexBufferCount ? g_VertexBuffers[index] : nullptr;
}
// A new buffer of that many zero bytes in the first empty slot; its handle.
int AllocBufferVertex(int bytes);
// Frees the buffer and its GPU copy and empties the slot; false when there is none.
bool FreeBufferVertex(int index);
// Deletes the GPU copy of every frozen buffer (the next submit rebuilds it).
void InvalidateFrozenVBs();
// Frees every buffer and the table.
void FreeAllBufferVertex();
// Moves the contents to a GPU buffer: 0, or -1 when buffer objects are not available.
int FreezeBufferVertex(Buffer_Vertex* buffer);
// Vertices per piece when a buffer too large for the batch is submitted in pieces: as many as the
// batch takes, cut to whole points, lines or triangles; 0 for primitive types that cannot be split.
uint32_t VertexSubmitPieceSize(int type, uint32_t stride);
// Installs the vertex-buffer entry of the byte buffers' graphics hooks.
void BufferVertex_InstallBufferHooks();

// Direct entries for compiled game code. Begin and end check and report as vertex_begin and
// vertex_end do; the writers behave like the fast set: they append in call order and quietly
// ignore a buffer that is missing, frozen or not begun.
void QZKQL_vertex_begin(int buffer, int format);
void QZKQL_vertex_end(int buffer);
void QZKQL_vertex_position(int buffer, float x, float y);
void QZKQL_vertex_position_3d(int buffer, float x, float y, float z);
void QZKQL_vertex_colour(int buffer, int colour, float alpha);
void QZKQL_vertex_argb(int buffer, uint32_t argb);
void QZKQL_vertex_texcoord(int buffer, float u, float v);
void QZKQL_vertex_normal(int buffer, float x, float y, float z);
void QZKQL_vertex_float1(int buffer, float f1);
void QZKQL_vertex_float2(int buffer, float f1, float f2);
void QZKQL_vertex_float3(int buffer, float f1, float f2, float f3);
void QZKQL_vertex_float4(int buffer, float f1, float f2, float f3, float f4);
void QZKQL_vertex_ubyte4(int buffer, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4);
