// Paths: internal points and lengths of straight and smooth paths, positions along them, point
// editing and transforms, the path table, and the PATH chunk reader on files written by the
// data-file writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/CompiledCode.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Paths.h"
#include "motion/Path.h"
#include "run/DataFile.h"
#include "support/FakeGame.h"
#include "support/ConsoleCapture.h"

namespace {

void AddPoints(CPath& p, std::initializer_list<PathPoint> points) {
  for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
}

TEST(Path, StraightPathsCloseWithTheFirstPoint) {
  CPath p;
  p.SetClosed(true);
  AddPoints(p, {{0, 0, 100}, {30, 0, 100}, {30, 40, 100}});
  EXPECT_EQ(p.InternalCount(), 4);
  EXPECT_FLOAT_EQ(p.GetPathLength(), 30 + 40 + 50);
  EXPECT_EQ(p.Internal(3).x, 0.0f);
  p.SetClosed(false);
  EXPECT_EQ(p.InternalCount(), 3);
  EXPECT_FLOAT_EQ(p.GetPathLength(), 70);
}

TEST(Path, SmoothPathPointCounts) {
  struct Case {
    bool closed;
    int precision;
    std::initializer_list<PathPoint> points;
    int internal;
  } cases[] = {
      // Two points: just the ends, whatever the precision.
      {false, 8, {{0, 0, 100}, {100, 0, 100}}, 2},
      // Precision 0 has no curve points: open, the line from first to last.
      {false, 0, {{0, 0, 100}, {50, 80, 100}, {100, 0, 100}}, 2},
      // Closed at precision 0: nothing to close with, so no internal point at all.
      {true, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 0},
      // A closed square of side 100 at precision 4: 15 points per piece, plus the repeated first.
      {true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}, 61},
      // Legs of 4 units or less are not split further: one point per piece.
      {false, 8, {{0, 0, 100}, {4, 0, 100}, {4, 4, 100}}, 3},
  };
  for (const Case& c : cases) {
    CPath p;
    p.SetKind(1);
    p.SetClosed(c.closed);
    p.SetPrecision(c.precision);
    AddPoints(p, c.points);
    EXPECT_EQ(p.InternalCount(), c.internal) << "closed " << c.closed << " precision " << c.precision;
  }
}

TEST(Path, SmoothOpenPathRunsThroughTheCurveMiddle) {
  CPath p;
  p.SetKind(1);
  p.SetClosed(false);
  p.SetPrecision(1);
  AddPoints(p, {{0, 0, 100}, {100, 0, 200}, {100, 100, 100}});
  ASSERT_EQ(p.InternalCount(), 3);
  // The piece from (50, 0) through (100, 0) to (100, 50): its middle, speed mixed the same way.
  EXPECT_FLOAT_EQ(p.Internal(1).x, 87.5f);
  EXPECT_FLOAT_EQ(p.Internal(1).y, 12.5f);
  EXPECT_FLOAT_EQ(p.Internal(1).speed, 175.0f);
}

TEST(Path, PositionsAlongThePolyline) {
  CPath p;
  p.SetClosed(false);
  AddPoints(p, {{0, 0, 100}, {100, 0, 50}, {100, 100, 150}});
  float x, y, s;
  struct Case {
    float t, x, y, speed;
  } cases[] = {
      {-1, 0, 0, 100}, {0, 0, 0, 100}, {0.25f, 50, 0, 75}, {0.5f, 100, 0, 50}, {0.75f, 100, 50, 100},
      {1, 100, 100, 150}, {2, 100, 100, 150},
  };
  for (const Case& c : cases) {
    p.GetPosition(c.t, x, y, s);
    EXPECT_FLOAT_EQ(x, c.x) << c.t;
    EXPECT_FLOAT_EQ(y, c.y) << c.t;
    EXPECT_FLOAT_EQ(s, c.speed) << c.t;
  }
  // A repeated point makes a segment of length 0, which is never the one chosen: the place at
  // its length belongs to the segment after it.
  CPath q;
  q.SetClosed(false);
  AddPoints(q, {{0, 0, 100}, {10, 0, 100}, {10, 0, 30}, {20, 0, 100}});
  q.GetPosition(0.5f, x, y, s);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(s, 30.0f);
}

