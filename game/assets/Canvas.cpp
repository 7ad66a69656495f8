// The recipe's raster; see Canvas.h.
#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace game_assets {

// Pixels are stored row by row, width × height of them, and start as the default Rgba, which is
// transparent black. The size_t cast makes the product be computed in size_t rather than int.
Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height) {}

Rgba Canvas::At(int x, int y) const {
  // Reads off the canvas return that same transparent black instead of failing.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
  return px_[static_cast<size_t>(y) * w_ + x];
}

void Canvas::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  px_[static_cast<size_t>(y) * w_ + x] = c;
}

void Canvas::Fill(Rgba c) { std::fill(px_.begin(), px_.end(), c); }

void Canvas::Rect(int x, int y, int w, int h, Rgba c) {
  // The loop bounds clip the rectangle to the canvas. A zero or negative width or height draws
  // nothing.
  for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) px_[static_cast<size_t>(j) * w_ + i] = c;
}

// The four strips lie inside the rectangle, each t pixels thick, and the corners are painted
// twice.
void Canvas::Frame(int x, int y, int w, int h, Rgba c, int t) {
  Rect(x, y, w, t, c);
  Rect(x, y + h - t, w, t, c);
  Rect(x, y, t, h, c);
  Rect(x + w - t, y, t, h, c);
}

void Canvas::Disc(float cx, float cy, float r, Rgba c) {
  for (int j = static_cast<int>(std::floor(cy - r)); j <= static_cast<int>(std::ceil(cy + r)); ++j)
    for (int i = static_cast<int>(std::floor(cx - r)); i <= static_cast<int>(std::ceil(cx + r)); ++i) {
      // A pixel is filled when its centre (i + 0.5, j + 0.5) lies within r. For example, with the
      // centre at (2, 2) and r = 1, pixel (1, 1) has d² = 0.5 and is filled, while pixel (0, 0)
      // has d² = 4.5 and is not.
      float dx = i + 0.5f - cx, dy = j + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) Set(i, j, c);
    }
}

void Canvas::Ring(float cx, float cy, float r, float t, Rgba c) {
  for (int j = static_cast<int>(std::floor(cy - r)); j <= static_cast<int>(std::ceil(cy + r)); ++j)
    for (int i = static_cast<int>(std::floor(cx - r)); i <= static_cast<int>(std::ceil(cx + r)); ++i) {
      float dx = i + 0.5f - cx, dy = j + 0.5f - cy;
      float d2 = dx * dx + dy * dy;
      // This keeps pixels whose centre distance lies between r − t and r, with both bounds
      // inclusive.
      if (d2 <= r * r && d2 >= (r - t) * (r - t)) Set(i, j, c);
    }
}

void Canvas::Line(int x0, int y0, int x1, int y1, Rgba c, int t) {
  // This is Bresenham's method. dy is negated so that one error term decides both steps. Each
  // point is stamped as a t × t square centred by t / 2. For example, (0,0)→(3,1) visits (0,0),
  // (1,0), (2,1), (3,1).
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Rect(x0 - t / 2, y0 - t / 2, t, t, c);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::Polygon(const std::vector<float>& xy, Rgba c) {
  size_t n = xy.size() / 2;
  if (n < 3) return;
  float minY = xy[1], maxY = xy[1];
  for (size_t k = 0; k < n; ++k) {
    minY = std::min(minY, xy[2 * k + 1]);
    maxY = std::max(maxY, xy[2 * k + 1]);
  }
  std::vector<float> crossings;
  for (int j = std::max(0, static_cast<int>(std::floor(minY))); j <= std::min(h_ - 1, static_cast<int>(maxY)); ++j) {
    float y = j + 0.5f;
    crossings.clear();
    for (size_t k = 0; k < n; ++k) {
      float ax = xy[2 * k], ay = xy[2 * k + 1];
      float bx = xy[2 * ((k + 1) % n)], by = xy[2 * ((k + 1) % n) + 1];
      // The half-open test counts a vertex shared by two edges once and skips horizontal edges, so
      // it never divides by zero. Crossings are taken at the pixel-centre line y.
      if ((ay <= y) != (by <= y)) crossings.push_back(ax + (y - ay) / (by - ay) * (bx - ax));
    }
    std::sort(crossings.begin(), crossings.end());
    // Sorted crossings are paired. Pixel i is filled when its centre lies in [left, right): for
    // crossings 1.2 and 4.0 that gives i = 1, 2, 3. An unpaired last crossing is ignored.
    for (size_t k = 0; k + 1 < crossings.size(); k += 2)
      for (int i = static_cast<int>(std::ceil(crossings[k] - 0.5f)); i < static_cast<int>(std::ceil(crossings[k + 1] - 0.5f)); ++i)
        Set(i, j, c);
  }
}

void Canvas::Blend(int x, int y, int w, int h, const uint8_t* coverage, Rgba c) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // This is straight-alpha "over" compositing: source alpha is the coverage scaled by the
      // colour's alpha, and each channel is weighted by its alpha and divided by outA. Over a
      // transparent pixel the result is the colour itself at alpha a. The coverage array must hold
      // w × h bytes, row by row.
      int a = coverage[static_cast<size_t>(j) * w + i] * c.a / 255;
      if (a == 0) continue;
      int px = x + i, py = y + j;
      if (px < 0 || py < 0 || px >= w_ || py >= h_) continue;
      Rgba& d = px_[static_cast<size_t>(py) * w_ + px];
      int outA = a + d.a * (255 - a) / 255;
      auto mix = [&](uint8_t s, uint8_t t) {
        return static_cast<uint8_t>(outA ? (s * a + t * d.a * (255 - a) / 255) / outA : 0);
      };
      d = Rgba{mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(outA)};
    }
}

void Canvas::Paste(const Canvas& src, int x, int y) {
  for (int j = 0; j < src.h_; ++j)
    for (int i = 0; i < src.w_; ++i) {
      Rgba c = src.px_[static_cast<size_t>(j) * src.w_ + i];
      // Only pixels with alpha 0 are skipped. Any other alpha replaces the destination without
      // blending.
      if (c.a != 0) Set(x + i, y + j, c);
    }
}

void Canvas::ExtendEdges(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  // This walks the one-pixel ring around the rectangle. Each ring pixel takes the nearest inside
  // pixel through clamping, so the corners copy the rectangle's corner pixels.
  for (int j = y - 1; j <= y + h; ++j)
    for (int i = x - 1; i <= x + w; ++i)
      if (i < x || i >= x + w || j < y || j >= y + h)
        Set(i, j, At(std::clamp(i, x, x + w - 1), std::clamp(j, y, y + h - 1)));
}

}  // namespace game_assets
