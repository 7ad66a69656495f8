// IK, transform and path constraints posing bones, with values worked from their formulas.
#include <cmath>
#include <string>

#include "skeleton/Bone.h"
#include "skeleton/IkConstraint.h"
#include "skeleton/PathConstraint.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/TransformConstraint.h"

namespace {

class ConstraintTest : public SkeletonTest {
 protected:
  void TearDown() override {
    if (skeleton) spSkeleton_dispose(skeleton);
    SkeletonTest::TearDown();
  }
  // Loads the JSON, replaces any earlier skeleton, applies the default skin and setup slots, and
  // computes world transforms. A failed read is reported with EXPECT and returns nullptr.
  spSkeleton* Pose(const std::string& json) {
    spSkeletonData* data = Read(json);
    EXPECT_NE(data, nullptr) << Error();
    if (skeleton) spSkeleton_dispose(skeleton);
    skeleton = data ? spSkeleton_create(data) : nullptr;
    if (skeleton) {
      spSkeleton_setSkinByName(skeleton, "default");
      spSkeleton_setSlotsToSetupPose(skeleton);
      spSkeleton_updateWorldTransform(skeleton);
    }
    return skeleton;
  }
  spBone* Bone(const char* name) { return spSkeleton_findBone(skeleton, name); }
  spSkeleton* skeleton = nullptr;
};

// A root, a chain of bones from the origin along x, and a target bone at (tx, ty).
std::string Chain(float tx, float ty, const std::string& ik, float length1 = 10, float length2 = -1) {
  // Bone "a" starts at the origin along x. Bone "b" is added at a's tip only when length2 >= 0, so
  // the default -1 gives a one-bone chain.
  std::string bones = R"({"name": "root"}, {"name": "a", "parent": "root", "length": )" + std::to_string(length1) + "}";
  if (length2 >= 0)
    bones += R"(, {"name": "b", "parent": "a", "x": )" + std::to_string(length1) + R"(, "length": )" +
             std::to_string(length2) + "}";
  bones += R"(, {"name": "t", "parent": "root", "x": )" + std::to_string(tx) + R"(, "y": )" + std::to_string(ty) + "}";
  // The IK constraint is always named "k" and targets "t"; the caller supplies the bones and
  // flags.
  return R"({"bones": [)" + bones + R"(], "ik": [{"name": "k", "target": "t", )" + ik + "}]}";
}

}  // namespace

TEST_F(ConstraintTest, OneBoneIk) {
  // With the target at (0, 10), the full solve is 90 degrees; a mix of 0.5 stops halfway, at 45.
  Pose(Chain(0, 10, R"("bones": ["a"], "mix": 0.5)"));
  EXPECT_NEAR(spBone_getWorldRotationX(Bone("a")), 45, 1e-3);

  struct Case {
    float tx, length;
    const char* flags;
    float scaleX;
  } cases[] = {
      {20, 10, R"("stretch": true)", 2},
      {5, 10, R"("compress": true)", 0.5f},
      {5, 10, R"("stretch": true)", 1},  // stretch never shrinks
      {20, 0, R"("stretch": true)", 1},  // a bone of length 0 never stretches
  };
  // Stretch toward 20 with length 10 gives scale 20 / 10 = 2, and compress toward 5 gives 5 / 10 =
  // 0.5.
  for (const Case& c : cases) {
    Pose(Chain(c.tx, 0, std::string(R"("bones": ["a"], )") + c.flags, c.length));
    EXPECT_NEAR(Bone("a")->appliedScaleX, c.scaleX, 1e-4) << c.flags << " length " << c.length;
  }

  // A root bone is solved in the skeleton's own frame.
  spSkeleton* s = Pose(R"({"bones": [{"name": "r", "length": 10}, {"name": "t", "y": 10}],
                           "ik": [{"name": "k", "bones": ["r"], "target": "t"}]})");
  s->x = 50;
  spSkeleton_updateWorldTransform(s);
  float dx = Bone("t")->worldX - Bone("r")->worldX, dy = Bone("t")->worldY - Bone("r")->worldY;
  // Moving the skeleton by x = 50 shifts both bones, and the angle must still follow their world
  // difference; 57.2957764 converts radians to degrees.
  EXPECT_NEAR(spBone_getWorldRotationX(Bone("r")), atan2f(dy, dx) * 57.2957764f, 1e-3);
}

TEST_F(ConstraintTest, TwoBoneIk) {
  // The reach is 10 + 10 = 20, and the target is at 30, so stretch scales the parent by 30 / 20 =
  // 1.5.
  Pose(Chain(30, 0, R"("bones": ["a", "b"], "stretch": true)", 10, 10));
  EXPECT_NEAR(Bone("a")->appliedScaleX, 1.5f, 1e-4);
  EXPECT_NEAR(Bone("b")->worldX + 10 * Bone("b")->a, 30, 1e-3);  // the tip reaches the target

  // Nearer than |l1 - l2|: the child folds back along the parent.
  Pose(Chain(2, 0, R"("bones": ["a", "b"])", 10, 5));
  EXPECT_NEAR(fabsf(Bone("b")->appliedRotation), 180, 1e-3);
  // A reachable target is reached exactly.
  Pose(Chain(12, 5, R"("bones": ["a", "b"])", 10, 10));
  EXPECT_NEAR(Bone("b")->worldX + 10 * Bone("b")->a, 12, 1e-3);
  EXPECT_NEAR(Bone("b")->worldY + 10 * Bone("b")->c, 5, 1e-3);
}

