// The element pools' magazines: a new page loaded into magazines by address, magazines taken and
// given back with the free counts following them, elements popped from a magazine when the free
// list is empty, and the check finding an element listed twice (a double release).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/Bucket.h"

namespace {

using Magazine = CBucketBase::Magazine;

// A static pool: its page and magazines stay reachable for the whole run.
CBucket<64, 4096, false> g_pool;

TEST(BucketMagazines, ElementsTravelInMagazinesAndTheCheckCatchesOneListedTwice) {
  g_pool.Init();
  g_pool.SetBatchElements(8);
  g_pool.AddPage(malloc(g_pool.PageRequest()));
  const int perPage = g_pool.ElementsPerPage();  // 63: seven full magazines and seven chained
  ASSERT_EQ(perPage, 63);
  EXPECT_EQ(g_pool.m_numFree, perPage);
  EXPECT_TRUE(g_pool.Check());

  // Every element comes out once, aligned to its size, whether from a loaded magazine or filled
  // from the chained rest.
  std::vector<Magazine*> taken;
  std::set<uintptr_t> seen;
  while (Magazine* m = g_pool.TakeMagazine()) {
    EXPECT_GT(m->count, 0);
    EXPECT_LE(m->count, 8);
    for (int i = 0; i < m->count; ++i) {
      uintptr_t e = reinterpret_cast<uintptr_t>(m->Items()[i]);
      EXPECT_EQ(e % 64, 0u);
      EXPECT_TRUE(g_pool.Owns(m->Items()[i]));
      EXPECT_TRUE(seen.insert(e).second);
    }
    taken.push_back(m);
  }
  EXPECT_EQ(static_cast<int>(seen.size()), perPage);
  EXPECT_EQ(g_pool.m_numFree, 0);
  EXPECT_EQ(g_pool.m_numUsed, perPage);
  EXPECT_FALSE(g_pool.HasFree());

  // Given back, a magazine's elements are free again; Pop reaches them through the magazines.
  for (Magazine* m : taken) g_pool.GiveMagazine(m);
  EXPECT_EQ(g_pool.m_numFree, perPage);
  EXPECT_EQ(g_pool.m_numUsed, 0);
  EXPECT_TRUE(g_pool.Check());
  void* popped = g_pool.Pop(true);
  ASSERT_NE(popped, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(popped)[63], 0);
  EXPECT_EQ(g_pool.m_numFree, perPage - 1);
  g_pool.Push(popped);
  EXPECT_TRUE(g_pool.Check());

  // An element released twice sits in a magazine twice: the check fails.
  Magazine* m = g_pool.TakeMagazine();
  ASSERT_NE(m, nullptr);
  ASSERT_GE(m->count, 2);
  void* kept = m->Items()[1];
  m->Items()[1] = m->Items()[0];
  g_pool.GiveMagazine(m);
  EXPECT_FALSE(g_pool.Check());
  // Mend it, so the pool is sound again for whatever runs after.
  m = g_pool.TakeMagazine();
  for (int i = 0; i < m->count; ++i)
    if (i > 0 && m->Items()[i] == m->Items()[0]) m->Items()[i] = kept;
  g_pool.GiveMagazine(m);
  EXPECT_TRUE(g_pool.Check());
}

}  // namespace
