// The vertex buffer table and freezing; see BufferVertex.h.
#include "render/BufferVertex.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "data/BufferGraphics.h"
#include "render/VertexBatch.h"
#include "render/VertexFormat.h"

// Table of buffers indexed by handle; a null entry is a free slot that AllocBufferVertex hands out
// again.
Buffer_Vertex** g_VertexBuffers = nullptr;
int g_VertexBufferCount = 0;

// Reallocates to the new capacity and zeroes only the added tail, so unwritten space reads as
// zero. Example: Reserve at capacity 64 with a 24-byte stride asks for 64 + 32 + 24 = 120, and
// bytes 64-119 are cleared.
void Buffer_Vertex::Grow(uint32_t capacity) {
  m_pData = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pData, capacity, __FILE__, __LINE__, false));
  std::memset(m_pData + m_Capacity, 0, capacity - m_Capacity);
  m_Capacity = capacity;
}

// Takes the first null slot. When every slot is used, the table grows to 32 entries, then doubles
// (32 full gives 64, and slot 32 is returned). New entries are nulled so the scan sees them as
// free.
int AllocBufferVertex(int bytes) {
  int slot = 0;
  while (slot < g_VertexBufferCount && g_VertexBuffers[slot] != nullptr) ++slot;
  if (slot == g_VertexBufferCount) {
    const int count = g_VertexBufferCount < 32 ? 32 : g_VertexBufferCount * 2;
    g_VertexBuffers = static_cast<Buffer_Vertex**>(
        MemoryManager::ReAlloc(g_VertexBuffers, sizeof(Buffer_Vertex*) * count, __FILE__, __LINE__, false));
    for (int i = g_VertexBufferCount; i < count; ++i) g_VertexBuffers[i] = nullptr;
    g_VertexBufferCount = count;
  }
  auto* buffer = new Buffer_Vertex();
  // A size of zero or less leaves the buffer with no bytes; the first Reserve allocates them.
  if (bytes > 0) buffer->Grow(static_cast<uint32_t>(bytes));
  g_VertexBuffers[slot] = buffer;
  return slot;
}

// Frees the bytes, the GPU copy and the record, then nulls the slot so the handle can be reused.
bool FreeBufferVertex(int index) {
  Buffer_Vertex* buffer = GetBufferVertex(index);
  if (buffer == nullptr) return false;
  MemoryManager::Free(buffer->m_pData);
  delete buffer->m_pVertexBuffer;
  delete buffer;
  g_VertexBuffers[index] = nullptr;
  return true;
}

// Only frozen buffers are touched. Their bytes and frozen flag stay, so the GPU copy can be
// rebuilt from them.
void InvalidateFrozenVBs() {
  for (int i = 0; i < g_VertexBufferCount; ++i) {
    Buffer_Vertex* buffer = g_VertexBuffers[i];
    if (buffer == nullptr || !buffer->m_Frozen) continue;
    delete buffer->m_pVertexBuffer;
    buffer->m_pVertexBuffer = nullptr;
  }
}

void FreeAllBufferVertex() {
  // Empty slots just make FreeBufferVertex return false, so every index can be passed.
  for (int i = 0; i < g_VertexBufferCount; ++i) FreeBufferVertex(i);
  MemoryManager::Free(g_VertexBuffers);
  g_VertexBuffers = nullptr;
  g_VertexBufferCount = 0;
}

// Sized by vertex count and filled with the m_WritePos bytes written. If Init fails, the buffer is
// marked unfrozen so it is drawn by copying into the batch.
int FreezeBufferVertex(Buffer_Vertex* buffer) {
  auto* gpu = new VertexBuffer();
  if (!gpu->Init(buffer->m_Format, static_cast<int>(buffer->m_NumVertices), 0)) {
    delete gpu;
    buffer->m_Frozen = false;
    return -1;
  }
  gpu->UpdateFromBuffer(buffer->m_pData, static_cast<int>(buffer->m_WritePos));
  delete buffer->m_pVertexBuffer;
  buffer->m_pVertexBuffer = gpu;
  buffer->m_Frozen = true;
  return 0;
}

namespace {

// Describes the buffer for the byte-buffer graphics hooks. The vertex size is 0 when its format id
// no longer resolves.
bool VertexSource(int handle, BufferVertexSource* out) {
  const Buffer_Vertex* buffer = GetBufferVertex(handle);
  if (buffer == nullptr) return false;
  const VertexFormat* format = GetVertexFormat(buffer->m_Format);
  out->data = buffer->m_pData;
  out->vertexCount = static_cast<int>(buffer->m_NumVertices);
  out->vertexSize = format != nullptr ? static_cast<int>(format->m_Stride) : 0;
  out->frozen = buffer->m_Frozen;
  return true;
}

}  // namespace

void BufferVertex_InstallBufferHooks() { g_BufferGraphics.vertexBuffer = VertexSource; }
