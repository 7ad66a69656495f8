// The buffer object's operations on whole ranges: files (through the save and bundle areas),
// memory blocks, zlib compression, Base64, MD5, SHA-1 and CRC-32, and surface pixels.
//
// Ranges follow three rules: the used range (files, compression, Base64), the capacity range
// (digests), and on wrap buffers the wrapping range (digests and in-memory saves with wrap), which
// runs to the end of the block and continues from byte 0. See Buffer.h.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/BufferGraphics.h"
#include "data/LoadSave.h"

BufferGraphicsHooks g_BufferGraphics{};

bool BufferGraphics_SurfaceExists(int surface) {
  return g_BufferGraphics.surfaceExists != nullptr && g_BufferGraphics.surfaceExists(surface) &&
         g_BufferGraphics.surfaceWidth != nullptr && g_BufferGraphics.surfaceHeight != nullptr;
}

bool BufferGraphics_VertexBuffer(int handle, BufferVertexSource* out) {
  return g_BufferGraphics.vertexBuffer != nullptr && g_BufferGraphics.vertexBuffer(handle, out);
}

namespace {

bool IsURL(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// Clamps a range into [0, limit): the offset into it, a negative size meaning all, the size cut to
// what remains. False when the range is empty.
bool ClampRange(int limit, int& offset, int& size) {
  if (limit <= 0) {
    offset = size = 0;
    return false;
  }
  if (offset < 0) offset = 0;
  if (offset > limit - 1) offset = limit - 1;
  if (size < 0 || size > limit - offset) size = limit - offset;
  return size > 0;
}

// Calls visit(bytes, n) over the digest range: the wrapping range on wrap buffers, else the
// capacity range. False when the buffer has no bytes.
template <typename Visit>
bool ForDigestRange(const IBuffer& b, int offset, int size, Visit visit) {
  if (b.m_Size <= 0) return false;
  if (b.m_Type == eBuffer_Format_Wrap) {
    int p = offset % b.m_Size;
    if (p < 0) p += b.m_Size;
    int64_t left = size < 0 ? b.m_Size : size;
    while (left > 0) {
      int piece = b.m_Size - p;
      if (piece > left) piece = static_cast<int>(left);
      visit(b.m_pData + p, piece);
      left -= piece;
      p = 0;
    }
    return true;
  }
  if (ClampRange(b.m_Size, offset, size)) visit(b.m_pData + offset, size);
  return true;
}

char* Hex(const uint8_t* bytes, int n) {
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(2 * n + 1), __FILE__, __LINE__, false));
  for (int i = 0; i < n; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  text[2 * n] = '\0';
  return text;
}

// The file's bytes from the save area when it is there, else from the bundle.
unsigned char* ReadFromAreas(const char* name, int* length) {
  if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, length);
  return LoadSave::ReadBundleFile(name, length);
}

}  // namespace

bool IBuffer::UsedRange(int& offset, int& size) const { return ClampRange(m_UsedSize, offset, size); }

// ---- Files and memory blocks ----

bool IBuffer::Save(const char* fileName, int offset, int size) {
  if (fileName == nullptr) return false;
  if (!UsedRange(offset, size)) return LoadSave::WriteFile(fileName, m_pData, 0);
  return LoadSave::WriteFile(fileName, m_pData + offset, size);
}

bool IBuffer::Load(const char* fileName, int sourceOffset, int size, int destinationOffset) {
  if (fileName == nullptr || IsURL(fileName)) return false;
  int length = 0;
  unsigned char* data = ReadFromAreas(fileName, &length);
  if (data == nullptr) return false;
  // The whole file into an empty grow buffer: the file's block becomes the buffer's, no copy.
  if (m_Type == eBuffer_Format_Grow && m_Size == 0 && m_Alignment == 1 && m_OwnsMemory && sourceOffset <= 0 &&
      (size < 0 || size >= length) && destinationOffset <= 0 && length > 0) {
    MemoryManager::Free(m_pRAWUnalignedData);
    m_pRAWUnalignedData = m_pData = data;
    m_AllocSize = length + 1;
    m_Size = m_UsedSize = length;
    return true;
  }
  LoadFromFileInMemory(data, length, sourceOffset, size, destinationOffset);
  MemoryManager::Free(data);
  return true;
}

