// CDS_Grid; see DS_Grid.h. The text form is in DS_Serialise.cpp.
#include "data/DS_Grid.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "core/Console.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/Random.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"
#include "data/DS_Tables.h"

namespace {

// A clipped rectangle or disk bounding box; empty when xa > xb or ya > yb.
struct Box {
  // Bounds are inclusive: every x from xa to xb and every y from ya to yb is visited, so a box
  // with xa == xb still holds one column.
  int xa, xb, ya, yb;
  bool Empty() const { return xa > xb || ya > yb; }
};

// Orders each pair of corners, then clips to 0..width-1 and 0..height-1. For example, (5,2)-(1,9)
// on a 4 x 4 grid gives x 1..3 and y 2..3. A rectangle wholly outside the grid ends with xa > xb
// or ya > yb and so is empty.
Box ClipRect(int x1, int y1, int x2, int y2, int width, int height) {
  Box b;
  b.xa = x1 < x2 ? x1 : x2;
  b.xb = x1 < x2 ? x2 : x1;
  b.ya = y1 < y2 ? y1 : y2;
  b.yb = y1 < y2 ? y2 : y1;
  if (b.xa < 0) b.xa = 0;
  if (b.ya < 0) b.ya = 0;
  if (b.xb > width - 1) b.xb = width - 1;
  if (b.yb > height - 1) b.yb = height - 1;
  return b;
}

// The disk's bounding box clipped in doubles before any conversion, so huge or non-finite
// centres and radii give an empty box rather than an out-of-range integer.
Box ClipDisk(double cx, double cy, double r, int width, int height) {
  // For example, cx = 2.5 and r = 1 give x 1..4 before clipping. Floor and ceil widen the box so
  // it holds every corner the distance test could accept.
  double xa = std::floor(cx - r), xb = std::ceil(cx + r), ya = std::floor(cy - r), yb = std::ceil(cy + r);
  if (xa < 0) xa = 0;
  if (ya < 0) ya = 0;
  if (xb > width - 1.0) xb = width - 1.0;
  if (yb > height - 1.0) yb = height - 1.0;
  // The negated tests also catch NaN, because any comparison with NaN is false. A NaN centre or
  // radius therefore yields the empty box {1, 0, 1, 0}.
  if (!(xa <= xb) || !(ya <= yb)) return Box{1, 0, 1, 0};
  return Box{static_cast<int>(xa), static_cast<int>(xb), static_cast<int>(ya), static_cast<int>(yb)};
}

// Visits the cells of a rectangle (x outer, y inner) until visit returns false.
template <typename F>
void VisitRect(const CDS_Grid& g, int x1, int y1, int x2, int y2, F visit) {
  // A grid without storage (width or height below 1) returns here, so the sizes it keeps are never
  // walked.
  if (g.m_pCells == nullptr) return;
  Box b = ClipRect(x1, y1, x2, y2, g.m_Width, g.m_Height);
  if (b.Empty()) return;
  for (int x = b.xa; x <= b.xb; x++)
    for (int y = b.ya; y <= b.yb; y++)
      if (!visit(x, y, g.Cell(x, y))) return;
}

// Visits the cells of a disk: the corner (x, y) within r of the centre, the test inclusive.
template <typename F>
void VisitDisk(const CDS_Grid& g, double cx, double cy, double r, F visit) {
  if (g.m_pCells == nullptr) return;
  Box b = ClipDisk(cx, cy, r, g.m_Width, g.m_Height);
  if (b.Empty()) return;
  // Comparing squared distances with r2 avoids a square root per cell.
  double r2 = r * r;
  for (int x = b.xa; x <= b.xb; x++)
    for (int y = b.ya; y <= b.yb; y++) {
      double dx = x - cx, dy = y - cy;
      // For example, centre (0,0) with r = 1 accepts (1,0) and (0,1), since 1 <= 1, but not (1,1),
      // since 2 > 1.
      if (dy * dy + dx * dx <= r2 && !visit(x, y, g.Cell(x, y))) return;
    }
}

// The self-assignment test matters: releasing dst first would destroy the very value about to be
// copied into it.
void SetCell(RValue* dst, const RValue* src) {
  if (dst == src) return;
  DS_Release(dst);
  DS_CopyInto(dst, src);
}

// dk and sk are read before anything is released, so they describe both operands as they were.
// Codes outside eGridOp reach default and leave dst unchanged.
void DoOperation(int op, RValue* dst, const RValue* src) {
  uint32_t dk = dst->kind;
  uint32_t sk = src->kind;
  switch (op) {
    case GRID_OP_SET:
      SetCell(dst, src);
      break;
    case GRID_OP_ADD:
      if (dk == VALUE_STRING && sk == VALUE_STRING) {
        // A missing text counts as "" and the texts are joined in full.
        const char* a = RValue_GetText(dst);
        const char* b = RValue_GetText(src);
        std::string joined = a != nullptr ? a : "";
        joined += b != nullptr ? b : "";
        // joined is a std::string of its own, so the new text does not depend on the buffers a and
        // b point into while dst is rewritten.
        QZCreateString(dst, joined.c_str());
      } else if (dk == VALUE_STRING || (dk & MASK_KIND_RVALUE) == VALUE_OBJECT || sk == VALUE_STRING ||
                 (sk & MASK_KIND_RVALUE) == VALUE_OBJECT) {
        SetCell(dst, src);
      } else {
        // All remaining kinds are read through REAL_RValue. The old dst is released before it
        // becomes a plain real.
        double sum = REAL_RValue(dst) + REAL_RValue(src);
        DS_Release(dst);
        DS_SetReal(dst, sum);
      }
      break;
    case GRID_OP_MULTIPLY:
      // A string on either side makes multiply do nothing. Every other kind is read through
      // REAL_RValue.
      if (dk != VALUE_STRING && sk != VALUE_STRING) {
        double product = REAL_RValue(dst) * REAL_RValue(src);
        DS_Release(dst);
        DS_SetReal(dst, product);
      }
      break;
    default:
      break;
  }
}

// The operand is copied out when it lies in the grid's own cells, since an operation may
// release the cell it came from.
struct StableOperand {
  // copy holds a value only when owned is true; otherwise value points straight at the caller's
  // operand.
  RValue copy;
  const RValue* value;
  bool owned = false;
  StableOperand(const RValue* v, const CDS_Grid& g) : value(v) {
    int n = g.m_pCells == nullptr ? 0 : g.m_Width * g.m_Height;
    // The pointer range test finds an operand that is one of this grid's cells. Such a cell can be
    // released or overwritten by the operation reading it, for example a region set that covers
    // it.
    if (n > 0 && v >= g.m_pCells && v < g.m_pCells + n) {
      // copy starts undefined so COPY_RValue finds no earlier contents to release.
      DS_SetUndefined(&copy);
      COPY_RValue(&copy, v);
      value = &copy;
      owned = true;
    }
  }
  ~StableOperand() {
    // The private copy is released only after the whole operation has finished with it.
    if (owned) FREE_RValue(&copy);
  }
};

// Flag bits outside MASK_KIND_RVALUE are masked off before the kind is tested.
bool IsString(const RValue* v) { return (v->kind & MASK_KIND_RVALUE) == VALUE_STRING; }

// Max and min: the first visited cell is the candidate; a later cell replaces it when the
// comparison of candidate against cell has the wanted sign. mixed records a string compared with
// a non-string.
struct Extreme {
  const RValue* best = nullptr;
  bool mixed = false;
  bool wantMax;
  // The x and y arguments are unused; the signature matches the visitors so the lambdas can
  // forward to it.
  bool operator()(int, int, const RValue* cell) {
    if (best == nullptr) {
      best = cell;
      return true;
    }
    // The mix is recorded before comparing, so it is noted even when the candidate stays.
    if (IsString(best) != IsString(cell)) mixed = true;
    int c = QZCompareVal(*best, *cell, theprec, false);
    // A result of 0 keeps the earlier candidate, so equal values resolve to the first cell in
    // visiting order.
    if (wantMax ? c < 0 : c > 0) best = cell;
    return true;
  }
};

void FinishExtreme(const Extreme& e, RValue& out, const char* name) {
  // When nothing was visited, out is left as it was; otherwise it receives a copy of the chosen
  // cell's value.
  if (e.best != nullptr) COPY_RValue(&out, e.best);
  if (e.mixed && g_DebugMode)
    rel_csol->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
}

// Sum or mean of the plain reals visited.
struct RealMean {
  double sum = 0.0;
  int count = 0;
  bool operator()(int, int, const RValue* cell) {
    // Only kind VALUE_REAL counts; strings and other kinds are neither summed nor counted. So
    // cells 2, "x", 4 give sum 6 and mean 3.
    if (cell->kind == VALUE_REAL) {
      sum += cell->val;
      count++;
    }
    return true;
  }
  // An empty selection yields 0 instead of dividing by zero.
  double Mean() const { return count == 0 ? 0.0 : sum / count; }
};

// Search: what = 0 exists, 1 x, 2 y.
struct Search {
  const RValue* v;
  int what;
  // found keeps its starting value when nothing matches: 0 for exists, -1 for x and y.
  double found;
  bool operator()(int x, int y, const RValue* cell) {
    // An unequal cell returns true to continue. The first equal cell records its answer and
    // returns false to stop the visit.
    if (!DS_Equal(cell, v)) return true;
    found = what == 0 ? 1.0 : what == 1 ? x : y;
    return false;
  }
};

void SetOut(RValue& out, double d) {
  // out is freed first, so a string or object it held is released before the real is stored.
  FREE_RValue(&out);
  DS_SetReal(&out, d);
}

// Passed as qsort_r's context, so the comparison knows the grid, the key column and the sign to
// apply.
struct SortContext {
  const CDS_Grid* grid;
  int column;
  int direction;
  std::exception_ptr error;  // a runtime error raised by a comparison, passed on after the sort
};

// a and b point at row indices, not at cells. The key column's values in those two rows are
// compared, and direction -1 flips the sign.
int CompareRows(const void* a, const void* b, void* context) {
  SortContext* c = static_cast<SortContext*>(context);
  // Once an error is held, every later comparison returns 0 without reading the cells again.
  if (c->error) return 0;
  try {
    const RValue* ra = c->grid->Cell(c->column, *static_cast<const int*>(a));
    const RValue* rb = c->grid->Cell(c->column, *static_cast<const int*>(b));
    return QZCompareVal(*ra, *rb, theprec, false) * c->direction;
  } catch (...) {
    // Errors must not unwind through the C library's sort.
    c->error = std::current_exception();
    return 0;
  }
}

// Bytes for w x h cells; a count that cannot be addressed asks for more than any allocator
// gives, so the memory manager reports the failure.
size_t CellBytes(int w, int h) {
  // The product is formed in 64 bits so w * h cannot overflow int; for example, 100000 x 100000 is
  // 1e10 cells.
  uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  // The cap keeps n * sizeof(RValue) from wrapping round to a small byte count.
  if (n > (SIZE_MAX / 2) / sizeof(RValue)) return SIZE_MAX / 2;
  return static_cast<size_t>(n) * sizeof(RValue);
}

}  // namespace

