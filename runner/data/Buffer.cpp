// The buffer object: construction, the element encodings, the cursor and typed, raw and text
// access, and the fast kind's byte-only operations. See Buffer.h.
#include "data/Buffer.h"

#include <climits>
#include <cstring>

// Encode and Decode copy a number's bytes with memcpy straight into the buffer, so the stored
// order is the machine's; on a big-endian machine the build stops here rather than store values
// reversed.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "buffer values are stored in the machine's byte order");

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "data/BufferArgs.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"

namespace {

// The byte size of each element type, indexed by the type number that Encode and Decode use
// directly; SizeOf guards the index range for callers outside this file.
constexpr int kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

// The constructors' alignment: the low 9 bits rounded up to a power of two (0 and 1 give 1).
int ConstructorAlignment(int alignment) {
  // Only the low 9 bits count, then the value is rounded up to a power of two: 5 gives 8, 600 (88
  // after the mask) gives 128, and 512 masks to 0 and gives 1.
  int a = alignment & 511;
  int p = 1;
  while (p < a) p <<= 1;
  return p;
}

// Non-negative remainder.
int64_t Mod(int64_t a, int64_t m) {
  // C++ % truncates toward zero, so -3 % 8 is -3; adding m gives 5. The wrap-offset sums can go
  // negative, and m must be above 0.
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

[[gnu::always_inline]] inline void SetInt32(RValue* r, int32_t n) {
  // The old payload is released first if its kind holds one, and the whole 64 bits are cleared so
  // no stale high bits remain under the 32-bit value.
  if (RValue_NeedsRelease(r->kind)) FREE_RValue__Pre(r);
  r->v64 = 0;
  r->v32 = n;
  r->flags = 0;
  r->kind = VALUE_INT32;
}

// A value's bytes by the element table: numbers in bytes[], texts pointed at by text. Returns the
// length, or -1 when a text type gets no text. fillForm reads u16 and u32 as signed (the fill's
// conversion); the result is the same bits.
struct Encoded {
  // Number types are laid out here in storage order; data points either at these bytes or at the
  // value's own text, so it stays usable only while the value does.
  uint8_t bytes[8];
  const uint8_t* data;
  int length;
};

// Returns false for an unknown type or a text type whose value yields no text, which Write reports
// as BUFFER_BAD_TYPE. Example: F32 with 1.5 copies the float's 4 bits into u, and length becomes
// 4.
[[gnu::always_inline]] inline bool Encode(int type, RValue* value, Encoded& out) {
  uint32_t u = 0;
  uint64_t u64 = 0;
  out.data = out.bytes;
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: u = static_cast<uint32_t>(Buffer_GetInt32(value, 0)); break;
    case eBuffer_U16: u = Buffer_GetUint32(value, 0); break;
    case eBuffer_S16: u = static_cast<uint32_t>(Buffer_GetInt32(value, 0)); break;
    case eBuffer_U32: u = Buffer_GetUint32(value, 0); break;
    case eBuffer_S32: u = static_cast<uint32_t>(Buffer_GetInt32(value, 0)); break;
    case eBuffer_F16: {
      float f = static_cast<float>(Buffer_GetReal(value, 0));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      u = half_from_float(bits);
      break;
    }
    case eBuffer_F32: {
      float f = static_cast<float>(Buffer_GetReal(value, 0));
      std::memcpy(&u, &f, 4);
      break;
    }
    case eBuffer_F64: {
      double d = Buffer_GetReal(value, 0);
      std::memcpy(&u64, &d, 8);
      break;
    }
    case eBuffer_Bool: u = QZGetBool(value, 0) ? 1 : 0; break;
    case eBuffer_U64: u64 = static_cast<uint64_t>(INT64_RValue(value)); break;
    case eBuffer_String:
    case eBuffer_Text: {
      const char* text = QZGetString(value, 0);
      if (text == nullptr) return false;
      out.data = reinterpret_cast<const uint8_t*>(text);
      // A String keeps its terminating zero and a Text does not: "ab" takes 3 bytes as String and
      // 2 as Text.
      out.length = static_cast<int>(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
      return true;
    }
    default: return false;
  }
  // Stored little-endian: the machine's own order.
  out.length = kSizes[type];
  // Four bytes of u are always copied, even for 1- or 2-byte types; callers copy only length
  // bytes, and in little-endian order those are the low bytes.
  if (out.length == 8) std::memcpy(out.bytes, &u64, 8);
  else std::memcpy(out.bytes, &u, 4);
  return true;
}

// Copies a value's bytes; the fixed sizes as single moves (no library call per value).
[[gnu::always_inline]] inline void CopyValue(uint8_t* dst, const uint8_t* src, int n) {
  // A memcpy of a constant size compiles to a single move, which keeps the per-value fast paths
  // free of library calls.
  switch (n) {
    case 1: *dst = *src; break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    case 8: std::memcpy(dst, src, 8); break;
    default: std::memcpy(dst, src, static_cast<size_t>(n)); break;
  }
}

// Decodes SizeOf(type) little-endian bytes into result by the element table.
[[gnu::always_inline]] inline void Decode(int type, const uint8_t* b, RValue* result) {
  // v starts at zero so a short read leaves the upper bytes clear, and the casts below then
  // sign-extend or not: a byte 0xFF gives 255 as U8 and -1 as S8.
  uint64_t v = 0;
  CopyValue(reinterpret_cast<uint8_t*>(&v), b, kSizes[type]);
  switch (type) {
    case eBuffer_U8: SetInt32(result, static_cast<int32_t>(v)); break;
    case eBuffer_S8: SetInt32(result, static_cast<int8_t>(v)); break;
    case eBuffer_U16: SetInt32(result, static_cast<int32_t>(v)); break;
    case eBuffer_S16: SetInt32(result, static_cast<int16_t>(v)); break;
    // A U32 can exceed the int32 range, so it becomes a 64-bit integer: all bits set gives
    // 4294967295 rather than -1.
    case eBuffer_U32: Result_Int64(*result, static_cast<int64_t>(v)); break;
    case eBuffer_S32: SetInt32(result, static_cast<int32_t>(static_cast<uint32_t>(v))); break;
    case eBuffer_F16: {
      uint32_t bits = half_to_float(static_cast<uint16_t>(v));
      float f;
      std::memcpy(&f, &bits, 4);
      Result_Real(*result, f);
      break;
    }
    case eBuffer_F32: {
      uint32_t bits = static_cast<uint32_t>(v);
      float f;
      std::memcpy(&f, &bits, 4);
      Result_Real(*result, f);
      break;
    }
    case eBuffer_F64: {
      double d;
      std::memcpy(&d, &v, 8);
      Result_Real(*result, d);
      break;
    }
    case eBuffer_Bool: SetInt32(result, static_cast<int32_t>(v)); break;
    case eBuffer_U64: Result_Int64(*result, static_cast<int64_t>(v)); break;
    // An unknown type decodes as the real 0.
    default: Result_Real(*result, 0.0); break;
  }
}

// A text from p up to the first zero byte or limit bytes; returns its length.
int SetText(RValue* result, const uint8_t* p, int limit) {
  // memchr is bounded by limit, so a text with no zero byte stops at the block's end. Example:
  // bytes "hi", 0, "x" with limit 4 give length 2.
  const void* zero = std::memchr(p, 0, static_cast<size_t>(limit));
  int length = zero != nullptr ? static_cast<int>(static_cast<const uint8_t*>(zero) - p) : limit;
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
  std::memcpy(text, p, static_cast<size_t>(length));
  text[length] = '\0';
  // The previous result is freed before the new text is handed over, whose ownership passes to the
  // value.
  FREE_RValue(result);
  QZCreateStringTakeOwnership(result, text, length);
  return length;
}

}  // namespace

// Types outside 1 to 12 give 0.
int SizeOf(int type) { return type >= 1 && type <= 12 ? kSizes[type] : 0; }

// 5 gives 8 and 3000 stops at the 1024 cap; anything below 2 gives 1.
int GetPOW2Alignment(int n) {
  if (n < 2) return 1;
  int p = 1;
  while (p < n && p < 1024) p <<= 1;
  return p;
}

// ---- Construction ----

IBuffer::IBuffer() {
  // m_Value starts undefined so that the destructor and the text helpers always have a defined
  // value to free.
  RValue_SetUndefined(&m_Value);
}

// A negative size becomes 0, and AllocateBlock still reserves the alignment's extra bytes.
IBuffer::IBuffer(int size, int kind, int alignment) : IBuffer() {
  m_Alignment = ConstructorAlignment(alignment);
  m_Type = kind;
  AllocateBlock(size > 0 ? size : 0);
}

// Wraps the caller's memory as given, without the rounding AllocateBlock applies; owns decides
// whether the destructor frees it. A null pointer or a size of 0 or less gives size 0.
IBuffer::IBuffer(void* memory, int size, int kind, int alignment, bool owns) : IBuffer() {
  m_Alignment = ConstructorAlignment(alignment);
  m_Type = kind;
  m_pRAWUnalignedData = static_cast<uint8_t*>(memory);
  m_pData = m_pRAWUnalignedData;
  m_Size = memory != nullptr && size > 0 ? size : 0;
  m_AllocSize = m_Size;
  m_OwnsMemory = owns;
}

IBuffer::~IBuffer() {
  // Memory that is not owned is only forgotten, never freed.
  if (m_OwnsMemory) MemoryManager::Free(m_pRAWUnalignedData);
  m_pRAWUnalignedData = m_pData = nullptr;
  m_Size = m_UsedSize = 0;
  FREE_RValue(&m_Value);
}

bool IBuffer::AllocateBlock(int size, bool clear) {
  // The sum is taken in 64 bits so an overflow is caught: size INT_MAX-4 with alignment 8 fails
  // here.
  if (static_cast<int64_t>(size) + m_Alignment > INT_MAX) return false;
  int total = size + m_Alignment;
  auto* raw = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(total), __FILE__, __LINE__, clear));
  if (raw == nullptr) return false;
  uintptr_t a = static_cast<uintptr_t>(m_Alignment);
  m_pRAWUnalignedData = raw;
  m_AllocSize = total;
  // The mask rounds up only for a power-of-two alignment, which ConstructorAlignment guarantees.
  // Example: raw ending in 0x03 with alignment 8 moves to the next 0x08, skipping at most 7 of the
  // extra alignment bytes.
  m_pData = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + a - 1) & ~(a - 1));
  m_Size = size;
  m_OwnsMemory = true;
  return true;
}