bool IBuffer::SaveToFileInMemory(uint8_t** bytes, int* length, int offset, int size, bool wrap) {
  if (bytes == nullptr || length == nullptr) return false;
  *bytes = nullptr;
  *length = 0;
  if (wrap && m_Type == eBuffer_Format_Wrap) {
    int64_t total = size < 0 ? m_Size : size;
    if (m_Size <= 0 || total <= 0 || total > 0x7FFFF000) return true;
    uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(total), __FILE__, __LINE__, false));
    int done = 0;
    ForDigestRange(*this, offset, static_cast<int>(total), [&](const uint8_t* p, int n) {
      std::memcpy(out + done, p, static_cast<size_t>(n));
      done += n;
    });
    *bytes = out;
    *length = done;
    return true;
  }
  if (!UsedRange(offset, size)) return true;
  *bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
  std::memcpy(*bytes, m_pData + offset, static_cast<size_t>(size));
  *length = size;
  return true;
}

bool IBuffer::LoadFromFileInMemory(const uint8_t* bytes, int length, int sourceOffset, int size,
                                   int destinationOffset) {
  if (bytes == nullptr) return false;
  CopyMemoryToBuffer(this, bytes, length, sourceOffset, size, destinationOffset,
                     m_Type == eBuffer_Format_Grow || m_Size == 0, m_Type == eBuffer_Format_Wrap, false);
  return true;
}

// ---- Compression ----

uint8_t* IBuffer::Compress(int offset, int size, int* length) {
  if (length != nullptr) *length = 0;
  if (!UsedRange(offset, size)) return nullptr;
  uLongf capacity = static_cast<uLongf>(size) + static_cast<uLongf>(size) / 100 + 12;
  if (capacity < compressBound(static_cast<uLong>(size))) capacity = compressBound(static_cast<uLong>(size));
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  if (compress(out, &capacity, m_pData + offset, static_cast<uLong>(size)) != Z_OK) {
    MemoryManager::Free(out);
    return nullptr;
  }
  out = static_cast<uint8_t*>(MemoryManager::ReAlloc(out, capacity, __FILE__, __LINE__, false));
  if (length != nullptr) *length = static_cast<int>(capacity);
  return out;
}

uint8_t* IBuffer::Decompress(int* length) {
  if (length != nullptr) *length = 0;
  if (m_pData == nullptr || m_UsedSize <= 0) return nullptr;
  z_stream strm{};
  int ret = inflateInit(&strm);
  if (ret != Z_OK) {
    dbg_csol->Output("inflateInit failed with error:%d\n", ret);
    return nullptr;
  }
  const int64_t step = 2 * static_cast<int64_t>(m_UsedSize) > 8192 ? 2 * static_cast<int64_t>(m_UsedSize) : 8192;
  int64_t capacity = step;
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
  strm.next_in = m_pData;
  strm.avail_in = static_cast<uInt>(m_UsedSize);
  int64_t total = 0;
  for (;;) {
    if (total == capacity) {
      if (capacity + step > 0x7FFFF000) {
        ret = Z_MEM_ERROR;
        break;
      }
      capacity += step;
      out = static_cast<uint8_t*>(MemoryManager::ReAlloc(out, static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    }
    strm.next_out = out + total;
    strm.avail_out = static_cast<uInt>(capacity - total);
    ret = inflate(&strm, Z_NO_FLUSH);
    total = capacity - strm.avail_out;
    if (ret == Z_STREAM_END) break;
    // A full output block grows; anything else is an error, and so is input that ends before the
    // stream does (no progress possible: Z_BUF_ERROR, or Z_OK with room left and nothing to read).
    if ((ret == Z_OK || ret == Z_BUF_ERROR) && strm.avail_out == 0) continue;
    if (ret == Z_OK && strm.avail_in > 0) continue;
    if (ret == Z_OK) ret = Z_BUF_ERROR;
    break;
  }
  if (ret != Z_STREAM_END) {
    dbg_csol->Output("inflate failed with error:%d %s\n", ret, strm.msg != nullptr ? strm.msg : "");
    inflateEnd(&strm);
    MemoryManager::Free(out);
    return nullptr;
  }
  inflateEnd(&strm);
  if (length != nullptr) *length = static_cast<int>(total);
  return out;
}

// ---- Base64 ----

void IBuffer::Base64encode(char** result, int offset, int size) {
  if (result == nullptr) return;
  if (!UsedRange(offset, size)) size = 0;
  const size_t n = 4 * ((static_cast<size_t>(size) + 2) / 3) + 1;
  *result = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  base64_encode(reinterpret_cast<const char*>(m_pData + offset), static_cast<unsigned>(size), *result);
}

bool IBuffer::Base64decode(const char* text, int destinationOffset, int size) {
  if (text == nullptr) return false;
  int n = base64_decoded_length(text);
  if (n <= 0) return false;
  auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(n), __FILE__, __LINE__, true));
  base64_decode(text, static_cast<unsigned long>(n), reinterpret_cast<char*>(bytes), false);
  CopyMemoryToBuffer(this, bytes, n, 0, size, destinationOffset, m_Type == eBuffer_Format_Grow || m_Size == 0,
                     m_Type == eBuffer_Format_Wrap, false);
  MemoryManager::Free(bytes);
  return true;
}

