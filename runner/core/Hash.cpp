// CRC-32, MD5, SHA-1, MurmurHash3, base64 and URL encoding; see Hash.h.
#include "core/Hash.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "core/MemoryManager.h"
#include "core/QZStrBuilderQZ.h"
#include "core/Sanitizer.h"

namespace {
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

constexpr uint32_t CrcOfByte(uint32_t b) {
  uint32_t crc = b;
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
  return crc;
}
}  // namespace

// Laid out at compile time; InitFastCRC is kept for the start-up order and only sets the flag.
#define QZ_CRC_ROW(n) CrcOfByte(n), CrcOfByte(n + 1), CrcOfByte(n + 2), CrcOfByte(n + 3)
#define QZ_CRC_ROW16(n) QZ_CRC_ROW(n), QZ_CRC_ROW(n + 4), QZ_CRC_ROW(n + 8), QZ_CRC_ROW(n + 12)
constinit const uint32_t g_crcTable[256] = {
    QZ_CRC_ROW16(0),   QZ_CRC_ROW16(16),  QZ_CRC_ROW16(32),  QZ_CRC_ROW16(48),
    QZ_CRC_ROW16(64),  QZ_CRC_ROW16(80),  QZ_CRC_ROW16(96),  QZ_CRC_ROW16(112),
    QZ_CRC_ROW16(128), QZ_CRC_ROW16(144), QZ_CRC_ROW16(160), QZ_CRC_ROW16(176),
    QZ_CRC_ROW16(192), QZ_CRC_ROW16(208), QZ_CRC_ROW16(224), QZ_CRC_ROW16(240)};
#undef QZ_CRC_ROW16
#undef QZ_CRC_ROW
bool g_crcTableInitialised = false;

void InitFastCRC() { g_crcTableInitialised = true; }

bool CheckFastCRC(int& index) {
  for (int i = 0; i < 256; ++i) {
    uint32_t crc = static_cast<uint32_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
    if (crc != g_crcTable[i]) {
      index = i;
      return false;
    }
  }
  index = 256;
  return true;
}

namespace {
inline uint32_t CrcStep(uint32_t crc, uint8_t b) { return (crc >> 8) ^ g_crcTable[(crc ^ b) & 0xFF]; }

// Eight bytes per step ("slicing by eight"): row k holds the CRC of a byte followed by k zero
// bytes, so the eight lookups of a step are independent of one another and the chain from one
// step to the next is one lookup and an exclusive or, where the byte-wise rule chains eight.
// Reads the bytes as a little-endian word.
struct CrcSlices {
  uint32_t row[8][256];
};
constexpr CrcSlices MakeCrcSlices() {
  CrcSlices s{};
  for (uint32_t i = 0; i < 256; ++i) s.row[0][i] = CrcOfByte(i);
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) s.row[k][i] = (s.row[k - 1][i] >> 8) ^ s.row[0][s.row[k - 1][i] & 0xFF];
  return s;
}
constinit const CrcSlices g_crcSlices = MakeCrcSlices();

inline uint32_t CrcWord(uint32_t crc, uint64_t word) {
  const uint32_t lo = static_cast<uint32_t>(word) ^ crc;
  const uint32_t hi = static_cast<uint32_t>(word >> 32);
  const auto& r = g_crcSlices.row;
  return r[7][lo & 0xFF] ^ r[6][(lo >> 8) & 0xFF] ^ r[5][(lo >> 16) & 0xFF] ^ r[4][lo >> 24] ^ r[3][hi & 0xFF] ^
         r[2][(hi >> 8) & 0xFF] ^ r[1][(hi >> 16) & 0xFF] ^ r[0][hi >> 24];
}

