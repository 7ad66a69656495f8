// The object grid of the collision index: every search meets exactly the entries a brute force
// finds, each once, while entries of every size (one cell, several, wider than the cells take,
// out of the cells' reach) are filed and removed with right, stale or no hints.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "run/CollisionGrid.h"

namespace {

typedef CollisionGrid::Rect Rect;

Rect R(float x1, float y1, float x2, float y2) { return Rect{{x1, y1}, {x2, y2}}; }

// The instances stand for themselves only by address: they are never read.
CInstance* Fake(int i) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(16 * (i + 1))); }

bool Count(CInstance* inst, void* context) {
  ++(*static_cast<std::map<CInstance*, int>*>(context))[inst];
  return true;
}

TEST(CollisionGridTest, SearchesMeetEachOverlappingEntryOnceUnderChurn) {
  CollisionGrid grid;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-700, 700);
  // Most entries a few pixels to a few cells wide; some wider than a grid files in cells; some
  // beyond the cells' reach.
  const float sizes[] = {0, 1, 16, 31, 32, 63, 64, 100, 200, 700};
  const int n = 400;
  std::vector<Rect> rects(n);
  std::vector<bool> live(n, false);
  int live_count = 0;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < n; ++i) {
      if (live[i] && rng() % 3 == 0) {
        // Removal with the right rectangle, a stale one, or none.
        const Rect stale = R(rects[i].m_min[0] + 500, rects[i].m_min[1], rects[i].m_max[0] + 500, rects[i].m_max[1]);
        const int how = static_cast<int>(rng() % 3);
        Rect removed{};
        ASSERT_TRUE(grid.Remove(Fake(i), how == 0 ? &rects[i] : how == 1 ? &stale : nullptr, &removed));
        EXPECT_EQ(removed.m_min[0], rects[i].m_min[0]);
        EXPECT_EQ(removed.m_max[1], rects[i].m_max[1]);
        live[i] = false;
        --live_count;
      } else if (!live[i]) {
        const float x = i % 50 == 0 ? 1e11f : pos(rng), y = pos(rng);
        rects[i] = R(x, y, x + sizes[rng() % 10], y + sizes[rng() % 10]);
        grid.Insert(rects[i], Fake(i));
        live[i] = true;
        ++live_count;
      }
    }
    ASSERT_EQ(grid.Count(), live_count);
    EXPECT_FALSE(grid.Remove(Fake(n), nullptr, nullptr));
    for (int q = 0; q < 200; ++q) {
      const float x = pos(rng), y = pos(rng), w = sizes[rng() % 9], h = sizes[rng() % 9];
      const Rect query = R(x, y, x + w, y + h);
      CollisionGrid::Query prepared;
      ASSERT_TRUE(CollisionGrid::Prepare(query, &prepared));
      std::map<CInstance*, int> expected, met;
      for (int i = 0; i < n; ++i)
        if (live[i] && CollisionTree::Overlap(&query, &rects[i])) expected[Fake(i)] = 1;
      ASSERT_TRUE(grid.Visit(prepared, Count, &met));
      ASSERT_EQ(met, expected) << "round " << round << " query " << q;
    }
  }
}

TEST(CollisionGridTest, EdgesMeetAndWideOrBrokenQueriesAreRefused) {
  CollisionGrid grid;
  grid.Insert(R(0, 0, 63, 63), Fake(0));
  grid.Insert(R(64, 0, 127, 63), Fake(1));
  std::map<CInstance*, int> met;
  CollisionGrid::Query q;
  // Closed rectangles: a query sharing only the edge x = 63 meets the first and not the second.
  ASSERT_TRUE(CollisionGrid::Prepare(R(63, 10, 63.5f, 20), &q));
  ASSERT_TRUE(grid.Visit(q, Count, &met));
  EXPECT_EQ(met, (std::map<CInstance*, int>{{Fake(0), 1}}));
  // A stopping visitor stops the search.
  ASSERT_TRUE(CollisionGrid::Prepare(R(0, 0, 200, 200), &q));
  EXPECT_FALSE(grid.Visit(q, [](CInstance*, void*) { return false; }, nullptr));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(CollisionGrid::Prepare(R(0, 0, 64 * 9, 64 * 9), &q));
  EXPECT_FALSE(CollisionGrid::Prepare(R(nan, 0, 1, 1), &q));
  EXPECT_FALSE(CollisionGrid::Prepare(R(0, 0, 1, std::numeric_limits<float>::infinity()), &q));
  EXPECT_TRUE(CollisionGrid::Prepare(R(-64 * 4, -64 * 4, 64 * 3, 64 * 3), &q));
}

}  // namespace
