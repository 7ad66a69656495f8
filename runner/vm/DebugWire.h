// The debugger link's wire primitives: little-endian numbers and the link's string and byte-block
// forms, written at a buffer's cursor without alignment (the link's buffers have alignment 1).
// Every reply body of the link is made of these. Main thread (or the link's own thread while a
// dialog blocks the main one).
#pragma once

#include <cstdint>
#include <cstring>

#include "data/Buffer.h"

namespace dbgwire {

template <typename T>
inline void Put(IBuffer* b, T value) {
  b->Write(&value, sizeof value, 1);
}
inline void U32(IBuffer* b, uint32_t v) { Put(b, v); }
inline void S32(IBuffer* b, int32_t v) { Put(b, v); }
inline void U64(IBuffer* b, uint64_t v) { Put(b, v); }
inline void F32(IBuffer* b, float v) { Put(b, v); }
inline void F64(IBuffer* b, double v) { Put(b, v); }
inline void Address(IBuffer* b, const void* p) { U64(b, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }

// u32 length + 1, then the text and its zero; a null text is written as "<null>".
inline void String(IBuffer* b, const char* text) {
  if (text == nullptr) text = "<null>";
  const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  U32(b, n);
  b->Write(text, 1, static_cast<int>(n));
}

// A count known only at the end of its list: Placeholder writes u32 0 and returns its offset,
// PatchU32 fills it in.
inline int Placeholder(IBuffer* b) {
  const int at = b->m_Seek;
  U32(b, 0);
  return at;
}

// Overwrites a u32 already written at offset, leaving the cursor where it was.
inline void PatchU32(IBuffer* b, int offset, uint32_t v) {
  const int end = b->m_Seek;
  b->Seek(0, offset);
  U32(b, v);
  b->Seek(0, end);
}

// Reads a T at the cursor when the bytes are there (false, and nothing read, past the end).
template <typename T>
inline bool Get(IBuffer* b, T* out) {
  if (b->m_Seek < 0 || b->m_Seek + static_cast<int>(sizeof(T)) > b->m_Size) return false;
  std::memcpy(out, b->m_pData + b->m_Seek, sizeof(T));
  b->m_Seek += static_cast<int>(sizeof(T));
  return true;
}

}  // namespace dbgwire