// ---- Cursor ----

void IBuffer::AlignCursor() {
  const int64_t a = m_Alignment;
  // The wrap offset records where the block's start falls in the stream modulo the alignment, so
  // alignment follows the stream position and not the block position. Example: size 10, alignment
  // 4, seek 9, offset 0: aligned is 12, one wrap gives offset 2 and seek 2.
  int64_t aligned = ((static_cast<int64_t>(m_Seek) + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
  if (m_Type == eBuffer_Format_Wrap && m_Size > 0 && aligned >= m_Size) {
    int64_t wraps = aligned / m_Size;
    m_WrapOffset = static_cast<int>(Mod(m_WrapOffset + wraps * m_Size, a));
    aligned -= wraps * m_Size;
  }
  // Clamped so a cursor near INT_MAX cannot overflow back to a negative position.
  m_Seek = aligned > INT_MAX ? INT_MAX : static_cast<int>(aligned);
}

void IBuffer::StepWrapped() {
  // One byte forward; passing the end restarts at 0, and the wrap offset advances by the block
  // size modulo the alignment, as in AlignCursor.
  if (++m_Seek >= m_Size) {
    m_Seek = 0;
    m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
    // Every byte of the block has been passed over: all of it counts as written.
    m_UsedSize = m_Size;
  }
}

int IBuffer::Seek(int mode, int offset) {
  switch (mode) {
    case eBuffer_Seek_Start:
      // A negative start offset clamps to 0; the wrap offset restarts because the stream is taken
      // to begin at the block's start again.
      m_Seek = offset > 0 ? offset : 0;
      m_WrapOffset = 0;
      break;
    case eBuffer_Seek_Relative: {
      int64_t p = static_cast<int64_t>(m_Seek) + offset;
      if (m_Type == eBuffer_Format_Wrap && m_Size > 0) {
        const int64_t a = m_Alignment;
        if (p < 0) {
          // Going back one block shifts the wrap offset by -size modulo the alignment, which a -
          // size % a expresses as a positive value. Example: size 10, alignment 4, seek 2, offset
          // -5: p is -3, one wrap, offset becomes 2, seek 7.
          int64_t wraps = (-p + m_Size - 1) / m_Size;
          m_WrapOffset = static_cast<int>(Mod(m_WrapOffset + wraps * (a - m_Size % a), a));
          p += wraps * m_Size;
        }
        if (p >= m_Size) {
          int64_t wraps = p / m_Size;
          m_WrapOffset = static_cast<int>(Mod(m_WrapOffset + wraps * m_Size, a));
          p -= wraps * m_Size;
        }
      } else if (p < 0) {
        // Only a negative position is clamped here; a relative seek may pass the end, and reads
        // there then fail.
        p = 0;
      }
      m_Seek = p > INT_MAX ? INT_MAX : static_cast<int>(p);
      break;
    }
    case eBuffer_Seek_End: {
      // Counts back from the end: size 10 with offset 3 gives 7; a negative offset counts as 0.
      int p = m_Size - (offset > 0 ? offset : 0);
      m_Seek = p > 0 ? p : 0;
      m_WrapOffset = 0;
      break;
    }
    default: break;
  }
  return m_Seek;
}

// ---- Typed access ----

// The common case of Write and Read: a number type on a buffer without alignment or wrapping.
// On a wrap buffer a value that ends at the block's end wraps the cursor, which the slow path does.
static inline bool PlainNumber(const IBuffer* b, int type) {
  // Alignment 1 and a number type in the U8 to U64 range other than String; everything else takes
  // the slow path.
  return b->m_Alignment == 1 && type >= eBuffer_U8 && type <= eBuffer_U64 && type != eBuffer_String;
}

int IBuffer::Write(int type, RValue* value) {
  if (m_Type == eBuffer_Format_Fast) return FastWrite(type, value);
  if (PlainNumber(this, type)) {
    const int seek = m_Seek, n = kSizes[type];
    // On a wrap buffer one byte must remain after the value: in a size-8 wrap buffer a U32 at seek
    // 4 fails 4 <= 3 and goes the slow way, where StepWrapped wraps the cursor and marks the whole
    // block used.
    if (seek >= 0 && seek <= m_Size - n - (m_Type == eBuffer_Format_Wrap ? 1 : 0)) {
      Encoded e;
      Encode(type, value, e);
      CopyValue(m_pData + seek, e.bytes, n);
      m_Seek = seek + n;
      if (seek + n > m_UsedSize) m_UsedSize = seek + n;
      return BUFFER_OK;
    }
  }
  // Aligning comes before the room check; on a wrap buffer AlignCursor already brings the cursor
  // back below the size.
  if (m_Alignment > 1 || m_Type == eBuffer_Format_Wrap) AlignCursor();
  if (m_Seek >= m_Size && m_Type != eBuffer_Format_Grow) return BUFFER_NO_ROOM;
  if (type < 1 || type > 13) return BUFFER_BAD_TYPE;
  Encoded e;
  if (!Encode(type, value, e)) return BUFFER_BAD_TYPE;
  const int64_t end = static_cast<int64_t>(m_Seek) + e.length;
  if (end > m_Size && m_Type != eBuffer_Format_Wrap) {
    if (m_Type != eBuffer_Format_Grow) return BUFFER_NO_ROOM;
    // Doubles from the size, or from 4 for an empty block: size 10 with end 25 grows 20, then 40.
    // If doubling passes the limit, the exact end is tried instead.
    int64_t grown = m_Size > 0 ? m_Size : 4;
    while (grown < end) grown *= 2;
    if (grown > INT_MAX - 1024) grown = end;
    if (grown > INT_MAX - 1024) return BUFFER_NO_ROOM;
    Resize(static_cast<int>(grown));
    // Resize may leave the block smaller than asked, so the room is checked again.
    if (end > m_Size) return BUFFER_NO_ROOM;
  }
  if (m_Type == eBuffer_Format_Wrap) {
    // Byte by byte through StepWrapped, so a value may straddle the end and continue at the start.
    for (int i = 0; i < e.length; ++i) {
      m_pData[m_Seek] = e.data[i];
      StepWrapped();
    }
  } else {
    CopyValue(m_pData + m_Seek, e.data, e.length);
    m_Seek += e.length;
  }
  RaiseUsed(m_Seek);
  return BUFFER_OK;
}

int IBuffer::Read(int type, RValue* result) {
  if (m_Type == eBuffer_Format_Fast) return FastRead(type, result);
  if (PlainNumber(this, type)) {
    // Unlike Write, no spare byte is needed here: a read ending at the block's end leaves seek
    // equal to the size, which the next call's AlignCursor wraps.
    const int seek = m_Seek, n = kSizes[type];
    if (seek >= 0 && seek <= m_Size - n) {
      Decode(type, m_pData + seek, result);
      m_Seek = seek + n;
      return BUFFER_OK;
    }
  }
  // Every failure still leaves a defined result; the out-of-range cases put -3 in it and return
  // BUFFER_BAD_TYPE.
  Result_Real(*result, 0.0);
  if (m_Alignment > 1 || m_Type == eBuffer_Format_Wrap) AlignCursor();
  if (m_Seek >= m_Size) {
    result->val = -3.0;
    return BUFFER_BAD_TYPE;
  }
  if (type == eBuffer_String || type == eBuffer_Text) {
    // The cursor moves past the text and one byte more: "ab" followed by a zero advances it by 3.
    int length = SetText(result, m_pData + m_Seek, m_Size - m_Seek);
    m_Seek += length + 1;
    return BUFFER_OK;
  }
  if (type < 1 || type > 13) return BUFFER_BAD_TYPE;
  const int n = kSizes[type];
  uint8_t bytes[8];
  // A value straddling the end fails outside wrap buffers; a wrap buffer gathers its bytes through
  // StepWrapped, continuing at the block's start.
  if (static_cast<int64_t>(m_Seek) + n > m_Size) {
    if (m_Type != eBuffer_Format_Wrap) {
      result->val = -3.0;
      return BUFFER_BAD_TYPE;
    }
    for (int i = 0; i < n; ++i) {
      bytes[i] = m_pData[m_Seek];
      StepWrapped();
    }
    Decode(type, bytes, result);
    return BUFFER_OK;
  }
  Decode(type, m_pData + m_Seek, result);
  m_Seek += n;
  return BUFFER_OK;
}

void IBuffer::Peek(int offset, int type, RValue* result) {
  if (m_Type == eBuffer_Format_Fast) return FastPeek(offset, type, result);
  // Peek never moves the cursor; a negative offset or an empty block leaves the result as it was.
  if (offset < 0 || m_Size <= 0) return;
  const bool wrap = m_Type == eBuffer_Format_Wrap;
  if (wrap) {
    // On a wrap buffer the offset is reduced modulo the size and each byte below is read modulo
    // the size; a text, though, is read only up to the block's end.
    offset = offset % m_Size;
  } else if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_Size) - SizeOf(type)) {
    return;
  }
  if (type == eBuffer_String || type == eBuffer_Text) {
    SetText(result, m_pData + offset, m_Size - offset);
    return;
  }
  if (type < 1 || type > 13) {
    Result_Real(*result, 0.0);
    return;
  }
  uint8_t bytes[8];
  for (int i = 0; i < kSizes[type]; ++i) bytes[i] = m_pData[(offset + i) % m_Size];
  Decode(type, bytes, result);
}

