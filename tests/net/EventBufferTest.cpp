// Data events' buffers: what game code sees of one is what buffer_create(size, buffer_fixed, 1)
// gives with the payload copied in, whatever block it was made over; blocks come back for later
// events, also after a resize, and the cache stays bounded; each thread reuses the blocks it
// released.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "net/EventBuffer.h"

namespace {

std::vector<uint8_t> Payload(int size, uint8_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

TEST(EventBuffer, ReadsAsACreatedFixedBufferHoldingThePayload) {
  for (int size : {0, 1, 63, 64, 1024, 1025, 65536, 100000}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = Payload(size, static_cast<uint8_t>(size));
    // Made, moved and freed first, so that the event buffer below may sit on a recycled, dirty
    // block and object.
    const int dirty = CreateEventBuffer(Payload(size, 0xEE).data(), size);
    GetIBuffer(dirty)->Seek(0, size / 2);
    FreeIBuffer(dirty);
    const int made = CreateBuffer(size, eBuffer_Format_Fixed, 1);
    IBuffer* expected = GetIBuffer(made);
    if (size > 0) std::memcpy(expected->m_pData, bytes.data(), bytes.size());
    const int number = CreateEventBuffer(bytes.data(), size);
    ASSERT_EQ(number, made + 1);  // the lowest free number
    IBuffer* b = GetIBuffer(number);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Type, expected->m_Type);
    EXPECT_EQ(b->m_Alignment, expected->m_Alignment);
    EXPECT_EQ(b->m_Size, expected->m_Size);
    EXPECT_EQ(b->m_UsedSize, expected->m_UsedSize);
    EXPECT_EQ(b->m_Seek, expected->m_Seek);
    EXPECT_EQ(std::memcmp(b->m_pData, expected->m_pData, static_cast<size_t>(size)), 0);
    // Typed access reads what it reads from the created buffer, and a fixed buffer does not grow
    // past its end.
    if (size >= 4) {
      RValue got{}, want{};
      got.kind = want.kind = VALUE_UNDEFINED;
      b->Seek(0, 2);
      expected->Seek(0, 2);
      b->Read(eBuffer_U32, &got);
      expected->Read(eBuffer_U32, &want);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(std::memcmp(&got.v64, &want.v64, sizeof got.v64), 0);
      b->Seek(0, size);
      expected->Seek(0, size);
      EXPECT_EQ(b->Write(eBuffer_U32, &want), expected->Write(eBuffer_U32, &want));
      EXPECT_EQ(b->m_Size, size);
    }
    FreeIBuffer(number);
    FreeIBuffer(made);
  }
}

TEST(EventBuffer, BlocksComeBackForLaterEventsAlsoAfterAResize) {
  const std::vector<uint8_t> bytes = Payload(1024, 3);
  const int first = CreateEventBuffer(bytes.data(), 1024);
  const uint8_t* block = GetIBuffer(first)->m_pData;
  FreeIBuffer(first);
  const int again = CreateEventBuffer(bytes.data(), 1000);
  EXPECT_EQ(GetIBuffer(again)->m_pData, block);
  EXPECT_EQ(GetIBuffer(again)->m_Size, 1000);

  // A resize replaces the block: the old one and the new one each go back exactly once, to the
  // memory manager or to the cache (a sanitizer build reports a double release).
  GetIBuffer(again)->Resize(4095);
  EXPECT_EQ(std::memcmp(GetIBuffer(again)->m_pData, bytes.data(), 1000), 0);
  const int64_t before = EventBufferCacheBytes();
  FreeIBuffer(again);
  EXPECT_EQ(EventBufferCacheBytes(), before + 4096);  // 4095 bytes and the alignment byte
  const std::vector<uint8_t> larger = Payload(3000, 4);
  const int next = CreateEventBuffer(larger.data(), 3000);
  EXPECT_EQ(EventBufferCacheBytes(), before);
  FreeIBuffer(next);
}

TEST(EventBuffer, TheCacheKeepsAtMostSixteenMegabytes) {
  const std::vector<uint8_t> bytes = Payload(65536, 9);
  std::vector<int> numbers;
  for (int i = 0; i < 300; ++i) numbers.push_back(CreateEventBuffer(bytes.data(), 65536));
  for (int n : numbers) FreeIBuffer(n);
  EXPECT_LE(EventBufferCacheBytes(), int64_t{16} << 20);
  EXPECT_GE(EventBufferCacheBytes(), (int64_t{16} << 20) - 65536);
}

TEST(EventBuffer, AThreadKeepsTheBlocksItReleasesUntilItEnds) {
  // The other thread works while this one waits, as the buffer table requires of its users.
  const std::vector<uint8_t> bytes = Payload(1024, 5);
  const int64_t mainCache = EventBufferCacheBytes();
  int64_t otherCache = -1;
  bool reused = false;
  std::thread other([&] {
    std::vector<int> numbers;
    for (int i = 0; i < 8; ++i) numbers.push_back(CreateEventBuffer(bytes.data(), 1024));
    const uint8_t* last = GetIBuffer(numbers.back())->m_pData;
    for (int n : numbers) FreeIBuffer(n);
    otherCache = EventBufferCacheBytes();
    const int again = CreateEventBuffer(bytes.data(), 1024);
    reused = GetIBuffer(again)->m_pData == last;
    FreeIBuffer(again);
  });
  other.join();
  EXPECT_EQ(otherCache, 8 * 1024);
  EXPECT_TRUE(reused);
  // Nothing of it came to this thread's cache; its blocks went back to the memory manager when it
  // ended (a leak checker reports them otherwise).
  EXPECT_EQ(EventBufferCacheBytes(), mainCache);
}

}  // namespace
