// The two built-in vertex layouts the drawing core writes into the batch: format 16 (position and
// colour word) and format 24 (position, colour word, texture coordinate).
#pragma once

#include <cstdint>

struct SVertexPC {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(SVertexPC) == 16, "format 16");

struct SVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(SVertex) == 24, "format 24");
