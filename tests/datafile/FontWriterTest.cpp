// The font chunk writer: record layout of both versions, the range word, glyph order and kerning.
#include <gtest/gtest.h>

#include <cstring>

#include "datafile/DataFileWriter.h"
#include "datafile/Fonts.h"

using datafile::Bytes;
using datafile::ReadCString;
using datafile::ReadU32;

namespace {

// Little-endian 16-bit read.
uint16_t ReadU16(const Bytes& b, size_t off) { return static_cast<uint16_t>(b[off] | b[off + 1] << 8); }

// Offset of the first chunk's data with the given id.
size_t FindChunk(const Bytes& b, const char* id) {
  // Walks chunk headers from offset 8, past the container header, stepping over each declared
  // length plus its 8-byte header.
  for (size_t off = 8; off + 8 <= b.size(); off += 8 + ReadU32(b, off + 4))
    if (std::memcmp(&b[off], id, 4) == 0) return off + 8;
  // 0 means not found; no chunk data can start there, because the container header fills bytes 0
  // to 7.
  return 0;
}

datafile::FontEntry SampleFont() {
  datafile::FontEntry f;
  f.name = "fntTest";
  f.faceName = "Face";
  f.size = -12.0f;
  f.charset = 1;
  f.antialias = 2;
  f.last = 90;
  f.ascenderOffset = 3;
  f.ascender = 9;
  datafile::FontGlyph v{'V', 10, 0, 7, 13, 8, 0, {{'T', -1}, {'A', -2}}};
  datafile::FontGlyph a{'A', 0, 0, 7, 13, 8, 0, {}};
  f.glyphs = {v, a};  // out of order on purpose
  return f;
}

}  // namespace

TEST(FontWriter, NewerAndOlderRecordLayouts) {
  // Version 17 stores the size as a float and adds two ascender words; version 16 stores the size
  // as an integer.
  for (int version : {17, 16}) {
    datafile::Writer w;
    datafile::WriteFonts(w, {std::nullopt, SampleFont()}, version);
    Bytes b = w.Finish();
    size_t chunk = FindChunk(b, "FONT");
    ASSERT_NE(0u, chunk);
    ASSERT_EQ(2u, ReadU32(b, chunk));
    EXPECT_EQ(0u, ReadU32(b, chunk + 4)) << "empty slot";
    size_t rec = ReadU32(b, chunk + 8);
    EXPECT_EQ("fntTest", ReadCString(b, ReadU32(b, rec)));
    EXPECT_EQ("Face", ReadCString(b, ReadU32(b, rec + 4)));
    uint32_t size = ReadU32(b, rec + 8);
    if (version > 16) {
      float fs;
      std::memcpy(&fs, &size, 4);
      EXPECT_EQ(-12.0f, fs);
    } else {
      EXPECT_EQ(-12, static_cast<int32_t>(size));
    }
    // With no first character given, the low bits hold 32; charset 1 lands at bit 16, and
    // antialias 2 shows as 3 in the top byte.
    EXPECT_EQ(32u | 1u << 16 | 3u << 24, ReadU32(b, rec + 20));
    EXPECT_EQ(90u, ReadU32(b, rec + 24));
    EXPECT_EQ(0u, ReadU32(b, rec + 28)) << "no page entry";
    // In version 17 the glyph list begins 8 bytes later, after the ascender offset and ascender
    // words.
    size_t count = version > 16 ? rec + 48 : rec + 40;
    if (version > 16) {
      EXPECT_EQ(3u, ReadU32(b, rec + 40));
      EXPECT_EQ(9u, ReadU32(b, rec + 44));
    }
    ASSERT_EQ(2u, ReadU32(b, count));
    size_t g0 = ReadU32(b, count + 4), g1 = ReadU32(b, count + 8);
    EXPECT_EQ('A', ReadU16(b, g0)) << "glyphs sorted by character";
    EXPECT_EQ('V', ReadU16(b, g1));
    EXPECT_EQ(10, ReadU16(b, g1 + 2));
    // After V's fields comes its kerning count at 14, then 4-byte pairs from 16: A with -2 comes
    // before T.
    EXPECT_EQ(2, ReadU16(b, g1 + 14));
    EXPECT_EQ('A', ReadU16(b, g1 + 16)) << "pairs sorted by preceding character";
    EXPECT_EQ(static_cast<uint16_t>(-2), ReadU16(b, g1 + 18));
    EXPECT_EQ('T', ReadU16(b, g1 + 20));
  }
}

TEST(FontWriter, RangeWordLeavesUpperBytesZeroWhenNotGiven) {
  datafile::FontEntry f;
  f.first = 65;
  EXPECT_EQ(65u, datafile::FontRangeWord(f));
}