// The member defaults leave m_pCells null, so this first SetSize finds no cells to release.
CDS_Grid::CDS_Grid(int w, int h) { SetSize(w, h); }

CDS_Grid::~CDS_Grid() {
  // Cells are released before their storage is freed, and the proxy is detached last.
  ReleaseCells();
  MemoryManager::Free(m_pCells);
  m_pCells = nullptr;
  DS_DetachProxy(m_pProxy);
}

void CDS_Grid::ReleaseCells() {
  int n = CellCount();
  for (int i = 0; i < n; i++) DS_Release(&m_pCells[i]);
}

void CDS_Grid::EnsureProxy(const RValue* v) {
  // A proxy made here is never removed by the grid until the destructor detaches it.
  if (m_pProxy == nullptr && DS_IsCollectable(v)) m_pProxy = new DS_GCProxy(DS_KIND_GRID, this);
}

void CDS_Grid::SetSize(int w, int h) {
  // Every cell is released even when the new size equals the old one.
  ReleaseCells();
  MemoryManager::Free(m_pCells);
  m_pCells = nullptr;
  m_Width = w;
  m_Height = h;
  if (w < 1 || h < 1) return;
  // Zero bytes are the real 0 in every cell.
  m_pCells = static_cast<RValue*>(MemoryManager::Alloc(CellBytes(w, h), __FILE__, __LINE__, true));
  // A failed allocation leaves a 0 x 0 grid, so CellCount and InGrid agree with the missing
  // storage.
  if (m_pCells == nullptr) {
    m_Width = 0;
    m_Height = 0;
  }
}