inline uint64_t LoadWordLE(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// The first n bytes of the little-endian word w (n < 8) in one step: byte i, followed by the
// n - 1 - i bytes after it, is row n - 1 - i's entry, and what is left of crc after n bytes is
// crc >> 8n. Those are the entries a whole-word step gives the n bytes moved to the top of the
// word: zero bytes ahead of them add nothing to a zero register. So the short tail of a text (a
// short map key is nothing else) costs one word step, without a loop over its bytes.
inline uint32_t CrcWordHead(uint32_t crc, uint64_t word, unsigned n) {
  if (n == 0) return crc;
  const uint64_t x = word ^ crc;
  return static_cast<uint32_t>(static_cast<uint64_t>(crc) >> (8 * n)) ^ CrcWord(0, x << (64 - 8 * n));
}

uint32_t CrcBytes(const uint8_t* p, size_t n, uint32_t crc) {
  for (; n >= 8; n -= 8, p += 8) crc = CrcWord(crc, LoadWordLE(p));
  for (; n != 0; --n, ++p) crc = CrcStep(crc, *p);
  return crc;
}

// The text up to its NUL. Once the pointer is word-aligned it reads whole words, looking for the
// NUL in each before using it: an aligned word never crosses into the next page, so reading the
// bytes after the NUL in the same word is safe (though outside the text's block, which is why the
// address sanitizer is told to let it pass).
// Inline in each of its callers: a short key's whole hash is a couple of word steps, and a call
// between the caller and the walk would cost a good part of that. Under the address sanitizer it
// stays a call of its own: inlined, its loads would take the caller's checks, which ignore the
// exemption.
#if defined(QZ_HAS_ASAN)
__attribute__((no_sanitize_address, noinline))
#elif defined(__clang__) || defined(__GNUC__)
__attribute__((always_inline))
#endif
inline uint32_t CrcText(const char* s, uint32_t crc) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
  for (; (reinterpret_cast<uintptr_t>(p) & 7) != 0; ++p) {
    if (*p == 0) return crc;
    crc = CrcStep(crc, *p);
  }
  // A plain load (not a copy call, which the sanitizer would check).
  using AliasedWord = uint64_t __attribute__((may_alias));
  for (;; p += 8) {
    const uint64_t w = *reinterpret_cast<const AliasedWord*>(p);
    // Some byte of w is zero exactly when this is non-zero; its lowest flagged byte is the first
    // zero (a false flag can only sit above a real zero).
    const uint64_t zeros = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if (zeros != 0) break;
    crc = CrcWord(crc, __builtin_bswap64(w));
#else
    if (zeros != 0) return CrcWordHead(crc, w, static_cast<unsigned>(__builtin_ctzll(zeros)) / 8);
    crc = CrcWord(crc, w);
#endif
  }
  for (; *p != 0; ++p) crc = CrcStep(crc, *p);
  return crc;
}
}  // namespace

unsigned CalcCRC(const char* s) { return CrcText(s, 0xFFFFFFFFu); }
unsigned CalcCRC(const char* s, unsigned crc) { return CrcText(s, crc); }

unsigned CalcCRC(const char* data, int n) { return CalcCRC(data, n, 0xFFFFFFFFu); }

unsigned CalcCRC(const char* data, int n, unsigned crc) {
  if (n <= 0) return crc;
  return CrcBytes(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(n), crc);
}

unsigned CalcCRC(int v) {
  uint8_t bytes[4];
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
  return CrcBytes(bytes, 4, 0xFFFFFFFFu);
}

unsigned CalcCRC(unsigned long long v) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return CrcBytes(bytes, 8, 0xFFFFFFFFu);
}


// ---- MD5 (RFC 1321) ----

namespace {
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                               5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                               4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                               6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t next = b + Rotl(a + f + kMd5K[i] + x[g], kMd5Shift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}
}  // namespace

