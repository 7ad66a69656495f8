// CStream: growable in-memory byte stream; see Stream.h.
//
// Unlike the stream this format comes from, every read here is bounded by the size (a position
// that was seeked before the start or past the end reads nothing), a wrapping stream copies its
// bytes before it grows, and a wrap never covers more than the source holds.
#include "data/Stream.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"

namespace {

// Both the most input handed to zlib per outer pass and the size of the stack output buffer in the
// compression helpers.
const int kZChunk = 16384;

void* MyZAlloc(void*, unsigned items, unsigned size) {
  // items * size is done in size_t, so the product of two unsigned values cannot wrap at 32 bits.
  return MemoryManager::Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, true);
}

void MyZFree(void*, void* p) { MemoryManager::Free(p); }

}  // namespace

// Masks to the low four bits, so any int gives a digit: 26 gives 'A'.
char IntToHex(int n) { return "0123456789ABCDEF"[n & 15]; }

// Digits '0'-'9' carry their value in the low four bits; letters have bit 0x40 and low bits 1-6,
// plus 9: 'C' (0x43) gives 3 + 9 = 12, and 'c' gives the same. Meaningful only for characters
// isHexdigit accepts.
int Hex2Int(char c) { return (c & 15) + ((c & 0x40) ? 9 : 0); }

bool isHexdigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// n <= 0 or a failed allocation leaves no buffer and size 0; the first write then grows it.
CStream::CStream(int n) {
  if (n > 0) {
    m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(n), __FILE__, __LINE__, true));
    if (m_pBuffer != nullptr) m_Size = n;
  }
}

CStream::~CStream() { Clear(); }

void CStream::Clear() {
  // A wrapping stream's bytes belong to its source, so only an owned buffer is freed.
  if (!m_bWraps) MemoryManager::Free(m_pBuffer);
  m_pBuffer = nullptr;
  m_Size = 0;
}

// Deletes the object, so the stream must have come from new and is not touched afterwards.
void CStream::Free() { delete this; }

int CStream::Seek(int offset, short origin) {
  switch (origin) {
    case 0: m_Position = offset; break;
    case 1: m_Position += offset; break;
    case 2: m_Position = m_Size + offset; break;
    default: break;
  }
  // The position is not clamped and may be negative or past the size; reads and Reserve check it
  // themselves.
  return static_cast<int>(m_Position);
}

bool CStream::Reserve(int64_t n) {
  // A negative position has no place to write at, so nothing is reserved.
  if (m_Position < 0) return false;
  bool fits = m_Size - m_Position >= n;
  // A wrapping stream with room still goes on, because it must copy the bytes before writing into
  // them.
  if (fits && !m_bWraps) return true;
  uint64_t newSize = static_cast<uint64_t>(m_Size);
  if (!fits) {
    uint64_t wanted = static_cast<uint64_t>(m_Position) + static_cast<uint64_t>(n);
    uint64_t grown = static_cast<uint64_t>(m_Size) * 2;
    // Growth doubles or jumps to what is needed, whichever is larger: size 100, position 90, n 30
    // needs 120 and doubles to 200. Size 0 doubles to 0, so it takes exactly position + n.
    newSize = grown > wanted ? grown : wanted;
  }
  uint8_t* p;
  if (m_bWraps) {
    // The bytes belong to another stream: take a copy of our own before writing.
    p = static_cast<uint8_t*>(MemoryManager::Alloc(newSize, __FILE__, __LINE__, true));
    if (p == nullptr) return false;
    if (m_pBuffer != nullptr && m_Size > 0) memcpy(p, m_pBuffer, static_cast<size_t>(m_Size));
    // From here the stream owns its copy, so Clear and the loaders free it.
    m_bWraps = false;
  } else {
    // ReAlloc keeps the old bytes and zero-fills the new tail.
    p = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pBuffer, newSize, __FILE__, __LINE__, true));
    if (p == nullptr) return false;
  }
  m_pBuffer = p;
  m_Size = static_cast<int64_t>(newSize);
  return true;
}

int CStream::Write(const void* src, int n) {
  if (src == nullptr || n <= 0) return 0;
  if (!Reserve(n)) return 0;
  // Reserve succeeded, so the position is non-negative and position + n is within the size.
  memcpy(m_pBuffer + m_Position, src, static_cast<size_t>(n));
  m_Position += n;
  return n;
}

int CStream::_AllocExtraSpace(int n) {
  if (n <= 0) return 0;
  return Reserve(n) ? n : 0;
}

int CStream::Read(void* dst, int n) {
  // A position at or past the size reads nothing and does not move.
  if (dst == nullptr || n <= 0 || m_pBuffer == nullptr || m_Position < 0 || m_Position >= m_Size) return 0;
  int64_t count = m_Size - m_Position;
  if (count > n) count = n;
  memcpy(dst, m_pBuffer + m_Position, static_cast<size_t>(count));
  m_Position += count;
  return static_cast<int>(count);
}

