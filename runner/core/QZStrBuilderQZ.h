// QZStrBuilderQZ: the runner's printf-style growable text. Storage comes from the system allocator
// (not the memory manager), so it works at any time, and is released by the builder's destructor.
#pragma once

#include <cstdarg>
#include <cstdint>

class QZStrBuilderQZ {
 public:
  QZStrBuilderQZ() = default;
  ~QZStrBuilderQZ();
  QZStrBuilderQZ(const QZStrBuilderQZ&) = delete;
  QZStrBuilderQZ& operator=(const QZStrBuilderQZ&) = delete;

  // Append the formatted text, growing the storage as needed. A format the C library cannot render
  // (a negative count) appends nothing.
  void AddFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void AddVarArgs(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));

  // The text so far ("" before the first append).
  const char* c_str() const { return m_pData != nullptr ? m_pData : ""; }

  char* m_pData = nullptr;  // NUL-terminated; null until the first append
  int32_t m_Capacity = 0;   // bytes of storage
  int32_t m_Length = 0;     // bytes of text, without the terminating zero

 private:
  void Grow(int32_t capacity);
};