void MD5Init(MD5_CTX* ctx) {
  ctx->count[0] = ctx->count[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  memset(ctx->input, 0, sizeof ctx->input);
  memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned n) {
  unsigned used = (ctx->count[0] >> 3) & 63;
  uint32_t bits = n << 3;
  ctx->count[0] += bits;
  if (ctx->count[0] < bits) ++ctx->count[1];
  ctx->count[1] += n >> 29;

  unsigned i = 0;
  if (used + n >= 64) {
    unsigned fill = 64 - used;
    memcpy(ctx->input + used, data, fill);
    Md5Transform(ctx->state, ctx->input);
    for (i = fill; i + 64 <= n; i += 64) Md5Transform(ctx->state, data + i);
    used = 0;
  }
  memcpy(ctx->input + used, data + i, n - i);
}

void MD5Final(MD5_CTX* ctx) {
  uint8_t bits[8];
  StoreLE32(bits, ctx->count[0]);
  StoreLE32(bits + 4, ctx->count[1]);
  unsigned used = (ctx->count[0] >> 3) & 63;
  unsigned padLength = used < 56 ? 56 - used : 120 - used;
  static const uint8_t kPadding[64] = {0x80};
  MD5Update(ctx, kPadding, padLength);
  MD5Update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i) StoreLE32(ctx->digest + 4 * i, ctx->state[i]);
}

// ---- SHA-1 (RFC 3174) ----

namespace {
inline uint32_t LoadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// One 64-byte block into the five state words. The message schedule is kept as a ring of 16 words
// and the rounds are written out per quarter, so the loop carries no round-number tests.
void SHA1Compress(uint32_t state[5], const uint8_t* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = LoadBE32(block + 4 * t);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto schedule = [&w](int t) {
    uint32_t v = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  };
  auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
    uint32_t temp = Rotl(a, 5) + f + e + k + wt;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  };
  for (int t = 0; t < 16; ++t) round(d ^ (b & (c ^ d)), 0x5A827999, w[t]);
  for (int t = 16; t < 20; ++t) round(d ^ (b & (c ^ d)), 0x5A827999, schedule(t));
  for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1, schedule(t));
  for (int t = 40; t < 60; ++t) round((b & c) | (d & (b | c)), 0x8F1BBCDC, schedule(t));
  for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6, schedule(t));
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

#if defined(__x86_64__) || defined(__i386__)
// The same compression on the processor's SHA instructions, four rounds per instruction. Each group
// of four rounds takes the next four schedule words; from the fifth group on, those come from the
// four groups before through the schedule instructions, kept in a ring of four registers.
template <int F>
__attribute__((target("sha,sse4.1,ssse3"))) inline void SHA1Group(int i, __m128i msg[4], __m128i& abcd,
                                                                   __m128i& prev, __m128i& e0) {
  __m128i& w = msg[i & 3];
  if (i >= 4)
    w = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w, msg[(i + 1) & 3]), msg[(i + 2) & 3]),
                           msg[(i + 3) & 3]);
  __m128i e = i == 0 ? _mm_add_epi32(e0, w) : _mm_sha1nexte_epu32(prev, w);
  prev = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, F);
}

__attribute__((target("sha,sse4.1,ssse3"))) void SHA1CompressBlocksNi(uint32_t state[5], const uint8_t* data,
                                                                      size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abcdSaved = abcd, e0Saved = e0;
    __m128i msg[4], prev = abcd;
    for (int j = 0; j < 4; ++j)
      msg[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)), byteSwap);
    for (int i = 0; i < 5; ++i) SHA1Group<0>(i, msg, abcd, prev, e0);
    for (int i = 5; i < 10; ++i) SHA1Group<1>(i, msg, abcd, prev, e0);
    for (int i = 10; i < 15; ++i) SHA1Group<2>(i, msg, abcd, prev, e0);
    for (int i = 15; i < 20; ++i) SHA1Group<3>(i, msg, abcd, prev, e0);
    e0 = _mm_add_epi32(_mm_sha1nexte_epu32(prev, _mm_setzero_si128()), e0Saved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

bool CpuHasShaInstructions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
}
#endif

void SHA1CompressBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) SHA1Compress(state, data);
}

using SHA1BlocksFn = void (*)(uint32_t*, const uint8_t*, size_t);

