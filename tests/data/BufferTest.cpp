// The buffer object: kinds at the end of their data, alignment and the wrap phase, element
// encodings, seeks, fill, resize and the range copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/DsTestUtil.h"

namespace {

class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override { MemoryManager::Init(); }
};

std::vector<int> Bytes(const IBuffer& b) { return std::vector<int>(b.m_pData, b.m_pData + b.m_Size); }

int WriteU32(IBuffer& b, double v) {
  Val value(v);
  return b.Write(eBuffer_U32, &value.v);
}

TEST_F(BufferTest, KindsAtTheEndOfTheirData) {
  Buffer_Standard grow(0, eBuffer_Format_Grow, 1);
  EXPECT_EQ(WriteU32(grow, 1), 0);
  EXPECT_EQ(grow.m_Size, 4);
  EXPECT_EQ(WriteU32(grow, 2), 0);
  EXPECT_EQ(grow.m_Size, 8);

  Buffer_Standard fixed(3, eBuffer_Format_Fixed, 1);
  EXPECT_EQ(WriteU32(fixed, 0xFFFFFFFF), BUFFER_NO_ROOM);
  EXPECT_EQ(fixed.m_Seek, 0);
  EXPECT_EQ(Bytes(fixed), (std::vector<int>{0, 0, 0}));

  // Reads that do not fit give the real -3 (status -1) on every kind but wrap.
  Val r;
  EXPECT_EQ(fixed.Read(eBuffer_U32, &r.v), -1);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.Num(), -3.0);

  // A relative seek past the end of a grow buffer, then a byte: doubled to 32, gap left zero.
  Buffer_Standard g8(8, eBuffer_Format_Grow, 1);
  g8.Seek(eBuffer_Seek_Relative, 20);
  Val byte(0xAB);
  EXPECT_EQ(g8.Write(eBuffer_U8, &byte.v), 0);
  EXPECT_EQ(g8.m_Size, 32);
  EXPECT_EQ(g8.m_pData[20], 0xAB);
  EXPECT_EQ(g8.m_UsedSize, 21);
}