void IBuffer::Poke(int offset, int type, RValue* value) {
  if (m_Type == eBuffer_Format_Fast) return FastPoke(offset, type, value);
  // Poke never moves the cursor.
  if (offset < 0 || type < 1 || type > 13 || m_Size <= 0) return;
  Encoded e;
  if (!Encode(type, value, e)) return;
  if (m_Type == eBuffer_Format_Wrap) {
    offset %= m_Size;
    // Example: size 8, offset 6, a U32 writes bytes 6, 7, 0 and 1; end is 10, so the used size is
    // raised to 8.
    for (int i = 0; i < e.length; ++i) m_pData[(offset + i) % m_Size] = e.data[i];
  } else {
    // Outside wrap buffers a value that does not fit is dropped whole, with nothing written.
    if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_Size) - e.length) return;
    std::memcpy(m_pData + offset, e.data, static_cast<size_t>(e.length));
  }
  int64_t end = static_cast<int64_t>(offset) + e.length;
  RaiseUsed(end > m_Size ? m_Size : static_cast<int>(end));
}

int IBuffer::WriteArray(int type, const uint8_t* bytes, int count) {
  // Only U8 arrays are accepted; bytes are copied as one block from the cursor.
  if (type != eBuffer_U8) return BUFFER_NOT_FAST_TYPE;
  if (bytes == nullptr || count <= 0) return BUFFER_OK;
  const int64_t end = static_cast<int64_t>(m_Seek) + count;
  if (end > m_Size) {
    if (m_Type != eBuffer_Format_Grow) return BUFFER_NO_ROOM;
    // Grows to twice the size, or to the exact end when that is larger.
    int64_t grown = 2 * static_cast<int64_t>(m_Size);
    if (grown < end) grown = end;
    if (grown > INT_MAX - 1024) grown = end;
    if (grown > INT_MAX - 1024) return BUFFER_NO_ROOM;
    Resize(static_cast<int>(grown));
    if (end > m_Size) return BUFFER_NO_ROOM;
  }
  std::memcpy(m_pData + m_Seek, bytes, static_cast<size_t>(count));
  m_Seek += count;
  RaiseUsed(m_Seek);
  return BUFFER_OK;
}

