// A small RGBA raster for the art the recipe draws: rectangles, discs, rings, lines, polygons and
// text, in the colours of one palette (Palette.h). Pixels are straight (not premultiplied) RGBA;
// drawing replaces pixels, except text, which is blended by its coverage.
#pragma once

#include <cstdint>
#include <vector>

namespace game_assets {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return w_; }
  int Height() const { return h_; }
  const std::vector<Rgba>& Pixels() const { return px_; }
  Rgba At(int x, int y) const;

  void Set(int x, int y, Rgba c);
  void Fill(Rgba c);
  void Rect(int x, int y, int w, int h, Rgba c);
  void Frame(int x, int y, int w, int h, Rgba c, int thickness = 1);
  void Disc(float cx, float cy, float r, Rgba c);
  void Ring(float cx, float cy, float r, float thickness, Rgba c);
  void Line(int x0, int y0, int x1, int y1, Rgba c, int thickness = 1);
  // A filled polygon (even-odd rule), points as x, y pairs.
  void Polygon(const std::vector<float>& xy, Rgba c);
  // Blends a coverage map (0..255) in colour c with its top-left at (x, y).
  void Blend(int x, int y, int w, int h, const uint8_t* coverage, Rgba c);
  // Copies another canvas with its top-left at (x, y), replacing pixels it covers with opaque ones.
  void Paste(const Canvas& src, int x, int y);
  // Copies the pixels along the rectangle's edges one pixel outward, the corners' to the diagonal
  // pixels, where those fall on the canvas: a sample that strays just past the edge reads the edge.
  void ExtendEdges(int x, int y, int w, int h);

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

}  // namespace game_assets