bool CStream::ReadRaw(void* dst, int n) {
  if (m_pBuffer == nullptr || m_Position < 0 || static_cast<int>(m_Position) >= static_cast<int>(m_Size)) return false;
  // The whole destination is zeroed first, so a short tail reads as zeros. With 2 bytes left,
  // ReadInteger gets those 2 bytes and two zero bytes, and the position advances by 2.
  memset(dst, 0, static_cast<size_t>(n));
  int64_t count = m_Size - m_Position;
  if (count > n) count = n;
  memcpy(dst, m_pBuffer + m_Position, static_cast<size_t>(count));
  m_Position += count;
  return true;
}

// Typed values are stored little-endian; the host is little-endian (x86-64), so the bytes are
// copied as they are.
void CStream::WriteInteger(int v) { Write(&v, 4); }
void CStream::WriteInteger64(long long v) { Write(&v, 8); }
void CStream::WriteReal(double v) { Write(&v, 8); }
// A boolean is stored as a 4-byte int, 1 or 0.
void CStream::WriteBoolean(bool v) { WriteInteger(v ? 1 : 0); }

void CStream::WriteString(const char* s) {
  int n = s == nullptr ? 0 : static_cast<int>(strlen(s));
  // The length counts bytes without the terminator: "abc" writes 3, then 'a' 'b' 'c', seven bytes
  // in all.
  WriteInteger(n);
  if (n > 0) Write(s, n);
}

int CStream::ReadInteger() {
  int32_t v = 0;
  // On a failed read v keeps its initial 0.
  ReadRaw(&v, 4);
  return v;
}

long long CStream::ReadInteger64() {
  int64_t v = 0;
  ReadRaw(&v, 8);
  return v;
}

double CStream::ReadReal() {
  double v = 0;
  ReadRaw(&v, 8);
  return v;
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

void CStream::ReadString(const char*& out) {
  QZ_INTERNAL_CHECK(out == nullptr);
  int32_t len = 0;
  // No length at all gives an empty text, unlike a stored length of 0 or less, which gives null
  // below.
  if (!ReadRaw(&len, 4)) {
    out = static_cast<char*>(MemoryManager::Alloc(1, __FILE__, __LINE__, true));
    return;
  }
  if (len <= 0) {
    out = nullptr;
    return;
  }
  // The text holds at most what is left in the stream; missing bytes would be zeros, which end a
  // terminated text anyway, so the block is never larger than the bytes present.
  int64_t avail = m_Size - m_Position;
  if (avail < 0) avail = 0;
  int64_t count = len < avail ? len : avail;
  // One extra byte holds the terminator. With a stored length of 10 and 4 bytes left, the block is
  // 5 bytes and the position advances by 4.
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(count) + 1, __FILE__, __LINE__, true));
  if (text != nullptr && count > 0) {
    memcpy(text, m_pBuffer + m_Position, static_cast<size_t>(count));
    m_Position += count;
  }
  out = text;
}

char* CStream::ReadString() {
  const char* out = nullptr;
  ReadString(out);
  return const_cast<char*>(out);
}

int64_t CStream::CopyFrom(CStream* src, long long n, bool wrap) {
  if (src == nullptr) return 0;
  if (n != 0 && wrap) {
    int64_t avail = src->m_Size - src->m_Position;
    // The wrap never covers more than the source holds from its position; a negative source
    // position wraps nothing.
    if (avail < 0 || src->m_Position < 0) avail = 0;
    if (n > avail) n = avail;
    if (n < 0) n = 0;
    // An owned buffer is freed before this stream starts pointing into the source's buffer.
    if (!m_bWraps) MemoryManager::Free(m_pBuffer);
    m_bWraps = true;
    m_pBuffer = src->m_pBuffer == nullptr ? nullptr : src->m_pBuffer + src->m_Position;
    m_Size = n;
    // The position ends at n, as after writing n bytes; callers that read the wrap set it back to
    // 0.
    m_Position = n;
    // The source advances past the wrapped bytes, as though they had been read.
    src->m_Position += n;
    return n;
  }
  if (n != 0) {
    int64_t count = src->m_Size - src->m_Position;
    if (src->m_Position < 0) count = 0;
    if (count > n) count = n;
    if (src->m_pBuffer != nullptr && count > 0) {
      // Write takes an int, so larger counts are refused. The source advances only when the write
      // succeeded.
      if (count > 0x7FFFFFFF || Write(src->m_pBuffer + src->m_Position, static_cast<int>(count)) == 0) return 0;
      src->m_Position += count;
      return count;
    }
    return 0;
  }
  // n = 0 copies the whole source from its start. The source ends at its size whether or not the
  // write worked.
  src->m_Position = 0;
  int64_t count = src->m_Size;
  if (src->m_pBuffer != nullptr && count > 0 && count <= 0x7FFFFFFF) {
    if (Write(src->m_pBuffer, static_cast<int>(count)) == 0) count = 0;
  } else {
    count = 0;
  }
  src->m_Position = src->m_Size;
  return count;
}

