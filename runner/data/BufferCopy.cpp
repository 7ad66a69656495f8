// The buffer object's whole-range operations: the range copies shared by file loads, Base64,
// vertex copies and extensions; Resize, Copy and Fill; and the half-precision conversions.
// See Buffer.h.
#include "data/Buffer.h"

#include <climits>
#include <cstring>

#include "core/MemoryManager.h"

namespace {

int64_t Mod(int64_t a, int64_t m) {
  // Non-negative remainder for positive m, e.g. Mod(-3, 10) is 7, where % alone gives -3.
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The source side of a range copy: the offset brought into the source (wrapping or clamped) and
// the size cut to what a non-wrapping source holds.
void ClampSource(int sourceSize, int& sourceOffset, int64_t& size, bool sourceWraps) {
  if (sourceWraps) {
    // A wrapping source keeps the full size, because pieces restart at 0.
    sourceOffset = static_cast<int>(Mod(sourceOffset, sourceSize));
    return;
  }
  if (sourceOffset < 0) sourceOffset = 0;
  // For example source size 10, offset 15, size 8 give offset 9 and size 1.
  if (sourceOffset > sourceSize - 1) sourceOffset = sourceSize - 1;
  if (size > sourceSize - sourceOffset) size = sourceSize - sourceOffset;
}

// Copies size bytes in pieces that restart at 0 when either side reaches its end; calls
// onPiece(destination end of the piece) after each. Returns the destination offset after the last
// piece, reduced modulo the destination size.
template <typename OnPiece>
int CopyPieces(uint8_t* destination, int destinationSize, int destinationOffset, const uint8_t* source, int sourceSize,
               int sourceOffset, int64_t size, OnPiece onPiece) {
  while (size > 0) {
    int64_t piece = size;
    // Each piece stops at whichever end comes first, e.g. destination size 8 from 6 and source
    // size 10 from 0 with 5 bytes give pieces of 2 then 3, ending at 3.
    if (piece > destinationSize - destinationOffset) piece = destinationSize - destinationOffset;
    if (piece > sourceSize - sourceOffset) piece = sourceSize - sourceOffset;
    // memmove, because source and destination may be the same block.
    std::memmove(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(piece));
    destinationOffset += static_cast<int>(piece);
    sourceOffset += static_cast<int>(piece);
    size -= piece;
    // Called before the reset below, so RaiseUsed sees the true end (8 in the example, not 0).
    onPiece(destinationOffset);
    if (destinationOffset >= destinationSize) destinationOffset = 0;
    if (sourceOffset >= sourceSize) sourceOffset = 0;
  }
  return destinationOffset % destinationSize;
}

}  // namespace

int IBuffer::CopyMemoryToBuffer(IBuffer* destination, const uint8_t* source, int sourceSize, int sourceOffset,
                                int size, int destinationOffset, bool allowGrow, bool destinationWraps,
                                bool sourceWraps) {
  if (destination == nullptr || source == nullptr || sourceSize < 1) return -1;
  // A negative size means the whole source.
  int64_t n = size < 0 ? sourceSize : size;
  ClampSource(sourceSize, sourceOffset, n, sourceWraps);

  if (allowGrow && destination->m_Type == eBuffer_Format_Grow) {
    if (destinationOffset < 0) destinationOffset = 0;
    const int64_t end = static_cast<int64_t>(destinationOffset) + n;
    // Keeps the block size plus its alignment of at most 512 inside int range.
    if (end > INT_MAX - 1024) return -1;
    if (end > destination->m_Size) destination->Resize(static_cast<int>(end));
    // The resize did not reach the end, so the copy is refused.
    if (end > destination->m_Size) return -1;
    // A grown buffer is long enough for the whole range, so it never wraps.
    destinationWraps = false;
  } else {
    if (destination->m_Size <= 0) return -1;
    if (destinationWraps) {
      destinationOffset = static_cast<int>(Mod(destinationOffset, destination->m_Size));
    } else {
      if (destinationOffset < 0) destinationOffset = 0;
      if (destinationOffset >= destination->m_Size) return -1;
      // For example capacity 16, offset 10 and 20 bytes leave 6.
      if (n > destination->m_Size - destinationOffset) n = destination->m_Size - destinationOffset;
    }
  }
  // A zero-length copy returns the placed offset without touching the data.
  if (n <= 0) return destinationOffset;

  if (!destinationWraps && !sourceWraps) {
    std::memmove(destination->m_pData + destinationOffset, source + sourceOffset, static_cast<size_t>(n));
    // Keeps the high-water mark up to date.
    destination->RaiseUsed(destinationOffset + static_cast<int>(n));
    return destinationOffset + static_cast<int>(n);
  }
  return CopyPieces(destination->m_pData, destination->m_Size, destinationOffset, source, sourceSize, sourceOffset, n,
                    [destination](int end) { destination->RaiseUsed(end); });
}

int IBuffer::CopyMemoryToMemory(uint8_t* destination, int destinationSize, const uint8_t* source, int sourceSize,
                                int sourceOffset, int size, int destinationOffset, bool destinationWraps,
                                bool sourceWraps) {
  // The same clamping without growth or used-size tracking; a wrapping destination always returns
  // an offset below destinationSize.
  if (destination == nullptr || source == nullptr || destinationSize <= 0 || sourceSize <= 0) return -1;
  int64_t n = size < 0 ? sourceSize : size;
  ClampSource(sourceSize, sourceOffset, n, sourceWraps);
  if (destinationWraps) {
    destinationOffset = static_cast<int>(Mod(destinationOffset, destinationSize));
  } else {
    if (destinationOffset < 0) destinationOffset = 0;
    if (destinationOffset >= destinationSize) return -1;
    if (n > destinationSize - destinationOffset) n = destinationSize - destinationOffset;
  }
  if (n <= 0) return destinationOffset;
  return CopyPieces(destination, destinationSize, destinationOffset, source, sourceSize, sourceOffset, n, [](int) {});
}

void IBuffer::Resize(int newSize) {
  // A negative size changes nothing.
  if (newSize < 0) return;
  uint8_t* oldRaw = m_pRAWUnalignedData;
  uint8_t* oldData = m_pData;
  const int oldSize = m_Size;
  // Saved before AllocateBlock replaces the block fields.
  const bool ownedOld = m_OwnsMemory;
  // On allocation failure nothing is copied or freed.
  if (!AllocateBlock(newSize, false)) return;
  // The old bytes, then zeros: only the new part is cleared.
  const int kept = oldData != nullptr && oldSize > 0 ? (oldSize < newSize ? oldSize : newSize) : 0;
  if (kept > 0) std::memcpy(m_pData, oldData, static_cast<size_t>(kept));
  std::memset(m_pData + kept, 0, static_cast<size_t>(newSize - kept));
  // Caller memory that was never owned is left to its owner.
  if (ownedOld) MemoryManager::Free(oldRaw);
  // A cursor past the new end restarts at 0, together with the wrap phase.
  if (m_Seek >= newSize) {
    m_Seek = 0;
    m_WrapOffset = 0;
  }
  // The used size covers the cursor too, capped at the new size: used 30, cursor 35, new 40 gives
  // 35.
  int used = m_Seek > m_UsedSize ? m_Seek : m_UsedSize;
  m_UsedSize = used < newSize ? used : newSize;
}

void IBuffer::Copy(int sourceOffset, int size, IBuffer* destination, int destinationOffset) {
  if (destination == nullptr) return;
  // Grows the destination when it is the grow kind or still empty; the source range covers the
  // full capacity, not only the used bytes.
  CopyMemoryToBuffer(destination, m_pData, m_Size, sourceOffset, size, destinationOffset,
                     destination->m_Type == eBuffer_Format_Grow || destination->m_Size == 0,
                     destination->m_Type == eBuffer_Format_Wrap, m_Type == eBuffer_Format_Wrap);
}

// ---- Half precision ----

uint16_t half_from_float(uint32_t f) {
  const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000);
  // Quiet NaN (all exponent bits and the top mantissa bit set) maps to a half quiet NaN of the
  // same sign.
  if ((f & 0x7FC00000u) == 0x7FC00000u) return sign | 0x7E00;
  const uint32_t e = (f >> 23) & 0xFF;
  uint32_t m = f & 0x7FFFFF;
  // Adds half a unit of the 13 dropped bits, so ties round away from zero.
  if (f & 0x1000) m += 0x2000;
  if (e <= 89) return sign;
  // Subnormal half: the implicit 1 is restored and shifted; e.g. e 112 with m 0 gives 0x200, that
  // is 2^-15.
  if (e <= 112) return sign | static_cast<uint16_t>(((m | 0x800000) >> (113 - e)) >> 13);
  if (e <= 142) {
    // Rounding carried into bit 23: the exponent goes up one and the mantissa becomes zero; at e
    // 142 this gives infinity (65520 rounds up).
    if (m & 0x800000) return sign | static_cast<uint16_t>((e - 111) << 10);
    // Rebias by 112 (127 - 15): 1.0 (e 127) gives 0x3C00.
    return sign | static_cast<uint16_t>(((e - 112) << 10) + (m >> 13));
  }
  return sign | 0x7C00;
}

