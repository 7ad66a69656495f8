// The vertex batch: one growable vertex buffer that every immediate drawer writes into, submitted
// with one glDrawArrays per run of same primitive type, texture, format and states. Triangle strips
// are joined across requests with degenerate vertices. Also the GL buffer objects behind frozen
// vertex buffers. See Graphics.h and VertexBatch.h.
#include "render/VertexBatch.h"

#include <cassert>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "render/BuiltinShaders.h"
#include "render/GL.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/VertexFormat.h"

// One buffer shared by every batch. g_maxSrcVerts is g_sizeSrcVerts divided by the current vertex
// size, and it is recomputed whenever the format changes or the buffer grows.
uint8_t* SrcVerts = nullptr;
int g_sizeSrcVerts = 0;
int g_maxSrcVerts = 0;
// Flush draws and counts a batch only while this is 0 or more.
int g_LastPrimType = -1;
Texture* g_pLastTexture = nullptr;
int g_LastVertexFormat = 0;
// Starts at 1 so the divisions by vertex size in Graphics::AllocVerts never divide by zero before
// a format is set.
int g_LastVertexSize = 1;
int g_CurrentVertexCount = 0;
// The index of the first degenerate slot reserved in front of the newest triangle strip. 0 means
// no join is pending.
int g_LastBatchStart = 0;
int g_DefaultTextureStage = 0;
int g_MaxVertCount = 0;
int g_numVertexBatches = 0;
int g_TrianglesDrawn = 0;

namespace {

// Batches larger than this do not make Graphics::AllocVerts grow the buffer ahead of time.
constexpr int kMaxDynamicVertexCount = 16384;
constexpr int kMaxDynamicVertexSpace = 0x90000;

void FlushErrorCheck(const char* format) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) dbg_csol->Output(format, error);
}

// Every other primitive type, including ePrim_TriangleList, is drawn as GL_TRIANGLES.
GLenum GLModeOf(int prim) {
  switch (prim) {
    case ePrim_PointList: return GL_POINTS;
    case ePrim_LineList: return GL_LINES;
    case ePrim_LineStrip: return GL_LINE_STRIP;
    case ePrim_TriangleStrip: return GL_TRIANGLE_STRIP;
    case ePrim_TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Rounds up, so 1000 gives 1024, 1024 stays 1024, and 0 gives 1.
size_t NextPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Plain integer arithmetic, so a null base yields the offset itself. DrawArrayFromVB relies on
// this when attributes are offsets into the bound buffer.
const void* At(const void* base, int offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset));
}

// A negative location means the shader lacks that attribute, so it is left unbound.
void Attrib(int location, int components, GLenum type, bool normalised, int stride, const void* pointer) {
  if (location < 0) return;
  glVertexAttribPointer(static_cast<GLuint>(location), components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                        pointer);
}

// Usages 1 to 4 map to the shader's built-in attribute locations. Any other usage gives -1, which
// Attrib skips.
int RoleAttrib(const GLSLShader* shader, int usage) {
  switch (usage) {
    case 1: return shader->m_PositionAttrib;
    case 2: return shader->m_ColourAttrib;
    case 3: return shader->m_NormalAttrib;
    case 4: return shader->m_TexCoordAttrib;
    default: return -1;
  }
}

