// Bones and the skeleton pose: the root rule in every mode, inheritance modes, the update order
// with constraints and skins, and attachment changes by name.
#include <cmath>

#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/IkConstraint.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Slot.h"
#include "skeleton/TransformConstraint.h"

namespace {

// Holds at most one skeleton at a time. Pose disposes the skeleton it replaces. TearDown disposes
// the last one and sets the global y-down flag back to 0, because RootsTakeTheRootRuleInEveryMode
// turns it on and later tests would otherwise see flipped roots.
class PoseTest : public SkeletonTest {
 protected:
  void TearDown() override {
    if (skeleton) spSkeleton_dispose(skeleton);
    spBone_setYDown(0);
    SkeletonTest::TearDown();
  }
  // Reads the JSON through Read. On failure it marks the test failed with Error()'s text and
  // returns nullptr, leaving any earlier skeleton in place.
  spSkeleton* Pose(const std::string& json) {
    spSkeletonData* data = Read(json);
    EXPECT_NE(data, nullptr) << Error();
    if (!data) return nullptr;
    if (skeleton) spSkeleton_dispose(skeleton);
    skeleton = spSkeleton_create(data);
    return skeleton;
  }
  spSkeleton* skeleton = nullptr;
};

// Converts degrees to radians using pi/180 as a float, so Deg(30) is about 0.5236.
float Deg(float d) { return d * 0.0174532924f; }

}  // namespace

TEST_F(PoseTest, RootsTakeTheRootRuleInEveryMode) {
  for (const char* mode : {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"}) {
    // The mode name is spliced into the bone's "transform" value, so each pass builds a one-bone
    // skeleton that differs only in its mode.
    spSkeleton* s = Pose(std::string(R"({"bones": [{"name": "r", "x": 4, "y": 5, "rotation": 30, "scaleX": 2,
                                          "scaleY": 3, "shearY": 10, "transform": ")") + mode + "\"}]}");
    ASSERT_NE(s, nullptr);
    s->scaleX = 2;
    s->scaleY = 0.5f;
    s->x = 100;
    spSkeleton_updateWorldTransform(s);
    const spBone* r = s->root;
    // Every mode must give the same root: the local values times the skeleton's scale. For a, cos
    // 30° × 2 × 2 ≈ 3.464. For b and d the angle is rotation + 90 + shearY = 130°, so b = cos 130°
    // × 3 × 2 ≈ −3.857. For c the y scale of 0.5 gives sin 30° × 2 × 0.5 = 0.5. worldX = 4 × 2 +
    // 100 = 108.
    EXPECT_NEAR(r->a, cosf(Deg(30)) * 2 * 2, 1e-4) << mode;
    EXPECT_NEAR(r->b, cosf(Deg(130)) * 3 * 2, 1e-4) << mode;
    EXPECT_NEAR(r->c, sinf(Deg(30)) * 2 * 0.5f, 1e-4) << mode;
    EXPECT_NEAR(r->d, sinf(Deg(130)) * 3 * 0.5f, 1e-4) << mode;
    EXPECT_NEAR(r->worldX, 4 * 2 + 100, 1e-4) << mode;
  }
  // With y pointing down, the root's y axis flips after scaling: d = −(3 × 2) = −6 and worldY =
  // −(5 × 2) + 1 = −9. The skeleton's own y is added without the flip.
  spBone_setYDown(1);
  spSkeleton* s = Pose(R"({"bones": [{"name": "r", "y": 5, "scaleY": 3}]})");
  s->scaleY = 2;
  s->y = 1;
  spSkeleton_updateWorldTransform(s);
  EXPECT_NEAR(s->root->d, -3 * 2, 1e-4);
  EXPECT_NEAR(s->root->worldY, -5 * 2 + 1, 1e-4);
}

TEST_F(PoseTest, ChildrenInheritByMode) {
  const char* json = R"({"bones": [
    {"name": "p", "scaleX": 2, "scaleY": 2, "rotation": 90},
    {"name": "normal", "parent": "p", "x": 1},
    {"name": "noScale", "parent": "p", "transform": "noScale"},
    {"name": "noScaleOrReflection", "parent": "p", "transform": "noScaleOrReflection"},
    {"name": "only", "parent": "p", "transform": "onlyTranslation", "x": 1},
    {"name": "flat", "scaleX": 0},
    {"name": "noRot", "parent": "flat", "transform": "noRotationOrReflection", "rotation": 10}
  ]})";
  spSkeleton* s = Pose(json);
  spSkeleton_updateWorldTransform(s);
  EXPECT_NEAR(spBone_getWorldScaleX(spSkeleton_findBone(s, "normal")), 2, 1e-4);
  EXPECT_NEAR(spBone_getWorldScaleX(spSkeleton_findBone(s, "noScale")), 1, 1e-4);
  EXPECT_NEAR(spBone_getWorldScaleX(spSkeleton_findBone(s, "noScaleOrReflection")), 1, 1e-4);
  EXPECT_NEAR(spBone_getWorldRotationX(spSkeleton_findBone(s, "noScale")), 90, 1e-3);  // turns with the parent
  // The child's x of 1 goes through the parent's 90° turn and its scale of 2, which lands it at
  // worldY 2.
  const spBone* only = spSkeleton_findBone(s, "only");
  EXPECT_NEAR(only->a, 1, 1e-4);  // neither turned nor scaled
  EXPECT_NEAR(only->worldY, 2, 1e-4);  // but placed by the parent

  // A parent with no x axis (pa = pc = 0): the angle comes from its y axis, 90 - atan2(pd, pb).
  const spBone* noRot = spSkeleton_findBone(s, "noRot");
  const spBone* flat = spSkeleton_findBone(s, "flat");
  // "flat" is a root with rotation 0 and scaleY 1, so b ≈ 0 and d = 1, which gives prx = 90 − 90 =
  // 0. la and lc are then cos 10° and sin 10°, so the expected c is about 0.1736 and the expected
  // a about 0.
  float prx = 90 - atan2f(flat->d, flat->b) * 57.2957764f;
  float la = cosf(Deg(10 - prx)), lc = sinf(Deg(10 - prx));
  EXPECT_NEAR(noRot->a, 0 * la - flat->b * lc, 1e-4);
  EXPECT_NEAR(noRot->c, 0 * la + flat->d * lc, 1e-4);
}

