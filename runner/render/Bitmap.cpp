// Bitmaps; see Bitmap.h.
#include "render/Bitmap.h"

#include <cstring>

#include "core/MemoryManager.h"

IBitmap* IBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() { MemoryManager::Free(m_pBlock); }

void TBitmap::UpdateStride() {
  switch (m_PixelFormat) {
    case ePF_1: m_Stride = m_Width / 8; break;
    case ePF_4: m_Stride = m_Width / 2; break;
    case ePF_8: m_Stride = m_Width; break;
    case ePF_15:
    case ePF_16: m_Stride = 2 * m_Width; break;
    case ePF_24: m_Stride = 3 * m_Width; break;
    default: m_Stride = 4 * m_Width; break;
  }
}

void TBitmap::SetWidth(int width) {
  m_Width = width;
  ++m_Changes;
  UpdateStride();
}

void TBitmap::SetHeight(int height) {
  m_Height = height;
  ++m_Changes;
  UpdateStride();
}

void TBitmap::SetPixelFormat(int format) {
  m_PixelFormat = format;
  ++m_Changes;
  UpdateStride();
}

uint8_t* TBitmap::LockBits(int row, uint8_t** rowPixels, int* stride) {
  if (m_pBlock == nullptr) {
    const int64_t rows = static_cast<int64_t>(m_Stride) * (m_Height > 0 ? m_Height : 0);
    m_BlockLength = static_cast<int32_t>(kHeaderBytes + rows);
    m_pBlock = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<size_t>(m_BlockLength), __FILE__, __LINE__, true));
    const uint32_t offset = kHeaderBytes;
    std::memcpy(m_pBlock + 8, &offset, 4);
    m_pPixels = m_pBlock + kHeaderBytes;
  }
  if (rowPixels != nullptr) *rowPixels = m_pPixels + static_cast<int64_t>(m_Stride) * row;
  if (stride != nullptr) *stride = m_Stride;
  return m_pPixels;
}

void TBitmap::Clear() {
  MemoryManager::Free(m_pBlock);
  m_pBlock = nullptr;
  m_pPixels = nullptr;
  m_BlockLength = 0;
  ++m_Changes;
}
