// The ds_grid built-ins and the compiled-code grid entries; see Function_DataStructures.h.
//
// Cell access comes in two strengths. The debug forms test the handle (reporting "Data structure
// with index does not exist.") and the cell (printing the out-of-bounds line). The release forms,
// bound while debug mode is off, report nothing but still make one cheap test of handle and cell:
// a read outside gives undefined and a write outside does nothing.
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/QZRValue.h"
#include "data/DS_Common.h"
#include "data/DS_Grid.h"
#include "data/DS_Handles.h"
#include "data/DS_Serialise.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

using namespace Function_Data_Structures;

namespace {

// Silent lookup used by the release paths: an invalid handle gives null and reports nothing.
inline CDS_Grid* LookUp(int h) { return DS_Lookup(thegrids, gridnumb, h); }
// Reporting lookup: an invalid handle reports "Data structure with index does not exist." and
// gives null, so callers only need to return on null.
CDS_Grid* GridHandle(int h) { return DS_Checked(thegrids, gridnumb, h); }

// Reads the handle from args[index] as a 32-bit integer; index 0 is the default because most grid
// built-ins take the grid first.
CDS_Grid* GridArg(RValue* args, int index = 0) { return GridHandle(QZGetInt32(args, index)); }

// The cell of a live grid, or null; no report.
inline RValue* CheapCell(int h, int x, int y) {
  CDS_Grid* grid = LookUp(h);
  // The && short-circuits, so InGrid runs only on a live grid, and Cell is reached only for an
  // in-bounds position.
  return grid != nullptr && grid->InGrid(x, y) ? grid->Cell(x, y) : nullptr;
}

// The debug store: handle and cell tested, old value copied into before (when given).
void DebugSet(int h, int x, int y, const RValue* value, RValue* before) {
  CDS_Grid* grid = GridHandle(h);
  if (grid == nullptr) return;
  if (!grid->InGrid(x, y)) {
    rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", h, x, y,
                     grid->GetWidth(), grid->GetHeight());
    return;
  }
  // The old value is copied out before Set replaces it; this is how the post form's result gets
  // the value that was there before the store.
  if (before != nullptr) COPY_RValue(before, grid->Cell(x, y));
  grid->Set(x, y, value);
}

// The debug read: undefined after any failure.
void DebugGet(RValue& result, int h, int x, int y) {
  CDS_Grid* grid = GridHandle(h);
  if (grid == nullptr) {
    Result_Undefined(result);
    return;
  }
  if (!grid->InGrid(x, y)) {
    rel_csol->Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", h, x, y, grid->GetWidth(),
                     grid->GetHeight());
    Result_Undefined(result);
    return;
  }
  COPY_RValue(&result, grid->Cell(x, y));
}

// Argument layout is handle, x, y, then the operand at args[3]. Only the handle is tested here;
// bounds handling of x and y is left to Cell_Operation, which also receives the handle.
void CellOp(int op, RValue* args) {
  int h = QZGetInt32(args, 0);
  CDS_Grid* grid = GridHandle(h);
  if (grid != nullptr) grid->Cell_Operation(h, op, QZGetInt32(args, 1), QZGetInt32(args, 2), &args[3]);
}

// Argument layout is grid, x1, y1, x2, y2, then the operand at args[5]. The rectangle corners are
// passed as given, in whatever order the caller wrote them.
void RegionOp(int op, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr)
    grid->Region_Operation(op, QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetInt32(args, 3), QZGetInt32(args, 4),
                           &args[5]);
}

// The centre and radius are read as reals, not integers, so fractional values reach Disk_Operation
// unchanged. The operand is at args[4].
void DiskOp(int op, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) grid->Disk_Operation(op, QZGetReal(args, 1), QZGetReal(args, 2), QZGetReal(args, 3), &args[4]);
}

// Layout: destination args[0], source args[1], source rectangle args[2..5], destination corner
// args[6..7]. The destination is tested first, so an invalid destination gives one report and the
// source is never looked up.
void GridRegionOp(int op, RValue* args) {
  int dst = QZGetInt32(args, 0), src = QZGetInt32(args, 1);
  int x1 = QZGetInt32(args, 2), y1 = QZGetInt32(args, 3), x2 = QZGetInt32(args, 4), y2 = QZGetInt32(args, 5);
  int x = QZGetInt32(args, 6), y = QZGetInt32(args, 7);
  CDS_Grid* d = GridHandle(dst);
  if (d == nullptr) return;
  CDS_Grid* s = GridHandle(src);
  if (s != nullptr) d->Grid_Operation(op, s, x1, y1, x2, y2, x, y);
}