void CDS_Grid::Resize(int w, int h) {
  // The old block is set aside and m_pCells cleared, so SetSize neither releases nor frees the
  // cells still to be copied.
  RValue* old = m_pCells;
  int ow = m_Width, oh = m_Height;
  int on = old == nullptr ? 0 : ow * oh;
  m_pCells = nullptr;
  SetSize(w, h);
  // The copies are made inside the proxy's collector scope.
  GCContextScope scope(m_pProxy);
  // Only grids that hold cells have any to copy: a grid of width 0 or below may still carry a
  // huge height, which must not be walked row by row.
  if (old != nullptr && m_pCells != nullptr)
    for (int y = 0; y < oh && y < m_Height; y++)
      for (int x = 0; x < ow && x < m_Width; x++) DS_CopyInto(Cell(x, y), &old[x + y * ow]);
  // Old cells are released only after copying, so kept values survive as copies in the new block.
  // For example, 3 x 2 resized to 2 x 4 keeps columns 0..1 of rows 0..1.
  for (int i = 0; i < on; i++) DS_Release(&old[i]);
  MemoryManager::Free(old);
}

void CDS_Grid::Set(int x, int y, const RValue* v) {
  // The coordinates are not tested here.
  RValue* cell = Cell(x, y);
  // A plain value over a plain value counts nothing and concerns no collector: one copy.
  if (!RValue_IsRefKind(v->kind) && !RValue_NeedsRelease(cell->kind)) {
    // The no-release copy is valid only because the old cell's kind needs no release.
    COPY_RValue_NoRelease(cell, v);
    return;
  }
  // The proxy is made before the copy, so a collectable value stored in the grid is known to the
  // collector.
  EnsureProxy(v);
  GCContextScope scope(m_pProxy);
  SetCell(cell, v);
}