// ---- Raw access ----

int IBuffer::Write(const void* bytes, int elementSize, int count) {
  // Returns the number of bytes written; 0 also covers null input and every failure.
  if (bytes == nullptr) return 0;
  if (m_Seek < 0) m_Seek = 0;
  const int64_t n64 = static_cast<int64_t>(elementSize) * count;
  if (n64 <= 0) {
    // A count of 0 still raises the used size to the cursor.
    RaiseUsed(m_Seek);
    return 0;
  }
  if (n64 > INT_MAX - 1024) return 0;
  int n = static_cast<int>(n64);
  const auto* src = static_cast<const uint8_t*>(bytes);
  // A grow buffer is resized to exactly the bytes needed, not doubled as in the typed Write.
  if (m_Type == eBuffer_Format_Grow && static_cast<int64_t>(m_Seek) + n > m_Size) {
    if (static_cast<int64_t>(m_Seek) + n > INT_MAX - 1024) return 0;
    Resize(m_Seek + n);
    if (static_cast<int64_t>(m_Seek) + n > m_Size) return 0;
  }
  if (m_Size <= 0) return 0;
  if (m_Type == eBuffer_Format_Wrap) {
    int done = 0;
    while (done < n) {
      // Copies in pieces up to the block's end and restarts at 0, so n is always returned, even
      // when n exceeds the size and later bytes overwrite earlier ones.
      int piece = m_Size - m_Seek;
      if (piece > n - done) piece = n - done;
      std::memcpy(m_pData + m_Seek, src + done, static_cast<size_t>(piece));
      done += piece;
      m_Seek += piece;
      RaiseUsed(m_Seek);
      if (m_Seek >= m_Size) {
        m_Seek = 0;
        m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
      }
    }
    return n;
  }
  if (m_Seek >= m_Size) return 0;
  // Outside wrap buffers the write is cut to the room left: size 10, seek 7, n 5 writes 3 bytes.
  if (n > m_Size - m_Seek) n = m_Size - m_Seek;
  std::memcpy(m_pData + m_Seek, src, static_cast<size_t>(n));
  m_Seek += n;
  RaiseUsed(m_Seek);
  return n;
}