// Member-function-pointer types let one helper per argument shape serve several grid statistics
// and searches.
typedef void (CDS_Grid::*RectStat)(RValue&, int, int, int, int);
typedef void (CDS_Grid::*DiskStat)(RValue&, double, double, double);
typedef void (CDS_Grid::*RectSearch)(RValue&, int, int, int, int, const RValue*);
typedef void (CDS_Grid::*DiskSearch)(RValue&, double, double, double, const RValue*);

// On an invalid handle the report comes from GridArg and result stays as the caller prepared it;
// the same holds for the three helpers below.
void RectStatistic(RValue& result, RValue* args, RectStat stat) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr)
    (grid->*stat)(result, QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetInt32(args, 3), QZGetInt32(args, 4));
}

void DiskStatistic(RValue& result, RValue* args, DiskStat stat) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) (grid->*stat)(result, QZGetReal(args, 1), QZGetReal(args, 2), QZGetReal(args, 3));
}

void RectFind(RValue& result, RValue* args, RectSearch search) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr)
    (grid->*search)(result, QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetInt32(args, 3), QZGetInt32(args, 4),
                    &args[5]);
}

void DiskFind(RValue& result, RValue* args, DiskSearch search) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) (grid->*search)(result, QZGetReal(args, 1), QZGetReal(args, 2), QZGetReal(args, 3), &args[4]);
}

}  // namespace

// Shares DS_Create with the built-in so that both use one free-slot chain (gridfirstfree). The
// result is -1 when the table cannot grow.
int QZKQL_ds_grid_create(int width, int height) {
  return DS_Create(thegrids, gridnumb, gridcapacity, gridfirstfree, width, height);
}

void QZKQL_ds_grid_set(int grid, int x, int y, const QZRValue& value) {
  // g_DebugMode is tested on every call, so switching debug mode applies to the next store.
  if (g_DebugMode) {
    DebugSet(grid, x, y, &value, nullptr);
    return;
  }
  CDS_Grid* g = LookUp(grid);
  // Release store: a dead handle or an outside cell is ignored without any output.
  if (g != nullptr && g->InGrid(x, y)) g->Set(x, y, &value);
}

// Returns the same reference it was given, filled in, so the caller can use the call directly as a
// value.
QZRValue& QZKQL_ds_grid_get(QZRValue& result, int grid, int x, int y) {
  if (g_DebugMode) {
    DebugGet(result, grid, x, y);
    return result;
  }
  RValue* cell = CheapCell(grid, x, y);
  if (cell != nullptr)
    COPY_RValue(&result, cell);
  else
    Result_Undefined(result);
  return result;
}

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A negative handle from a failed create leaves result as prepared, without a report.
  int h = QZKQL_ds_grid_create(QZGetInt32(args, 0), QZGetInt32(args, 1));
  if (h >= 0) Result_Real(result, h);
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Handle validation and the freeing of the slot are left entirely to DS_Destroy.
  DS_Destroy(thegrids, gridnumb, gridfirstfree, QZGetInt32(args, 0));
}

void F_DsGridCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // If the destination is invalid, argument 1 is never read, so at most one report is made per
  // call.
  CDS_Grid* dst = GridArg(args, 0);
  if (dst == nullptr) return;
  CDS_Grid* src = GridArg(args, 1);
  if (src != nullptr) dst->Assign(src);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) grid->Resize(QZGetInt32(args, 1), QZGetInt32(args, 2));
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  // An invalid handle gives 0 after the report, so a failed lookup reads the same as an empty
  // dimension.
  Result_Real(result, grid == nullptr ? 0 : grid->GetWidth());
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  Result_Real(result, grid == nullptr ? 0 : grid->GetHeight());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) grid->Clear(&args[1]);
}

void F_DsGridSet_debug(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DebugSet(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2), &args[3], nullptr);
}

// This is the release binding: no report, and an outside store is simply dropped.
void F_DsGridSet_release(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int h = QZGetInt32(args, 0), x = QZGetInt32(args, 1), y = QZGetInt32(args, 2);
  CDS_Grid* grid = LookUp(h);
  if (grid != nullptr && grid->InGrid(x, y)) grid->Set(x, y, &args[3]);
}

