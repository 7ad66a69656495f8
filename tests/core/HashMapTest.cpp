// CHashMap: growth and shrinking thresholds, replacement, robin-hood removal, and key comparison
// for keys that share a hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/HashMap.h"

namespace {

typedef CHashMap<int, int, 3> IntMap;
typedef CHashMap<const void*, int, 4> RootMap;

// Five keys fit in the starting 8 buckets, and the sixth insert doubles the table to 16; all six
// keys must still be findable after the rehash.
TEST(HashMap, EightBucketsTakeFiveAndTheSixthInsertGrows) {
  IntMap map;
  for (int i = 0; i < 5; ++i) map.Insert(100000 + i, i);
  EXPECT_EQ(map.m_numBuckets, 8);
  map.Insert(100005, 5);
  EXPECT_EQ(map.m_numBuckets, 16);
  EXPECT_EQ(map.m_numUsed, 6);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(map.Find(100000 + i), nullptr);
    EXPECT_EQ(*map.Find(100000 + i), i);
  }
}

// Inserting key 7 a second time overwrites its value in place, so the count stays at 2.
TEST(HashMap, InsertingAnExistingKeyReplacesTheValue) {
  IntMap map;
  map.Insert(7, 1);
  map.Insert(8, 2);
  map.Insert(7, 3);
  EXPECT_EQ(map.m_numUsed, 2);
  EXPECT_EQ(*map.Find(7), 3);
  EXPECT_EQ(*map.Find(8), 2);
}

// The keys are multiples of 37. Every third index is removed, which is 67 of the 200 keys (i = 0,
// 3, …, 198), leaving 133. Each surviving key must still be found after entries are taken out of
// the probe chains. Removing -5, which was never inserted, returns false.
TEST(HashMap, RemovalKeepsEveryOtherKeyFindable) {
  IntMap map;
  const int count = 200;
  for (int i = 0; i < count; ++i) map.Insert(i * 37, i);
  for (int i = 0; i < count; i += 3) EXPECT_TRUE(map.Remove(i * 37));
  EXPECT_FALSE(map.Remove(-5));
  int expected = 0;
  for (int i = 0; i < count; ++i) {
    if (i % 3 == 0) {
      EXPECT_EQ(map.Find(i * 37), nullptr) << i;
    } else {
      ++expected;
      ASSERT_NE(map.Find(i * 37), nullptr) << i;
      EXPECT_EQ(*map.Find(i * 37), i);
    }
  }
  EXPECT_EQ(map.m_numUsed, expected);
}

// The three keys share one stored hash, so a lookup must compare the full key. block + 24 was
// never inserted, so finding or removing it must fail even though its hash matches.
TEST(HashMap, PointerKeysSharingAHashAreNeverConfused) {
  // Addresses within one 64-byte block share the pointer hash.
  alignas(64) static char block[64];
  RootMap map;
  map.Insert(block, 1);
  map.Insert(block + 8, 2);
  map.Insert(block + 16, 3);
  ASSERT_EQ(RootMap::StoredHash(block), RootMap::StoredHash(block + 8));
  EXPECT_EQ(map.m_numUsed, 3);
  EXPECT_EQ(*map.Find(block + 8), 2);
  EXPECT_EQ(map.Find(block + 24), nullptr);
  EXPECT_TRUE(map.Remove(block));
  EXPECT_EQ(map.Find(block), nullptr);
  EXPECT_EQ(*map.Find(block + 8), 2);
  EXPECT_EQ(*map.Find(block + 16), 3);
  EXPECT_FALSE(map.Remove(block + 24));
}

// 25 entries push a RootMap to 64 buckets. After 22 removals and a Shrink it stops at 16, not
// lower, and the three remaining keys survive the rehash.
TEST(HashMap, ShrinkKeepsAtLeastTheInitialSize) {
  alignas(64) static char storage[64 * 32];
  RootMap roots;
  for (int i = 0; i < 25; ++i) roots.Insert(storage + 64 * i, i);
  ASSERT_EQ(roots.m_numBuckets, 64);
  for (int i = 3; i < 25; ++i) ASSERT_TRUE(roots.Remove(storage + 64 * i));
  roots.Shrink();
  EXPECT_EQ(roots.m_numBuckets, 16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*roots.Find(storage + 64 * i), i);

  // With 3 as the third argument, the same shrink stops at 8 buckets.
  CHashMap<const void*, int, 3> container;
  for (int i = 0; i < 20; ++i) container.Insert(storage + 64 * i, i);
  for (int i = 3; i < 20; ++i) container.Remove(storage + 64 * i);
  container.Shrink();
  EXPECT_EQ(container.m_numBuckets, 8);
  EXPECT_EQ(container.m_numUsed, 3);
}

// The lookup string is a separate buffer from a, so a match shows the keys are compared by text
// rather than by address. The prefix "image_" must not match.
TEST(HashMap, TextKeysCompareByContent) {
  CHashMap<const char*, int, 7> names;
  std::string a = "image_index", b = "image_speed";
  names.Insert(a.c_str(), 1);
  names.Insert(b.c_str(), 2);
  std::string lookup = "image_index";
  ASSERT_NE(names.Find(lookup.c_str()), nullptr);
  EXPECT_EQ(*names.Find(lookup.c_str()), 1);
  EXPECT_EQ(names.Find("image_"), nullptr);
  names.Clear();
  EXPECT_EQ(names.m_numUsed, 0);
  EXPECT_EQ(names.Find(lookup.c_str()), nullptr);
}

}  // namespace
