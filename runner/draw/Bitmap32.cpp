// 32-bit in-memory images; see Bitmap32.h.
#include "draw/Bitmap32.h"

#include <algorithm>

#include "core/MemoryManager.h"

CBitmap32::CBitmap32(int w, int h, unsigned colour) {
  m_Width = std::max(w, 1);
  m_Height = std::max(h, 1);
  m_Length = m_Width * m_Height * 4;
  m_pData = static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(m_Length), __FILE__, __LINE__, false));
  const uint32_t word = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  std::fill_n(m_pData, static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height), word);
  m_Valid = true;
}

CBitmap32::~CBitmap32() { Free(); }

void CBitmap32::Free() {
  MemoryManager::Free(m_pData);
  m_pData = nullptr;
  m_Length = 0;
  m_Valid = false;
}

float* CBitmap32::BoundingBox() const {
  auto* box = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * 4, __FILE__, __LINE__, true));
  if (!m_Valid || m_Width <= 0 || m_Height <= 0 || m_pData == nullptr) return box;
  int left = m_Width - 1, top = m_Height - 1, right = 0, bottom = 0;
  for (int y = 0; y < m_Height; ++y) {
    const uint32_t* row = m_pData + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    for (int x = 0; x < m_Width; ++x) {
      if (row[x] <= 0xFFFFFFu) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  box[0] = static_cast<float>(left);
  box[1] = static_cast<float>(top);
  box[2] = static_cast<float>(right);
  box[3] = static_cast<float>(bottom);
  return box;
}