void CDS_Grid::Clear(const RValue* v) {
  // v may be one of this grid's own cells. The stable operand keeps its value while every cell,
  // its source included, is overwritten.
  StableOperand s(v, *this);
  EnsureProxy(s.value);
  GCContextScope scope(m_pProxy);
  int n = CellCount();
  for (int i = 0; i < n; i++) SetCell(&m_pCells[i], s.value);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
  // Assigning to itself would release the cells before reading them, so it returns at once, as it
  // does for a null source.
  if (source == this || source == nullptr) return;
  SetSize(source->m_Width, source->m_Height);
  // The proxy follows the source: a source with a proxy may hold collectable values.
  if (source->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_GRID, this);
  GCContextScope scope(m_pProxy);
  int n = CellCount();
  // Cells are copied index to index; the layouts match because both grids now share width and
  // height.
  for (int i = 0; i < n; i++) DS_CopyInto(&m_pCells[i], &source->m_pCells[i]);
}

void CDS_Grid::Cell_Operation(int id, int op, int x, int y, const RValue* v) {
  // The bounds test runs first, so a cell outside the grid only reports, without copying the
  // operand or making a proxy.
  if (!InGrid(x, y)) {
    rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_Width, m_Height);
    return;
  }
  StableOperand s(v, *this);
  EnsureProxy(s.value);
  GCContextScope scope(m_pProxy);
  DoOperation(op, Cell(x, y), s.value);
}

