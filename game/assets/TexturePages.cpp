// Texture-page packing and PNG encoding; see TexturePages.h.
#include "TexturePages.h"

#include <png.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace game_assets {

// Throws when tiled is neither empty nor one flag per image, or when tiled images come with a gap
// under 2, which leaves no room for both the repeated edge pixel and a clear pixel.
PackedPages Pack(const std::vector<const Canvas*>& images, int pageSize, int gap, int margin,
                 const std::vector<bool>& tiled) {
  if (!tiled.empty() && (tiled.size() != images.size() || gap < 2))
    throw std::invalid_argument("tiled images need a flag each and a gap of two pixels");
  // Packing visits the image indices tallest first; stable_sort keeps equal heights in the given
  // order, so the layout depends only on sizes and order.
  std::vector<size_t> order(images.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return images[a]->Height() > images[b]->Height(); });
  // A shelf is a row on a page: y is its top, height the gap-padded height of the image that
  // opened it, and x the next free column.
  struct Shelf {
    int y, height, x;
  };
  struct Page {
    std::vector<Shelf> shelves;
    // A page's used height starts at the margin and grows by each new shelf's height.
    int used;  // height taken by the margin and the shelves
  };
  std::vector<Page> pages;
  PackedPages out;
  out.places.resize(images.size());
  for (size_t i : order) {
    // Width and height include the gap, so each image keeps its gap to its right and below it.
    int w = images[i]->Width() + gap, h = images[i]->Height() + gap;
    // For example, with pageSize 256, margin 0 and gap 2, a 255-pixel-wide image throws, because
    // 257 exceeds the page.
    if (margin + w > pageSize || margin + h > pageSize) throw std::invalid_argument("an image is larger than a texture page");
    bool placed = false;
    // First fit: pages in the order they were opened, and within a page each shelf in order; the
    // first shelf tall enough with room to its right takes the image.
    for (size_t p = 0; p < pages.size() && !placed; ++p) {
      for (Shelf& s : pages[p].shelves) {
        if (h <= s.height && s.x + w <= pageSize) {
          out.places[i] = {static_cast<int>(p), s.x, s.y};
          s.x += w;
          placed = true;
          break;
        }
      }
      // When no shelf fits, a new shelf opens under the page's used height, if it still fits on
      // that page.
      if (!placed && pages[p].used + h <= pageSize) {
        pages[p].shelves.push_back({pages[p].used, h, margin + w});
        out.places[i] = {static_cast<int>(p), margin, pages[p].used};
        pages[p].used += h;
        placed = true;
      }
    }
    if (!placed) {
      // No page had room, so a new page opens with one shelf at (margin, margin) and used height
      // margin + h.
      pages.push_back({{{margin, h, margin + w}}, margin + h});
      out.places[i] = {static_cast<int>(pages.size() - 1), margin, margin};
    }
  }
  // Each page as tall as its shelves need, rounded up to a power of two.
  for (const Page& p : pages) {
    // Only the height is rounded; the width stays pageSize. For example, used 300 gives a height
    // of 512.
    int height = 1;
    while (height < p.used) height *= 2;
    out.pages.emplace_back(pageSize, height);
  }
  // Pasting waits until every image is placed, because only then are the page sizes known.
  for (size_t i = 0; i < images.size(); ++i) {
    const Placement& p = out.places[i];
    out.pages[p.page].Paste(*images[i], p.x, p.y);
    if (!tiled.empty() && tiled[i]) out.pages[p.page].ExtendEdges(p.x, p.y, images[i]->Width(), images[i]->Height());
  }
  return out;
}

namespace {

// libpng's write callback appends each chunk of encoded bytes to the Bytes object registered as
// the io pointer.
void WriteToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<datafile::Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The flush callback does nothing, because the output stays in memory.
void Flush(png_structp) {}

}  // namespace

datafile::Bytes EncodePng(const Canvas& page) {
  datafile::Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On an error, libpng jumps back to this setjmp; the structs are then destroyed and the failure
  // is thrown.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, WriteToBytes, Flush);
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.Width()), static_cast<png_uint_32>(page.Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const auto* pixels = reinterpret_cast<const png_byte*>(page.Pixels().data());
  // Rows are read with a stride of Width × 4 bytes, matching the 8-bit RGBA header set above.
  for (int y = 0; y < page.Height(); ++y) png_write_row(png, pixels + static_cast<size_t>(y) * page.Width() * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace game_assets