SHA1BlocksFn ChooseSHA1Blocks() {
#if defined(__x86_64__) || defined(__i386__)
  if (CpuHasShaInstructions()) return SHA1CompressBlocksNi;
#endif
  return SHA1CompressBlocksPortable;
}

bool g_sha1PortableOnly = false;

void SHA1CompressBlocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
  static const SHA1BlocksFn chosen = ChooseSHA1Blocks();  // once, from what the processor offers
  (g_sha1PortableOnly ? SHA1CompressBlocksPortable : chosen)(state, data, blocks);
}

void SHA1ProcessMessageBlock(SHA1Context* ctx) {
  SHA1CompressBlocks(ctx->Message_Digest, ctx->Message_Block, 1);
  ctx->Message_Block_Index = 0;
}

void SHA1PadMessage(SHA1Context* ctx) {
  if (ctx->Message_Block_Index > 55) {
    ctx->Message_Block[ctx->Message_Block_Index++] = 0x80;
    while (ctx->Message_Block_Index < 64) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
    SHA1ProcessMessageBlock(ctx);
    while (ctx->Message_Block_Index < 56) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
  } else {
    ctx->Message_Block[ctx->Message_Block_Index++] = 0x80;
    while (ctx->Message_Block_Index < 56) ctx->Message_Block[ctx->Message_Block_Index++] = 0;
  }
  for (int i = 0; i < 4; ++i) {
    ctx->Message_Block[56 + i] = static_cast<uint8_t>(ctx->Length_High >> (24 - 8 * i));
    ctx->Message_Block[60 + i] = static_cast<uint8_t>(ctx->Length_Low >> (24 - 8 * i));
  }
  SHA1ProcessMessageBlock(ctx);
}
}  // namespace

void SHA1UsePortableCode(bool portableOnly) { g_sha1PortableOnly = portableOnly; }

void SHA1Reset(SHA1Context* ctx) {
  ctx->Length_Low = 0;
  ctx->Length_High = 0;
  ctx->Message_Block_Index = 0;
  memset(ctx->Message_Block, 0, sizeof ctx->Message_Block);
  ctx->Message_Digest[0] = 0x67452301;
  ctx->Message_Digest[1] = 0xEFCDAB89;
  ctx->Message_Digest[2] = 0x98BADCFE;
  ctx->Message_Digest[3] = 0x10325476;
  ctx->Message_Digest[4] = 0xC3D2E1F0;
  ctx->Computed = 0;
  ctx->Corrupted = 0;
}

void SHA1Input(SHA1Context* ctx, const unsigned char* data, unsigned n) {
  if (n == 0) return;
  if (ctx->Computed || ctx->Corrupted) {
    ctx->Corrupted = 1;
    return;
  }
  // The length is counted in bits in 64 bits; a message longer than that is refused.
  uint64_t bits = (static_cast<uint64_t>(ctx->Length_High) << 32) | ctx->Length_Low;
  uint64_t added = static_cast<uint64_t>(n) * 8;
  if (bits + added < bits) {
    ctx->Corrupted = 1;
    return;
  }
  bits += added;
  ctx->Length_Low = static_cast<uint32_t>(bits);
  ctx->Length_High = static_cast<uint32_t>(bits >> 32);
  // Top up a partial block first, then hash whole blocks straight from the input.
  if (ctx->Message_Block_Index > 0) {
    unsigned take = 64 - static_cast<unsigned>(ctx->Message_Block_Index);
    if (take > n) take = n;
    memcpy(ctx->Message_Block + ctx->Message_Block_Index, data, take);
    ctx->Message_Block_Index += static_cast<int32_t>(take);
    data += take;
    n -= take;
    if (ctx->Message_Block_Index < 64) return;
    SHA1ProcessMessageBlock(ctx);
  }
  if (n >= 64) {
    SHA1CompressBlocks(ctx->Message_Digest, data, n / 64);
    data += n & ~63u;
    n &= 63;
  }
  memcpy(ctx->Message_Block, data, n);
  ctx->Message_Block_Index = static_cast<int32_t>(n);
}