int IBuffer::Read(void* bytes, int elementSize, int count) {
  const int64_t n64 = static_cast<int64_t>(elementSize) * count;
  if (bytes == nullptr || n64 <= 0 || m_Size <= 0) return 0;
  if (m_Seek < 0) m_Seek = 0;
  // Reading never changes the used size; a wrap read continues past the end at the start, as in
  // the raw Write.
  int n = n64 > INT_MAX ? INT_MAX : static_cast<int>(n64);
  auto* dst = static_cast<uint8_t*>(bytes);
  if (m_Type == eBuffer_Format_Wrap) {
    int done = 0;
    while (done < n) {
      int piece = m_Size - m_Seek;
      if (piece > n - done) piece = n - done;
      std::memcpy(dst + done, m_pData + m_Seek, static_cast<size_t>(piece));
      done += piece;
      m_Seek += piece;
      if (m_Seek >= m_Size) {
        m_Seek = 0;
        m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
      }
    }
    return n;
  }
  if (m_Seek >= m_Size) return 0;
  // Cut to the bytes left, as in the raw Write.
  if (n > m_Size - m_Seek) n = m_Size - m_Seek;
  std::memcpy(dst, m_pData + m_Seek, static_cast<size_t>(n));
  m_Seek += n;
  return n;
}

