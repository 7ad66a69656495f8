// The maze generator on the game's own data file in the play room: invariants of accepted tables
// over many seeds and table widths, the first group under a scripted random source, the
// acceptance test on hand-built tables, flat memory over many calls, the tile array's picture,
// and bad input.
#include <algorithm>
#include <map>
#include <queue>
#include <set>

#include "MazeFixture.h"
#include "core/BuiltinResult.h"

namespace maze_test {
namespace {

constexpr int UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3;
const kql::Builtin layerDestroy("layer_destroy");
const kql::Builtin layerCreate("layer_create");

// The longest shortest path between two cells of one group, along joins inside the group.
int Diameter(const std::vector<int>& members, const std::map<int, std::vector<int>>& links) {
  int best = 0;
  for (int from : members) {
    std::map<int, int> dist{{from, 0}};
    std::queue<int> todo;
    todo.push(from);
    while (!todo.empty()) {
      int c = todo.front();
      todo.pop();
      auto it = links.find(c);
      if (it == links.end()) continue;
      for (int n : it->second)
        if (!dist.count(n)) dist[n] = dist[c] + 1, todo.push(n);
    }
    for (auto& [c, d] : dist) best = std::max(best, d);
  }
  return best;
}

class MazeGenerator : public MazeFixture {
 protected:
  // Checks the accepted table left by qelGenerate; returns the problems found ("" when none).
  std::string Problems(int nr, int nc) {
    std::vector<int> cells = Cells(State());
    if (static_cast<int>(cells.size()) != nr * nc) return "wrong cell count";
    std::map<int, std::vector<int>> groups;  // group -> cell indexes
    std::map<int, std::vector<int>> links;   // cell index -> joined cells of the same group
    for (int i = 0; i < nr * nc; ++i) {
      int c = cells[i];
      if (!kql::Truth(s_.get(c, vFilled))) return "cell " + std::to_string(i) + " not filled";
      groups[static_cast<int>(Field(c, vGroup))].push_back(i);
    }
    const int step[4] = {-nc, 1, nc, -1};
    for (int i = 0; i < nr * nc; ++i) {
      int x = i % nc, y = i / nc;
      for (int d = 0; d < 4; ++d) {
        if (!Joined(cells[i], d)) continue;
        bool outward = (d == UP && y == 0) || (d == DOWN && y == nr - 1) || (d == LEFT && x == 0) ||
                       (d == RIGHT && x == nc - 1);
        if (outward) continue;
        int n = i + step[d];
        if (!Joined(cells[n], (d + 2) % 4)) return "join of cell " + std::to_string(i) + " not paired";
        if (Field(cells[n], vGroup) == Field(cells[i], vGroup)) links[i].push_back(n);
      }
    }
    int longPieces = 0;
    for (auto& [g, members] : groups) {
      if (members.size() < 1 || members.size() > 5) return "group of " + std::to_string(members.size());
      // The group's first cell is its lowest fill number.
      int first = *std::min_element(members.begin(), members.end(),
                                    [&](int a, int b) { return Field(cells[a], vNo) < Field(cells[b], vNo); });
      bool outer = std::any_of(members.begin(), members.end(), [&](int m) { return m % nc == nc - 1; });
      // (A square joined across the wrap at the outer column also holds two column-0 cells.)
      if (first % nc == 0 && !outer && members.size() > 3) return "column-0 group of " + std::to_string(members.size());
      // A group grown without a long piece is a star around one cell: no two cells lie three
      // joins apart.
      if (Diameter(members, links) >= 3) ++longPieces;
    }
    if (longPieces > 1) return std::to_string(longPieces) + " long pieces";
    int top = cells[nc - 1], bottom = cells[nr * nc - 1];
    if (Joined(top, UP) || Joined(top, RIGHT)) return "top outer corner joined";
    if (Joined(bottom, DOWN) || Joined(bottom, RIGHT)) return "bottom outer corner joined";
    if (GameWorld_Count(obj::oQelState, true) != 1 || GameWorld_Count(obj::oQelTable, true) != 1 ||
        GameWorld_Count(obj::oQelCell, true) != nr * nc)
      return "generator objects left over";
    return "";
  }
};

// The sanitizer build runs the generator some twenty times slower: it sweeps fewer seeds there,
// which still checks every invariant; the normal build sweeps them all.
#ifdef QZ_SANITIZE
constexpr int kSeeds = 500;
#else
constexpr int kSeeds = 10000;
#endif

// The sweep over every table width and seed is split into parts by width and seed range, each a
// test of its own, so that the parts run side by side.
struct SeedRange {
  int cols, first, last;
};

std::vector<SeedRange> SeedRanges() {
  constexpr int kParts = 4;
  std::vector<SeedRange> ranges;
  for (int nc : {7, 6, 5, 4})
    for (int part = 0; part < kParts; ++part)
      ranges.push_back({nc, part * kSeeds / kParts + 1, (part + 1) * kSeeds / kParts});
  return ranges;
}

class MazeGeneratorSeeds : public MazeGenerator, public ::testing::WithParamInterface<SeedRange> {};

TEST_P(MazeGeneratorSeeds, AcceptedTablesKeepTheirInvariants) {
  const SeedRange range = GetParam();
  SetStore(vCols, range.cols);
  int failures = 0;
  for (int seed = range.first; seed <= range.last && failures < 5; ++seed) {
    s_.call(fRandomSetSeed, seed);
    Run(kql_Script_qelGenerate);
    std::string problem = Problems(9, range.cols);
    if (!problem.empty()) {
      ADD_FAILURE() << "C " << range.cols << " seed " << seed << ": " << problem;
      ++failures;
    }
    GameWorld_EndStep();
  }
}

std::string SeedRangeName(const ::testing::TestParamInfo<SeedRange>& part) {
  return "C" + std::to_string(part.param.cols) + "Seeds" + std::to_string(part.param.first) + "To" +
         std::to_string(part.param.last);
}

INSTANTIATE_TEST_SUITE_P(ManySeeds, MazeGeneratorSeeds, ::testing::ValuesIn(SeedRanges()), SeedRangeName);

// A scripted random source: irandom gives 0, random(1) gives just under 1 (every chance below 1
// fails).
void F_IRandomZero(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }
void F_RandomHigh(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0.999); }

TEST_F(MazeGenerator, ScriptedRandomSourceGrowsTheFirstGroupIntoACorner) {
  SwapBuiltin irandom("irandom", F_IRandomZero);
  SwapBuiltin random("random", F_RandomHigh);
  Run(kql_Script_qelGenRandomCells);
  std::vector<int> cells = Cells(State());
  ASSERT_EQ(63u, cells.size());
  std::set<int> group0;
  for (int i = 0; i < 63; ++i)
    if (Field(cells[i], vGroup) == 0) group0.insert(i);
  EXPECT_EQ((std::set<int>{0, 1, 7}), group0);  // (0,0), (1,0), (0,1)
  std::vector<bool> connect;
  for (int d = 0; d < 4; ++d) connect.push_back(Joined(cells[0], d));
  EXPECT_EQ((std::vector<bool>{false, true, true, true}), connect);
}

// The scripted source rejects every 2 x 2 table (its bottom outer corner starts a group and is
// joined to the side); once the driver has logged, the real random source takes over so that the call ends.
std::vector<std::string> g_messages;
TRoutine g_realIRandom = nullptr, g_realRandom = nullptr;
void F_IRandomUntilLogged(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (g_messages.empty()) return Result_Real(result, 0);
  g_realIRandom(result, self, other, argc, args);
}
void F_RandomUntilLogged(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (g_messages.empty()) return Result_Real(result, 0.999);
  g_realRandom(result, self, other, argc, args);
}
void F_RecordMessage(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_messages.push_back(args[0].kind == VALUE_STRING ? args[0].pRefString->m_thing : "?");
}
TRoutine Handler(const char* name) {
  int id = -1;
  const char* n = nullptr;
  void* h = nullptr;
  int argc = 0;
  if (Code_Function_Find(name, &id)) Code_Function_GET_the_function(id, &n, &h, &argc);
  return reinterpret_cast<TRoutine>(h);
}

TEST_F(MazeGenerator, AStuckGeneratorLogsOnceAfterAThousandRejections) {
  g_messages.clear();
  g_realIRandom = Handler("irandom");
  g_realRandom = Handler("random");
  SwapBuiltin irandom("irandom", F_IRandomUntilLogged);
  SwapBuiltin random("random", F_RandomUntilLogged);
  SwapBuiltin message("show_debug_message", F_RecordMessage);
  SetStore(vRows, 2);
  SetStore(vCols, 2);
  Run(kql_Script_qelGenerate);
  ASSERT_EQ(1u, g_messages.size());
  EXPECT_NE(std::string::npos, g_messages[0].find("qelGenerate")) << g_messages[0];
  EXPECT_EQ(1, GameWorld_Count(obj::oQelState, true));
}

TEST_F(MazeGenerator, AcceptanceTestRejectsJoinsOrMakesSquares) {
  struct SetJoin {
    int x, y, d;
  };
  struct Check {
    int x, y, shape;  // shape -1: the cell keeps its group
  };
  struct Case {
    const char* what;
    std::vector<SetJoin> joins;
    bool accepted;
    std::vector<Check> shapes;
    std::vector<std::pair<int, int>> sameGroupAs;  // cells that take the group of the first one
  };
  const Case cases[] = {
      // (The outer cell above the pair's row is taken, or the outer column's wrap would join the
      // column-0 pair first.)
      {"twin vertical pairs at columns 0 and 1",
       {{0, 2, DOWN}, {0, 3, UP}, {1, 2, DOWN}, {1, 3, UP}, {6, 1, LEFT}}, false, {}, {}},
      {"twin vertical pairs at columns 2 and 3 make a square",
       {{2, 4, DOWN}, {2, 5, UP}, {3, 4, DOWN}, {3, 5, UP}}, true,
       {{2, 4, 12}, {3, 4, 10}, {2, 5, 5}, {3, 5, 3}}, {{2, 4}, {3, 4}, {2, 5}, {3, 5}}},
      {"a pair beside two outer single cells joined right keeps their right joins",
       {{5, 2, DOWN}, {5, 3, UP}, {6, 2, RIGHT}, {6, 3, RIGHT}}, true,
       {{5, 2, 12}, {6, 2, 14}, {5, 3, 5}, {6, 3, 7}}, {{5, 2}, {6, 2}, {5, 3}, {6, 3}}},
      {"the outer column wraps to column 0 of the rows below",
       {{6, 3, RIGHT}, {6, 4, RIGHT}, {0, 4, DOWN}, {0, 5, UP}}, true,
       {{6, 3, 12}, {0, 4, 10}, {6, 4, 5}, {0, 5, 3}}, {{6, 3}, {0, 4}, {6, 4}, {0, 5}}},
      {"top outer corner joined up", {{6, 0, UP}}, false, {}, {}},
      {"top outer corner joined right", {{6, 0, RIGHT}}, false, {}, {}},
      {"bottom outer corner joined right", {{6, 8, RIGHT}}, false, {}, {}},
      {"bottom outer corner joined down", {{6, 8, DOWN}}, false, {}, {}},
      // The outer cells of the last two rows have no flags: the scan reaches the test one past the
      // table's last cell, which must read nothing and count as no pair.
      {"nothing at all", {}, true, {}, {}},
  };
  for (const Case& c : cases) {
    GameWorld_Clear();
    kql::Value state = Run(kql_Script_makeQelState);
    std::vector<int> cells = Cells(state);
    ASSERT_EQ(63u, cells.size());
    for (int i = 0; i < 63; ++i) s_.set(cells[i], vGroup, kql::Real(i));
    for (const SetJoin& j : c.joins) Join(cells[j.x + 7 * j.y], j.d);
    std::string error = ErrorOf([&] {
      EXPECT_EQ(c.accepted, kql::Truth(Run(kql_Script_qelIsDesirable, state))) << c.what;
    });
    EXPECT_EQ("", error) << c.what;
    for (const Check& k : c.shapes)
      EXPECT_EQ(k.shape, kql::Num(Run(kql_Script_getNumberFromCell, cells[k.x + 7 * k.y])))
          << c.what << " (" << k.x << "," << k.y << ")";
    if (!c.sameGroupAs.empty()) {
      double g = Field(cells[c.sameGroupAs[0].first + 7 * c.sameGroupAs[0].second], vGroup);
      for (auto [x, y] : c.sameGroupAs) EXPECT_EQ(g, Field(cells[x + 7 * y], vGroup)) << c.what << " (" << x << "," << y << ")";
    }
  }
  // The pair test one column past the table on its second-last row reads nothing.
  GameWorld_Clear();
  kql::Value state = Run(kql_Script_makeQelState);
  EXPECT_EQ("", ErrorOf([&] { EXPECT_FALSE(kql::Truth(Run(kql_Script_qelIsVert, state, 7, 7))); }));
}

TEST_F(MazeGenerator, RepeatedGenerationLeavesNothingBehind) {
  Run(kql_Script_qelGenerate);
  GameWorld_RemoveMarked();
  const int instances = GameWorld_AllInstances(), lists = GameWorld_Lists();
  EXPECT_EQ(64, GameWorld_Count(-1, true) - GameWorld_Count(-1, false)) << "the table and its cells are inactive";
  for (int i = 0; i < 500; ++i) {
    Run(kql_Script_qelGenerate);
    EXPECT_EQ(65, GameWorld_Count(obj::oQelCell, true) + GameWorld_Count(obj::oQelTable, true) +
                      GameWorld_Count(obj::oQelState, true));
    GameWorld_EndStep();
  }
  GameWorld_RemoveMarked();
  EXPECT_EQ(instances, GameWorld_AllInstances());
  EXPECT_EQ(lists, GameWorld_Lists());
}

// The tile array as rows of text.
std::vector<std::string> Picture(const kql::Value& tiles, int rows, int cols) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < cols; ++c) line += (*tiles[r * cols + c]).pRefString->m_thing;
    out.push_back(line);
  }
  return out;
}

