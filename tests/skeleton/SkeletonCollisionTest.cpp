// Skeleton collisions: the collision box from the bounding polygons, the shape tests (crossing,
// not containment), a sprite frame's mask through its placement, a bounding box hidden by the
// animation, the slot hit test's order and edges,
// and non-finite or huge poses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "data/DS_List.h"
#include "skeleton/Bone.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/SkeletalSpriteSupport.h"

namespace {

class SkeletonCollisions : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVesk = g_isVesk;
    g_isVesk = false;
    payload = Payload(2, SkeletonJson(), SkeletonAtlas({"p.png"}), {});
    sprite.reset(CSkeletonSprite::FromPayload(payload.data(), payload.size()));
    ASSERT_TRUE(sprite->HasData()) << sprite->LoadError();
    skeleton = std::make_unique<CSkeletonInstance>(sprite.get());
  }
  void TearDown() override {
    skeleton.reset();
    sprite.reset();
    g_isVesk = savedVesk;
  }

  // The slot names the hit test lists at a point, the skeleton at (100, 100).
  std::vector<std::string> SlotsAt(float px, float py, float xscale = 1) {
    CDS_List list;
    sprite->GetSlotsAtWorldPos(nullptr, nullptr, nullptr, 0, 100, 100, xscale, 1, 0, px, py, &list);
    std::vector<std::string> names;
    for (int i = 0; i < list.Size(); ++i) names.push_back(QZGetString(list.GetValue(i), 0));
    return names;
  }

  datafile::Bytes payload;
  std::unique_ptr<CSkeletonSprite> sprite;
  std::unique_ptr<CSkeletonInstance> skeleton;
  bool savedVesk = false;
};

TEST_F(SkeletonCollisions, TheBoxRoundsThePolygonsBox) {
  // The bounding box spans 5 either side of the root.
  struct Case {
    float x;
    float left, right;
  };
  for (const Case& c : {Case{15.4f, 10, 20}, Case{15.6f, 11, 21}}) {
    tagQZRECT box{};
    ASSERT_TRUE(skeleton->ComputeBoundingBox(&box, 0, c.x, 50, 1, 1, 0));
    EXPECT_EQ(box.left, c.left) << c.x;
    EXPECT_EQ(box.right, c.right) << c.x;
    EXPECT_EQ(box.top, 45);
    EXPECT_EQ(box.bottom, 55);
  }
}

TEST_F(SkeletonCollisions, ShapesCollideByCrossingThePolygons) {
  const float f = 0, x = 100, y = 100;
  EXPECT_TRUE(skeleton->PointCollision(f, x, y, 1, 1, 0, 103, 97));
  EXPECT_FALSE(skeleton->PointCollision(f, x, y, 1, 1, 0, 106, 100));
  // A rectangle inside the polygon touches no edge; one across an edge does.
  EXPECT_FALSE(skeleton->RectangleCollision(f, x, y, 1, 1, 0, 98, 98, 102, 102));
  EXPECT_TRUE(skeleton->RectangleCollision(f, x, y, 1, 1, 0, 98, 98, 108, 102));
  EXPECT_TRUE(skeleton->LineCollision(f, x, y, 1, 1, 0, 90, 100, 110, 100));
  EXPECT_FALSE(skeleton->LineCollision(f, x, y, 1, 1, 0, 90, 90, 110, 90));
  tagQZRECT ellipse{96, 96, 120, 104};
  EXPECT_TRUE(skeleton->EllipseCollision(f, x, y, 1, 1, 0, &ellipse));
  ellipse = tagQZRECT{106, 96, 120, 104};
  EXPECT_FALSE(skeleton->EllipseCollision(f, x, y, 1, 1, 0, &ellipse));
  ellipse = tagQZRECT{96, 96, 120, 104};
  EXPECT_TRUE(skeleton->EllipseCollision(f, x, y, 2, 1, 30, &ellipse));

  // Two skeletons: one three times the other's size around the same point only contains it.
  CSkeletonInstance other(sprite.get());
  EXPECT_FALSE(skeleton->SkeletonCollision(f, x, y, 3, 3, 0, &other, f, x, y, 1, 1, 0));
  EXPECT_TRUE(skeleton->SkeletonCollision(f, x, y, 3, 3, 0, &other, f, x + 15, y, 1, 1, 0));
}