void CDS_Grid::Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue* v) {
  StableOperand s(v, *this);
  EnsureProxy(s.value);
  GCContextScope scope(m_pProxy);
  // VisitRect does the clipping; the parts of the rectangle outside the grid are ignored.
  VisitRect(*this, x1, y1, x2, y2, [&](int, int, RValue* cell) {
    DoOperation(op, cell, s.value);
    return true;
  });
}

void CDS_Grid::Disk_Operation(int op, double cx, double cy, double r, const RValue* v) {
  StableOperand s(v, *this);
  EnsureProxy(s.value);
  GCContextScope scope(m_pProxy);
  VisitDisk(*this, cx, cy, r, [&](int, int, RValue* cell) {
    DoOperation(op, cell, s.value);
    return true;
  });
}

void CDS_Grid::Grid_Operation(int op, const CDS_Grid* source, int x1, int y1, int x2, int y2, int xpos, int ypos) {
  // Either grid lacking storage makes the whole operation do nothing.
  if (source == nullptr || source->m_pCells == nullptr || m_pCells == nullptr) return;
  // Coordinates are widened: moving the start by a far negative destination must not overflow.
  int64_t sxa = x1 < x2 ? x1 : x2, sxb = x1 < x2 ? x2 : x1;
  int64_t sya = y1 < y2 ? y1 : y2, syb = y1 < y2 ? y2 : y1;
  if (sxa < 0) sxa = 0;
  if (sya < 0) sya = 0;
  if (sxb > source->m_Width - 1) sxb = source->m_Width - 1;
  if (syb > source->m_Height - 1) syb = source->m_Height - 1;
  int64_t dxpos = xpos, dypos = ypos;
  // A negative destination moves the source start forward by the same amount. For example, xpos =
  // -2 with source x 0..5 places source x 2..5 from destination x 0.
  if (dxpos < 0) {
    sxa -= dxpos;
    dxpos = 0;
  }
  if (dypos < 0) {
    sya -= dypos;
    dypos = 0;
  }
  // dx and dy map a source coordinate to its target: tx = x + dx.
  int64_t dx = dxpos - sxa, dy = dypos - sya;
  // Trims the source end so the targets stay within this grid's width and height.
  if (sxb + dx >= m_Width) sxb = m_Width - 1 - dx;
  if (syb + dy >= m_Height) syb = m_Height - 1 - dy;
  // The proxy is made even when the rectangle then proves empty.
  if (m_pProxy == nullptr && source->m_pProxy != nullptr) m_pProxy = new DS_GCProxy(DS_KIND_GRID, this);
  GCContextScope scope(m_pProxy);
  if (sxa > sxb || sya > syb) return;
  // Ascending when the destination lies before the source, else descending, as an overlapping
  // memory move does.
  int64_t xstep = dxpos <= sxa ? 1 : -1, ystep = dypos <= sya ? 1 : -1;
  // For example, moving x 1..3 to xpos 2 within one grid visits x 3, 2, 1, so each source cell is
  // read before it is overwritten.
  int64_t xfirst = xstep > 0 ? sxa : sxb, xlast = xstep > 0 ? sxb : sxa;
  int64_t yfirst = ystep > 0 ? sya : syb, ylast = ystep > 0 ? syb : sya;
  // The loops stop on reaching the last index rather than testing a bound, because they may run in
  // either direction.
  for (int64_t x = xfirst;; x += xstep) {
    for (int64_t y = yfirst;; y += ystep) {
      int64_t tx = x + dx, ty = y + dy;
      // Each pair is checked against both grids before any cell pointer is formed.
      if (x >= 0 && y >= 0 && x < source->m_Width && y < source->m_Height && tx >= 0 && ty >= 0 && tx < m_Width &&
          ty < m_Height)
        DoOperation(op, Cell(static_cast<int>(tx), static_cast<int>(ty)),
                    source->Cell(static_cast<int>(x), static_cast<int>(y)));
      if (y == ylast) break;
    }
    if (x == xlast) break;
  }
}

