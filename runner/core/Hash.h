// Digests, checksums and text encodings: table-driven CRC-32, MD5 (RFC 1321), SHA-1 (RFC 3174), the
// 32-bit MurmurHash3 of string-keyed maps, base64 and URL encoding. Pure computations on bytes; none
// keeps state beyond its context. The CRC table is built at compile time, so every CRC function may
// be called from any thread at any time (InitFastCRC only records that start-up asked for it).
#pragma once

#include <cstdint>

// CRC-32 with the reflected polynomial 0xEDB88320. Every form starts from an initial value and
// never inverts at the end (the standard CRC-32 is the inverse of the result).
extern const uint32_t g_crcTable[256];
extern bool g_crcTableInitialised;

void InitFastCRC();
// Recomputes every entry bit by bit; false with the first wrong index in index (256 when all match).
bool CheckFastCRC(int& index);

unsigned CalcCRC(const char* s);                         // NUL-terminated text from 0xFFFFFFFF
unsigned CalcCRC(const char* s, unsigned crc);           // continues crc over a NUL-terminated text
unsigned CalcCRC(const char* data, int n);               // n bytes from 0xFFFFFFFF (n <= 0: 0xFFFFFFFF)
unsigned CalcCRC(const char* data, int n, unsigned crc); // continues crc over n bytes (n <= 0: crc)
unsigned CalcCRC(int v);                                 // the 4 bytes of v, least significant first
unsigned CalcCRC(unsigned long long v);                  // the 8 bytes of v, least significant first
// As CalcCRC(s); null gives 0xFFFFFFFF. Value hashing uses it for strings, a map lookup on every
// call, so it is inline over the one call that walks the text.
inline unsigned CalcCRC_string(const char* s) { return s == nullptr ? 0xFFFFFFFFu : CalcCRC(s); }

struct MD5_CTX {
  uint32_t count[2];   // bits hashed, low word first
  uint32_t state[4];   // A, B, C, D
  uint8_t input[64];   // the partial block
  uint8_t digest[16];  // set by MD5Final
};
void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned n);
void MD5Final(MD5_CTX* ctx);

struct SHA1Context {
  uint32_t Message_Digest[5];
  uint32_t Length_Low;
  uint32_t Length_High;
  int32_t Message_Block_Index;
  uint8_t Message_Block[64];
  int32_t Computed;
  int32_t Corrupted;  // input after the result, or a length overflow
};
void SHA1Reset(SHA1Context* ctx);
// Nothing for n = 0; marks the context Corrupted (hashing nothing) once it is Computed or Corrupted.
void SHA1Input(SHA1Context* ctx, const unsigned char* data, unsigned n);
// 0 for a Corrupted context; otherwise finishes once and returns 1 (digest in Message_Digest).
int SHA1Result(SHA1Context* ctx);
// Blocks are hashed with the processor's SHA instructions where it has them; true makes every
// context use the portable code instead (tests compare the two).
void SHA1UsePortableCode(bool portableOnly);

// MurmurHash3, 32-bit x86 variant; blocks read least significant byte first.
unsigned murmurhash(const char* data, unsigned n, unsigned seed);

// Standard base64 with '=' padding; out must hold 4 * ceil(n / 3) + 1 bytes and is NUL-terminated.
void base64_encode(const char* src, unsigned n, char* out);
// Decodes up to the end, the first '=' or the first non-base64 character, writing at most outSize
// bytes; with terminate, a final partial group leaves the last byte free and a zero follows the
// data whenever there is room for it.
void base64_decode(const char* text, unsigned long outSize, char* out, bool terminate);
// The number of bytes text decodes to; -3 for an empty text (callers treat it as nothing).
int base64_decoded_length(const char* text);

// A new memory-manager text (caller frees) with every byte other than ASCII letters, digits and
// "-._~" written as %XX (upper-case hex). Null or empty text gives null.
char* urlEncode(const char* text);
