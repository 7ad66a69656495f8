// Custom vertex formats: records, their element lists and the registry by id (a hash of 128
// buckets with a one-entry cache, since writers look their format up for every element). Ids are
// 0x1000000 | n with n counting the formats finished since start-up; they are never reused, and the
// bit 0x1000000 tells them from the batch's own layouts (16, 24, 36). Main thread only.
#pragma once

#include <cstdint>

enum qzVertexType : int { eVT_Float1 = 1, eVT_Float2 = 2, eVT_Float3 = 3, eVT_Float4 = 4, eVT_Colour = 5, eVT_UByte4 = 6 };
enum qzVertexUsage : int { eVU_Position = 1, eVU_Colour = 2, eVU_Normal = 3, eVU_TexCoord = 4 };

struct VertexElement {
  int32_t m_Offset;
  int32_t m_Type;
  int32_t m_Usage;
  uint32_t m_Bit;
};

// One native record per element, attached when a format is finished (CreateNativeVertexFormat).
struct NativeVertexElement {
  int32_t m_GLType;
  int32_t m_Components;
  bool m_Normalised;
  int32_t m_UsageIndex;  // earlier elements with the same usage
};

struct VertexFormat {
  int32_t m_ID = 0;
  int32_t m_NumElements = 0;
  VertexElement* m_pElements = nullptr;
  NativeVertexElement* m_pNative = nullptr;
  uint32_t m_AllFlags = 0;
  uint32_t m_Stride = 0;
  uint32_t m_UsageMask = 0;

  // Appends an element at the current stride.
  void Add(qzVertexType type, qzVertexUsage usage, uint32_t bit);
  // Bytes of a type; its number of 4-byte words; the size of one word (0 for invalid types).
  static int GetTypeSize(int type);
  static int GetNumElementsInType(int type);
  static int GetElementSizeInType(int type);
  // Reverses the byte order of every 4-byte word of `vertexCount` vertices in this format starting
  // at `offset`. With size >= 0 the count is cut to what fits: without wrap, in size bytes after
  // the offset; with wrap, in size bytes, every position taken modulo size. A negative size bounds
  // nothing without wrap and does nothing with it. Vertex data here is little-endian, as the host,
  // so only a big-endian host needs this.
  void EndianSwapBuffer(uint8_t* data, int vertexCount, int offset, int size, bool wrap) const;
};

// Null for ids that name no registered format (including 16, 24 and 36).
VertexFormat* GetVertexFormat(int id);
bool VertexFormatExists(int id);
// Gives the format the next id (0x1000000 | n), registers it and attaches its native records.
void AddVertexFormat(VertexFormat* format);
// Unregisters and deletes a format.
void DeleteVertexFormat(VertexFormat* format);
// At shutdown: submits the batch and deletes every registered format.
void FINALIZE_VertexFormats();

// Native records of a finished format (owned by the format) / their release.
void CreateNativeVertexFormat(VertexFormat* format);
void FreeVertexFormat(VertexFormat* format);