// DebugSet does the store and any reporting but returns nothing. The silent re-check therefore
// decides whether the store happened, and only then does result become the new value; otherwise
// result is untouched.
void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int h = QZGetInt32(args, 0), x = QZGetInt32(args, 1), y = QZGetInt32(args, 2);
  DebugSet(h, x, y, &args[3], nullptr);
  CDS_Grid* grid = LookUp(h);
  if (grid != nullptr && grid->InGrid(x, y)) COPY_RValue(&result, &args[3]);
}

// Result receives the cell's old value through `before`, and only when the store succeeds.
void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DebugSet(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2), &args[3], &result);
}

void F_DsGridAdd(RValue&, CInstance*, CInstance*, int, RValue* args) { CellOp(GRID_OP_ADD, args); }
void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int, RValue* args) { CellOp(GRID_OP_MULTIPLY, args); }
void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOp(GRID_OP_SET, args); }
void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOp(GRID_OP_ADD, args); }
void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { RegionOp(GRID_OP_MULTIPLY, args); }
void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOp(GRID_OP_SET, args); }
void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOp(GRID_OP_ADD, args); }
void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { DiskOp(GRID_OP_MULTIPLY, args); }
void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegionOp(GRID_OP_SET, args); }
void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegionOp(GRID_OP_ADD, args); }
void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GridRegionOp(GRID_OP_MULTIPLY, args);
}

void F_DsGridGet_debug(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int h = QZGetInt32(args, 0);
  // The handle is checked here with a direct QZError instead of relying on DebugGet, because
  // DebugGet would write undefined. DebugGet's later lookup of the same handle then succeeds, and
  // an out-of-bounds read still gives undefined.
  if (LookUp(h) == nullptr) {
    // An invalid handle leaves the result as it was.
    QZError("%s", kDsNoSuchStructure);
    return;
  }
  DebugGet(result, h, QZGetInt32(args, 1), QZGetInt32(args, 2));
}

void F_DsGridGet_release(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Handle and cell share one silent test: any failure gives undefined.
  RValue* cell = CheapCell(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2));
  if (cell != nullptr)
    COPY_RValue(&result, cell);
  else
    Result_Undefined(result);
}

void F_DsGridGetSum(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectStatistic(r, a, &CDS_Grid::Get_Sum); }
void F_DsGridGetMax(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectStatistic(r, a, &CDS_Grid::Get_Max); }
void F_DsGridGetMin(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectStatistic(r, a, &CDS_Grid::Get_Min); }
void F_DsGridGetMean(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectStatistic(r, a, &CDS_Grid::Get_Mean); }
void F_DsGridGetDiskSum(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  DiskStatistic(r, a, &CDS_Grid::Get_Disk_Sum);
}
void F_DsGridGetDiskMax(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  DiskStatistic(r, a, &CDS_Grid::Get_Disk_Max);
}
void F_DsGridGetDiskMin(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  DiskStatistic(r, a, &CDS_Grid::Get_Disk_Min);
}
void F_DsGridGetDiskMean(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  DiskStatistic(r, a, &CDS_Grid::Get_Disk_Mean);
}
void F_DsGridValueExists(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectFind(r, a, &CDS_Grid::Value_Exists); }
void F_DsGridValueX(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectFind(r, a, &CDS_Grid::Value_X); }
void F_DsGridValueY(RValue& r, CInstance*, CInstance*, int, RValue* a) { RectFind(r, a, &CDS_Grid::Value_Y); }
void F_DsGridValueDiskExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  DiskFind(r, a, &CDS_Grid::Value_Disk_Exists);
}
void F_DsGridValueDiskX(RValue& r, CInstance*, CInstance*, int, RValue* a) { DiskFind(r, a, &CDS_Grid::Value_Disk_X); }
void F_DsGridValueDiskY(RValue& r, CInstance*, CInstance*, int, RValue* a) { DiskFind(r, a, &CDS_Grid::Value_Disk_Y); }

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) grid->Shuffle();
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid != nullptr) DS_WriteResult(result, grid);
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  if (grid == nullptr) return;
  // DS_LegacyInt derives the legacy-format flag from the argument count and arguments.
  grid->ReadFromString(QZGetString(args, 1), DS_LegacyInt(argc, args));
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Grid* grid = GridArg(args);
  // Argument 1 is passed through as read. The second Sort argument is 1 when argument 2 is true
  // and -1 otherwise.
  if (grid != nullptr) grid->Sort(QZGetInt32(args, 1), QZGetBool(args, 2) ? 1 : -1);
}
