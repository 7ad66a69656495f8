// CStream: typed values, growth, bounded reads, copies, compression and the hexadecimal text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/MemoryManager.h"
#include "data/Stream.h"

namespace {

// The text holds the bytes before the position; it is allocated by ConvertToString and freed here,
// and a null result reads as "".
std::string Hex(CStream& s) {
  const char* text = nullptr;
  s.ConvertToString(text);
  std::string r = text == nullptr ? "" : text;
  MemoryManager::Free(text);
  return r;
}

TEST(Stream, TypedWritesAreLittleEndianAndGrowByDoubling) {
  // 303 is 0x12F, stored little-endian as 2F 01 00 00, which also grows an empty stream to exactly
  // 4 bytes.
  CStream s(0);
  s.WriteInteger(303);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(Hex(s), "2F010000");
  // Expected: true as a 4-byte 1, a null string as length 0 with no bytes, "ab" as length 2 then
  // 61 62, -2 as eight bytes FE FF..., 1.0 as the IEEE double 3FF0... stored low byte first.
  s.WriteBoolean(true);
  s.WriteString(nullptr);
  s.WriteString("ab");
  s.WriteInteger64(-2);
  s.WriteReal(1.0);
  EXPECT_EQ(Hex(s), "2F010000" "01000000" "00000000" "020000006162" "FEFFFFFFFFFFFFFF" "000000000000F03F");

  // Capacity 16: an int at 12 ends at 16 and fits; at 13 it would end at 17, so the size doubles
  // to 32.
  CStream t(16);
  t.SetPosition(12);
  t.WriteInteger(1);
  EXPECT_EQ(t.GetSize(), 16);
  t.SetPosition(13);
  t.WriteInteger(1);
  EXPECT_EQ(t.GetSize(), 32);
}

TEST(Stream, TypedReadsStopAtTheEnd) {
  CStream s(0);
  s.WriteInteger(7);
  s.WriteString("hello");
  s.WriteString("");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInteger(), 7);
  char* text = s.ReadString();
  EXPECT_STREQ(text, "hello");
  MemoryManager::Free(text);
  // A stored length 0 gives null, unlike a read at the end, which gives an empty text.
  EXPECT_EQ(s.ReadString(), nullptr);  // stored length 0
  s.SetPosition(s.GetSize());
  int pos = s.GetPosition();
  // At the end ReadInteger gives 0 and leaves the position unmoved.
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.GetPosition(), pos);
  text = s.ReadString();  // nothing left: an empty text
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  MemoryManager::Free(text);

  // A value that is only partly present reads its missing bytes as zeros and never past the end.
  CStream part(0);
  // Only 01 02 exist: they read as 0x0201 with zero high bytes, and the position moves by the 2
  // bytes present.
  part.ConvertFromString("0102");
  EXPECT_EQ(part.ReadInteger(), 0x0201);
  EXPECT_EQ(part.GetPosition(), 2);
  CStream str(0);
  // Position 7 is the 4-byte length plus the three characters present.
  str.ConvertFromString("0A000000414243");  // length 10, three bytes present
  text = str.ReadString();
  EXPECT_STREQ(text, "ABC");
  EXPECT_EQ(str.GetPosition(), 7);
  MemoryManager::Free(text);
  // Positions before the start read nothing.
  str.SetPosition(-4);
  EXPECT_EQ(str.ReadInteger(), 0);
  char buf[4];
  EXPECT_EQ(str.Read(buf, 4), 0);
  EXPECT_EQ(str.Write("x", 1), 0);
}

TEST(Stream, SeekOrigins) {
  CStream s(10);
  // Origin 2 counts from the end (10-4=6), 1 from the position (6+2=8); origin 7 leaves it at 8,
  // and 0 counts from the start.
  EXPECT_EQ(s.Seek(-4, 2), 6);
  EXPECT_EQ(s.Seek(2, 1), 8);
  EXPECT_EQ(s.Seek(5, 7), 8);
  EXPECT_EQ(s.Seek(3, 0), 3);
}

TEST(Stream, HexText) {
  CStream s(0);
  // Seven characters make three whole bytes, and the position goes back to 0.
  s.ConvertFromString("2f01000");  // the odd trailing character is ignored
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_EQ(memcmp(s.GetMemory(), "\x2F\x01\x00", 3), 0);
  // "0G" is not a hex pair, so only 2F converts.
  s.ConvertFromString("2F0G");
  EXPECT_EQ(s.GetSize(), 1);
  s.ConvertFromString("");  // changes nothing
  EXPECT_EQ(s.GetSize(), 1);
  EXPECT_EQ(Hex(s), "");  // nothing before the position
  s.SetPosition(1);
  EXPECT_EQ(Hex(s), "2F");
  s.SetPosition(50);  // past the end: the text covers the bytes there are
  EXPECT_EQ(Hex(s), "2F");
  EXPECT_EQ(Hex2Int('a'), 10);
  EXPECT_EQ(Hex2Int('F'), 15);
  EXPECT_EQ(Hex2Int('7'), 7);
  EXPECT_EQ(IntToHex(0x1C), 'C');
  EXPECT_FALSE(isHexdigit('g'));
}

