// CRC-32, MD5, SHA-1, MurmurHash3, base64 and URL encoding against reference values.
#include "core/Hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"

namespace {

// Writes each byte as two lowercase hex digits. buf holds the two digits plus snprintf's NUL.
std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

// CalcCRC_string("abc") is the bitwise NOT of the standard CRC-32 value 0x352441C2. This shows the
// register starts at 0xFFFFFFFF and the final inversion is left out.
TEST(HashTest, CrcStartsAtAllOnesAndIsNotInverted) {
  InitFastCRC();
  int index = -1;
  EXPECT_TRUE(CheckFastCRC(index));
  EXPECT_EQ(index, 256);

  EXPECT_EQ(CalcCRC_string("abc"), 0xCADBBE3Du);
  EXPECT_EQ(~CalcCRC("abc"), 0x352441C2u);
  // Empty text, null text, and a zero or negative byte count all leave the starting value
  // untouched. When a seed is given as the third argument, that seed comes back unchanged.
  EXPECT_EQ(CalcCRC_string(""), 0xFFFFFFFFu);
  EXPECT_EQ(CalcCRC_string(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CalcCRC("abc", 0), 0xFFFFFFFFu);  // an int second argument is a byte count
  EXPECT_EQ(CalcCRC("x", -3), 0xFFFFFFFFu);
  EXPECT_EQ(CalcCRC("x", 0, 1234u), 1234u);

  const char data[] = "hello";
  unsigned whole = CalcCRC(data, 5);
  // Passing the CRC of the first three bytes as the seed for the last two gives the same result as
  // one pass over all five bytes.
  EXPECT_EQ(whole, CalcCRC(data + 3, 2, CalcCRC(data, 3)));
  // An unsigned second argument is a seed, not a count. Here the text form continues from the CRC
  // of "he".
  EXPECT_EQ(whole, CalcCRC(data + 2, CalcCRC("he")));
  EXPECT_EQ(whole, CalcCRC(data));

  const char one[4] = {1, 0, 0, 0};
  // The integer overloads hash their bytes lowest first. So 1 matches the bytes 01 00 00 00, and
  // the 64-bit value matches EF CD … 01.
  EXPECT_EQ(CalcCRC(1), CalcCRC(one, 4));
  const char eight[8] = {static_cast<char>(0xEF), static_cast<char>(0xCD), static_cast<char>(0xAB),
                         static_cast<char>(0x89), 0x67, 0x45, 0x23, 0x01};
  EXPECT_EQ(CalcCRC(0x0123456789ABCDEFull), CalcCRC(eight, 8));
}

// The word-at-a-time paths against the byte-wise rule, for every length around the word size and
// every start offset within a word (the text form stops at its NUL, wherever the words fall).
TEST(HashTest, CrcOfLongAndUnalignedDataMatchesTheByteWiseRule) {
  // Reference CRC one bit at a time: reflected polynomial 0xEDB88320, start value 0xFFFFFFFF, no
  // final XOR.
  auto byteWise = [](const unsigned char* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
  };
  alignas(8) unsigned char buf[64];
  for (int i = 0; i < 64; ++i) buf[i] = static_cast<unsigned char>(0x80 + i * 37);  // no zero byte
  for (int offset = 0; offset < 8; ++offset) {
    for (int length = 0; length <= 40; ++length) {
      unsigned char* p = buf + offset;
      // A NUL is placed at p[length] so the text form covers exactly length bytes. The byte is
      // then restored so later lengths see the original data. The highest index touched is 7 + 40
      // = 47, inside buf.
      const unsigned char saved = p[length];
      EXPECT_EQ(CalcCRC(reinterpret_cast<const char*>(p), length), byteWise(p, length)) << offset << " " << length;
      p[length] = 0;
      EXPECT_EQ(CalcCRC_string(reinterpret_cast<const char*>(p)), byteWise(p, length)) << offset << " " << length;
      p[length] = saved;
    }
  }
}

TEST(HashTest, Md5MatchesRfc1321) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MD5_CTX ctx;
    MD5Init(&ctx);
    // After MD5Final the 16-byte digest is read from ctx.digest.
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(c.text), static_cast<unsigned>(strlen(c.text)));
    MD5Final(&ctx);
    EXPECT_EQ(Hex(ctx.digest, 16), c.digest);

    // Fed one byte at a time, across block boundaries.
    MD5Init(&ctx);
    for (const char* p = c.text; *p != '\0'; ++p) MD5Update(&ctx, reinterpret_cast<const unsigned char*>(p), 1);
    MD5Final(&ctx);
    EXPECT_EQ(Hex(ctx.digest, 16), c.digest);
  }
}

// Prints the five digest words as eight uppercase hex digits each. Each snprintf's NUL is
// overwritten by the next word, and the last one ends the 40-digit string at buf[40].
std::string Sha1Hex(const SHA1Context& ctx) {
  char buf[41];
  for (int i = 0; i < 5; ++i) snprintf(buf + 8 * i, 9, "%08X", ctx.Message_Digest[i]);
  return buf;
}