uint32_t half_to_float(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
  uint32_t e = (h >> 10) & 0x1F;
  uint32_t m = h & 0x3FF;
  if (e == 0) {
    if (m == 0) return sign;
    // Subnormals are normalised, e.g. 0x0001 takes 10 shifts and ends at e 103, that is 2^-24.
    e = 113;
    while ((m & 0x400) == 0) {
      m <<= 1;
      --e;
    }
    return sign | (e << 23) | ((m & 0x3FF) << 13);
  }
  if (e == 31) return sign | 0x7F800000u | (m << 13);
  // 0x3C00 gives e 15 + 112 = 127, that is 1.0.
  return sign | ((e + 112) << 23) | (m << 13);
}

namespace {
float HalfValue(uint16_t h) {
  uint32_t bits = half_to_float(h);
  float f;
  // memcpy reinterprets the bits without breaking aliasing rules.
  std::memcpy(&f, &bits, 4);
  return f;
}
uint16_t HalfOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return half_from_float(bits);
}
}  // namespace

// The sum is computed in float and rounded to half once.
uint16_t half_add(uint16_t a, uint16_t b) { return HalfOf(HalfValue(a) + HalfValue(b)); }
uint16_t half_mul(uint16_t a, uint16_t b) { return HalfOf(HalfValue(a) * HalfValue(b)); }