TEST_F(PoseTest, UpdateOrderConstraintsAndSkins) {
  const char* json = R"({
    "bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10},
              {"name": "t", "parent": "root", "y": 10}, {"name": "gated", "parent": "root", "skin": true}],
    "slots": [{"name": "s", "bone": "a", "attachment": "head"}],
    "ik": [{"name": "k", "order": 0, "bones": ["a"], "target": "t"},
           {"name": "g", "order": 2, "bones": ["a"], "target": "gated"}],
    "transform": [{"name": "x", "order": 0, "bones": ["a"], "target": "t"},
                  {"name": "y", "order": 1, "bones": ["a"], "target": "t", "skin": true}],
    "skins": [{"name": "default", "attachments": {"s": {"head": {}}}},
              {"name": "plain"},
              {"name": "full", "bones": ["gated"], "transform": ["y"], "ik": ["g"]}]
  })";
  spSkeleton* s = Pose(json);
  // Scans the update cache in order, comparing each entry's object pointer, so it works for bones
  // and constraints alike.
  auto inCache = [&](void* object) {
    for (int i = 0; i < s->updateCacheCount; i++)
      if (s->updateCache[i].object == object) return true;
    return false;
  };
  spIkConstraint* k = spSkeleton_findIkConstraint(s, "k");
  spIkConstraint* g = spSkeleton_findIkConstraint(s, "g");
  EXPECT_TRUE(inCache(k));
  EXPECT_FALSE(inCache(spSkeleton_findTransformConstraint(s, "x")));  // same order as k: never updated
  EXPECT_FALSE(inCache(spSkeleton_findTransformConstraint(s, "y")));  // skin-required, no skin
  EXPECT_FALSE(spSkeleton_findBone(s, "gated")->active);
  EXPECT_FALSE(g->active);  // its target is inactive
  EXPECT_FALSE(inCache(spSkeleton_findBone(s, "gated")));

  ASSERT_EQ(spSkeleton_setSkinByName(s, "plain"), 1);
  // Keeps the cache pointer so the next call can show that setting the skin already in use does
  // not rebuild the cache.
  _spUpdate* cache = s->updateCache;
  spSkeleton_setSkinByName(s, "plain");
  EXPECT_EQ(s->updateCache, cache);  // the same skin again keeps the cache
  EXPECT_EQ(spSkeleton_setSkinByName(s, "nope"), 0);
  // "full" lists the gated bone, "y" and "g", so all three become active and "y" enters the cache.
  ASSERT_EQ(spSkeleton_setSkinByName(s, "full"), 1);
  EXPECT_TRUE(spSkeleton_findBone(s, "gated")->active);
  EXPECT_TRUE(inCache(spSkeleton_findTransformConstraint(s, "y")));
  EXPECT_TRUE(g->active);

  // An unknown slot or attachment name returns 0 and leaves the slot's attachment as it was. A
  // null name clears the attachment and returns 1.
  EXPECT_EQ(spSkeleton_setAttachment(s, "missing", "head"), 0);
  EXPECT_EQ(spSkeleton_setAttachment(s, "s", "missing"), 0);
  EXPECT_NE(s->slots[0]->attachment, nullptr);
  EXPECT_EQ(spSkeleton_setAttachment(s, "s", nullptr), 1);
  EXPECT_EQ(s->slots[0]->attachment, nullptr);
  EXPECT_EQ(spSkeleton_setAttachment(s, "s", "head"), 1);  // from the default skin
  EXPECT_NE(s->slots[0]->attachment, nullptr);
}

TEST_F(PoseTest, RootlessSkeletonsAreLeftAlone) {
  spSkeleton* s = Pose(R"({"bones": []})");
  // A zeroed bone with a and d set to 1 gives an identity parent matrix. With no root, both update
  // calls must return without using it.
  spBone parent{};
  parent.a = parent.d = 1;
  spSkeleton_updateWorldTransformWith(s, &parent);
  spSkeleton_updateWorldTransform(s);
  EXPECT_EQ(s->root, nullptr);
}
