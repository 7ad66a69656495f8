// The value record of saved games: its bytes for each kind, and reading it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/Buffer.h"

namespace {

// Clears the whole 64-bit payload and the flags first, so no leftover bits are written; only the
// real and 32-bit integer kinds take the number.
RValue Make(uint32_t kind, double number = 0) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = kind;
  if (kind == VALUE_REAL) v.val = number;
  if (kind == VALUE_INT32) v.v32 = static_cast<int32_t>(number);
  return v;
}

// Starts with a 16-byte growing buffer and keeps exactly the bytes written, up to the seek
// position.
std::vector<uint8_t> Written(const RValue& v) {
  Buffer_Standard buffer(16, eBuffer_Format_Grow, 1);
  v.Serialise(&buffer);
  return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Seek);
}

TEST(ValueRecord, BytesOfEachKind) {
  // The strings and arrays below are allocated through the memory manager, which must be started
  // first.
  MemoryManager::Init();
  EXPECT_EQ(Written(Make(VALUE_REAL, 2.5)),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x40}));
  RValue text = Make(VALUE_UNDEFINED);
  QZCreateString(&text, "hi");
  // A string is its kind word, then its characters and the terminating zero, with no length word.
  EXPECT_EQ(Written(text), (std::vector<uint8_t>{1, 0, 0, 0, 'h', 'i', 0}));
  FREE_RValue(&text);
  RValue array = Make(VALUE_UNDEFINED);
  RValue seven = Make(VALUE_INT32, 7);
  RValue undefined = Make(VALUE_UNDEFINED);
  // Setting index 0 and then index 1 on an undefined value turns it into an array of two.
  SET_RValue(&array, &seven, nullptr, 0);
  SET_RValue(&array, &undefined, nullptr, 1);
  const std::vector<uint8_t> arrayBytes = Written(array);
  // The bytes are the array's kind word, length 2, then each element: the integer element takes
  // two words, the undefined one only its kind word.
  EXPECT_EQ(arrayBytes, (std::vector<uint8_t>{2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0}));
  // An object is its kind alone.
  EXPECT_EQ(Written(Make(VALUE_OBJECT)), (std::vector<uint8_t>{6, 0, 0, 0}));

  // Read back: the array comes back element by element.
  Buffer_Standard buffer(static_cast<int>(arrayBytes.size()), eBuffer_Format_Fixed, 1);
  std::copy(arrayBytes.begin(), arrayBytes.end(), buffer.m_pData);
  RValue back = Make(VALUE_UNDEFINED);
  ASSERT_TRUE(back.DeSerialise(&buffer));
  ASSERT_EQ(RValue_Kind(&back), VALUE_ARRAY);
  ASSERT_EQ(back.pRefArray->m_length, 2);
  EXPECT_EQ(RValue_Kind(&back.pRefArray->m_pArray[0]), VALUE_INT32);
  EXPECT_EQ(back.pRefArray->m_pArray[0].v32, 7);
  EXPECT_EQ(RValue_Kind(&back.pRefArray->m_pArray[1]), VALUE_UNDEFINED);
  FREE_RValue(&back);
  FREE_RValue(&array);

  // A length the stream cannot hold is refused before anything is made for it.
  const std::vector<uint8_t> huge = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  Buffer_Standard hugeBuffer(static_cast<int>(huge.size()), eBuffer_Format_Fixed, 1);
  std::copy(huge.begin(), huge.end(), hugeBuffer.m_pData);
  RValue refused = Make(VALUE_UNDEFINED);
  // A refused read still leaves the value to be freed.
  EXPECT_FALSE(refused.DeSerialise(&hugeBuffer));
  FREE_RValue(&refused);
}

}  // namespace