// Chooses one of three pairings. A shader with no declared attributes binds elements by role. A
// shader with usage tables binds each attribute to the first element with the same usage and usage
// index. Otherwise attributes and elements are paired by position, up to the shorter list. A
// format without a native description binds nothing.
void BindCustomAttributes(const GLSLShader* shader, const VertexFormat* vf, const void* base) {
  const int stride = static_cast<int>(vf->m_Stride);
  if (vf->m_pNative == nullptr) return;
  if (shader->m_NumAttribs == 0) {
    for (int i = 0; i < vf->m_NumElements; ++i) {
      const VertexElement& e = vf->m_pElements[i];
      const NativeVertexElement& n = vf->m_pNative[i];
      Attrib(RoleAttrib(shader, e.m_Usage), n.m_Components, static_cast<GLenum>(n.m_GLType), n.m_Normalised, stride,
             At(base, e.m_Offset));
    }
    return;
  }
  if (shader->m_pAttribUsage != nullptr && shader->m_pAttribUsageIndex != nullptr) {
    for (int a = 0; a < shader->m_NumAttribs; ++a) {
      for (int i = 0; i < vf->m_NumElements; ++i) {
        if (static_cast<uint32_t>(vf->m_pElements[i].m_Usage) == shader->m_pAttribUsage[a] &&
            vf->m_pNative[i].m_UsageIndex == shader->m_pAttribUsageIndex[a]) {
          const NativeVertexElement& n = vf->m_pNative[i];
          Attrib(shader->m_pAttribLocations[a], n.m_Components, static_cast<GLenum>(n.m_GLType), n.m_Normalised,
                 stride, At(base, vf->m_pElements[i].m_Offset));
          break;
        }
      }
    }
    return;
  }
  const int count = shader->m_NumAttribs < vf->m_NumElements ? shader->m_NumAttribs : vf->m_NumElements;
  for (int i = 0; i < count; ++i) {
    const NativeVertexElement& n = vf->m_pNative[i];
    Attrib(shader->m_pAttribLocations[i], n.m_Components, static_cast<GLenum>(n.m_GLType), n.m_Normalised, stride,
           At(base, vf->m_pElements[i].m_Offset));
  }
}

}  // namespace

// A built-in format id is its own vertex size in bytes.
int VertexSizeOfFormat(int format) {
  if ((format & kCustomVertexFormatBit) == 0) return format;
  if (const VertexFormat* vf = GetVertexFormat(format)) return static_cast<int>(vf->m_Stride);
  dbg_csol->Output("Invalid vertex format: 0x%x\n", format);
  return 1;
}

// Must run after the new strip's vertices are written, because it copies from them. Slot s takes
// the previous strip's last vertex. With s even, two slots were reserved and slot s+1 takes the
// new first vertex s+2. With s odd, three slots were reserved and slots s+1 and s+2 both take
// vertex s+3. For example, a 4-vertex strip followed by a new one gives v3 v3 v6 v6. The new strip
// always starts at an even index, so its triangles keep their winding.
void JoinToPreviousStrip() {
  const int s = g_LastBatchStart;
  if (s <= 0) return;
  const size_t v = static_cast<size_t>(g_LastVertexSize);
  uint8_t* verts = SrcVerts;
  std::memcpy(verts + s * v, verts + (s - 1) * v, v);
  if ((s & 1) == 0) {
    std::memcpy(verts + (s + 1) * v, verts + (s + 2) * v, v);
  } else {
    std::memcpy(verts + (s + 1) * v, verts + (s + 3) * v, v);
    std::memcpy(verts + (s + 2) * v, verts + (s + 3) * v, v);
  }
  g_LastBatchStart = 0;
}

// g_TrianglesDrawn adds the vertex count for point and triangle primitives, but not for lines.
// Without GL2 or an active shader nothing is drawn, though the counter still grows.
void _DrawArray(ePrimType prim, int count, const void* vertices, int format) {
  const GLenum mode = GLModeOf(prim);
  if (prim == ePrim_PointList || prim == ePrim_TriangleList || prim == ePrim_TriangleStrip || prim == ePrim_TriangleFan)
    g_TrianglesDrawn += count;
  if (!g_UsingGL2) return;
  GLSLShader* shader = StartShaderBlock(format);
  if (shader == nullptr) return;
  switch (format) {
    case kVertexFormat_PosColour:
      Attrib(shader->m_PositionAttrib, 3, GL_FLOAT, false, 16, At(vertices, 0));
      Attrib(shader->m_ColourAttrib, 4, GL_UNSIGNED_BYTE, true, 16, At(vertices, 12));
      break;
    case kVertexFormat_PosColourTex:
      Attrib(shader->m_PositionAttrib, 3, GL_FLOAT, false, 24, At(vertices, 0));
      Attrib(shader->m_ColourAttrib, 4, GL_UNSIGNED_BYTE, true, 24, At(vertices, 12));
      Attrib(shader->m_TexCoordAttrib, 2, GL_FLOAT, false, 24, At(vertices, 16));
      break;
    default:
      if (format & kCustomVertexFormatBit) {
        // An unregistered custom format binds no attributes.
        if (const VertexFormat* vf = GetVertexFormat(format)) BindCustomAttributes(shader, vf, vertices);
      } else {
        // The default layout puts the position at 0, the normal at 12, the colour at 24 and the
        // texture coordinates at 28, so the id must be at least 36.
        const int stride = format;
        Attrib(shader->m_PositionAttrib, 3, GL_FLOAT, false, stride, At(vertices, 0));
        Attrib(shader->m_NormalAttrib, 3, GL_FLOAT, false, stride, At(vertices, 12));
        Attrib(shader->m_ColourAttrib, 4, GL_UNSIGNED_BYTE, true, stride, At(vertices, 24));
        Attrib(shader->m_TexCoordAttrib, 2, GL_FLOAT, false, stride, At(vertices, 28));
      }
      break;
  }
  // Re-sets each stage marked dirty, with g_ForceTextureSet raised and then restored. The blank
  // texture is passed as null.
  for (int stage = 0; stage < shader->m_NumSamplers && stage < kMaxTextureStages; ++stage) {
    if (IsStageBindingDirty(stage)) {
      Texture* recorded = GetStageTexture(stage);
      const bool force = g_ForceTextureSet;
      g_ForceTextureSet = true;
      Graphics::SetTexture(stage, recorded == g_pBlankTexture ? nullptr : recorded);
      g_ForceTextureSet = force;
    }
  }
  GL_DrawArrays(mode, 0, count);
  EndShaderBlock();
}

