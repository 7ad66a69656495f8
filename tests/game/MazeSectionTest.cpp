// Maze sections on the game's own data file in the play room: the first section of a run, the
// narrowing every fifth section, where pickups and enemies go over many seeds, a minimum of
// enemies above the spots available, the row probes and clearers, and bad input.
#include <algorithm>
#include <set>
#include <tuple>

#include "MazeFixture.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"

namespace maze_test {
namespace {

const kql::Var vEnemyMoveCooldown("enemyMoveCooldown");
const kql::Var vBarrierMoveCooldown("barrierMoveCooldown");
const kql::Var vMinEnemies("minEnemiesToGenerate");
const kql::Var vMaxCoins("maxCoinsToGenerate");
const kql::Var vMinCoins("minCoinsToGenerate");

constexpr int kNoone = -4;

class MazeSection : public MazeFixture {
 protected:
  bool WallAt(double x, double y) { return kql::Num(s_.call(fPosition, x, y, obj::oWall)) != kNoone; }
  int Walls(double x, double y) { return At(obj::oWallSegment, x, y); }
  std::vector<std::pair<double, double>> Points(int object) {
    std::vector<std::pair<double, double>> out;
    for (kql::With w(s_, object); w.next();) out.emplace_back(kql::Num(s_.get(vX)), kql::Num(s_.get(vY)));
    return out;
  }
  // The full shape grid of the section just built, from the generator's table it leaves.
  std::vector<std::vector<int>> FullGrid() {
    kql::Value half = Run(kql_Script_translateToGrid, State());
    kql::Value full = Run(kql_Script_combineQelGrids, Run(kql_Script_inverseQelGrid, half), half);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < 9; ++i) {
      std::vector<int> row;
      kql::Value r = *full[i];
      for (int j = 0; j < 2 * Store(vCols); ++j) row.push_back(kql::Int(*r[j]));
      out.push_back(row);
    }
    return out;
  }
};

bool Excluded(int shape) { return shape == 7 || shape == 9 || shape == 11 || shape == 13 || shape == 14 || shape == 15; }

// The cells [row, column] in its block that an entry of this shape may place a pickup or enemy on.
std::vector<std::pair<int, int>> Offsets(int shape) {
  switch (shape) {
    case 0: return {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
    case 1: return {{2, 1}};
    case 2: return {{1, 2}};
    case 3: return {{2, 2}};
    case 4: return {{1, 0}};
    case 5: return {{2, 0}};
    case 6: return {{0, 1}, {2, 1}};
    case 8: return {{0, 1}};
    case 10: return {{0, 2}};
    case 12: return {{0, 0}};
    default: return {};
  }
}

TEST_F(MazeSection, FirstSectionOfARun) {
  s_.call(fRandomSetSeed, 7);
  Run(kql_Script_makeQelGrid, 0, 0);
  // (The top wall's end pieces stand on the side walls' top pieces.)
  for (int y = 64; y <= 672; y += 32) {
    EXPECT_EQ(y == 64 ? 2 : 1, Walls(320, y)) << "left border y " << y;
    EXPECT_EQ(y == 64 ? 2 : 1, Walls(1248, y)) << "right border y " << y;
  }
  EXPECT_EQ(0, Walls(320, 704));
  EXPECT_EQ(0, Walls(320, 32));
  // The top wall: openings two or more cells wide, each also clearing the row below.
  int openings = 0;
  for (int c = 1; c <= 28; ++c) {
    double x = 320 + 32 * c;
    if (Walls(x, 64) > 0) continue;
    EXPECT_FALSE(WallAt(x, 96)) << "column " << c;
    if (Walls(x - 32, 64) > 0) {
      ++openings;
      EXPECT_EQ(0, Walls(x + 32, 64)) << "opening at column " << c << " is one cell wide";
    }
  }
  EXPECT_GE(openings, 1);
  EXPECT_LE(openings, 4);
  // Every cell of the section holds a wall piece at its top-left or a star at that exact point.
  for (int x = 320; x <= 1248; x += 32)
    for (int y = 64; y <= 672; y += 32)
      EXPECT_TRUE(WallAt(x, y) || At(obj::oPower, x, y) == 1) << x << "," << y;
  EXPECT_EQ(1, Store(vGenerations));
  EXPECT_EQ(20, Store(vEnemyMoveCooldown));
  EXPECT_EQ(119, Store(vBarrierMoveCooldown));
}

TEST_F(MazeSection, EveryFifthSectionIsNarrowerWithSideBlocks) {
  s_.call(fRandomSetSeed, 11);
  for (int n = 1; n <= 15; ++n) {
    GameWorld_Clear();
    Run(kql_Script_makeQelGrid, 0, 0);
    if (n == 5) {
      EXPECT_EQ(6, Store(vCols));
      EXPECT_EQ(384, Store(vStartX));
      for (int y = 96; y <= 672; y += 32) EXPECT_EQ(1, Walls(1184, y)) << "right border y " << y;
      EXPECT_FALSE(WallAt(1216 + 1, 65));
      EXPECT_FALSE(WallAt(1248 + 1, 65));
      EXPECT_EQ(1, At(obj::oWallBigSide, 352, 64));
      EXPECT_EQ(1, At(obj::oWallBigSide, 1248, 64));
      EXPECT_EQ(2, static_cast<int>(Points(obj::oWallBigSide).size()));
    }
  }
  EXPECT_EQ(4, Store(vCols));
  EXPECT_EQ(512, Store(vStartX));
  std::vector<std::pair<double, double>> blocks = Points(obj::oWallBigSide);
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ((std::vector<std::pair<double, double>>{{352, 64}, {416, 64}, {480, 64}, {1120, 64}, {1184, 64}, {1248, 64}}),
            blocks);
}

TEST_F(MazeSection, PickupsAndEnemiesGoOnlyWhereTheGridAllows) {
  for (int seed = 1; seed <= 40; ++seed) {
    GameWorld_Clear();
    NewRun();
    s_.call(fRandomSetSeed, seed);
    Run(kql_Script_makeQelGrid, 0, 0);
    std::vector<std::vector<int>> grid = FullGrid();
    const int w = static_cast<int>(grid[0].size());
    // The cells an allowed placement can reach, and the number of spots.
    std::set<std::pair<double, double>> allowed;
    int spots = 0;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < w; ++j) {
        if (Excluded(grid[i][j])) continue;
        ++spots;
        double bx = 320 + 32 + 64 * j - (j < w / 2 ? 0 : 32), by = 64 + 32 + 64 * i;
        for (auto [r, c] : Offsets(grid[i][j])) allowed.insert({bx + 32 * c, by + 32 * r});
      }
    for (int object : {obj::oBigCoin, obj::oPowerUpAttack, obj::oPowerUpDefense, obj::oPowerUpSupport})
      for (auto p : Points(object)) EXPECT_TRUE(allowed.count(p)) << "seed " << seed << " object " << object;
    int coins = static_cast<int>(Points(obj::oBigCoin).size());
    if (spots >= 5) {
      EXPECT_GE(coins, 3) << "seed " << seed;
      EXPECT_LE(coins, 5) << "seed " << seed;
    }
    // Conga enemies stand in lines on one y, 32 pixels apart; partners never on a wall.
    std::vector<std::pair<double, double>> congas = Points(obj::oEnemyConga);
    for (auto [x, y] : congas) {
      if (allowed.count({x, y})) continue;
      EXPECT_FALSE(WallAt(x, y)) << "seed " << seed;
      bool beside = std::count(congas.begin(), congas.end(), std::make_pair(x - 32, y)) +
                    std::count(congas.begin(), congas.end(), std::make_pair(x + 32, y));
      EXPECT_TRUE(beside) << "seed " << seed << " conga at " << x << "," << y;
    }
  }
}

TEST_F(MazeSection, CongaLineStopsAtWalls) {
  struct Case {
    std::vector<double> walls;  // x of wall pieces on the line
    std::vector<double> congas;
  };
  const Case cases[] = {{{}, {480, 512, 544}}, {{480}, {512, 544}}, {{480, 544}, {512}}};
  for (const Case& c : cases) {
    GameWorld_Clear();
    for (double x : c.walls) s_.call(fCreate, x, 320, "tilesObstacles", obj::oWallSegment);
    Run(kql_Script_qelPlaceEnemyAt, kql::Array({1.0, 1.0}), 5, kql::Array({480.0, 288.0}));
    std::vector<double> xs;
    for (auto p : Points(obj::oEnemyConga)) {
      EXPECT_EQ(320, p.second);
      xs.push_back(p.first);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(c.congas, xs);
  }
}

TEST_F(MazeSection, MinimumAboveTheSpotsPutsOneEnemyOnEverySpot) {
  SetStore(vMinEnemies, 200);
  s_.call(fRandomSetSeed, 3);
  EXPECT_EQ("", ErrorOf([&] { Run(kql_Script_makeQelGrid, 0, 0); }));
  std::vector<std::vector<int>> grid = FullGrid();
  std::vector<std::pair<double, double>> enemies = Points(obj::oEnemy);
  std::set<std::pair<double, double>> at(enemies.begin(), enemies.end());
  const int w = static_cast<int>(grid[0].size());
  int spots = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < w; ++j) {
      if (Excluded(grid[i][j])) continue;
      ++spots;
      double bx = 320 + 32 + 64 * j - (j < w / 2 ? 0 : 32), by = 64 + 32 + 64 * i;
      bool found = false;
      for (auto [r, c] : Offsets(grid[i][j])) found = found || at.count({bx + 32 * c, by + 32 * r});
      EXPECT_TRUE(found) << "spot " << i << "," << j;
    }
  EXPECT_GE(static_cast<int>(enemies.size()), spots);
  EXPECT_LE(static_cast<int>(enemies.size()), 3 * spots);
}

// instance_position recording the points it is asked about, finding nothing.
std::vector<std::pair<double, double>> g_probes;
void F_RecordPosition(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_probes.emplace_back(REAL_RValue(&args[0]), REAL_RValue(&args[1]));
  Result_Real(result, kNoone);
}

TEST_F(MazeSection, RowProbesAndClearersVisitTheirPoints) {
  {
    g_probes.clear();
    SwapBuiltin position("instance_position", F_RecordPosition);
    EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckForWallsAt, 3)));
    ASSERT_EQ(59u, g_probes.size());
    EXPECT_EQ(std::make_pair(336.0, 64.0 + 16 + 96), g_probes.front());
    EXPECT_EQ(std::make_pair(1264.0, 64.0 + 16 + 96), g_probes.back());
    g_probes.clear();
    EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckForPowerAt, 0)));
    ASSERT_EQ(30u, g_probes.size());
    EXPECT_EQ(std::make_pair(1248.0, 64.0), g_probes.back());
    g_probes.clear();
    Run(kql_Script_DestroyWallCol, 29, -20);
    ASSERT_EQ(21u, g_probes.size());
    EXPECT_EQ(std::make_pair(1249.0, 64.0 - 21 * 32), g_probes.front());
    EXPECT_EQ(std::make_pair(1249.0, 64.0 - 32), g_probes.back());
  }
  // Real probes: a wall is found in its row only; two stacked walls go one per call.
  s_.call(fCreate, 640, 160, "tilesObstacles", obj::oWallSegment);
  s_.call(fCreate, 640, 160, "tilesObstacles", obj::oWallSegment);
  EXPECT_TRUE(kql::Truth(Run(kql_Script_CheckForWallsAt, 3)));
  EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckForWallsAt, 2)));
  EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckForWallsAt, 4)));
  Run(kql_Script_DestroyWall, 3);
  EXPECT_EQ(1, static_cast<int>(kql::Num(s_.call(fNumber, obj::oWall))));
  Run(kql_Script_DestroyWall, 3);
  EXPECT_EQ(0, static_cast<int>(kql::Num(s_.call(fNumber, obj::oWall))));
  // Pickups and enemies are found at the exact top-left corner of their cell, not from the next.
  s_.call(fCreate, 672, 192, "layerStars", obj::oPower);
  EXPECT_TRUE(kql::Truth(Run(kql_Script_CheckForPowerAt, 4)));
  EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckForPowerAt, 5)));
  EXPECT_FALSE(kql::Truth(Run(kql_Script_CheckForEnemyAt, 4)));
}

TEST_F(MazeSection, BadOffsetOrNoRunObjectIsARuntimeErrorNamingTheScript) {
  for (const kql::Value& row : {kql::Text("top"), kql::Value()}) {
    std::string error = ErrorOf([&] { Run(kql_Script_makeQelGrid, 0, row); });
    EXPECT_NE(std::string::npos, error.find("makeQelGrid")) << error;
  }
  s_.call(fDestroy, obj::oDataStore);
  GameWorld_RemoveMarked();
  std::string error = ErrorOf([&] { Run(kql_Script_makeQelGrid, 0, 0); });
  EXPECT_NE(std::string::npos, error.find("makeQelGrid")) << error;
  s_.call(fCreate, 0, 0, "Instances", obj::oDataStore);
  EXPECT_EQ(1, static_cast<int>(kql::Num(s_.call(fNumber, obj::oDataStore))));
}

}  // namespace
}  // namespace maze_test
