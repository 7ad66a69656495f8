// Grids through the ds_grid built-ins and the compiled-code entries: disks and rectangles, cell
// arithmetic, copies between and within grids, statistics and searches, sorting and resizing, the
// text form, the two strengths of cell access and invalid handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/QZRValue.h"
#include "data/DS_GCProxy.h"
#include "data/DS_Grid.h"
#include "data/Function_DataStructures.h"
#include "support/ConsoleCapture.h"
#include "DsTestUtil.h"

namespace {

// The exact message every grid built-in raises for a handle that names no grid;
// InvalidHandlesAreReported compares against it for each built-in and for ds_grid_width.
const char kNoSuch[] = "Data structure with index does not exist.";

// Collects what is printed on the release console while in scope.
class ReleaseCapture {
 public:
  // The constructor saves the current release console and puts the collecting one in its place,
  // and the destructor puts the saved one back, so captures can nest and each scope sees only its
  // own output.
  ReleaseCapture() : m_previous(rel_csol) { rel_csol = &m_console; }
  ~ReleaseCapture() { rel_csol = m_previous; }
  const std::string& Text() const { return m_console.text; }

 private:
  CollectingConsole m_console;
  tagIConsole* m_previous;
};

// TearDown restores debug mode and re-registers the debug-strength built-ins, because
// ReleaseAccessTestsCheaplyAndReportsNothing turns both off and later tests expect the reporting
// accessors.
class GridTest : public DsTest {
 protected:
  void TearDown() override {
    g_DebugMode = true;
    Setup_SetupDataStructureFunctions(true);
    DsTest::TearDown();
  }
  // A new w x h grid (cells real 0).
  int Grid(int w, int h) { return static_cast<int>(Call("ds_grid_create", {w, h}).Num()); }
  // Indexes the grid table directly with no check, so it is only used with handles the test
  // created and has not destroyed.
  CDS_Grid* Of(int g) { return Function_Data_Structures::thegrids[g]; }
  // The cells as text, row by row, "." for real 0 and "#" for anything else.
  std::string Mask(int g) {
    std::string s;
    for (int y = 0; y < Of(g)->GetHeight(); y++) {
      for (int x = 0; x < Of(g)->GetWidth(); x++) {
        const RValue* c = Of(g)->Cell(x, y);
        // Only a real exactly 0 prints as "."; strings, arrays and undefined cells all print as
        // "#", and each row ends in "/", so a 3 x 3 grid gives 12 characters.
        s += c->kind == VALUE_REAL && c->val == 0.0 ? '.' : '#';
      }
      s += '/';
    }
    return s;
  }
  Val Get(int g, int x, int y) { return Call("ds_grid_get", {g, x, y}); }
};

// At centre (2,2) with radius 1 the five cells of a plus are set, and (1,1), at distance √2 from
// the centre, is not. Centre (-1,0) with radius 1 still sets (0,0) at distance exactly 1, so the
// boundary counts. A centre at 1e300 sets nothing.
TEST_F(GridTest, DisksTakeTheCellsWhoseCornerLiesWithinTheRadius) {
  struct Case {
    double cx, cy, r;
    const char* mask;
  } cases[] = {
      {2, 2, 1, "...../..#../.###./..#../...../"},
      {2.5, 2.5, 0.5, "...../...../...../...../...../"},
      {2.5, 2.5, 0.75, "...../...../..##./..##./...../"},
      {-1, 0, 1, "#..../...../...../...../...../"},
      {1e300, 0, 1, "...../...../...../...../...../"},
  };
  for (const Case& c : cases) {
    int g = Grid(5, 5);
    // The value 1 marks the cells the disk covers; every other cell keeps the real 0 that Mask
    // prints as ".".
    Call("ds_grid_set_disk", {g, c.cx, c.cy, c.r, 1});
    EXPECT_EQ(Mask(g), c.mask) << c.cx << "," << c.cy << " r " << c.r;
    Call("ds_grid_destroy", {g});
  }
}

TEST_F(GridTest, RectanglesAreClippedWithCornersInEitherOrder) {
  int g = Grid(3, 3);
  // Corners (4,4) and (-3,1) are swapped and clipped to 0..2, so rows 1 and 2 become 1 and row 0
  // is untouched.
  Call("ds_grid_set_region", {g, 4, 4, -3, 1, 1});
  EXPECT_EQ(Mask(g), ".../###/###/");
  // Column 0, rows 0..5, clips to rows 0..2 and adds 2: (0,0) goes from 0 to 2 and (0,2) from 1 to
  // 3.
  Call("ds_grid_add_region", {g, 0, 0, 0, 5, 2});
  EXPECT_EQ(Get(g, 0, 0).Num(), 2.0);
  EXPECT_EQ(Get(g, 0, 2).Num(), 3.0);
  Call("ds_grid_multiply_region", {g, 9, 9, 5, 5, 0});  // wholly outside: nothing
  EXPECT_EQ(Get(g, 2, 2).Num(), 1.0);
}

// When the kinds differ the cell takes the operand ("a" + 2 gives 2, 2 + "a" gives "a"), and
// multiplying a string leaves it alone. The 1500- and 700-character strings must join into all
// 2200 characters.
TEST_F(GridTest, CellArithmeticFollowsTheKindsOfBothValues) {
  std::string longA(1500, 'a');
  std::string longB(700, 'b');
  struct Case {
    const char* op;
    Val start, operand;
    Val expected;
  } cases[] = {
      {"ds_grid_add", "a", "b", "ab"},
      {"ds_grid_add", "a", 2, 2},
      {"ds_grid_add", 2, "a", "a"},
      {"ds_grid_multiply", "a", 3, "a"},
      {"ds_grid_multiply", 4, 2.5, 10},
      {"ds_grid_add", Val(Int32(3)), 2, 5},
      {"ds_grid_add", longA.c_str(), longB.c_str(), (longA + longB).c_str()},
  };
  int g = Grid(1, 1);
  for (const Case& c : cases) {
    // One cell serves every case, and each case first overwrites it with its start value.
    Call("ds_grid_set", {g, 0, 0, c.start});
    Call(c.op, {g, 0, 0, c.operand});
    Val got = Get(g, 0, 0);
    EXPECT_EQ(got.Kind(), c.expected.Kind()) << c.op;
    if (c.expected.Kind() == VALUE_STRING)
      EXPECT_EQ(got.Text(), c.expected.Text());
    else
      EXPECT_EQ(got.Num(), c.expected.Num());
  }
}

TEST_F(GridTest, CopyingARegionWithinOneGridMovesLikeAnOverlappingMemoryMove) {
  int g = Grid(4, 1);
  const char* row[] = {"a", "b", "c", "d"};
  for (int x = 0; x < 4; x++) Call("ds_grid_set", {g, x, 0, row[x]});
  // Copies a,b,c from x 0..2 to x 1..3. The result "aabc" shows the source is read before it is
  // overwritten; a plain forward copy would spread "a" into every cell.
  Call("ds_grid_set_grid_region", {g, g, 0, 0, 2, 0, 1, 0});
  std::string got;
  for (int x = 0; x < 4; x++) got += Get(g, x, 0).Text();
  EXPECT_EQ(got, "aabc");
  // A negative destination moves the start of the source.
  int d = Grid(4, 1);
  // Source x 0..3 ("aabc") lands at x -1..2, so the first "a" is clipped and d gets "abc", while
  // its cell 3 keeps real 0.
  Call("ds_grid_set_grid_region", {d, g, 0, 0, 3, 0, -1, 0});
  got.clear();
  for (int x = 0; x < 3; x++) got += Get(d, x, 0).Text();
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(Get(d, 3, 0).Num(), 0.0);
  // Adding a grid onto itself in place doubles it.
  int n = Grid(2, 1);
  Call("ds_grid_set", {n, 0, 0, 3});
  // Region (0,0)-(1,0) added onto itself at (0,0): 3 + 3 gives 6.
  Call("ds_grid_add_grid_region", {n, n, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(Get(n, 0, 0).Num(), 6.0);
}

TEST_F(GridTest, StatisticsAndSearches) {
  int g = Grid(3, 1);
  Call("ds_grid_set", {g, 0, 0, 1});
  Call("ds_grid_set", {g, 1, 0, "x"});
  Call("ds_grid_set", {g, 2, 0, 3});
  // The string is skipped and the mean is (1 + 3) / 2 = 2, while the region sum of the same cells
  // raises an error.
  EXPECT_EQ(Call("ds_grid_get_mean", {g, 0, 0, 2, 0}).Num(), 2.0);
  EXPECT_NE(CallBuiltIn("ds_grid_get_sum", {g, 0, 0, 2, 0}).error, "");
  // Radius 1.5 around (1.5,0) reaches (0,0), (1,0) and (2,0); the string at (1,0) is skipped,
  // leaving 1 + 3 = 4.
  EXPECT_EQ(Call("ds_grid_get_disk_sum", {g, 1.5, 0, 1.5}).Num(), 4.0);

  // The first of equal maxima wins; a string among numbers warns once in debug mode.
  int m = Grid(3, 1);
  Call("ds_grid_set", {m, 0, 0, 3});
  Call("ds_grid_set", {m, 1, 0, 7});
  Call("ds_grid_set", {m, 2, 0, 7});
  EXPECT_EQ(Call("ds_grid_get_max", {m, 0, 0, 2, 0}).Num(), 7.0);
  EXPECT_EQ(Call("ds_grid_get_min", {m, 0, 0, 2, 0}).Num(), 3.0);
  Call("ds_grid_set", {m, 1, 0, "s"});
  {
    ReleaseCapture console;
    Call("ds_grid_get_max", {m, 0, 0, 2, 0});
    EXPECT_EQ(console.Text(), "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
  }
  // An empty region leaves max and min as they were.
  EXPECT_EQ(Call("ds_grid_get_max", {m, 5, 5, 6, 6}).Kind(), VALUE_UNDEFINED);

  // x is the outer loop: value_y gives the y of the match with the smallest x.
  int s = Grid(4, 6);
  Call("ds_grid_set", {s, 3, 0, "v"});
  Call("ds_grid_set", {s, 1, 5, "v"});
  // Matches sit at (3,0) and (1,5). Because x is the outer loop, (1,5) is met first, which gives x
  // 1 and y 5.
  EXPECT_EQ(Call("ds_grid_value_x", {s, 0, 0, 3, 5, "v"}).Num(), 1.0);
  EXPECT_EQ(Call("ds_grid_value_y", {s, 0, 0, 3, 5, "v"}).Num(), 5.0);
  // Column 0 alone holds no "v".
  EXPECT_EQ(Call("ds_grid_value_exists", {s, 0, 0, 0, 5, "v"}).Num(), 0.0);
  EXPECT_EQ(Call("ds_grid_value_x", {s, 0, 0, 0, 5, "v"}).Num(), -1.0);
  // Radius 0 still covers the centre cell (3,0) itself.
  EXPECT_EQ(Call("ds_grid_value_disk_y", {s, 3, 0, 0, "v"}).Num(), 0.0);
  EXPECT_EQ(Call("ds_grid_value_disk_exists", {s, 3, 3, 1, "v"}).Num(), 0.0);
}

TEST_F(GridTest, SortMovesWholeRowsAndResizeKeepsTheOverlap) {
  int g = Grid(2, 3);
  double keys[] = {3, 1, 2};
  const char* tags[] = {"c", "a", "b"};
  for (int y = 0; y < 3; y++) {
    Call("ds_grid_set", {g, 0, y, keys[y]});
    Call("ds_grid_set", {g, 1, y, tags[y]});
  }
  // Rows move whole, so each tag follows its key: sorting column 0 ascending gives keys 1,2,3 with
  // tags a,b,c.
  Call("ds_grid_sort", {g, 0, true});
  for (int y = 0; y < 3; y++) {
    EXPECT_EQ(Get(g, 0, y).Num(), y + 1);
    EXPECT_EQ(Get(g, 1, y).Text(), std::string(1, static_cast<char>('a' + y)));
  }
  Call("ds_grid_sort", {g, 0, false});
  EXPECT_EQ(Get(g, 1, 0).Text(), "c");
  // Columns -1 and 2 lie outside the 2-wide grid; neither sort reorders, so "c" stays first from
  // the descending sort.
  Call("ds_grid_sort", {g, -1, true});
  Call("ds_grid_sort", {g, 2, true});
  EXPECT_EQ(Get(g, 1, 0).Text(), "c");

  int r = Grid(3, 3);
  Call("ds_grid_set_region", {r, 0, 0, 2, 2, 5});
  // Shrinking to 2 x 2 drops the outer fives, and growing back fills the new cells with real 0.
  Call("ds_grid_resize", {r, 2, 2});
  Call("ds_grid_resize", {r, 3, 3});
  EXPECT_EQ(Mask(r), "##./##./.../");
  Call("ds_grid_shuffle", {r});
  // The shuffle only moves cells, so the four fives still sum to 20.
  EXPECT_EQ(Call("ds_grid_get_sum", {r, 0, 0, 2, 2}).Num(), 20.0);
}

TEST_F(GridTest, TextIsColumnByColumnAndReadsBack) {
  int g = Grid(2, 2);
  Call("ds_grid_set", {g, 0, 0, 1});
  Call("ds_grid_set", {g, 1, 0, 2});
  Call("ds_grid_set", {g, 0, 1, 3});
  Call("ds_grid_set", {g, 1, 1, 4});
  std::string text = Call("ds_grid_write", {g}).Text();
  EXPECT_EQ(text,
            "5B020000" "02000000" "02000000"
            "00000000000000000000F03F" "000000000000000000000840"
            "000000000000000000000040" "000000000000000000001040");
  int r = Grid(1, 1);
  // Reading into a 1 x 1 grid resizes it to the 2 x 2 grid the text describes.
  Call("ds_grid_read", {r, text.c_str()});
  EXPECT_EQ(Call("ds_grid_width", {r}).Num(), 2.0);
  EXPECT_EQ(Get(r, 1, 0).Num(), 2.0);
  EXPECT_EQ(Get(r, 0, 1).Num(), 3.0);
  // A text that is not a grid's, or whose sizes promise more cells than it holds, changes nothing.
  for (const char* bad : {"2F01000000000000", "5B020000FFFFFF7FFFFFFF7F", "5B0200000300000003000000"}) {
    // Each bad text is rejected whole, so the width and cell (1,1) still hold what the good read
    // gave.
    Call("ds_grid_read", {r, bad});
    EXPECT_EQ(Call("ds_grid_width", {r}).Num(), 2.0) << bad;
    EXPECT_EQ(Get(r, 1, 1).Num(), 4.0) << bad;
  }
}

TEST_F(GridTest, DebugAccessReportsOutsideCellsAndLeavesThemAlone) {
  int g = Grid(5, 2);
  Call("ds_grid_set", {g, 0, 0, 9});
  {
    ReleaseCapture console;
    // Width 5 allows x 0..4. The debug accessor reports the grid and its size and drops the write.
    Call("ds_grid_set", {g, 5, 0, 1});
    EXPECT_EQ(console.Text(), "Grid 0, index out of bounds writing [5,0] - size is [5,2]\n");
  }
  {
    ReleaseCapture console;
    EXPECT_EQ(Get(g, 0, -1).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(console.Text(), "Grid 0, index out of bounds reading [0,-1] - size is [5,2]\n");
  }
  // The sum over the whole grid is still 9, so the rejected write landed in no other cell.
  EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 4, 1}).Num(), 9.0);
  Call("ds_grid_set", {g, 1, 1, 3});
  // set_post returns the value the cell held before (3), and set_pre returns the new one (8).
  EXPECT_EQ(Call("ds_grid_set_post", {g, 1, 1, 7}).Num(), 3.0);
  EXPECT_EQ(Call("ds_grid_set_pre", {g, 1, 1, 8}).Num(), 8.0);
  EXPECT_EQ(Get(g, 1, 1).Num(), 8.0);
}

TEST_F(GridTest, ReleaseAccessTestsCheaplyAndReportsNothing) {
  int g = Grid(2, 2);
  Call("ds_grid_set", {g, 1, 1, 4});
  // Switches both the flag and the registered accessors to release strength; TearDown switches
  // them back.
  g_DebugMode = false;
  Setup_SetupDataStructureFunctions(false);
  ReleaseCapture console;
  EXPECT_EQ(Get(g, 1, 1).Num(), 4.0);
  // Out-of-range cells and an unallocated handle give undefined with no message.
  EXPECT_EQ(Get(g, 2, 0).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Get(99, 0, 0).Kind(), VALUE_UNDEFINED);
  Call("ds_grid_set", {g, -1, 0, 1});
  Call("ds_grid_set", {99, 0, 0, 1});
  Call("ds_grid_set", {g, 0, 1, 6});
  EXPECT_EQ(Get(g, 0, 1).Num(), 6.0);

  QZRValue r;
  // Row 2 lies outside the 2-high grid, so that write is dropped and the read of it gives
  // undefined in r.
  QZKQL_ds_grid_set(g, 0, 0, QZRValue(2.0));
  QZKQL_ds_grid_set(g, 0, 2, QZRValue(2.0));
  EXPECT_EQ(QZKQL_ds_grid_get(r, g, 0, 0).val, 2.0);
  EXPECT_EQ(QZKQL_ds_grid_get(r, g, 0, 2).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(QZKQL_ds_grid_get(r, -1, 0, 0).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(console.Text(), "");
}

TEST_F(GridTest, CompiledCodeEntriesTestInDebugMode) {
  // The fixture runs in debug mode, so the compiled entries check bounds and report.
  int g = QZKQL_ds_grid_create(3, 1);
  QZRValue r(5.0);
  ReleaseCapture console;
  QZKQL_ds_grid_set(g, 3, 0, QZRValue(1.0));
  EXPECT_EQ(QZKQL_ds_grid_get(r, g, 3, 0).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_NE(console.Text().find("writing [3,0]"), std::string::npos);
  // With errors suppressed, the unknown handle g + 1 gives undefined instead of raising, replacing
  // the 5 held in r.
  g_fSuppressErrors = true;
  r = QZRValue(5.0);
  EXPECT_EQ(QZKQL_ds_grid_get(r, g + 1, 0, 0).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(GridTest, CopiesAndTheCollectorProxy) {
  int a = Grid(2, 1);
  Call("ds_grid_set", {a, 0, 0, "x"});
  Call("ds_grid_set", {a, 1, 0, 2});
  // A grid holding only a string and a number needs no collector proxy.
  EXPECT_EQ(Of(a)->m_pProxy, nullptr);
  Call("ds_grid_copy", {a, a});
  EXPECT_EQ(Get(a, 0, 0).Text(), "x");
  int b = Grid(7, 7);
  // The destination takes the source's size, so the 7 x 7 grid becomes 2 x 1.
  Call("ds_grid_copy", {b, a});
  EXPECT_EQ(Call("ds_grid_width", {b}).Num(), 2.0);
  EXPECT_EQ(Get(b, 0, 0).Text(), "x");

  RValue arr;
  arr.pRefArray = ARRAY_RefAlloc();
  arr.flags = 0;
  arr.kind = VALUE_ARRAY;
  Val array(arr);
  FREE_RValue(&arr);
  Call("ds_grid_set", {a, 1, 0, array});
  // Storing the first array creates the proxy; storing a second array keeps the same one.
  DS_GCProxy* proxy = Of(a)->m_pProxy;
  ASSERT_NE(proxy, nullptr);
  Call("ds_grid_set", {a, 0, 0, array});
  EXPECT_EQ(Of(a)->m_pProxy, proxy);
  // Copying from a grid with a proxy gives the destination one.
  Call("ds_grid_copy", {b, a});
  EXPECT_NE(Of(b)->m_pProxy, nullptr);
}

TEST_F(GridTest, InvalidHandlesAreReported) {
  int g = Grid(1, 1);
  Call("ds_grid_destroy", {g});
  // The grid was just destroyed, and -1 never names a grid. Each built-in must raise kNoSuch and
  // leave the result alone.
  struct Case {
    const char* name;
    std::vector<Val> args;
  } cases[] = {
      {"ds_grid_destroy", {g}}, {"ds_grid_copy", {g, g}}, {"ds_grid_resize", {g, 1, 1}},
      {"ds_grid_clear", {g, 0}}, {"ds_grid_set", {g, 0, 0, 0}}, {"ds_grid_add", {g, 0, 0, 0}},
      {"ds_grid_set_region", {g, 0, 0, 0, 0, 0}}, {"ds_grid_set_disk", {g, 0, 0, 1, 0}},
      {"ds_grid_set_grid_region", {g, g, 0, 0, 0, 0, 0, 0}}, {"ds_grid_get", {g, 0, 0}},
      {"ds_grid_get_sum", {g, 0, 0, 0, 0}}, {"ds_grid_get_disk_max", {g, 0, 0, 1}},
      {"ds_grid_value_exists", {g, 0, 0, 0, 0, 0}}, {"ds_grid_value_disk_x", {g, 0, 0, 1, 0}},
      {"ds_grid_shuffle", {g}}, {"ds_grid_write", {g}}, {"ds_grid_read", {g, ""}}, {"ds_grid_sort", {g, 0, 1}},
      {"ds_grid_set_pre", {g, 0, 0, 0}}, {"ds_grid_set_post", {-1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
    std::vector<RValue> argv;
    for (const Val& a : c.args) argv.push_back(a.v);
    // Preset to 42 so that any write to the result by a failing built-in shows.
    Val result(Real(42));
    std::string error;
    try {
      // Calls the routine through the function table rather than through Call, so the exception it
      // raises can be caught here and its message read.
      the_functions[id].f_routine(result.v, nullptr, nullptr, static_cast<int>(argv.size()), argv.data());
    } catch (const QZKQLException&) {
      error = Error_LastMessage();
    }
    EXPECT_EQ(error, kNoSuch) << c.name;
    EXPECT_EQ(result.Num(), 42.0) << c.name;
  }
  // ds_grid_width reports the same error, but unlike the others its result ends up as 0.
  CallResult w = CallBuiltIn("ds_grid_width", {g});
  EXPECT_EQ(w.error, kNoSuch);
  EXPECT_EQ(w.result.Num(), 0.0);
}

}  // namespace