namespace Graphics {

// The batch is flushed whenever the key changes (primitive, texture, format), on any dirty render
// state or shader, or when there is no room. Line strips and fans are never joined, so each
// request for them flushes. Three slots are always kept free for strip joining.
void* AllocVerts(ePrimType prim, Texture* texture, int format, int count) {
  // A user shader change that was only recorded (shader_reset) takes effect before these vertices.
  if (g_ShaderDirty) FlushShader();
  int sizing = g_CurrentVertexCount;
  if (prim != g_LastPrimType || texture != g_pLastTexture || format != g_LastVertexFormat ||
      prim == ePrim_LineStrip || prim == ePrim_TriangleFan || g_CurrentVertexCount + count > g_maxSrcVerts - 3 ||
      g_States.AnyDirty() != 0 || g_ShaderDirtyM) {
    const int before = g_CurrentVertexCount;
    Flush();
    g_LastPrimType = prim;
    g_pLastTexture = texture;
    g_LastVertexFormat = format;
    g_LastVertexSize = VertexSizeOfFormat(format);
    g_maxSrcVerts = g_sizeSrcVerts / g_LastVertexSize;
    // Grow ahead for a batch as large as the one just submitted when that batch ended for want of
    // room. The test and the size include the three slots kept free for strip joining; without them
    // a buffer whose batches end within three vertices of its size never grows.
    sizing = (before + count > g_maxSrcVerts - 3 && before <= kMaxDynamicVertexCount) ? before + 3 : 0;
  }
  if (g_LastBatchStart > 0) JoinToPreviousStrip();
  int skipped = 0;
  // An even count reserves 2 slots and an odd count reserves 3. For example, at count 5 the slots
  // are 5, 6 and 7, and the new strip starts at 8.
  if (prim == ePrim_TriangleStrip && g_CurrentVertexCount > 0) {
    g_LastBatchStart = g_CurrentVertexCount;
    skipped = (g_CurrentVertexCount & 1) == 0 ? 2 : 3;
    g_CurrentVertexCount += skipped;
  }
  // Without a flush, sizing is the count before the reserved slots, so need reaches the end of the
  // new vertices.
  const size_t need = static_cast<size_t>(sizing + skipped + count) * g_LastVertexSize;
  if (need > static_cast<size_t>(g_sizeSrcVerts)) {
    const size_t size = NextPowerOfTwo(need);
    SrcVerts = static_cast<uint8_t*>(MemoryManager::ReAlloc(SrcVerts, size, __FILE__, __LINE__, false));
    g_sizeSrcVerts = static_cast<int>(size);
    g_maxSrcVerts = g_sizeSrcVerts / g_LastVertexSize;
  }
  void* out = SrcVerts + static_cast<size_t>(g_CurrentVertexCount) * g_LastVertexSize;
  g_CurrentVertexCount += count;
  return out;
}

// Only moves the count back. It returns the unused tail of the latest allocation.
void FreeVerts(int count) {
  assert((g_CurrentVertexCount - count) >= 0 && "(g_CurrentVertexCount-_FreeCount)>=0");
  g_CurrentVertexCount -= count;
}

// Render states and the shader are committed even when no batch is open.
void Flush() {
  if (g_LastPrimType >= 0) {
    if (g_CurrentVertexCount > g_MaxVertCount) g_MaxVertCount = g_CurrentVertexCount;
    JoinToPreviousStrip();
    FlushErrorCheck("OpenGL Error: Graphics::Flush(1): 0x%04X\n");
    // The texture is bound even for an empty batch.
    SetTexture(g_DefaultTextureStage, g_pLastTexture);
    FlushErrorCheck("OpenGL Error: Graphics::Flush(2): 0x%04X\n");
    if (g_CurrentVertexCount != 0)
      _DrawArray(static_cast<ePrimType>(g_LastPrimType), g_CurrentVertexCount, SrcVerts, g_LastVertexFormat);
    FlushErrorCheck("OpenGL Error: Graphics::Flush(3): 0x%04X\n");
    g_LastPrimType = -1;
    g_CurrentVertexCount = 0;
    g_LastBatchStart = 0;
    ++g_numVertexBatches;
  }
  g_States.Flush();
  if (g_UsingGL2) Shader_Commit();
}

void DrawArrayEx(ePrimType prim, int count, void* vertices, int format) {
  if (count != 0) _DrawArray(prim, count, vertices, format);
}

// The open batch is flushed first because this call draws directly. With null vertices, attribute
// pointers become offsets into vb. Unbinding afterwards lets later batches use client memory
// again. The third parameter is ignored.
void DrawArrayFromVB(ePrimType prim, int count, int, int format, Texture* texture, VertexBuffer* vb) {
  if (count <= 0 || vb == nullptr || vb->m_pBufferName == nullptr) return;
  Flush();
  SetTexture(g_DefaultTextureStage, texture);
  glBindBuffer(GL_ARRAY_BUFFER, *vb->m_pBufferName);
  _DrawArray(prim, count, nullptr, format);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Drops pending vertices without drawing them and clears the triangle counter.
void ResetVBuffers() {
  g_LastPrimType = -1;
  g_CurrentVertexCount = 0;
  g_LastBatchStart = 0;
  g_TrianglesDrawn = 0;
}

bool IsSupportedNativePrimtype(ePrimType) { return true; }
int GetMaxDynamicVertexCount() { return kMaxDynamicVertexCount; }
int GetMaxDynamicVertexSpace() { return kMaxDynamicVertexSpace; }
void AddVertexBuffer() {}
void VBLinkLast() {}
void VBUnLast() {}
void FindVBSpace() {}
int FVFSize(int) { return 0; }
int GetFVF(int) { return 0; }

}  // namespace Graphics

VertexBuffer::~VertexBuffer() {
  if (m_pBufferName != nullptr) {
    glDeleteBuffers(1, m_pBufferName);
    MemoryManager::Free(m_pBufferName);
  }
}

// The fields are stored even without buffer objects. A second Init deletes the old GL buffer and
// reuses its name holder.
bool VertexBuffer::Init(int format, int vertexCount, int flags) {
  m_Format = format;
  m_VertexSize = VertexSizeOfFormat(format);
  m_VertexCount = vertexCount;
  m_Flags = flags;
  if (!g_SupportsVBOs) return false;
  if (m_pBufferName != nullptr) {
    glDeleteBuffers(1, m_pBufferName);
  } else {
    m_pBufferName = static_cast<uint32_t*>(MemoryManager::Alloc(sizeof(uint32_t), __FILE__, __LINE__, true));
  }
  glGenBuffers(1, m_pBufferName);
  return true;
}

void VertexBuffer::UpdateFromBuffer(const void* data, int bytes) {
  if (!g_SupportsVBOs || m_pBufferName == nullptr) return;
  glBindBuffer(GL_ARRAY_BUFFER, *m_pBufferName);
  // Flag 0x2 selects GL_STREAM_DRAW.
  glBufferData(GL_ARRAY_BUFFER, bytes, data, (m_Flags & 0x2) == 0 ? GL_STATIC_DRAW : GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool VertexBuffer::IsValid() const { return g_SupportsVBOs && m_pBufferName != nullptr; }

void FreeAllVertexData() {}
