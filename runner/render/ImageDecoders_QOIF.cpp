// The runner's compressed texture format "fioq" and its bzip2-wrapped form "2zoq".
//
// "fioq": magic, u16 width, u16 height, a skipped u32, then an operation stream. The decoder keeps
// the current pixel (starting opaque black) and a table of 64 pixels; each operation either takes a
// table entry, repeats the current pixel (1..32 or 33..8224 times), adds a small, medium or large
// per-channel difference, or replaces chosen channels with literal bytes. The four operations that
// change the pixel store it in the table at (R ^ G ^ B ^ A) & 63 before emitting it.
// "2zoq": magic, u16 width, u16 height, then one bzip2 stream holding a whole "fioq" file.
// See ImageDecoders.h.
#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "render/ImageDecoders.h"

namespace {

constexpr size_t kHeaderSize = 12;

// Sign-extends the low `bits` bits of v.
inline int SignExtend(uint32_t v, int bits) {
  const uint32_t m = 1u << (bits - 1);
  return static_cast<int>(((v & ((m << 1) - 1)) ^ m) - m);
}

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}

inline uint32_t Slot(uint32_t p) {
  const uint32_t x = p ^ (p >> 16);
  return (x ^ (x >> 8)) & 63;
}

// Decodes the operation stream [in, end) into `total` pixels; stops early at the stream's end.
void DecodeStream(const uint8_t* in, const uint8_t* end, uint32_t* out, size_t total) {
  uint32_t table[64] = {};
  uint32_t r = 0, g = 0, b = 0, a = 255;
  uint32_t p = Pack(r, g, b, a);
  uint32_t* const outEnd = out + total;
  while (out < outEnd && in < end) {
    const uint32_t op = *in++;
    if (op < 0x80) {
      size_t count;
      if (op < 0x40) {
        p = table[op];
        r = p & 0xFF;
        g = (p >> 8) & 0xFF;
        b = (p >> 16) & 0xFF;
        a = p >> 24;
        *out++ = p;
        continue;
      }
      if (op < 0x60) {
        count = (op & 31) + 1;
      } else {
        if (in >= end) break;
        count = (((op & 31) << 8) | *in++) + 33;
      }
      count = std::min(count, static_cast<size_t>(outEnd - out));
      std::fill_n(out, count, p);
      out += count;
      continue;
    }
    if (op < 0xC0) {
      r += static_cast<uint32_t>(SignExtend(op >> 4, 2));
      g += static_cast<uint32_t>(SignExtend(op >> 2, 2));
      b += static_cast<uint32_t>(SignExtend(op, 2));
    } else if (op < 0xE0) {
      if (in >= end) break;
      const uint32_t m = *in++;
      r += static_cast<uint32_t>(SignExtend(op, 5));
      g += static_cast<uint32_t>(SignExtend(m >> 4, 4));
      b += static_cast<uint32_t>(SignExtend(m, 4));
    } else if (op < 0xF0) {
      if (end - in < 2) break;
      const uint32_t bits = (op & 15) << 16 | static_cast<uint32_t>(in[0]) << 8 | in[1];
      in += 2;
      r += static_cast<uint32_t>(SignExtend(bits >> 15, 5));
      g += static_cast<uint32_t>(SignExtend(bits >> 10, 5));
      b += static_cast<uint32_t>(SignExtend(bits >> 5, 5));
      a += static_cast<uint32_t>(SignExtend(bits, 5));
    } else {
      const int needed = ((op >> 3) & 1) + ((op >> 2) & 1) + ((op >> 1) & 1) + (op & 1);
      if (end - in < needed) break;
      if (op & 8) r = *in++;
      if (op & 4) g = *in++;
      if (op & 2) b = *in++;
      if (op & 1) a = *in++;
    }
    p = Pack(r, g, b, a);
    table[Slot(p)] = p;
    *out++ = p;
  }
}

uint32_t ReadHeaderWord(const uint8_t* s, size_t at) { return static_cast<uint32_t>(s[at] | s[at + 1] << 8); }

}  // namespace

uint32_t* ReadQOIFFile(const void* bytes, int length, int* width, int* height, bool) {
  const auto* s = static_cast<const uint8_t*>(bytes);
  if (s == nullptr || length < static_cast<int>(kHeaderSize)) return nullptr;
  const bool wrapped = std::memcmp(s, "2zoq", 4) == 0;
  if (!wrapped && std::memcmp(s, "fioq", 4) != 0) return nullptr;
  const uint32_t w = ReadHeaderWord(s, 4);
  const uint32_t h = ReadHeaderWord(s, 6);
  const size_t total = static_cast<size_t>(w) * h;
  if (w == 0 || h == 0 || static_cast<int64_t>(total) > kMaxDecodedPixels) return nullptr;

  const uint8_t* stream = s;
  size_t streamLength = static_cast<size_t>(length);
  char* unwrapped = nullptr;
  if (wrapped) {
    unsigned int unwrappedLength = static_cast<unsigned int>(total * 4 + kHeaderSize);
    unwrapped = static_cast<char*>(MemoryManager::Alloc(unwrappedLength, __FILE__, __LINE__, false));
    const int status =
        BZ2_bzBuffToBuffDecompress(unwrapped, &unwrappedLength, const_cast<char*>(reinterpret_cast<const char*>(s + 8)),
                                   static_cast<unsigned int>(length - 8), 1, 0);
    stream = reinterpret_cast<const uint8_t*>(unwrapped);
    streamLength = unwrappedLength;
    // The inner file must be a "fioq" image of the same size as the wrapper says.
    if (status != BZ_OK || streamLength < kHeaderSize || std::memcmp(stream, "fioq", 4) != 0 ||
        ReadHeaderWord(stream, 4) != w || ReadHeaderWord(stream, 6) != h) {
      MemoryManager::Free(unwrapped);
      return nullptr;
    }
  }
  auto* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(total * 4, __FILE__, __LINE__, true));
  DecodeStream(stream + kHeaderSize, stream + streamLength, pixels, total);
  MemoryManager::Free(unwrapped);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return pixels;
}

void ReadQOIFFileHeader(const void* bytes, int length, int* width, int* height, bool) {
  const auto* s = static_cast<const uint8_t*>(bytes);
  if (s == nullptr || length < 8) {
    *width = *height = -1;
    return;
  }
  *width = static_cast<int>(ReadHeaderWord(s, 4));
  *height = static_cast<int>(ReadHeaderWord(s, 6));
}

uint32_t* ReadQOIFFilePreallocated(const void*, int, int*, int*, void*, bool) { return nullptr; }

void FreeQOIFFile(uint8_t* pixels) { MemoryManager::Free(pixels); }