void CDS_Grid::Get_Sum(RValue& out, int x1, int y1, int x2, int y2) {
  double sum = 0.0;
  VisitRect(*this, x1, y1, x2, y2, [&](int, int, RValue* cell) {
    // Every visited cell goes through QZGetReal whatever its kind, whereas Get_Mean takes only
    // cells of kind VALUE_REAL.
    sum += QZGetReal(cell, 0);
    return true;
  });
  SetOut(out, sum);
}

void CDS_Grid::Get_Mean(RValue& out, int x1, int y1, int x2, int y2) {
  RealMean m;
  VisitRect(*this, x1, y1, x2, y2, [&](int x, int y, RValue* cell) { return m(x, y, cell); });
  SetOut(out, m.Mean());
}

void CDS_Grid::Get_Max(RValue& out, int x1, int y1, int x2, int y2) {
  // Aggregate initialisation: best null, mixed false, wantMax true.
  Extreme e{nullptr, false, true};
  VisitRect(*this, x1, y1, x2, y2, [&](int x, int y, RValue* cell) { return e(x, y, cell); });
  FinishExtreme(e, out, "ds_grid_get_max");
}

void CDS_Grid::Get_Min(RValue& out, int x1, int y1, int x2, int y2) {
  Extreme e{nullptr, false, false};
  VisitRect(*this, x1, y1, x2, y2, [&](int x, int y, RValue* cell) { return e(x, y, cell); });
  FinishExtreme(e, out, "ds_grid_get_min");
}

void CDS_Grid::Get_Disk_Sum(RValue& out, double cx, double cy, double r) {
  RealMean m;
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return m(x, y, cell); });
  // The disk sum counts only cells of kind VALUE_REAL, as the means do.
  SetOut(out, m.sum);
}

void CDS_Grid::Get_Disk_Mean(RValue& out, double cx, double cy, double r) {
  RealMean m;
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return m(x, y, cell); });
  SetOut(out, m.Mean());
}

void CDS_Grid::Get_Disk_Max(RValue& out, double cx, double cy, double r) {
  Extreme e{nullptr, false, true};
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return e(x, y, cell); });
  FinishExtreme(e, out, "ds_grid_get_max");
}

void CDS_Grid::Get_Disk_Min(RValue& out, double cx, double cy, double r) {
  Extreme e{nullptr, false, false};
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return e(x, y, cell); });
  FinishExtreme(e, out, "ds_grid_get_disk_min");
}

void CDS_Grid::Value_Exists(RValue& out, int x1, int y1, int x2, int y2, const RValue* v) {
  // Fields in order: the value sought, what (0 exists), and the starting found.
  Search s{v, 0, 0.0};
  VisitRect(*this, x1, y1, x2, y2, [&](int x, int y, RValue* cell) { return s(x, y, cell); });
  SetOut(out, s.found);
}

void CDS_Grid::Value_X(RValue& out, int x1, int y1, int x2, int y2, const RValue* v) {
  Search s{v, 1, -1.0};
  VisitRect(*this, x1, y1, x2, y2, [&](int x, int y, RValue* cell) { return s(x, y, cell); });
  SetOut(out, s.found);
}

void CDS_Grid::Value_Y(RValue& out, int x1, int y1, int x2, int y2, const RValue* v) {
  Search s{v, 2, -1.0};
  VisitRect(*this, x1, y1, x2, y2, [&](int x, int y, RValue* cell) { return s(x, y, cell); });
  SetOut(out, s.found);
}