TEST_F(SkeletonCollisions, AHiddenBoundingBoxLeavesNoBoxAndNoHits) {
  ASSERT_TRUE(skeleton->SelectAnimation("hide") == false);
  tagQZRECT box{1, 2, 3, 4};
  EXPECT_FALSE(skeleton->ComputeBoundingBox(&box, 0, 100, 100, 1, 1, 0));
  EXPECT_EQ(box.left, 1);
  EXPECT_FALSE(skeleton->PointCollision(0, 100, 100, 1, 1, 0, 100, 100));
  EXPECT_FALSE(skeleton->RectangleCollision(0, 100, 100, 1, 1, 0, 90, 90, 110, 110));
  EXPECT_EQ(skeleton->GetNumBoundingBoxAttachments(), 0);
  const char* name = nullptr;
  int count = -1;
  EXPECT_FALSE(skeleton->GetBoundingBoxAttachment(0, &name, &count, nullptr));
}

TEST_F(SkeletonCollisions, AnInstanceTestedBeforeAnyDrawingHasTheDrawnOrientation) {
  // A bounding box above the root, 10 high: drawn with y growing downwards it covers 90..100 of a
  // skeleton at y 100, and so must its collision box, even when nothing has been drawn yet.
  const char* json = R"({"bones": [{"name": "root"}], "slots": [{"name": "box", "bone": "root", "attachment": "box"}],
    "skins": [{"name": "default", "attachments": {"box": {"box": {"type": "boundingbox", "vertexCount": 4,
      "vertices": [-5, 0, 5, 0, 5, 10, -5, 10]}}}}]})";
  datafile::Bytes above = Payload(2, json, SkeletonAtlas({"p.png"}), {});
  std::unique_ptr<CSkeletonSprite> boxSprite(CSkeletonSprite::FromPayload(above.data(), above.size()));
  ASSERT_TRUE(boxSprite->HasData()) << boxSprite->LoadError();
  spBone_setYDown(0);
  CSkeletonInstance fresh(boxSprite.get());
  tagQZRECT box{};
  ASSERT_TRUE(fresh.ComputeBoundingBox(&box, 0, 100, 100, 1, 1, 0));
  EXPECT_EQ(box.top, 90);
  EXPECT_EQ(box.bottom, 100);
  EXPECT_TRUE(fresh.PointCollision(0, 100, 100, 1, 1, 0, 100, 95));
}

TEST_F(SkeletonCollisions, BoundingBoxAttachmentsAreListed) {
  skeleton->SetAnimationTransform(0, 100, 100, 1, 1, 0, nullptr, nullptr);
  ASSERT_EQ(skeleton->GetNumBoundingBoxAttachments(), 1);
  EXPECT_FALSE(skeleton->GetBoundingBoxAttachment(-1, nullptr, nullptr, nullptr));
  const char* name = nullptr;
  int count = 0;
  ASSERT_TRUE(skeleton->GetBoundingBoxAttachment(0, &name, &count, nullptr));
  EXPECT_STREQ(name, "hit");
  ASSERT_EQ(count, 4);
  float points[8];
  ASSERT_TRUE(skeleton->GetBoundingBoxAttachment(0, nullptr, nullptr, points));
  EXPECT_FLOAT_EQ(std::fabs(points[0] - 100), 5);
  float minX, minY, maxX, maxY;
  ASSERT_TRUE(skeleton->GetBoundingBox(minX, minY, maxX, maxY));
  EXPECT_FLOAT_EQ(minX, 95);
  EXPECT_FLOAT_EQ(maxY, 105);
}

TEST_F(SkeletonCollisions, TheSlotHitTestListsTheTopmostFirstAndMissesEdges) {
  // "hit" (drawn after "back") covers 95..105, the region "back" 96..104.
  EXPECT_EQ(SlotsAt(100, 100), (std::vector<std::string>{"hit", "back"}));
  EXPECT_EQ(SlotsAt(104, 100), (std::vector<std::string>{"hit"}));
  EXPECT_TRUE(SlotsAt(105, 100).empty());
  // The mesh on the arm, 10 to the right, covers 110..114 by 96..100 (y grows downwards).
  EXPECT_EQ(SlotsAt(113, 99), (std::vector<std::string>{"front"}));
  EXPECT_TRUE(SlotsAt(113, 101).empty());
  // Its centre lies on its triangles' shared edges: no triangle holds it.
  EXPECT_TRUE(SlotsAt(112, 98).empty());
  // Mirrored, a region's corners (and the polygon's) turn the other way round: never hit.
  EXPECT_TRUE(SlotsAt(100, 100, -1).empty());
}