TEST(Stream, CopyAndNestedStreams) {
  CStream src(0);
  src.WriteString("abcdef");
  CStream whole(0);
  src.SetPosition(3);
  // Count 0 copies the whole source, 4 length bytes plus 6 characters, from its start whatever its
  // position, and leaves the source at its end.
  EXPECT_EQ(whole.CopyFrom(&src, 0), 10);
  EXPECT_EQ(src.GetPosition(), src.GetSize());
  EXPECT_EQ(memcmp(whole.GetMemory(), src.GetMemory(), 10), 0);

  CStream part(0);
  src.SetPosition(4);
  // A count of 100 is cut to the 6 bytes after position 4.
  EXPECT_EQ(part.CopyFrom(&src, 100), src.GetSize() - 4);

  // A wrap never covers more than the source holds, and writing to it copies first.
  src.SetPosition(4);
  CStream wrap(0);
  // Writing to the wrap stops it wrapping, and src's bytes 4 to 7 keep "abcd".
  EXPECT_EQ(wrap.CopyFrom(&src, 1000, true), src.GetSize() - 4);
  EXPECT_TRUE(wrap.m_bWraps);
  wrap.SetPosition(0);
  wrap.WriteInteger(0x41414141);
  EXPECT_FALSE(wrap.m_bWraps);
  EXPECT_EQ(memcmp(static_cast<char*>(src.GetMemory()) + 4, "abcd", 4), 0);

  CStream outer(0);
  outer.WriteInteger(4);
  outer.WriteInteger(99);
  outer.SetPosition(0);
  // ReadStream reads a length, here 4, then that many bytes into a new stream that the caller
  // frees.
  CStream* inner = outer.ReadStream();
  EXPECT_EQ(inner->GetSize(), 4);
  EXPECT_EQ(inner->ReadInteger(), 99);
  inner->Free();
}

TEST(Stream, CompressedStreamsRoundTrip) {
  CStream src(0);
  // 20000 ints are 80000 bytes; values repeating every 97 compress well, so even with the two
  // framing ints the result stays under 80000.
  for (int i = 0; i < 20000; i++) src.WriteInteger(i % 97);
  CStream packed(0);
  packed.WriteInteger(12345);
  packed.WriteCompressedStream(&src);
  packed.WriteInteger(-1);
  EXPECT_LT(packed.GetPosition(), 80000);

  packed.SetPosition(0);
  EXPECT_EQ(packed.ReadInteger(), 12345);
  // Whatever reading the block prints is captured and thrown away.
  testing::internal::CaptureStdout();
  CStream* out = packed.ReadCompressedStream();
  testing::internal::GetCapturedStdout();
  ASSERT_NE(out, nullptr);
  ASSERT_GE(out->GetSize(), 80000);
  EXPECT_EQ(memcmp(out->GetMemory(), src.GetMemory(), 80000), 0);
  EXPECT_EQ(packed.ReadInteger(), -1);
  out->Free();

  packed.SetPosition(4);
  // Skipping passes the block without inflating it and lands on the -1 after it.
  packed.SkipCompressedStream();
  EXPECT_EQ(packed.ReadInteger(), -1);

  // Damaged data: inflating fails and gives null.
  CStream bad(0);
  // A length of 8 followed by 8 bytes that do not inflate.
  bad.WriteInteger(8);
  bad.WriteInteger64(0x1234567890ABCDEFll);
  bad.SetPosition(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bad.ReadCompressedStream(), nullptr);
  testing::internal::GetCapturedStdout();
}

TEST(Stream, SaveToFileWritesTheBytesBeforeThePosition) {
  // mkstemp makes a fresh file; its descriptor is closed because SaveToFile opens the file by
  // path.
  char path[] = "/tmp/qz_stream_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  CStream s(0);
  s.WriteInteger(0x64636261);
  s.WriteInteger(0x68676665);
  // Of the 8 bytes "abcdefgh", only the 6 before the position are written.
  s.SetPosition(6);
  s.SaveToFile(path);
  FILE* f = fopen(path, "rb");
  char buf[16] = {};
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "abcdef");

  remove(path);
}

}  // namespace