CStream* CStream::ReadStream() {
  int n = ReadInteger();
  CStream* s = new CStream(0);
  s->CopyFrom(this, n);
  // CopyFrom leaves the new stream's position at the end of the copy; it is reset so the caller
  // reads from the start.
  s->m_Position = 0;
  return s;
}

void CStream::LoadFromMemory(void* p, long long n) {
  // p becomes owned: Clear or the destructor later frees it through the memory manager.
  if (!m_bWraps) MemoryManager::Free(m_pBuffer);
  m_bWraps = false;
  m_pBuffer = static_cast<uint8_t*>(p);
  // A null p or a negative n gives an empty stream.
  m_Size = p == nullptr || n < 0 ? 0 : n;
  m_Position = 0;
}

void CStream::LoadFromFile(const char* name, int skip) {
  if (!m_bWraps) MemoryManager::Free(m_pBuffer);
  m_bWraps = false;
  m_pBuffer = nullptr;
  m_Size = 0;
  int length = 0;
  unsigned char* data = nullptr;
  // The save area is checked before the bundle, so a saved file shadows a bundled one of the same
  // name.
  if (LoadSave::SaveFileExists(name))
    data = LoadSave::ReadSaveFile(name, &length);
  else if (LoadSave::BundleFileExists(name))
    data = LoadSave::ReadBundleFile(name, &length);
  if (data == nullptr) return;
  if (skip < 0) skip = 0;
  // A skip of the whole length or more leaves size <= 0, so the stream stays empty.
  int size = length - skip;
  if (size > 0) {
    m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
    if (m_pBuffer != nullptr) {
      memcpy(m_pBuffer, data + skip, static_cast<size_t>(size));
      m_Size = size;
    }
  }
  MemoryManager::Free(data);
}

void CStream::SaveToFile(const char* path) {
  if (m_pBuffer == nullptr || path == nullptr) return;
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return;
  // Only the bytes before the position are written; doubling may have left the size larger than
  // the data.
  int64_t n = m_Position < m_Size ? m_Position : m_Size;
  if (n > 0) fwrite(m_pBuffer, 1, static_cast<size_t>(n), f);
  fclose(f);
}

// ---- Compression ---------------------------------------------------------------------------

int ZCompressStream(CStream* in, CStream* out, int level) {
  z_stream strm;
  memset(&strm, 0, sizeof strm);
  strm.zalloc = MyZAlloc;
  strm.zfree = MyZFree;
  int ret = deflateInit(&strm, level);
  if (ret != Z_OK) return ret;
  unsigned char outbuf[kZChunk];
  int flush;
  do {
    int64_t left = in->m_Size - in->m_Position;
    if (left < 0 || in->m_pBuffer == nullptr) left = 0;
    // Each outer pass feeds at most kZChunk bytes. Empty input still gets one pass with Z_FINISH
    // and no input, giving a complete empty zlib stream.
    int take = left > kZChunk ? kZChunk : static_cast<int>(left);
    strm.next_in = in->m_pBuffer == nullptr ? nullptr : in->m_pBuffer + in->m_Position;
    strm.avail_in = static_cast<unsigned>(take);
    in->m_Position += take;
    // Z_FINISH goes with the slice that reaches the end of the input.
    flush = in->m_Position >= in->m_Size ? Z_FINISH : Z_NO_FLUSH;
    do {
      strm.avail_out = kZChunk;
      strm.next_out = outbuf;
      ret = deflate(&strm, flush);
      QZ_INTERNAL_CHECK(ret != Z_STREAM_ERROR);
      int have = kZChunk - static_cast<int>(strm.avail_out);
      // A failed write gives -1, apart from zlib's codes.
      if (have > 0 && out->Write(outbuf, have) != have) {
        deflateEnd(&strm);
        return -1;
      }
    } while (strm.avail_out == 0);
    QZ_INTERNAL_CHECK(strm.avail_in == 0);
  } while (flush != Z_FINISH);
  QZ_INTERNAL_CHECK(ret == Z_STREAM_END);
  deflateEnd(&strm);
  return Z_OK;
}