TEST_F(MazeGenerator, TileArrayPicturesAreExactAndSymmetric) {
  SetStore(vRows, 1);
  SetStore(vCols, 1);
  kql::Value state = Run(kql_Script_makeQelState);
  Run(kql_Script_qelSetUpScaleCoords, state);
  EXPECT_EQ((std::vector<std::string>{"||||||", "|.||.|", "|....|", "|....|", "|....|", "||||||"}),
            Picture(Run(kql_Script_qelGridCellsToArray, 0, state), 6, 6));
  int cell = Cells(state)[0];
  for (int d = 0; d < 4; ++d) Join(cell, d);
  EXPECT_EQ(std::vector<std::string>(6, "______"), Picture(Run(kql_Script_qelGridCellsToArray, 0, state), 6, 6));

  // Accepted tables of every width: each row reads the same from both ends.
  for (int nc : {7, 4}) {
    SetStore(vRows, 9);
    SetStore(vCols, nc);
    for (int seed = 1; seed <= 20; ++seed) {
      s_.call(fRandomSetSeed, seed);
      Run(kql_Script_qelGenerate);
      std::vector<std::string> rows = Picture(Run(kql_Script_qelGridCellsToArray, 0, State()), 30, 6 * nc);
      for (const std::string& row : rows)
        EXPECT_EQ(row, std::string(row.rbegin(), row.rend())) << "C " << nc << " seed " << seed;
      EXPECT_EQ(std::string::npos, rows.front().find('.'));
      EXPECT_EQ(std::string::npos, rows.back().find('.'));
    }
  }
}

TEST_F(MazeGenerator, BadTableSizeOrMissingLayerIsARuntimeErrorNamingTheScript) {
  for (double cols : {0.0, -3.0}) {
    SetStore(vCols, cols);
    std::string error = ErrorOf([&] { Run(kql_Script_qelGenerate); });
    EXPECT_NE(std::string::npos, error.find("qelGenerate")) << error;
  }
  NewRun();
  s_.call(layerDestroy, "layerTempObjects");
  std::string error = ErrorOf([&] { Run(kql_Script_qelGenerate); });
  s_.call(layerCreate, 400, "layerTempObjects");
  EXPECT_NE(std::string::npos, error.find("qelGenerate")) << error;
  EXPECT_NE(std::string::npos, error.find("layerTempObjects")) << error;
}

}  // namespace
}  // namespace maze_test
