// Skeletal sprites for the runner-side tests: a small skeleton with its atlas, payloads in the
// data-file layout (scrambled as the writer stores them), and a sprite record chunk written by
// tools/datafile and read through the sprite loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

// Bones "root" and "arm" (child of root at x 10); slots in draw order "back" (root, the 8 x 8 region
// "red"), "front" (arm, the mesh "quad" of 4 vertices and 12 triangle indices on region "green", its
// triangles turning the way the hit test takes once y grows downwards),
// "empty" (no setup attachment), "hit" (a bounding box of (-5, -5)-(5, 5)), "pt" (a point); the
// event "hit" (int 3, float 1.5, string "dflt"); animations "walk" (1 s: arm moves from x 0 to 30;
// the event at 0.5 s with int 7, no string), "idle" (2 s) and "hide" (1 s, the bounding box hidden).
std::string SkeletonJson();
// One 16 x 16 page per name, with "red" on the first and "green" on the last.
std::string SkeletonAtlas(const std::vector<std::string>& pages);
// A 16 x 16 PNG of one colour (0xAABBGGRR).
datafile::Bytes SolidPNG(uint32_t rgba, int width = 16, int height = 16);

struct PayloadTexture {
  uint32_t width, height;
  datafile::Bytes image;
};
// The skeletal payload of a sprite record: version 2 or 3 with the texture records, or 0 or 1 with
// the one image.
datafile::Bytes Payload(uint32_t version, const std::string& json, const std::string& atlas,
                        const std::vector<PayloadTexture>& textures);
// Enters a skeletal sprite read from the payload (which the sprite decodes in place and the caller
// keeps while it lives) in the sprite table, with a frame count no image index reaches and
// collision checking precise or not; returns its index.
int AddSkeletalSprite(datafile::Bytes& payload, bool precise = false);