TEST_F(BufferTest, AlignmentAndTheWrapPhase) {
  Buffer_Standard fixed(8, eBuffer_Format_Fixed, 4);
  Val one(1);
  fixed.Write(eBuffer_U8, &one.v);
  EXPECT_EQ(WriteU32(fixed, 0x04030201), 0);
  EXPECT_EQ(Bytes(fixed), (std::vector<int>{1, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(fixed.m_Seek, 8);
  EXPECT_EQ(fixed.m_UsedSize, 8);

  Buffer_Standard wrap(10, eBuffer_Format_Wrap, 4);
  WriteU32(wrap, 0x11111111);
  WriteU32(wrap, 0x22222222);
  WriteU32(wrap, 0x44332211);
  EXPECT_EQ(Bytes(wrap), (std::vector<int>{0x33, 0x44, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x11, 0x22}));
  EXPECT_EQ(wrap.m_Seek, 2);
  EXPECT_EQ(wrap.m_WrapOffset, 2);
  // Alignment follows the stream: the next value starts at 2, not 4.
  WriteU32(wrap, 0x55555555);
  EXPECT_EQ(wrap.m_Seek, 6);
  // Bytes written past the end before the wrap are part of the used range.
  EXPECT_EQ(wrap.m_UsedSize, 10);

  for (int a : {512, 1024}) EXPECT_EQ(Buffer_Standard(4, eBuffer_Format_Fixed, a).m_Alignment, 1);
  EXPECT_EQ(Buffer_Standard(4, eBuffer_Format_Fixed, 300).m_Alignment, 512);
}

TEST_F(BufferTest, ElementEncodings) {
  struct Case {
    int type;
    double value;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {eBuffer_F16, 1.0, {0x00, 0x3C}},     {eBuffer_F16, 65504.0, {0xFF, 0x7B}}, {eBuffer_F16, 70000.0, {0x00, 0x7C}},
      {eBuffer_F16, 65536.0, {0x00, 0x7C}}, {eBuffer_F16, 1e-30, {0x00, 0x00}},   {eBuffer_S16, -2, {0xFE, 0xFF}},
      {eBuffer_U16, 65535, {0xFF, 0xFF}},   {eBuffer_Bool, 7, {1}},               {eBuffer_F32, 1.0, {0, 0, 0x80, 0x3F}},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(0, eBuffer_Format_Grow, 1);
    Val v(c.value);
    ASSERT_EQ(b.Write(c.type, &v.v), 0);
    std::vector<int> got(b.m_pData, b.m_pData + b.m_UsedSize);
    EXPECT_EQ(got, c.bytes) << "type " << c.type << " value " << c.value;
  }

  // Read-back kinds: u32 as int64, s32 and u8 as int32, fast u8 as a real.
  Buffer_Standard ff(4, eBuffer_Format_Fixed, 1);
  std::memset(ff.m_pData, 0xFF, 4);
  Val r;
  ff.Read(eBuffer_U32, &r.v);
  EXPECT_EQ(r.Kind(), VALUE_INT64);
  EXPECT_EQ(r.v.v64, 4294967295LL);
  ff.Seek(eBuffer_Seek_Start, 0);
  ff.Read(eBuffer_S32, &r.v);
  EXPECT_EQ(r.Kind(), VALUE_INT32);
  EXPECT_EQ(r.v.v32, -1);
  Buffer_Fast fast(1, eBuffer_Format_Fast, 1);
  fast.m_pData[0] = 0xFF;
  fast.Read(eBuffer_U8, &r.v);
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.Num(), 255.0);
  Val word(1);
  EXPECT_EQ(fast.Write(eBuffer_U16, &word.v), BUFFER_NOT_FAST_TYPE);
}

TEST_F(BufferTest, TextsWithAndWithoutTerminator) {
  Buffer_Standard b(8, eBuffer_Format_Fixed, 1);
  Val abc("abc");
  b.Write(eBuffer_String, &abc.v);
  EXPECT_EQ(b.m_Seek, 4);
  b.Write(eBuffer_Text, &abc.v);
  EXPECT_EQ(b.m_Seek, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.m_pData), 7), std::string("abc\0abc", 7));
  b.Seek(eBuffer_Seek_Start, 0);
  Val r;
  b.Read(eBuffer_Text, &r.v);
  EXPECT_EQ(r.Text(), "abc");
  EXPECT_EQ(b.m_Seek, 4);
  // No zero byte before the end: the rest of the buffer, cursor one past the end.
  Buffer_Standard t(3, eBuffer_Format_Fixed, 1);
  t.Write(eBuffer_Text, &abc.v);
  t.Seek(eBuffer_Seek_Start, 0);
  t.Read(eBuffer_String, &r.v);
  EXPECT_EQ(r.Text(), "abc");
  EXPECT_EQ(t.m_Seek, 4);

  // A null text is written as the byte 4 and a terminator.
  Buffer_Standard n(0, eBuffer_Format_Grow, 1);
  n.Write(static_cast<const char*>(nullptr));
  EXPECT_EQ(Bytes(n), (std::vector<int>{4, 0, 0, 0}));
  n.Seek(eBuffer_Seek_Start, 0);
  char* text = n.ReadString();
  EXPECT_STREQ(text, "\x04");
  MemoryManager::Free(text);
}

TEST_F(BufferTest, Seeks) {
  Buffer_Standard fixed(10, eBuffer_Format_Fixed, 1), wrap(10, eBuffer_Format_Wrap, 1);
  for (IBuffer* b : {static_cast<IBuffer*>(&fixed), static_cast<IBuffer*>(&wrap)}) b->Seek(eBuffer_Seek_Start, 1);
  EXPECT_EQ(fixed.Seek(eBuffer_Seek_Relative, -3), 0);
  EXPECT_EQ(wrap.Seek(eBuffer_Seek_Relative, -3), 8);
  EXPECT_EQ(wrap.Seek(eBuffer_Seek_Relative, 2000000005), 3);
  EXPECT_EQ(fixed.Seek(eBuffer_Seek_End, 4), 6);
  EXPECT_EQ(fixed.Seek(eBuffer_Seek_End, 40), 0);
  EXPECT_EQ(fixed.Seek(7, 5), 0);
  // Past the end of a fixed buffer is allowed; the next read fails.
  EXPECT_EQ(fixed.Seek(eBuffer_Seek_Relative, 50), 50);
  Val r;
  EXPECT_EQ(fixed.Read(eBuffer_U8, &r.v), -1);
  EXPECT_EQ(r.Num(), -3.0);
}

