// The runner's growable formatted text; see QZStrBuilderQZ.h.
#include "core/QZStrBuilderQZ.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

QZStrBuilderQZ::~QZStrBuilderQZ() { free(m_pData); }

void QZStrBuilderQZ::Grow(int32_t capacity) {
  char* data = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
  if (data == nullptr) {
    fprintf(stderr, "QZStrBuilderQZ: out of memory growing to %d bytes\n", capacity);
    abort();
  }
  if (m_pData != nullptr) memcpy(data, m_pData, static_cast<size_t>(m_Capacity));
  free(m_pData);
  m_pData = data;
  m_Capacity = capacity;
}

void QZStrBuilderQZ::AddFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AddVarArgs(fmt, args);
  va_end(args);
}

void QZStrBuilderQZ::AddVarArgs(const char* fmt, va_list args) {
  int32_t fmtLength = static_cast<int32_t>(strlen(fmt));
  int32_t reserve = std::max(fmtLength, 16);
  if (m_Capacity - m_Length - 1 < reserve) {
    int32_t capacity = (m_Capacity != 0 ? m_Capacity : reserve) * 3 / 2;
    capacity = std::max(capacity, (reserve + m_Length) * 3 / 2);
    Grow(capacity);
  }
  m_pData[m_Length] = '\0';

  for (;;) {
    int32_t room = m_Capacity - m_Length - 1;
    va_list copy;
    va_copy(copy, args);
    int count = vsnprintf(m_pData + m_Length, static_cast<size_t>(room), fmt, copy);
    va_end(copy);
    if (count < 0) {
      // The C library cannot render this format; retrying would only grow the storage forever.
      m_pData[m_Length] = '\0';
      return;
    }
    if (count < room) {
      m_Length += count;
      m_pData[m_Length] = '\0';
      return;
    }
    int32_t step = std::max(fmtLength, 32) * 3 / 2;
    int32_t capacity = (m_Capacity != 0 ? m_Capacity : step) * 3 / 2;
    capacity = std::max(capacity, (step + m_Capacity + m_Length) * 3 / 2);
    // The formatter told how much it needs: make room for all of it in one move.
    capacity = std::max(capacity, m_Length + count + 2);
    Grow(capacity);
  }
}
