// Drawing helpers shared by the painters; see Art.h.
#include <cmath>
#include <map>
#include <stdexcept>

#include "Art.h"
#include "ShaderAssets.h"

namespace game_assets {

// Each pixel size is rasterised once, on first request, covering characters 32 to 126, and kept in
// a static map for the program's life. The returned reference stays valid because std::map never
// moves its nodes when later sizes are inserted.
const RasterisedFont& Lettering(int pixelSize) {
  static std::map<int, RasterisedFont> cache;
  auto it = cache.find(pixelSize);
  if (it == cache.end()) it = cache.emplace(pixelSize, Rasterise(FacePath("DejaVuSans-Bold.ttf"), pixelSize, 32, 126)).first;
  return it->second;
}

void Outline(Canvas& c, Rgba colour) {
  // Reads neighbours from a copy so that outline pixels set in this pass don't count as opaque;
  // otherwise each new pixel would make its right neighbour an edge and the outline would run
  // across the clear area. Only the four direct neighbours count, not diagonals.
  Canvas copy = c;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      if (copy.At(x, y).a != 0) continue;
      bool edge = copy.At(x - 1, y).a || copy.At(x + 1, y).a || copy.At(x, y - 1).a || copy.At(x, y + 1).a;
      if (edge) c.Set(x, y, colour);
    }
}

void Panel(Canvas& c, int x, int y, int w, int h, Rgba fill, Rgba border) {
  c.Rect(x, y, w, h, fill);
  c.Frame(x, y, w, h, border, 3);
  c.Frame(x + 3, y + 3, w - 6, h - 6, Col(kShadow, 160), 1);
}

// Ten vertices alternate outer and inner radius, 36 degrees apart, starting with an outer point
// straight up (minus 90 degrees, as y grows downward) and then rotated by turn radians.
void Star(Canvas& c, float cx, float cy, float outer, float inner, float turn, Rgba colour) {
  std::vector<float> xy;
  for (int k = 0; k < 10; ++k) {
    float r = (k % 2) ? inner : outer;
    float a = turn + static_cast<float>(k) * 3.14159265f / 5.0f - 3.14159265f / 2.0f;
    xy.push_back(cx + r * std::cos(a));
    xy.push_back(cy + r * std::sin(a));
  }
  c.Polygon(xy, colour);
}

// Column 0 holds the base colour and column k holds palette k-1's colour for the same row, so
// columns 5 gives the base plus four palettes.
void PaintPaletteSheet(Canvas& c, const Rgba* base, int rows, const int (*palettes)[8], int columns) {
  // A row past those the palette shader reads would never be swapped: fail the build instead.
  if (rows > kPaletteRows) throw std::invalid_argument("a palette sheet holds more colours than the palette shader reads");
  for (int r = 0; r < rows; ++r) {
    c.Set(0, r, base[r]);
    for (int k = 1; k < columns; ++k) c.Set(k, r, Col(palettes[k - 1][r]));
  }
}

// Converts the palette indices to colours and hands on to the Rgba overload, which does the row
// check.
void PaintPaletteSheet(Canvas& c, const int* base, int rows, const int (*palettes)[8], int columns) {
  Rgba colours[8];
  for (int r = 0; r < rows && r < 8; ++r) colours[r] = Col(base[r]);
  PaintPaletteSheet(c, colours, rows, palettes, columns);
}

}  // namespace game_assets
