// Packing of the art into texture pages: every image (sprite frames, font atlases, tile sets) gets
// a place on a page, and the pages become PNG images for the texture chunk.
#pragma once

#include <vector>

#include "Canvas.h"
#include "datafile/DataFileWriter.h"

namespace game_assets {

struct Placement {
  int page = 0;
  int x = 0, y = 0;
};

struct PackedPages {
  std::vector<Canvas> pages;
  std::vector<Placement> places;  // one per packed image, in the order given
};

// Packs the images onto pages of at most pageSize x pageSize, tallest first (ties in the order
// given), on shelves, with a gap of `gap` pixels between images and `margin` clear pixels along the
// page's top and left edges. The result depends only on the images' sizes and order.
// The images that `tiled` marks (by index; none when empty) are drawn repeated edge to edge: the
// first pixel of the gap around each of them repeats its edge (Canvas::ExtendEdges), so a sample
// straying past a tile's edge reads the tile, not the clear gap, and an opaque image stays opaque
// to every sample. The gap's other pixel stays clear, so a gap of at least 2 keeps every other
// image's neighbouring pixels clear.
PackedPages Pack(const std::vector<const Canvas*>& images, int pageSize, int gap, int margin = 0,
                 const std::vector<bool>& tiled = {});

// The page as a PNG file (8-bit RGBA, no time stamp).
datafile::Bytes EncodePng(const Canvas& page);

}  // namespace game_assets