int ZDecompressStream(CStream* in, CStream* out) {
  z_stream strm;
  memset(&strm, 0, sizeof strm);
  strm.zalloc = MyZAlloc;
  strm.zfree = MyZFree;
  int ret = inflateInit(&strm);
  if (ret != Z_OK) return ret;
  unsigned char outbuf[kZChunk];
  do {
    int64_t left = in->m_Size - in->m_Position;
    if (left < 0 || in->m_pBuffer == nullptr) left = 0;
    int take = left > kZChunk ? kZChunk : static_cast<int>(left);
    // If the input ends before the zlib stream does, the loop stops and the result is
    // Z_DATA_ERROR.
    if (take == 0) break;
    strm.next_in = in->m_pBuffer + in->m_Position;
    strm.avail_in = static_cast<unsigned>(take);
    do {
      strm.avail_out = kZChunk;
      strm.next_out = outbuf;
      ret = inflate(&strm, Z_NO_FLUSH);
      QZ_INTERNAL_CHECK(ret != Z_STREAM_ERROR);
      // A preset dictionary cannot be supplied here, so it counts as damaged data.
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
        inflateEnd(&strm);
        return ret;
      }
      int have = kZChunk - static_cast<int>(strm.avail_out);
      if (have > 0 && out->Write(outbuf, have) != have) {
        inflateEnd(&strm);
        return -1;
      }
    } while (strm.avail_out == 0 && ret != Z_STREAM_END);
    // The position advances only by the bytes inflate took, so bytes after the zlib stream's end
    // stay unread.
    in->m_Position += take - static_cast<int>(strm.avail_in);
  } while (ret != Z_STREAM_END);
  inflateEnd(&strm);
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

void CStream::WriteCompressedStream(CStream* src) {
  int64_t saved = src->m_Position;
  // The whole source is compressed from its start; its position is restored afterwards.
  src->m_Position = 0;
  CStream packed(0);
  ZCompressStream(src, &packed, Z_DEFAULT_COMPRESSION);
  int size = packed.GetSize();
  // The length is written before the data, which lets ReadCompressedStream and
  // SkipCompressedStream find the end.
  WriteInteger(size);
  if (size > 0) Write(packed.m_pBuffer, size);
  src->m_Position = saved;
}

CStream* CStream::ReadCompressedStream() {
  int n = ReadInteger();
  CStream* wrapped = new CStream(0);
  // The wrap points into this stream's buffer instead of copying the compressed bytes, so it is
  // deleted before this stream can change. This stream's position moves past the compressed data
  // either way.
  wrapped->CopyFrom(this, n, true);
  wrapped->m_Position = 0;
  dbg_csol->Output("ZDecompressStream %d\n", n);
  CStream* result = new CStream(0);
  // On failure both new streams are freed and null is returned; the position stays past the
  // compressed data.
  if (ZDecompressStream(wrapped, result) != Z_OK) {
    delete wrapped;
    delete result;
    return nullptr;
  }
  dbg_csol->Output("Done ZDecompressStream\n");
  delete wrapped;
  result->m_Position = 0;
  return result;
}

int CStream::SkipCompressedStream() {
  int n = ReadInteger();
  // Nothing is decompressed. The position may land past the size, which later reads treat as the
  // end.
  m_Position += n;
  return static_cast<int>(m_Position);
}

// ---- Hexadecimal text ----------------------------------------------------------------------

void CStream::ConvertToString(const char*& out) {
  out = nullptr;
  // Only the bytes before the position are encoded, capped at the size.
  int64_t n = m_Position < m_Size ? m_Position : m_Size;
  if (m_Position <= 0 || n <= 0 || m_pBuffer == nullptr) return;
  // Two characters per byte plus the terminator: 3 bytes give "0A1BFF" in a 7-byte block.
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(n) * 2 + 1, __FILE__, __LINE__, false));
  if (text == nullptr) return;
  static const char digits[] = "0123456789ABCDEF";
  for (int64_t i = 0; i < n; i++) {
    uint8_t b = m_pBuffer[i];
    text[2 * i] = digits[b >> 4];
    text[2 * i + 1] = digits[b & 15];
  }
  text[2 * n] = 0;
  out = text;
}

void CStream::ConvertFromString(const char* text) {
  if (text == nullptr || text[0] == 0) return;
  int64_t pairs = 0;
  while (isHexdigit(text[2 * pairs]) && isHexdigit(text[2 * pairs + 1])) pairs++;
  // Old contents are dropped even when no pair is found; only a null or empty text returns earlier
  // and keeps them.
  if (!m_bWraps) MemoryManager::Free(m_pBuffer);
  m_bWraps = false;
  m_pBuffer = nullptr;
  m_Size = 0;
  m_Position = 0;
  if (pairs == 0) return;
  m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(pairs), __FILE__, __LINE__, false));
  if (m_pBuffer == nullptr) return;
  m_Size = pairs;
  for (int64_t i = 0; i < pairs; i++)
    m_pBuffer[i] = static_cast<uint8_t>(Hex2Int(text[2 * i]) << 4 | Hex2Int(text[2 * i + 1]));
}