TEST(Path, ZeroLengthAndEmptyPaths) {
  float x, y, s;
  CPath empty;
  empty.GetPosition(0.5f, x, y, s);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(s, 100.0f);
  CPath still;
  AddPoints(still, {{7, 8, 40}, {7, 8, 60}});
  for (float t : {0.0f, 0.5f, 1.0f}) {
    still.GetPosition(t, x, y, s);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(s, 40.0f);
  }
}

TEST(Path, SettingsAndBadIndices) {
  CPath p;
  EXPECT_TRUE(p.GetClosed());
  EXPECT_EQ(p.GetPrecision(), 4);
  p.SetKind(5);
  EXPECT_EQ(p.GetKind(), 0);
  p.SetPrecision(12);
  EXPECT_EQ(p.GetPrecision(), 8);
  p.SetPrecision(-3);
  EXPECT_EQ(p.GetPrecision(), 0);
  AddPoints(p, {{1, 2, 3}});
  p.InsertPoint(2, 9, 9, 9);  // beyond the count: ignored
  p.ChangePoint(1, 9, 9, 9);
  p.DeletePoint(-1);
  ASSERT_EQ(p.GetCount(), 1);
  const PathPoint& away = p.GetPoint(1);
  EXPECT_EQ(away.x, 0.0f);
  EXPECT_EQ(away.y, 0.0f);
  EXPECT_EQ(away.speed, 1.0f);
}

TEST(Path, EditingKeepsTheLengthCurrent) {
  CPath p;
  p.SetClosed(false);
  AddPoints(p, {{0, 0, 100}, {10, 0, 100}});
  p.InsertPoint(1, 0, 10, 100);  // (0,0) (0,10) (10,0)
  EXPECT_FLOAT_EQ(p.GetPathLength(), 10 + std::sqrt(200.0f));
  p.DeletePoint(1);
  EXPECT_FLOAT_EQ(p.GetPathLength(), 10);
  p.Append(&p);  // appended to itself: (0,0) (10,0) (0,0) (10,0)
  EXPECT_EQ(p.GetCount(), 4);
  EXPECT_FLOAT_EQ(p.GetPathLength(), 30);
  p.Clear();
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetPathLength(), 0.0f);
}

TEST(Path, TransformsAboutTheBoxMiddle) {
  auto make = [] {
    auto p = std::make_unique<CPath>();
    p->SetClosed(false);
    AddPoints(*p, {{0, 0, 100}, {100, 0, 50}, {100, 50, 100}});  // middle (50, 25)
    return p;
  };
  struct Case {
    const char* name;
    void (*apply)(CPath&);
    PathPoint first;
  } cases[] = {
      {"mirror", [](CPath& p) { p.Mirror(); }, {100, 0, 100}},
      {"flip", [](CPath& p) { p.Flip(); }, {0, 50, 100}},
      {"rotate 90", [](CPath& p) { p.Rotate(90); }, {25, 75, 100}},  // counter-clockwise on screen
      {"scale", [](CPath& p) { p.Scale(2, -1); }, {-50, 50, 100}},
      {"shift", [](CPath& p) { p.Shift(5, -5); }, {5, -5, 100}},
      {"reverse", [](CPath& p) { p.Reverse(); }, {100, 50, 100}},
  };
  for (const Case& c : cases) {
    auto p = make();
    c.apply(*p);
    EXPECT_NEAR(p->GetPoint(0).x, c.first.x, 1e-3) << c.name;
    EXPECT_NEAR(p->GetPoint(0).y, c.first.y, 1e-3) << c.name;
    EXPECT_EQ(p->GetPoint(1).speed, 50.0f) << c.name;  // speeds never change
    EXPECT_NEAR(p->Internal(0).x, c.first.x, 1e-3) << c.name;
  }
}

class PathTable : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Path_Init();
    g_fSuppressErrors = true;
  }
  void TearDown() override {
    Path_Quit();
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
  }
  // Loads a PATH chunk from a file written by the data-file writer.
  bool Load(datafile::Bytes& file) {
    const size_t at = datafile::FindChunk(file, "PATH");
    uint32_t length;
    std::memcpy(&length, file.data() + at - 4, 4);
    return Path_Load(file.data() + at, length, file.data(), file.size());
  }
};