int IBuffer::Write(const char* text) {
  static const char kNullText[] = "\x04";
  // m_Value is reused as scratch; a null text writes kNullText instead.
  QZCreateString(&m_Value, text != nullptr ? text : kNullText);
  int status = Write(eBuffer_String, &m_Value);
  FREE_RValue(&m_Value);
  // Resetting to undefined after the free keeps the destructor from freeing the scratch value
  // again.
  m_Value.v64 = 0;
  m_Value.kind = VALUE_UNDEFINED;
  return status;
}

char* IBuffer::ReadString() {
  Read(eBuffer_String, &m_Value);
  const char* text = RValue_GetText(&m_Value);
  // The duplicate outlives the scratch value freed next; null comes back when the read yields no
  // text.
  char* copy = text != nullptr ? QZStrDup(text) : nullptr;
  FREE_RValue(&m_Value);
  m_Value.v64 = 0;
  m_Value.kind = VALUE_UNDEFINED;
  return copy;
}

// ---- The fast kind ----

int IBuffer::FastWrite(int type, RValue* value) {
  // The fast kind takes only U8, never grows or wraps, and keeps the low 8 bits of the value: 300
  // is stored as 44.
  if (type != eBuffer_U8) return BUFFER_NOT_FAST_TYPE;
  if (m_Seek < 0 || m_Seek >= m_Size) return BUFFER_NO_ROOM;
  if (m_UsedSize < m_Seek + 1) m_UsedSize = m_Seek + 1;
  m_pData[m_Seek++] = static_cast<uint8_t>(Buffer_GetInt32(value, 0));
  return BUFFER_OK;
}