int SHA1Result(SHA1Context* ctx) {
  if (ctx->Corrupted) return 0;
  if (!ctx->Computed) {
    SHA1PadMessage(ctx);
    memset(ctx->Message_Block, 0, sizeof ctx->Message_Block);
    ctx->Length_Low = 0;
    ctx->Length_High = 0;
    ctx->Computed = 1;
  }
  return 1;
}

// ---- MurmurHash3 x86 32 ----

unsigned murmurhash(const char* data, unsigned n, unsigned seed) {
  const uint32_t c1 = 0xCC9E2D51, c2 = 0x1B873593;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  uint32_t h = seed;
  unsigned blocks = n / 4;
  for (unsigned i = 0; i < blocks; ++i) {
    uint32_t k = LoadLE32(bytes + 4 * i);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xE6546B64;
  }
  const uint8_t* tail = bytes + 4 * blocks;
  uint32_t k = 0;
  switch (n & 3) {
    case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl(k, 15);
      k *= c2;
      h ^= k;
  }
  h ^= n;
  h ^= h >> 16;
  h *= 0x85EBCA6B;
  h ^= h >> 13;
  h *= 0xC2B2AE35;
  h ^= h >> 16;
  return h;
}

// ---- base64 ----

namespace {
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a base64 character, or -1 for '=' and every other character (ASCII only, so
// no locale can make a byte above 0x7F count as a letter).
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

void base64_encode(const char* src, unsigned n, char* out) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
  char* o = out;
  unsigned i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8) | in[i + 2];
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = kBase64Alphabet[(v >> 6) & 63];
    *o++ = kBase64Alphabet[v & 63];
  }
  if (n - i == 1) {
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (n - i == 2) {
    uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8);
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = kBase64Alphabet[(v >> 6) & 63];
    *o++ = '=';
  }
  *o = '\0';
}

void base64_decode(const char* text, unsigned long outSize, char* out, bool terminate) {
  unsigned long written = 0;
  int group[4];
  int filled = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    int v = Base64Value(*p);
    if (v < 0) break;
    group[filled++] = v;
    if (filled == 4) {
      uint8_t bytes[3] = {static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)),
                          static_cast<uint8_t>((group[1] << 4) | (group[2] >> 2)),
                          static_cast<uint8_t>((group[2] << 6) | group[3])};
      for (uint8_t b : bytes) {
        if (written < outSize) out[written++] = static_cast<char>(b);
      }
      filled = 0;
    }
  }
  if (filled >= 2) {
    for (int i = filled; i < 4; ++i) group[i] = 0;
    uint8_t bytes[2] = {static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)),
                        static_cast<uint8_t>((group[1] << 4) | (group[2] >> 2))};
    unsigned long limit = terminate ? (outSize > 0 ? outSize - 1 : 0) : outSize;
    for (int i = 0; i < filled - 1; ++i) {
      if (written < limit) out[written++] = static_cast<char>(bytes[i]);
    }
  }
  // The zero goes wherever there is room for it, so a buffer of decoded length + 1 always ends up
  // terminated.
  if (terminate && written < outSize) out[written] = '\0';
}

int base64_decoded_length(const char* text) {
  int length = static_cast<int>(strlen(text));
  if (length == 0) return -3;
  int k = (length - 1) / 4 * 4;
  int result = 3 * (k / 4);
  if (length - k >= 2) {
    for (int i = k + 1; i < length && Base64Value(text[i]) >= 0; ++i) ++result;
  }
  return result;
}

// ---- URL encoding ----

char* urlEncode(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  QZStrBuilderQZ builder;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) {
    uint8_t c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) builder.AddFormat("%c", c);
    else builder.AddFormat("%%%02X", c);
  }
  size_t n = static_cast<size_t>(builder.m_Length) + 1;
  char* result = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  if (result != nullptr) memcpy(result, builder.c_str(), n);
  return result;
}
