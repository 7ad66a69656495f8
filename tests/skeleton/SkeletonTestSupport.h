// The skeletal library's tests: a fixture that routes the library's allocation hooks through the C
// library with a tally of live blocks, so that every test fails on a block it leaks (and, under
// AddressSanitizer, on any read outside one), and small helpers to read inline texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct spAtlas;
struct spSkeleton;
struct spSkeletonData;
struct spSkeletonJson;
struct spAnimationState;
struct spAnimationStateData;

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

// A skeleton with animations: bones "root" and "b" (child of root, setup rotation 10, x 1); slots
// "s0" (root, attachment "head", a dark colour, also "body"), "s1" (b, the unweighted mesh "mesh"),
// "s2" (b, the mesh "other"), "s3" (b, no attachment); an IK, a transform and a path constraint
// "k", "t", "p"; events "e" (3, 1.5, "dflt") and "a" (with audio). Load reads it with the given
// "animations" section and poses a skeleton; the state, when made, goes with the fixture, and so
// does the shared empty animation.
class AnimationTest : public SkeletonTest {
 protected:
  void TearDown() override;
  spSkeleton* Load(const std::string& animations, float scale = 1);
  // Load's text with the given "animations" section.
  static std::string Json(const std::string& animations);
  // A state over the loaded data (mix default 0).
  spAnimationState* State();
  spSkeleton* skeleton = nullptr;
  spAnimationStateData* stateData = nullptr;
  spAnimationState* state = nullptr;
};

// Live blocks of the library right now.
int SkeletonLiveBlocks();