TEST_F(ConstraintTest, TransformMixes) {
  const std::string bones = R"("bones": [{"name": "root"}, {"name": "a", "parent": "root", "rotation": 10},
    {"name": "t", "parent": "root", "x": 5, "rotation": 40, "scaleX": 3, "scaleY": 2}])";
  // Only mixScaleY is 1, so "a" keeps its 10 degrees and x = 0 but takes the target's world scaleY
  // of 2.
  Pose("{" + bones + R"(, "transform": [{"name": "x", "bones": ["a"], "target": "t", "mixRotate": 0, "mixX": 0,
       "mixScaleX": 0, "mixShearY": 0, "mixScaleY": 1}]})");
  EXPECT_NEAR(spBone_getWorldRotationX(Bone("a")), 10, 1e-3);
  EXPECT_NEAR(Bone("a")->worldX, 0, 1e-4);
  EXPECT_NEAR(spBone_getWorldScaleX(Bone("a")), 1, 1e-4);
  EXPECT_NEAR(spBone_getWorldScaleY(Bone("a")), 2, 1e-4);

  // In local mode with only mixScaleX set, "a" copies the target's local scaleX of 3 and keeps its
  // rotation.
  Pose("{" + bones + R"(, "transform": [{"name": "x", "bones": ["a"], "target": "t", "local": true,
       "mixRotate": 0, "mixX": 0, "mixScaleY": 0, "mixShearY": 0, "mixScaleX": 1}]})");
  EXPECT_NEAR(Bone("a")->appliedScaleX, 3, 1e-4);
  EXPECT_NEAR(Bone("a")->appliedRotation, 10, 1e-4);

  // mixRotate is left out, and the bone ends at the target's 40 degrees, the full rotation.
  Pose("{" + bones + R"(, "transform": [{"name": "x", "bones": ["a"], "target": "t", "mixX": 0, "mixScaleX": 0,
       "mixShearY": 0}]})");
  EXPECT_NEAR(spBone_getWorldRotationX(Bone("a")), 40, 1e-3);  // absolute world: the target's direction
}

TEST_F(ConstraintTest, Paths) {
  // A straight open path from (0, 0) to (100, 0) with handles at thirds, on slot "p".
  auto path = [](const std::string& constraint, bool constantSpeed, bool closed, const char* bones = nullptr) {
    std::string b = bones ? bones : R"({"name": "a", "parent": "root", "length": 10})";
    return R"({"bones": [{"name": "root"}, )" + b + R"(], "slots": [{"name": "p", "bone": "root", "attachment": "path"}],
      "path": [{"name": "c", "target": "p", )" + constraint + R"(}],
      "skins": [{"name": "default", "attachments": {"p": {"path": {"type": "path", "vertexCount": 6,
        "constantSpeed": )" + (constantSpeed ? "true" : "false") + R"(, "closed": )" + (closed ? "true" : "false") +
           R"(, "lengths": [100, 200],
        "vertices": [-10, 0, 0, 0, 33.333336, 0, 66.66667, 0, 100, 0, 110, 0]}}}}]})";
  };
  for (bool constantSpeed : {false, true}) {
    // Fixed position -10 places the bone 10 units before the start, on the line extended.
    Pose(path(R"("bones": ["a"], "positionMode": "fixed", "position": -10)", constantSpeed, false));
    EXPECT_NEAR(Bone("a")->worldX, -10, 1e-3) << constantSpeed;
    EXPECT_NEAR(Bone("a")->worldY, 0, 1e-3);
    // Position 0.5 of the length 100 is x = 50; the tolerance allows for the handles being float
    // thirds.
    Pose(path(R"("bones": ["a"], "position": 0.5)", constantSpeed, false));
    EXPECT_NEAR(Bone("a")->worldX, 50, 0.05) << constantSpeed;
  }
  // Closed: the loop out along the line and back has length 200; a full turn is the start again.
  Pose(path(R"("bones": ["a"], "positionMode": "fixed", "position": 200)", false, true));
  EXPECT_NEAR(Bone("a")->worldX, 0, 1e-3);

  // Chain scale with fixed spacing 20: each bone of length 10 stretches to reach the next point.
  Pose(path(R"("bones": ["a", "b"], "positionMode": "fixed", "spacingMode": "fixed", "spacing": 20,
               "rotateMode": "chainScale")",
            false, false,
            R"({"name": "a", "parent": "root", "length": 10}, {"name": "b", "parent": "a", "x": 10, "length": 10})"));
  // With spacing 20, "b" sits at x = 20, and each bone of length 10 scales by 20 / 10 = 2.
  EXPECT_NEAR(spBone_getWorldScaleX(Bone("a")), 2, 1e-3);
  EXPECT_NEAR(Bone("b")->worldX, 20, 1e-3);
  EXPECT_NEAR(spBone_getWorldScaleX(Bone("b")), 2, 1e-3);
}

TEST_F(ConstraintTest, PathsThatDoNotFitLeaveTheBones) {
  // The lengths are empty or zero, and every vertex is at the origin, so "a" must keep its setup x
  // of 7.
  for (const char* lengths : {"[]", "[0, 0]"}) {
    Pose(std::string(R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 7}],
      "slots": [{"name": "p", "bone": "root", "attachment": "path"}],
      "path": [{"name": "c", "target": "p", "bones": ["a"], "position": 0.5}],
      "skins": [{"name": "default", "attachments": {"p": {"path": {"type": "path", "vertexCount": 6,
        "constantSpeed": false, "lengths": )") + lengths +
         R"(, "vertices": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}}}}]})");
    EXPECT_EQ(Bone("a")->worldX, 7) << lengths;
  }
}