// ---- Digests ----

void IBuffer::MD5(char** result, int offset, int size) {
  if (result == nullptr || m_Size <= 0) return;
  MD5_CTX ctx;
  MD5Init(&ctx);
  ForDigestRange(*this, offset, size,
                 [&](const uint8_t* p, int n) { MD5Update(&ctx, p, static_cast<unsigned>(n)); });
  MD5Final(&ctx);
  *result = Hex(ctx.digest, 16);
}

void IBuffer::SHA1(char** result, int offset, int size) {
  if (result == nullptr) return;
  SHA1Context ctx;
  SHA1Reset(&ctx);
  ForDigestRange(*this, offset, size,
                 [&](const uint8_t* p, int n) { SHA1Input(&ctx, p, static_cast<unsigned>(n)); });
  SHA1Result(&ctx);
  char* text = static_cast<char*>(MemoryManager::Alloc(41, __FILE__, __LINE__, false));
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", ctx.Message_Digest[i]);
  *result = text;
}

void IBuffer::CRC32(double* result, int offset, int size) {
  if (result == nullptr) return;
  unsigned crc = 0xFFFFFFFFu;
  ForDigestRange(*this, offset, size,
                 [&](const uint8_t* p, int n) { crc = CalcCRC(reinterpret_cast<const char*>(p), n, crc); });
  *result = crc;
}

// ---- Surfaces ----

void IBuffer::GetSurface(int surface) {
  if (!BufferGraphics_SurfaceExists(surface) || g_BufferGraphics.surfaceGrab == nullptr) return;
  const int w = g_BufferGraphics.surfaceWidth(surface), h = g_BufferGraphics.surfaceHeight(surface);
  uint8_t* pixels = g_BufferGraphics.surfaceGrab(surface);
  if (pixels == nullptr) return;
  // Row by row: on every kind but grow a row that does not fit is not written.
  for (int y = 0; y < h; ++y) WriteArray(eBuffer_U8, pixels + static_cast<size_t>(y) * w * 4, w * 4);
  MemoryManager::Free(pixels);
}

void IBuffer::SetSurface(int surface, int offset) {
  if (!BufferGraphics_SurfaceExists(surface) || g_BufferGraphics.surfaceSet == nullptr || offset < 0) return;
  const int64_t bytes = static_cast<int64_t>(g_BufferGraphics.surfaceWidth(surface)) * g_BufferGraphics.surfaceHeight(surface) * 4;
  if (m_Size < bytes + offset) return;
  g_BufferGraphics.surfaceSet(surface, m_pData + offset);
}