TEST(HashTest, Sha1MatchesRfc3174) {
  // 10000 pieces of 100 'a' are the same million bytes as the single-'a' case, so both cases
  // expect the same digest. The string is static, so kHundredAs stays valid.
  static const std::string hundredAs(100, 'a');
  const char* kHundredAs = hundredAs.c_str();
  struct Case {
    const char* text;
    int repeat;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {"a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
      // 100-byte pieces: each tops up a partial block, then hashes whole blocks from the input.
      {kHundredAs, 10000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
      {"0123456701234567012345670123456701234567012345670123456701234567", 10,
       "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
  };
  // Both the processor's SHA instructions (where present) and the portable code.
  for (int portable = 0; portable < 2; ++portable)
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << (portable ? " (portable)" : ""));
    // The choice takes no context argument, so it is reset to false at the end of the test for the
    // tests that follow.
    SHA1UsePortableCode(portable == 1);
    SHA1Context ctx;
    SHA1Reset(&ctx);
    for (int i = 0; i < c.repeat; ++i)
      SHA1Input(&ctx, reinterpret_cast<const unsigned char*>(c.text), static_cast<unsigned>(strlen(c.text)));
    EXPECT_EQ(SHA1Result(&ctx), 1);
    EXPECT_EQ(Sha1Hex(ctx), c.digest);
    // A second result is the same; input after it corrupts the context.
    EXPECT_EQ(SHA1Result(&ctx), 1);
    EXPECT_EQ(Sha1Hex(ctx), c.digest);
    // A zero-length input after the result does not disturb the context. One more byte sets
    // Corrupted, and SHA1Result then returns 0.
    SHA1Input(&ctx, reinterpret_cast<const unsigned char*>("x"), 0);
    EXPECT_EQ(SHA1Result(&ctx), 1);
    SHA1Input(&ctx, reinterpret_cast<const unsigned char*>("x"), 1);
    EXPECT_EQ(ctx.Corrupted, 1);
    EXPECT_EQ(SHA1Result(&ctx), 0);
  }
  SHA1UsePortableCode(false);
}

TEST(HashTest, MurmurHash3MatchesReferenceValues) {
  struct Case {
    const char* data;
    unsigned n;
    unsigned seed;
    unsigned hash;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"", 0, 1, 0x514E28B7},
      {"", 0, 0xFFFFFFFF, 0x81F16F39},
      {"\0\0\0\0", 4, 0, 0x2362F9DE},
      {"aaaa", 4, 0x9747B28C, 0x5A97808A},
      {"a", 1, 0x9747B28C, 0x7FA09EA6},
      {"abc", 3, 0x9747B28C, 0xC84A62DD},
      {"Hello, world!", 13, 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28C, 0x2FA826CD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The length is passed explicitly because the "\0\0\0\0" case holds zero bytes that strlen
    // would stop at.
    EXPECT_EQ(murmurhash(c.data, c.n, c.seed), c.hash);
  }
}

TEST(HashTest, Base64EncodesAndDecodes) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many hands", "TWFueSBoYW5kcw=="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    char out[64];
    base64_encode(c.plain, static_cast<unsigned>(strlen(c.plain)), out);
    EXPECT_STREQ(out, c.encoded);
    // The empty case is not decoded, because base64_decoded_length("") returns -3, not 0.
    if (c.encoded[0] != '\0') {
      EXPECT_EQ(base64_decoded_length(c.encoded), static_cast<int>(strlen(c.plain)));
      char decoded[64];
      // Filling the buffer with '#' means a missing terminator would make the EXPECT_STREQ below
      // fail.
      memset(decoded, '#', sizeof decoded);
      base64_decode(c.encoded, sizeof decoded, decoded, true);
      EXPECT_STREQ(decoded, c.plain);
    }
  }
  EXPECT_EQ(base64_decoded_length(""), -3);
  // Unpadded "TQ" still counts as one decoded byte.
  EXPECT_EQ(base64_decoded_length("TQ"), 1);
}

TEST(HashTest, Base64DecodeRespectsTheOutputSize) {
  using namespace std::string_literals;
  struct Case {
    const char* text;
    unsigned long outSize;
    bool terminate;
    std::string expect;  // the first bytes of the output; '#' marks a byte left untouched
  };
  const Case cases[] = {
      {"TWFu", 3, true, "Man#"},          // no room for the zero
      {"TWFu", 3, false, "Man#"},
      {"TWFu", 4, true, "Man\0"s},       // the zero follows
      {"TWE=", 2, true, "M\0"s},         // the partial group keeps a byte for the zero
      {"TWE=", 2, false, "Ma#"},
      {"TWFu!TWFu", 8, true, "Man\0"s},  // stops at the first character outside the alphabet
      {"T", 4, true, "\0#"s},            // a lone final character gives nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.outSize));
    char out[16];
    memset(out, '#', sizeof out);
    base64_decode(c.text, c.outSize, out, c.terminate);
    // Only the first expect.size() bytes are compared. The s suffix keeps the embedded NUL inside
    // the expected string.
    EXPECT_EQ(std::string(out, c.expect.size()), c.expect);
  }
}

TEST(HashTest, UrlEncodeEscapesAllButUnreservedBytes) {
  // urlEncode's result is released with MemoryManager::Free, so the manager is initialised first.
  MemoryManager::Init();
  struct Case {
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"a b/é", "a%20b%2F%C3%A9"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"100%&?", "100%25%26%3F"},
  };
  for (const Case& c : cases) {
    char* encoded = urlEncode(c.text);
    EXPECT_STREQ(encoded, c.expect);
    MemoryManager::Free(encoded);
  }
  // Empty and null input both return nullptr, not an empty string.
  EXPECT_EQ(urlEncode(""), nullptr);
  EXPECT_EQ(urlEncode(nullptr), nullptr);
}

}  // namespace
