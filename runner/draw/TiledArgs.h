// The arguments shared by the tiled-drawing built-ins (sprites and surfaces): the tiling origin,
// and in the _ext forms the scale, colour and alpha; tiling always covers the running room.
#pragma once

#include <cstdint>

#include "core/RValue.h"

struct TiledArgs {
  float x, y;
  float xscale, yscale;
  uint32_t colour;
  float alpha;
  int roomWidth, roomHeight;
};

// Reads the origin at args[first] and args[first + 1] and, for ext, the x and y scale, colour and
// alpha after it (otherwise 1, 1, white and the drawing alpha). False, with nothing read, when no
// room runs.
bool ReadTiledArgs(RValue* args, int first, bool ext, TiledArgs* out);