int IBuffer::FastRead(int type, RValue* result) {
  // The result is the real 0 for every failure.
  Result_Real(*result, 0.0);
  if (type != eBuffer_U8) return BUFFER_NOT_FAST_TYPE;
  if (m_Seek < 0 || m_Seek >= m_Size) return BUFFER_NO_ROOM;
  result->val = m_pData[m_Seek++];
  return BUFFER_OK;
}

void IBuffer::FastPeek(int offset, int type, RValue* result) {
  Result_Real(*result, 0.0);
  // An offset outside the block leaves the real 0.
  if (offset < 0 || type != eBuffer_U8 || offset >= m_Size) return;
  result->val = m_pData[offset];
}

void IBuffer::FastPoke(int offset, int type, RValue* value) {
  // Like Poke it leaves the cursor, but it raises the used size itself.
  if (offset < 0 || type != eBuffer_U8 || offset >= m_Size) return;
  if (m_UsedSize < offset + 1) m_UsedSize = offset + 1;
  m_pData[offset] = static_cast<uint8_t>(Buffer_GetInt32(value, 0));
}

// ---- Fill ----

void IBuffer::Fill(int offset, int size, int type, RValue* value, int stride, bool zeroGaps) {
  // U16 and U32 become their signed forms so Encode reads them through Buffer_GetInt32; the stored
  // bits are the same.
  if (m_Size <= 0 || type < 1 || type > 13) return;
  // The value's bytes once; the fill reads 16- and 32-bit values as signed (the same bits).
  if (type == eBuffer_U16) type = eBuffer_S16;
  if (type == eBuffer_U32) type = eBuffer_S32;
  Encoded e;
  if (!Encode(type, value, e)) return;
  int length = e.length;

  const bool wrap = m_Type == eBuffer_Format_Wrap;
  // A negative size fills to the block's end; outside wrap buffers the range is clipped to the
  // block, and a wrap fill may run past the end through at.
  int64_t n = size < 0 ? m_Size : size;
  if (wrap) {
    offset = static_cast<int>(Mod(offset, m_Size));
  } else {
    if (offset < 0 || offset >= m_Size) return;
    if (n > m_Size - offset) n = m_Size - offset;
  }
  // A stride shorter than the value keeps only the value's first stride bytes.
  if (stride > 0 && length > stride) length = stride;
  if (length <= 0 || n <= 0) return;
  const int64_t end = offset + n;
  const int64_t a = m_Alignment;
  // On a wrap buffer indices are taken modulo the size, so a range starting near the end continues
  // at the start.
  auto at = [this, wrap](int64_t p) -> uint8_t& { return m_pData[wrap ? p % m_Size : p]; };
  auto raiseTo = [this](int64_t p) { RaiseUsed(p > m_Size ? m_Size : static_cast<int>(p)); };

  // Values and gaps alternate: a value at each element place, then a gap up to the next place
  // (the last place + stride, else the next multiple of the alignment). A gap after which no
  // element fits runs to the end of the range, so the fill always ends.
  int64_t p = offset;
  int64_t place = -1;
  // Without a stride the fill starts with a gap unless the offset is already aligned. Example:
  // offset 2, alignment 4, S32, size 10: a gap to 4, a value at 4, a value at 8, ending at 12.
  bool isValue = length <= n && (stride > 0 || offset % a == 0);
  while (p < end) {
    if (isValue) {
      for (int i = 0; i < length; ++i) at(p + i) = e.data[i];
      place = p;
      p += length;
    } else {
      // Example with stride 3, U16, offset 0, size 10: values at 0, 3 and 6; the gap after 6 would
      // lead to 9, but 9+2 passes 10, so it runs to 10 and bytes 8 and 9 are zeroed only with
      // zeroGaps.
      int64_t next = stride > 0 ? (place < 0 ? end : place + stride) : (p + a - 1) / a * a;
      if (next + length > end) next = end;
      // Keeps the gap from moving the position backward.
      if (next < p) next = p;
      if (zeroGaps)
        for (int64_t q = p; q < next; ++q) at(q) = 0;
      p = next;
    }
    raiseTo(p);
    // A value is always followed by a gap, and a gap by a value only if the value fits in the
    // range.
    isValue = !isValue && p + length <= end;
  }
}