TEST_F(PathTable, AddDuplicateDeleteAndFind) {
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_EQ(Path_Add(), 1);
  EXPECT_STREQ(Path_Name(1), "__newpath1");
  Path_Data(0)->AddPoint(3, 4, 100);
  EXPECT_EQ(Path_Duplicate(0), 2);
  EXPECT_EQ(Path_Data(2)->GetPoint(0).y, 4.0f);
  EXPECT_EQ(Path_Duplicate(7), -1);
  EXPECT_TRUE(Path_Delete(1));
  EXPECT_FALSE(Path_Delete(1));
  EXPECT_EQ(Path_Find("__newpath1"), -1);  // a deleted path is never found
  EXPECT_STREQ(Path_Name(1), "<undefined>");
  EXPECT_EQ(CountPaths(), 2);
  EXPECT_EQ(Path_Number(), 3);
  // Only assigning fills an empty slot; the path made there has no name.
  EXPECT_TRUE(Path_Assign(1, 0));
  EXPECT_EQ(Path_Data(1)->GetPoint(0).x, 3.0f);
  EXPECT_STREQ(Path_Name(1), "");
  EXPECT_EQ(Path_Find(""), -1);
  EXPECT_FALSE(Path_Assign(5, 0));
  EXPECT_FALSE(Path_Assign(1, 1));
  EXPECT_STREQ(Error_LastMessage(), "ERROR: Can not assign a path to itself!");
}

TEST_F(PathTable, LoadsRecordsAndEmptySlots) {
  datafile::Writer w;
  datafile::PathEntry loop, twin;
  loop.name = "pthLoop";
  loop.kind = 1;
  loop.closed = true;
  loop.precision = 12;  // held to 8 when loaded
  loop.points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
  twin.name = "pthLoop";
  twin.points = {{5, 6, 70}};
  datafile::WritePaths(w, {loop, std::nullopt, twin});
  datafile::Bytes file = w.Finish();
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(Path_Number(), 3);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Path_Find("pthLoop"), 0);  // the first of two paths with one name
  CPath* p = Path_Data(0);
  EXPECT_EQ(p->GetKind(), 1);
  EXPECT_EQ(p->GetPrecision(), 8);
  EXPECT_EQ(p->GetCount(), 4);
  EXPECT_GT(p->InternalCount(), 61);
  EXPECT_EQ(Path_Data(2)->GetPoint(0).speed, 70.0f);
}

TEST_F(PathTable, RefusesCountsThatDoNotFit) {
  datafile::Writer w;
  datafile::PathEntry p;
  p.name = "pth";
  p.points = {{1, 2, 100}, {3, 4, 100}};
  datafile::WritePaths(w, {p});
  const datafile::Bytes good = w.Finish();
  const size_t chunk = datafile::FindChunk(good, "PATH");
  uint32_t record;
  std::memcpy(&record, good.data() + chunk + 4, 4);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"path count past the chunk", chunk, 1000},
      {"record outside the file", chunk + 4, 0xFFFFFFF0u},
      {"negative point count", record + 16, 0xFFFFFFFFu},
      {"point count past the file", record + 16, 0x10000000u},
  };
  for (const Case& c : cases) {
    datafile::Bytes bad = good;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    ConsoleCapture console;
    EXPECT_FALSE(Load(bad)) << c.what;
    EXPECT_NE(console.Text().find("PATH chunk refused"), std::string::npos) << c.what;
    EXPECT_EQ(CountPaths(), 0) << c.what;
  }
}

// The data-file loader hands the chunk over in file order; a refused chunk fails the load.
TEST_F(PathTable, LoaderDispatchesTheChunk) {
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  datafile::PathEntry p;
  p.name = "pthRoute";
  p.points = {{0, 0, 100}, {0, 50, 100}};
  datafile::WritePaths(w, {p});
  datafile::Bytes file = w.Finish();
  auto load = [](datafile::Bytes bytes) {
    FakeGame::Use(nullptr);
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    InitLLVM(g_pLLVMVars);
    g_nLLVMCodeEntries = 0;
    int len = static_cast<int>(bytes.size());
    GetResolution(bytes.data(), len);
    const bool loaded = LoadGameData(bytes.data(), len);
    const int found = Path_Find("pthRoute");
    // Nothing may point into the file once it is gone.
    Path_Init();
    return std::pair{loaded, found};
  };
  EXPECT_EQ(load(file), std::pair(true, 0));
  const size_t chunk = datafile::FindChunk(file, "PATH");
  uint32_t record;
  std::memcpy(&record, file.data() + chunk + 4, 4);
  const int32_t negative = -2;
  std::memcpy(file.data() + record + 16, &negative, 4);
  ConsoleCapture console;
  EXPECT_EQ(load(file), std::pair(false, -1));
  EXPECT_EQ(console.Count("PATH chunk refused"), 1);
}

}  // namespace
