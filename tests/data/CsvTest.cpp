// Comma-separated files into grids: line and field splitting with quotes, the grid's size from the
// first line, the areas the file is read from, and the load_csv built-in.
#include "data/CSV.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/FileAreaFixture.h"
#include "data/Function_File.h"

#include <vector>

namespace {

using namespace Function_Data_Structures;

class CsvTest : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    int id;
    if (!Code_Function_Find("load_csv", &id)) InitFileFunctions();
  }
  void TearDown() override {
    FINALIZE_Function_File();
    FileAreaTest::TearDown();
  }
  // The grid's rows, each cell's text, "#" for a cell that holds no string.
  static std::vector<std::vector<std::string>> Rows(int grid) {
    std::vector<std::vector<std::string>> rows;
    CDS_Grid* g = thegrids[grid];
    for (int y = 0; y < g->GetHeight(); ++y) {
      rows.emplace_back();
      for (int x = 0; x < g->GetWidth(); ++x) {
        const RValue* cell = g->Cell(x, y);
        rows.back().push_back((cell->kind & MASK_KIND_RVALUE) == VALUE_STRING ? RValue_GetText(cell) : "#");
      }
    }
    return rows;
  }
};

using Grid = std::vector<std::vector<std::string>>;

TEST_F(CsvTest, LinesFieldsAndQuotesMakeTheGrid) {
  const struct {
    const char* text;
    Grid grid;
  } cases[] = {
      {"a,b,c\r\n1,2", {{"a", "b", "c"}, {"1", "2", "#"}}},
      {"\"x,y\",z", {{"x,y", "z"}}},
      {"\"say \"\"hi\"\" now\",z", {{"say \"hi\" now", "z"}}},
      {"a\n\nb", {{"a"}, {"b"}}},
      {"\r\n\na\r\nb\r\n", {{"a"}, {"b"}}},
      {"12", {{"12"}}},
      {"ab\"c,d", {{"abc", "d"}}},          // a stray quote disappears
      {"a,b\n1,2,3", {{"a", "b"}, {"1", "2"}}},  // fields past the width are dropped
      {",\n,x", {{"", ""}, {"", "x"}}},
  };
  for (const auto& c : cases) {
    WriteBytes(SavePath("t.csv"), c.text);
    const int grid = LoadCSV("t.csv");
    ASSERT_GE(grid, 0) << c.text;
    EXPECT_EQ(c.grid, Rows(grid)) << c.text;
  }
}

TEST_F(CsvTest, NoLinesOrNoFileGivesNoGrid) {
  WriteBytes(SavePath("breaks.csv"), "\r\n\n\r\r\n");
  WriteBytes(SavePath("empty.csv"), "");
  EXPECT_EQ(-1, LoadCSV("breaks.csv"));
  EXPECT_EQ(-1, LoadCSV("empty.csv"));
  EXPECT_EQ(-1, LoadCSV("missing.csv"));
}

TEST_F(CsvTest, TheSaveAreaWinsOverTheBundleAndTheBuiltInReachesIt) {
  WriteBytes(BundlePath("both.csv"), "bundle");
  WriteBytes(BundlePath("only.csv"), "b1,b2");
  WriteBytes(SavePath("both.csv"), "save");
  EXPECT_EQ((Grid{{"save"}}), Rows(LoadCSV("both.csv")));
  const int grid = static_cast<int>(Call("load_csv", {"only.csv"}).Num());
  ASSERT_GE(grid, 0);
  EXPECT_EQ((Grid{{"b1", "b2"}}), Rows(grid));
  EXPECT_EQ(-1.0, Call("load_csv", {"nothing.csv"}).Num());
}

}  // namespace
