// The legacy tiles of a running room: ids and the one-entry lookup cache, deletion by index, by
// depth and under a point (freeing the array when nothing survives), the stable descending sort
// and the nearest-centre search.
#include <gtest/gtest.h>

#include <vector>

#include "RoomTestUtil.h"

using namespace roomtest;

namespace {

class RoomTilesTest : public RoomFixture {
 protected:
  int Add(float x, float y, float depth, int w = 16, int h = 16, float xscale = 1.0f, float yscale = 1.0f) {
    RTile tile{};
    tile.x = x;
    tile.y = y;
    tile.w = w;
    tile.h = h;
    tile.depth = depth;
    tile.xscale = xscale;
    tile.yscale = yscale;
    tile.visible = true;
    return Run_Room->AddTile(&tile);
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (int i = 0; i < Run_Room->m_tileCount; ++i) ids.push_back(Run_Room->m_pTiles[i].id);
    return ids;
  }
  std::vector<float> Depths() {
    std::vector<float> depths;
    for (int i = 0; i < Run_Room->m_tileCount; ++i) depths.push_back(Run_Room->m_pTiles[i].depth);
    return depths;
  }
};

TEST_F(RoomTilesTest, AddFindAndDeleteByIndex) {
  room_maxtileid = 10000000;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Add(0, 0, 0), i);  // grows past its first 10 entries
  EXPECT_EQ(Run_Room->m_tileCount, 12);
  EXPECT_EQ(Run_Room->m_pTiles[0].id, 10000001);
  EXPECT_EQ(room_maxtileid, 10000012);
  EXPECT_EQ(Run_Room->FindTile(10000005), 4);
  EXPECT_EQ(Run_Room->m_lastTile, 4);
  EXPECT_EQ(Run_Room->FindTile(10000005), 4);
  EXPECT_EQ(Run_Room->FindTile(42), -1);

  Run_Room->DeleteTile(4);
  EXPECT_EQ(Run_Room->FindTile(10000005), -1);
  EXPECT_EQ(Run_Room->FindTile(10000006), 4);
  Run_Room->DeleteTile(-1);
  Run_Room->DeleteTile(11);
  EXPECT_EQ(Run_Room->m_tileCount, 11);

  while (Run_Room->m_tileCount > 0) Run_Room->DeleteTile(0);
  EXPECT_EQ(Run_Room->m_pTiles, nullptr);  // the last one frees the array
  EXPECT_EQ(Run_Room->m_tileCapacity, 0);
  EXPECT_EQ(Run_Room->FindTile(10000012), -1);
}

TEST_F(RoomTilesTest, SortIsDescendingAndStable) {
  Add(0, 0, 5);
  int first10 = Run_Room->m_pTiles[Add(0, 0, 10)].id;
  int second10 = Run_Room->m_pTiles[Add(0, 0, 10)].id;
  Add(0, 0, 0);
  Run_Room->SortTiles();
  EXPECT_EQ(Depths(), (std::vector<float>{10, 10, 5, 0}));
  EXPECT_EQ(Run_Room->m_pTiles[0].id, first10);
  EXPECT_EQ(Run_Room->m_pTiles[1].id, second10);
  std::vector<int> before = Ids();
  Run_Room->SortTiles();
  EXPECT_EQ(Ids(), before);
}

TEST_F(RoomTilesTest, FindTileAtDepthPrefersTheNearestCentreAndExcludesFarEdges) {
  int big = Add(0, 0, 3, 32, 32);   // centre (16, 16)
  int small = Add(8, 8, 3, 8, 8);   // centre (12, 12)
  Add(0, 0, 4, 64, 64);             // other depth
  EXPECT_EQ(Run_Room->FindTileAtDepth(3, 11, 11), small);
  EXPECT_EQ(Run_Room->FindTileAtDepth(3, 20, 20), big);
  EXPECT_EQ(Run_Room->FindTileAtDepth(3, 32, 5), -1);  // right edge is outside
  EXPECT_EQ(Run_Room->FindTileAtDepth(3, 5, 32), -1);  // bottom edge too
  EXPECT_EQ(Run_Room->FindTileAtDepth(3, 0, 0), big);  // left/top edge is inside
  EXPECT_EQ(Run_Room->FindTileAtDepth(5, 10, 10), -1);

  // Negative scales extend the box to the left.
  int flipped = Add(100, 0, 7, 16, 16, -1.0f, 1.0f);
  EXPECT_EQ(Run_Room->FindTileAtDepth(7, 90, 5), flipped);
  EXPECT_EQ(Run_Room->FindTileAtDepth(7, 100, 5), -1);
}

TEST_F(RoomTilesTest, DepthOperations) {
  Add(0, 0, 1);
  Add(50, 0, 2);
  Add(100, 0, 1);
  Run_Room->HideTilesDepth(1);
  EXPECT_FALSE(Run_Room->m_pTiles[0].visible);
  EXPECT_TRUE(Run_Room->m_pTiles[1].visible);
  Run_Room->ShowTilesDepth(1);
  EXPECT_TRUE(Run_Room->m_pTiles[2].visible);
  Run_Room->ShiftTilesDepth(1, 5, -5);
  EXPECT_FLOAT_EQ(Run_Room->m_pTiles[2].x, 105);
  EXPECT_FLOAT_EQ(Run_Room->m_pTiles[2].y, -5);
  EXPECT_FLOAT_EQ(Run_Room->m_pTiles[1].x, 50);
  Run_Room->ChangeTilesDepth(2, 1);
  EXPECT_EQ(Depths(), (std::vector<float>{1, 1, 1}));

  Run_Room->DeleteTilesAtDepth(1, 53, 3);  // only the middle tile lies under the point
  EXPECT_EQ(Run_Room->m_tileCount, 2);
  EXPECT_FLOAT_EQ(Run_Room->m_pTiles[1].x, 105);
  Run_Room->DeleteTilesDepth(1);
  EXPECT_EQ(Run_Room->m_tileCount, 0);
  EXPECT_EQ(Run_Room->m_pTiles, nullptr);
  Run_Room->DeleteTilesDepth(1);  // empty: stays empty
  EXPECT_EQ(Run_Room->m_tileCount, 0);
}

}  // namespace
