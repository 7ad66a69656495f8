// Custom vertex formats: records, element list and the registry by id. Only what the batch needs so
// far (the element list, its stride and lookup by id); the vertex-format built-ins and the hashed
// registry come with the vertex-format unit.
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
  static int GetTypeSize(int type);
};

// Null for ids that name no registered format (including 16, 24 and 36).
VertexFormat* GetVertexFormat(int id);
// Gives the format the next id (0x1000000 | n), registers it and attaches its native records.
void AddVertexFormat(VertexFormat* format);
// Unregisters and deletes a format.
void DeleteVertexFormat(VertexFormat* format);

// Native records of a finished format (owned by the format) / their release.
void CreateNativeVertexFormat(VertexFormat* format);
void FreeVertexFormat(VertexFormat* format);
