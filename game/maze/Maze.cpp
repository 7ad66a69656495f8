// The maze scripts' shared helpers: array values and the checks that report bad input as a
// runtime error naming the script.
#include "Maze.h"

namespace maze {

// Bool counts as a number here, alongside the real and integer kinds; strings, arrays and
// undefined values do not.
bool IsNumber(const kql::Value& v) {
  switch (v.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    default: return false;
  }
}

// It starts with no elements, and callers fill it through SetElement.
kql::Value EmptyArray() { return kql::Array(std::initializer_list<double>{}); }

// Yields an empty Value when the input is not an array or the lookup returns no cell, so chained
// lookups such as Element(Element(grid, i), j) never read through a null cell.
kql::Value Element(const kql::Value& array, int i) {
  if ((array.kind & MASK_KIND_RVALUE) != VALUE_ARRAY) return kql::Value();
  const RValue* cell = ARRAY_RVAL_RValue(&array, i);
  kql::Value out;
  if (cell != nullptr) out = *AsQZ(cell);
  return out;
}

// Non-arrays count as length 0; array_length needs no instance, so it is called through a Self
// with no self or other.
int Length(const kql::Value& array) {
  if ((array.kind & MASK_KIND_RVALUE) != VALUE_ARRAY) return 0;
  return kql::Int(kql::Self(nullptr, nullptr).call(fn::array_length, array));
}

// Writes only when the lookup yields a cell; otherwise the array is left as it was.
void SetElement(kql::Value& array, int i, const kql::Value& x) {
  RValue* cell = ARRAY_LVAL_RValue(&array, i);
  if (cell != nullptr) *AsQZ(cell) = x;
}

// Draws how many spots to fill, from min up to the smaller of max and the spots found, then hands
// each chosen spot's grid shape and 64-pixel block corner to place. Example: 3 spots, min 1 and
// max 5 give irandom_range(1, 3); with 1 spot and min 1 the count stays 1.
void PlaceOnSpots(const kql::Self& s, const kql::Value& grid, double column, double row, double min, double max,
                  const PlaceAt& place) {
  const double x0 = Store(s, var::qelTableStartX) + 32 + 32 * column;
  const double y0 = Store(s, var::qelTableStartY) + 32 + 32 * row;
  const kql::Value spots = s.script(kql_Script_qelFindPowerupSpots, grid);
  const int n = Length(spots);
  double available = n;
  if (kql::Gt(available, max)) available = max;
  kql::Value count = kql::Real(min);
  if (kql::Gt(available, min)) count = s.call(fn::irandom_range, min, available);
  const kql::Value chosen = s.script(kql_Script_GetMultipleRandomNumbers, n - 1, count);
  // w is the length of the grid's first row; it numbers the spots and splits the columns into
  // halves.
  const int w = kql::Int(s.call(fn::array_length_2d, grid, 0)), half = w / 2;
  for (int k = 0, picked = Length(chosen); k < picked; ++k) {
    const kql::Value spot = Element(spots, kql::Int(Element(chosen, k)));
    const kql::Value at = s.script(kql_Script_qelSpotNoToGridIJ, spot, w);
    const int i = kql::Int(Element(at, 0)), j = kql::Int(Element(at, 1));
    const double shape = kql::Num(Element(Element(grid, i), j));
    kql::Value block = EmptyArray();
    // Right-half columns sit one cell further left: with 10 columns, j 4 gives x0 + 256 and j 5
    // gives x0 + 288.
    SetElement(block, 0, kql::Real(x0 + 64 * j - (j < half ? 0 : 32)));
    SetElement(block, 1, kql::Real(y0 + 64 * i));
    place(shape, block);
  }
}

// The offset is (row, column) in 32-pixel cells, so its first entry moves y and its second moves
// x.
void SpotPoint(const kql::Value& block, const kql::Value& offset, double& x, double& y) {
  y = kql::Num(Element(block, 1)) + 32 * kql::Num(Element(offset, 0));
  x = kql::Num(Element(block, 0)) + 32 * kql::Num(Element(offset, 1));
}

// Picks a cell of the 3x3 block for a shape: shape 0 draws one of the four edge-middle cells
// (irandom(3) gives 0 to 3), 6 the top or bottom middle, 9 the left or right middle, listed shapes
// a fixed cell, and any other shape the centre.
kql::Value SpotOffset(const kql::Self& s, const kql::Value& shapeValue) {
  static constexpr double kAround[4][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
  const double shape = kql::Num(shapeValue);
  auto offset = [](double r, double c) { return kql::Array({r, c}); };
  auto draw = [&](int top) { return kql::Int(s.call(fn::irandom, top)); };
  if (kql::Eq(shape, 0)) {
    const int k = draw(3);
    return offset(kAround[k][0], kAround[k][1]);
  }
  if (kql::Eq(shape, 6)) return draw(1) == 0 ? offset(0, 1) : offset(2, 1);
  if (kql::Eq(shape, 9)) return draw(1) == 0 ? offset(1, 0) : offset(1, 2);
  // Each row is shape, row, column.
  static constexpr double kFixed[][3] = {{1, 2, 1}, {2, 1, 2}, {3, 2, 2}, {4, 1, 0},
                                         {5, 2, 0}, {8, 0, 1}, {10, 0, 2}, {12, 0, 0}};
  for (const auto& f : kFixed)
    if (kql::Eq(shape, f[0])) return offset(f[1], f[2]);
  return offset(1, 1);
}

// Each check returns true when it passes; otherwise it reports a message naming the script through
// QZError and returns false.
bool RunObjectExists(const kql::Self& s, const char* script) {
  if (kql::Num(s.call(fn::instance_number, obj::oDataStore)) > 0) return true;
  QZError("%s: there is no run object (oDataStore) to read the maze's settings from", script);
  return false;
}

bool LayerExists(const kql::Self& s, const char* layer, const char* script) {
  if (kql::Truth(s.call(fn::layer_exists, layer))) return true;
  QZError("%s: the room has no layer \"%s\"", script, layer);
  return false;
}

bool NumberArgument(const kql::Value& v, const char* what, const char* script) {
  if (IsNumber(v)) return true;
  QZError("%s: the %s must be a number", script, what);
  return false;
}

}  // namespace maze
