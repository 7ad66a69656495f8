// The skeletal library's tests: a fixture that routes the library's allocation hooks through the C
// library with a tally of live blocks, so that every test fails on a block it leaks (and, under
// AddressSanitizer, on any read outside one), and small helpers to read inline texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct spAtlas;
struct spSkeletonData;
struct spSkeletonJson;

class SkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An atlas over the text (no page textures: the library's hooks stand alone).
  spAtlas* Atlas(const std::string& text);
  // Reads json over the fixture's atlas ("fixture.png" with regions "head", "body" and "arm" on a
  // 100x100 page); null with Error() set on failure. Freed with the fixture.
  spSkeletonData* Read(const std::string& json, float scale = 1);
  std::string Error() const;

 private:
  spAtlas* atlas_ = nullptr;
  spSkeletonJson* json_ = nullptr;
  spSkeletonData* data_ = nullptr;
};

// Live blocks of the library right now.
int SkeletonLiveBlocks();