TEST_F(BufferTest, PeekAndPokeStayInsideTheBlock) {
  Buffer_Standard b(4, eBuffer_Format_Fixed, 1);
  Val v(0x01020304);
  b.Poke(2, eBuffer_U32, &v.v);  // does not fit: nothing
  b.Poke(-1, eBuffer_U8, &v.v);
  EXPECT_EQ(Bytes(b), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(b.m_UsedSize, 0);
  b.Poke(0, eBuffer_U32, &v.v);
  EXPECT_EQ(b.m_UsedSize, 4);
  Val r;
  b.Peek(1, eBuffer_U32, &r.v);
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  b.Peek(1, eBuffer_U16, &r.v);
  EXPECT_EQ(r.v.v32, 0x0203);

  Buffer_Standard w(4, eBuffer_Format_Wrap, 1);
  w.Poke(6, eBuffer_U32, &v.v);  // at 2, wrapping
  EXPECT_EQ(Bytes(w), (std::vector<int>{2, 1, 4, 3}));
  w.Peek(3, eBuffer_U16, &r.v);
  EXPECT_EQ(r.v.v32, 0x0203);
}

TEST_F(BufferTest, FillPutsValuesAtAlignedPlacesAndClearsTheGaps) {
  Buffer_Standard b(8, eBuffer_Format_Fixed, 4);
  std::memset(b.m_pData, 0xEE, 8);
  Val seven(7);
  b.Fill(0, 8, eBuffer_U8, &seven.v, 0, true);
  EXPECT_EQ(Bytes(b), (std::vector<int>{7, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(b.m_UsedSize, 8);
  EXPECT_EQ(b.m_Seek, 0);

  // A tail shorter than one element is cleared and the fill ends.
  Buffer_Standard t(10, eBuffer_Format_Fixed, 1);
  std::memset(t.m_pData, 0xEE, 10);
  Val word(0x01010101);
  t.Fill(0, -1, eBuffer_U32, &word.v, 0, true);
  EXPECT_EQ(Bytes(t), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));

  // An unaligned start begins with a gap; on a wrap buffer the range continues at byte 0.
  Buffer_Standard w(8, eBuffer_Format_Wrap, 4);
  std::memset(w.m_pData, 0xEE, 8);
  w.Fill(6, 8, eBuffer_U8, &seven.v, 0, true);
  EXPECT_EQ(Bytes(w), (std::vector<int>{7, 0, 0, 0, 7, 0, 0, 0}));
}

TEST_F(BufferTest, ResizeKeepsBytesAndNeverShrinksBelowZero) {
  Buffer_Standard b(4, eBuffer_Format_Fixed, 1);
  Val v(0x04030201);
  b.Write(eBuffer_U32, &v.v);
  b.Resize(-5);
  EXPECT_EQ(b.m_Size, 4);
  b.Resize(6);
  EXPECT_EQ(Bytes(b), (std::vector<int>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(b.m_Seek, 4);
  b.Resize(2);
  EXPECT_EQ(b.m_Seek, 0);
  EXPECT_EQ(b.m_UsedSize, 2);
}

TEST_F(BufferTest, RangeCopiesClampAndWrapWithoutLeavingTheBlock) {
  const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    int kind, size, srcOffset, count, dstOffset;
    bool grow, dstWraps, srcWraps;
    int result;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      // Cut to the room left in a fixed destination.
      {eBuffer_Format_Fixed, 4, 0, -1, 2, false, false, false, 4, {0, 0, 1, 2}},
      // An offset past the destination places nothing.
      {eBuffer_Format_Fixed, 4, 0, -1, 4, false, false, false, -1, {0, 0, 0, 0}},
      // The source offset is clamped and the size cut to what it holds.
      {eBuffer_Format_Fixed, 4, 9, 100, 0, false, false, false, 1, {6, 0, 0, 0}},
      // A wrapping destination continues at 0.
      {eBuffer_Format_Wrap, 4, 0, 5, 3, false, true, false, 0, {2, 3, 4, 5}},
      // A wrapping source continues from its start.
      {eBuffer_Format_Fixed, 4, 4, 4, 0, false, false, true, 0, {5, 6, 1, 2}},
      // A grow destination takes the exact size needed.
      {eBuffer_Format_Grow, 2, 0, -1, 1, true, false, false, 7, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(c.size, c.kind, 1);
    int r = IBuffer::CopyMemoryToBuffer(&b, src, 6, c.srcOffset, c.count, c.dstOffset, c.grow, c.dstWraps, c.srcWraps);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(Bytes(b), c.bytes) << "case with destination offset " << c.dstOffset;
  }
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(nullptr, src, 6, 0, -1, 0, false, false, false), -1);
}

TEST_F(BufferTest, HalfConversionsRoundTripExactly) {
  for (uint32_t h = 0; h < 0x10000; ++h) {
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) continue;  // NaNs keep only their quietness
    EXPECT_EQ(half_from_float(half_to_float(static_cast<uint16_t>(h))), h) << h;
  }
}

}  // namespace
