// Custom vertex formats; see VertexFormat.h.
#include "render/VertexFormat.h"

#include "core/MemoryManager.h"
#include "render/GL.h"

namespace {
// Registered formats, in registration order (ids are 0x1000000 | position).
VertexFormat** g_Formats = nullptr;
int g_NumFormats = 0;
}  // namespace

int VertexFormat::GetTypeSize(int type) {
  switch (type) {
    case eVT_Float1: return 4;
    case eVT_Float2: return 8;
    case eVT_Float3: return 12;
    case eVT_Float4: return 16;
    case eVT_Colour:
    case eVT_UByte4: return 4;
    default: return 0;
  }
}

void VertexFormat::Add(qzVertexType type, qzVertexUsage usage, uint32_t bit) {
  m_pElements = static_cast<VertexElement*>(MemoryManager::ReAlloc(
      m_pElements, sizeof(VertexElement) * (m_NumElements + 1), __FILE__, __LINE__, true));
  VertexElement& e = m_pElements[m_NumElements++];
  e.m_Offset = static_cast<int32_t>(m_Stride);
  e.m_Type = type;
  e.m_Usage = usage;
  e.m_Bit = bit;
  m_AllFlags |= bit;
  m_Stride += static_cast<uint32_t>(GetTypeSize(type));
  m_UsageMask |= 1u << (usage & 31);
}

VertexFormat* GetVertexFormat(int id) {
  if ((id & 0x1000000) == 0) return nullptr;
  const int n = id & 0xFFFFFF;
  return n < g_NumFormats ? g_Formats[n] : nullptr;
}

void AddVertexFormat(VertexFormat* format) {
  g_Formats = static_cast<VertexFormat**>(
      MemoryManager::ReAlloc(g_Formats, sizeof(VertexFormat*) * (g_NumFormats + 1), __FILE__, __LINE__, true));
  format->m_ID = 0x1000000 | g_NumFormats;
  g_Formats[g_NumFormats++] = format;
  CreateNativeVertexFormat(format);
}

void DeleteVertexFormat(VertexFormat* format) {
  if (format == nullptr) return;
  VertexFormat* registered = GetVertexFormat(format->m_ID);
  if (registered == format) g_Formats[format->m_ID & 0xFFFFFF] = nullptr;
  FreeVertexFormat(format);
  MemoryManager::Free(format->m_pElements);
  delete format;
}

void CreateNativeVertexFormat(VertexFormat* format) {
  FreeVertexFormat(format);
  if (format->m_NumElements <= 0) return;
  format->m_pNative = static_cast<NativeVertexElement*>(MemoryManager::Alloc(
      sizeof(NativeVertexElement) * format->m_NumElements, __FILE__, __LINE__, true));
  for (int i = 0; i < format->m_NumElements; ++i) {
    const VertexElement& e = format->m_pElements[i];
    NativeVertexElement& n = format->m_pNative[i];
    switch (e.m_Type) {
      case eVT_Float1: n = {GL_FLOAT, 1, false, 0}; break;
      case eVT_Float2: n = {GL_FLOAT, 2, false, 0}; break;
      case eVT_Float3: n = {GL_FLOAT, 3, false, 0}; break;
      case eVT_Float4: n = {GL_FLOAT, 4, false, 0}; break;
      case eVT_Colour: n = {GL_UNSIGNED_BYTE, 4, true, 0}; break;
      case eVT_UByte4: n = {GL_UNSIGNED_BYTE, 4, false, 0}; break;
      default: n = {GL_FLOAT, 4, false, 0}; break;
    }
    for (int j = 0; j < i; ++j)
      if (format->m_pElements[j].m_Usage == e.m_Usage) ++n.m_UsageIndex;
  }
}

void FreeVertexFormat(VertexFormat* format) {
  MemoryManager::Free(format->m_pNative);
  format->m_pNative = nullptr;
}
