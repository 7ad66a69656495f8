// The path built-ins through the built-in table: defaults for missing paths and points, the
// messages of the table operations, and setters that recompute; and the export of a motion grid
// to a ds_grid refusing bad grids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "motion/Function_Path.h"
#include "motion/MotionGrid.h"
#include "motion/Path.h"
#include "sequence/Resource.h"
#include "support/BuiltinCall.h"

namespace {

using builtin_call::CallNum;
using builtin_call::Errors;
using builtin_call::Num;

// The resource built-ins are registered only when path_exists is not yet in the table, so repeated
// setups do not register them twice; teardown frees the paths and motion grids.
class PathBuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    int id = -1;
    if (!Code_Function_Find("path_exists", &id)) InitResourceFunctions();
    Path_Init();
  }
  void TearDown() override {
    Path_Quit();
    FINALIZE_Motion_Grid();
  }
};

TEST_F(PathBuiltinTest, RegisteredInOrderBeforeTheAssetLookups) {
  int first = -1, last = -1, lookup = -1;
  ASSERT_TRUE(Code_Function_Find("path_exists", &first));
  ASSERT_TRUE(Code_Function_Find("path_shift", &last));
  ASSERT_TRUE(Code_Function_Find("asset_get_index", &lookup));
  // The path built-ins form one run of 32 entries from path_exists to path_shift, all before
  // asset_get_index; entry 21 of the run is path_add_point with four arguments.
  EXPECT_EQ(last - first, 31);
  EXPECT_LT(last, lookup);
  EXPECT_EQ(the_functions[first + 21].f_argnumb, 4);  // path_add_point
  EXPECT_STREQ(the_functions[first + 21].f_name, "path_add_point");
}

TEST_F(PathBuiltinTest, MissingPathsAndPoints) {
  const double p = CallNum("path_add");
  CallNum("path_add_point", {Num(p), Num(10), Num(20), Num(50)});
  EXPECT_EQ(CallNum("path_get_point_x", {Num(p), Num(0)}), 10);
  // Past the last point: the shared point (0, 0, speed 1); a missing path: -1.
  EXPECT_EQ(CallNum("path_get_point_x", {Num(p), Num(1)}), 0);
  EXPECT_EQ(CallNum("path_get_point_speed", {Num(p), Num(1)}), 1);
  EXPECT_EQ(CallNum("path_get_point_x", {Num(9), Num(0)}), -1);
  EXPECT_EQ(CallNum("path_get_point_speed", {Num(9), Num(0)}), -1);
  EXPECT_EQ(CallNum("path_get_length", {Num(9)}), -1);
  EXPECT_EQ(CallNum("path_get_closed", {Num(9)}), 0);
  EXPECT_EQ(CallNum("path_exists", {Num(9)}), 0);
  RValue name = builtin_call::Call("path_get_name", {Num(9)});
  EXPECT_STREQ(QZGetString(&name, 0), "<undefined>");
  FREE_RValue(&name);
  // A precision of 20 is held to the largest allowed, 8.
  CallNum("path_set_precision", {Num(p), Num(20)});
  EXPECT_EQ(CallNum("path_get_precision", {Num(p)}), 8);
}

TEST_F(PathBuiltinTest, TableOperationsReportMissingPaths) {
  Errors errors;
  const double p = CallNum("path_add");
  EXPECT_EQ(CallNum("path_duplicate", {Num(5)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to duplicate non-existing path."));
  errors.Clear();
  CallNum("path_append", {Num(5), Num(6)});  // both missing: only the target is reported
  EXPECT_TRUE(errors.Reported("Appending to non-existing path."));
  errors.Clear();
  CallNum("path_append", {Num(p), Num(6)});
  EXPECT_TRUE(errors.Reported("Appending a non-existing path."));
  errors.Clear();
  // Assigning a path to itself is refused with a message.
  CallNum("path_assign", {Num(p), Num(p)});
  EXPECT_TRUE(errors.Reported("Error assigning a path."));
  errors.Clear();
  // Delete returns 1 the first time and 0 once the slot is empty, reporting the second call.
  EXPECT_EQ(CallNum("path_delete", {Num(p)}), 1);
  EXPECT_EQ(CallNum("path_delete", {Num(p)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to delete non-existing path."));
}

TEST_F(PathBuiltinTest, EditorsRecomputeThePath) {
  const double p = CallNum("path_add");
  CallNum("path_set_closed", {Num(p), Num(0)});
  CallNum("path_add_point", {Num(p), Num(0), Num(0), Num(100)});
  CallNum("path_add_point", {Num(p), Num(100), Num(0), Num(100)});
  EXPECT_EQ(CallNum("path_get_length", {Num(p)}), 100);
  // Scaling x by 2 about the box middle (50, 0) turns (0, 0) to (100, 0) into (-50, 0) to (150,
  // 0): length 200, and a quarter of the way along is x 0.
  CallNum("path_rescale", {Num(p), Num(2), Num(1)});
  EXPECT_EQ(CallNum("path_get_length", {Num(p)}), 200);
  EXPECT_EQ(CallNum("path_get_x", {Num(p), Num(0.25)}), 0);
  // Shifting by (10, 5) moves the end point from (150, 0) to (160, 5).
  CallNum("path_shift", {Num(p), Num(10), Num(5)});
  EXPECT_EQ(CallNum("path_get_y", {Num(p), Num(1)}), 5);
  EXPECT_EQ(CallNum("path_get_x", {Num(p), Num(1)}), 160);
  const double copy = CallNum("path_duplicate", {Num(p)});
  CallNum("path_append", {Num(copy), Num(p)});
  // The copy's 2 points plus p's 2 appended make 4; clearing them leaves a length of 0.
  EXPECT_EQ(CallNum("path_get_number", {Num(copy)}), 4);
  CallNum("path_clear_points", {Num(copy)});
  EXPECT_EQ(CallNum("path_get_length", {Num(copy)}), 0);
}

TEST_F(PathBuiltinTest, GridExportRefusesBadGrids) {
  Errors errors;
  const int grid = Motion_Grid_Create(0, 0, 2, 2, 16, 16);
  // No ds_grid has been made, so target 0 is refused as well as -1. Source -1 and grid + 1 name no
  // motion grid.
  for (auto [source, target] : {std::pair{grid, 0}, {-1, 0}, {grid + 1, 0}, {grid, -1}}) {
    errors.Clear();
    Motion_Grid_to_dsGrid(source, target);
    EXPECT_TRUE(errors.Reported("Invalid source or destination grid")) << source << " " << target;
  }
}

}  // namespace