void CDS_Grid::Value_Disk_Exists(RValue& out, double cx, double cy, double r, const RValue* v) {
  Search s{v, 0, 0.0};
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return s(x, y, cell); });
  SetOut(out, s.found);
}

void CDS_Grid::Value_Disk_X(RValue& out, double cx, double cy, double r, const RValue* v) {
  Search s{v, 1, -1.0};
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return s(x, y, cell); });
  SetOut(out, s.found);
}

void CDS_Grid::Value_Disk_Y(RValue& out, double cx, double cy, double r, const RValue* v) {
  Search s{v, 2, -1.0};
  VisitDisk(*this, cx, cy, r, [&](int x, int y, RValue* cell) { return s(x, y, cell); });
  SetOut(out, s.found);
}

void CDS_Grid::Shuffle() {
  // The bound is recomputed on each pass; with storage present it allows 8 * width * height
  // attempts, for example 96 for a 4 x 3 grid.
  for (int i = 0; m_pCells != nullptr && i < m_Width * m_Height * 8; i++) {
    // a and b are columns and c and d are rows; the InGrid test then skips any draw outside the
    // grid.
    int a = static_cast<int>(QZRandom(m_Width));
    int b = static_cast<int>(QZRandom(m_Width));
    int c = static_cast<int>(QZRandom(m_Height));
    int d = static_cast<int>(QZRandom(m_Height));
    // Drawing the same cell twice wastes that attempt, so fewer exchanges than attempts can occur.
    if (!InGrid(a, c) || !InGrid(b, d) || (a == b && c == d)) continue;
    // An exchange moves the two values without touching their counts.
    RValue t = *Cell(a, c);
    *Cell(a, c) = *Cell(b, d);
    *Cell(b, d) = t;
  }
}

void CDS_Grid::Sort(int column, int direction) {
  // Fewer than two rows leaves nothing to reorder.
  if (column < 0 || column >= m_Width || m_pCells == nullptr || m_Height < 2) return;
  int* rows = static_cast<int*>(MemoryManager::Alloc(sizeof(int) * static_cast<size_t>(m_Height), __FILE__, __LINE__, true));
  // Only these row indices are sorted; the cells themselves move once, afterwards.
  for (int i = 0; i < m_Height; i++) rows[i] = i;
  SortContext context{this, column, direction, nullptr};
  // qsort_r does not promise a stable order, so rows with equal keys may change their relative
  // order.
  qsort_r(rows, static_cast<size_t>(m_Height), sizeof(int), CompareRows, &context);
  if (!context.error) {
    // The whole grid is copied aside so rows can be gathered from the old layout: new row i is old
    // row rows[i].
    size_t bytes = sizeof(RValue) * static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    RValue* old = static_cast<RValue*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    // memcpy moves the values bitwise, so their counts are unchanged, as in Shuffle.
    memcpy(old, m_pCells, bytes);
    for (int i = 0; i < m_Height; i++)
      memcpy(&m_pCells[i * m_Width], &old[rows[i] * m_Width], sizeof(RValue) * static_cast<size_t>(m_Width));
    MemoryManager::Free(old);
  }
  MemoryManager::Free(rows);
  // The error is rethrown only after both buffers are freed; on error the grid keeps its original
  // row order.
  if (context.error) std::rethrow_exception(context.error);
}

// Marks every cell for the collector; the bitmap arguments are not used.
void CDS_Grid::Mark4GC(unsigned*, int) { DS_MarkValues(m_pCells, CellCount()); }
// Registers every cell as a root of the given generation.
void CDS_Grid::Add4GC(CGCGeneration* generation) { DS_AddValueRoots(m_pCells, CellCount(), generation); }
void CDS_Grid::MarkOnlyChildren4GC(unsigned* bitmap, int bits) {
  DS_MarkValueChildren(m_pCells, CellCount(), bitmap, bits);
}
