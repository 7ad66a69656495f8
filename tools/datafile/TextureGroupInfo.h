// The texture-group chunk ("TGIN"): for each texture group, the texture pages, sprites, skeletal
// sprites, fonts and tilesets that belong to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct TextureGroup {
  std::string name;
  std::vector<int32_t> pages;  // page numbers of the texture chunk
  std::vector<int32_t> sprites;
  std::vector<int32_t> skeletonSprites;
  std::vector<int32_t> fonts;
  std::vector<int32_t> tilesets;
};

// Writes "TGIN": i32 version, u32 count, count group references; a group is six references (name
// and five lists), each list a u32 count and that many i32 ids.
void WriteTextureGroupInfo(Writer& w, const std::vector<TextureGroup>& groups, int32_t version = 1);

}  // namespace datafile
