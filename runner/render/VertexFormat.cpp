// Custom vertex formats; see VertexFormat.h.
#include "render/VertexFormat.h"

#include <utility>

#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "render/GL.h"
#include "render/Graphics.h"

namespace {

// The registry: 128 buckets by id & 127, each a doubly linked list with new nodes at the tail.
struct FormatNode {
  FormatNode* prev;
  FormatNode* next;
  int id;
  VertexFormat* format;
};
constexpr int kBuckets = 128;
struct FormatHash {
  // Per-bucket list ends. A bucket is empty when its head is null.
  FormatNode* head[kBuckets];
  FormatNode* tail[kBuckets];
  // The number of linked nodes, checked to be 0 after FINALIZE_VertexFormats.
  int m_Count;
};
FormatHash g_vertexformats = {};
// Formats finished since start-up; the next id is 0x1000000 | this.
int g_FormatsIssued = 0;
// The last lookup (also one that found nothing); repeated lookups of one id cost a comparison.
int g_lastVFId = -1;
// Must be cleared whenever a node with the cached id is added or removed, or a stale hit or a
// stale miss would be returned.
VertexFormat* g_lastVF = nullptr;

// The bucket is the low 7 bits of the id, so 0x1000005 is in bucket 5.
FormatNode* FindNode(int id) {
  for (FormatNode* n = g_vertexformats.head[id & (kBuckets - 1)]; n != nullptr; n = n->next)
    if (n->id == id) return n;
  return nullptr;
}

// Frees only the node; the format it points to is left alone.
void Unlink(FormatNode* node) {
  const int bucket = node->id & (kBuckets - 1);
  (node->prev != nullptr ? node->prev->next : g_vertexformats.head[bucket]) = node->next;
  (node->next != nullptr ? node->next->prev : g_vertexformats.tail[bucket]) = node->prev;
  delete node;
  --g_vertexformats.m_Count;
}

void ForgetCache() {
  g_lastVFId = -1;
  g_lastVF = nullptr;
}

// The native description is freed first, then the element array, then the object.
void DestroyFormat(VertexFormat* format) {
  FreeVertexFormat(format);
  MemoryManager::Free(format->m_pElements);
  delete format;
}

// Reverses the byte order of the 4-byte word at q of a block of `size` bytes read circularly.
void SwapWordWrapped(uint8_t* data, int q, int size) {
  // Indices wrap modulo size. For example, with size 10 and q 8 the word is bytes 8, 9, 0 and 1,
  // so 8 swaps with 1 and 9 swaps with 0.
  const auto at = [&](int i) -> uint8_t& { return data[(q + i) % size]; };
  std::swap(at(0), at(3));
  std::swap(at(1), at(2));
}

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

// Appends at the current stride, so Float3 then Colour gives offsets 0 and 12 and a stride of 16.
// The usage is masked to 5 bits to fit the 32-bit mask. No native description is built here.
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

int VertexFormat::GetNumElementsInType(int type) {
  switch (type) {
    case eVT_Float1:
    case eVT_Colour:
    case eVT_UByte4: return 1;
    case eVT_Float2: return 2;
    case eVT_Float3: return 3;
    case eVT_Float4: return 4;
    default: return 0;
  }
}

// Every known type is made of 4-byte words.
int VertexFormat::GetElementSizeInType(int type) { return GetTypeSize(type) != 0 ? 4 : 0; }

// Reverses each 4-byte word of every element. A negative size means no bound when not wrapping.
// Without wrapping, the count is cut to the vertices that fit after offset: stride 16, offset 8,
// size 60 and 5 vertices give 52 / 16 = 3. With wrapping, the count is cut to size / stride, and
// addresses go round the buffer.
void VertexFormat::EndianSwapBuffer(uint8_t* data, int vertexCount, int offset, int size, bool wrap) const {
  if (data == nullptr || (size < 0 && wrap) || m_Stride == 0 || vertexCount <= 0) return;
  const int stride = static_cast<int>(m_Stride);
  int count = vertexCount;
  if (size >= 0) {
    if (wrap) {
      if (static_cast<int64_t>(count) * stride > size) count = size / stride;
      // Returns only after the count is computed, but before start is taken modulo size, so a size
      // of 0 never divides.
      if (size == 0) return;
    } else if (offset + static_cast<int64_t>(count) * stride > size) {
      count = offset < size ? (size - offset) / stride : 0;
    }
  }
  if (!wrap) {
    for (int v = 0; v < count; ++v) {
      uint8_t* vertex = data + offset + static_cast<int64_t>(v) * stride;
      for (int e = 0; e < m_NumElements; ++e) {
        uint8_t* word = vertex + m_pElements[e].m_Offset;
        for (int w = 0; w < GetNumElementsInType(m_pElements[e].m_Type); ++w, word += 4) {
          std::swap(word[0], word[3]);
          std::swap(word[1], word[2]);
        }
      }
    }
    return;
  }
  int start = offset % size;
  if (start < 0) start += size;
  for (int v = 0; v < count; ++v) {
    for (int e = 0; e < m_NumElements; ++e)
      for (int w = 0; w < GetNumElementsInType(m_pElements[e].m_Type); ++w)
        SwapWordWrapped(data, (start + m_pElements[e].m_Offset + 4 * w) % size, size);
    start = (start + stride) % size;
  }
}

// Misses are cached too, as a null format.
VertexFormat* GetVertexFormat(int id) {
  if (id == g_lastVFId) return g_lastVF;
  const FormatNode* node = FindNode(id);
  g_lastVFId = id;
  g_lastVF = node != nullptr ? node->format : nullptr;
  return g_lastVF;
}

bool VertexFormatExists(int id) { return GetVertexFormat(id) != nullptr; }

// Any existing m_ID is replaced. Ids run 0x1000000, 0x1000001 and so on, so consecutive formats
// fall into consecutive buckets. Clearing the cache drops an earlier cached miss for this id.
void AddVertexFormat(VertexFormat* format) {
  format->m_ID = 0x1000000 | g_FormatsIssued++;
  const int bucket = format->m_ID & (kBuckets - 1);
  auto* node = new FormatNode{g_vertexformats.tail[bucket], nullptr, format->m_ID, format};
  (node->prev != nullptr ? node->prev->next : g_vertexformats.head[bucket]) = node;
  g_vertexformats.tail[bucket] = node;
  ++g_vertexformats.m_Count;
  if (g_lastVFId == format->m_ID) ForgetCache();
  CreateNativeVertexFormat(format);
}

void DeleteVertexFormat(VertexFormat* format) {
  if (format == nullptr) return;
  if (g_lastVFId == format->m_ID) ForgetCache();
  // Unlinks only when the registered node holds this very object. The format is destroyed in
  // either case.
  if (FormatNode* node = FindNode(format->m_ID); node != nullptr && node->format == format) Unlink(node);
  DestroyFormat(format);
}

void FINALIZE_VertexFormats() {
  // Flushes first because an open batch in a custom format looks that format up when it is drawn.
  Graphics::Flush();
  for (int b = 0; b < kBuckets; ++b) {
    while (FormatNode* node = g_vertexformats.head[b]) {
      VertexFormat* format = node->format;
      Unlink(node);
      DestroyFormat(format);
    }
  }
  QZ_INTERNAL_CHECK(g_vertexformats.m_Count == 0);
  ForgetCache();
}

// m_UsageIndex counts earlier elements with the same usage, so usages tex, colour, tex give 0, 0,
// 1. Unknown types become four floats.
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