TEST_F(SkeletonCollisions, ASpriteFrameCollidesWhereItsMaskMeetsThePolygons) {
  // A 4 x 4 sprite of two packed masks (rows of one byte, the leftmost pixel in the top bit):
  // mask 0 sets only pixel (3, 3), mask 1 only pixel (0, 0). The skeleton's polygon covers
  // 95..105 on both axes at (100, 100).
  const uint8_t packed[] = {0x00, 0x00, 0x00, 0x10, 0x80, 0x00, 0x00, 0x00};
  CSprite masked;
  masked.m_numb = 2;
  masked.m_width = masked.m_height = 4;
  masked.m_pMaskBase = packed;
  masked.m_numWADMasks = 2;
  CSprite solid;  // no masks: the whole frame rectangle counts
  solid.m_numb = 1;
  solid.m_width = solid.m_height = 4;
  struct Case {
    const char* what;
    CSprite* sprite;
    int frame;
    float x, y, xscale, angle;
    tagQZRECT box;
    bool hit;
  };
  const Case cases[] = {
      {"no masks, a corner over the polygon", &solid, 0, 104, 104, 1, 0, {104, 104, 108, 108}, true},
      {"no masks, beside the polygon", &solid, 0, 106, 104, 1, 0, {106, 104, 110, 108}, false},
      {"mask 0: its pixel lands outside", &masked, 0, 104, 104, 1, 0, {104, 104, 108, 108}, false},
      {"mask 1: its pixel lands inside", &masked, 1, 104, 104, 1, 0, {104, 104, 108, 108}, true},
      {"frame -1 wraps to mask 1", &masked, -1, 104, 104, 1, 0, {104, 104, 108, 108}, true},
      {"frame 2 wraps to mask 0", &masked, 2, 104, 104, 1, 0, {104, 104, 108, 108}, false},
      {"turned half round, mask 0's pixel comes up-left", &masked, 0, 104.5f, 104.5f, 1, 180, {100, 100, 105, 105}, true},
      {"unturned over the same box", &masked, 0, 104.5f, 104.5f, 1, 0, {100, 100, 105, 105}, false},
      {"at scale 1 mask 0's pixel sits at (93, 93)", &masked, 0, 90, 90, 1, 0, {90, 90, 94, 94}, false},
      {"at scale 2 it spans 96..97", &masked, 0, 90, 90, 2, 0, {90, 90, 98, 98}, true},
  };
  for (const Case& c : cases) {
    tagQZRECT box = c.box;
    EXPECT_EQ(skeleton->SpriteCollision(0, 100, 100, 1, 1, 0, c.sprite, &box, c.frame, c.x, c.y, c.xscale, c.xscale,
                                        c.angle),
              c.hit)
        << c.what;
  }
  EXPECT_TRUE(masked.m_maskCreated) << "the packed masks were unpacked for the test";
  tagQZRECT box{104, 104, 108, 108};
  EXPECT_FALSE(skeleton->SpriteCollision(0, 100, 100, 1, 1, 0, nullptr, &box, 0, 104, 104, 1, 1, 0));
  // Posed at another frame, so the new animation applies.
  ASSERT_FALSE(skeleton->SelectAnimation("hide"));
  EXPECT_FALSE(skeleton->SpriteCollision(1, 100, 100, 1, 1, 0, &solid, &box, 0, 104, 104, 1, 1, 0))
      << "no polygons in the frame";
}

TEST_F(SkeletonCollisions, NonFiniteAndHugePosesAnswerWithoutFault) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  tagQZRECT box{};
  CSprite bitmap;
  bitmap.m_numb = 1;
  bitmap.m_width = bitmap.m_height = 4;
  tagQZRECT spriteBox{-1e30f, -1e30f, 1e30f, 1e30f};
  for (float v : {nan, inf, 3e38f, -3e38f}) {
    SCOPED_TRACE(v);
    skeleton->ComputeBoundingBox(&box, 0, v, v, 1, 1, 0);
    skeleton->PointCollision(0, v, 0, v, 1, v, 0, 0);
    skeleton->RectangleCollision(0, 0, 0, 1, v, 0, v, 0, 1, 1);
    tagQZRECT ellipse{v, 0, 1e9f, 1e9f};
    skeleton->EllipseCollision(0, v, 0, 1, 1, 0, &ellipse);
    skeleton->SpriteCollision(0, 0, 0, 1, 1, 0, &bitmap, &spriteBox, 0, v, 0, 1, 1, 0);
  }
  // A pose far out still gives a box that holds its polygons.
  ASSERT_TRUE(skeleton->ComputeBoundingBox(&box, 0, 1e9f, 0, 1, 1, 0));
  EXPECT_GE(box.right, box.left);
}

}  // namespace
