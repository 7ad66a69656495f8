// Attachment geometry: region corners, world vertices (stride, weights, deform, a start past the
// first vertices), points, and counted references.
#include <vector>

#include "skeleton/Bone.h"
#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/PointAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/extension.h"

namespace {

using AttachmentTest = SkeletonTest;

// Three bones posed apart (turned, scaled, moved) and boxes on the first slot: "plain" with three
// unweighted vertices, "weighted" with three vertices of one, two and one influences.
const char kBoxes[] = R"({
  "bones": [
    {"name": "root", "x": 3, "y": -2},
    {"name": "a", "parent": "root", "x": 10, "rotation": 30, "scaleX": 2},
    {"name": "b", "parent": "a", "x": 5, "y": 4, "rotation": -70, "scaleY": 0.5}
  ],
  "slots": [{"name": "s", "bone": "a"}],
  "skins": [{"name": "default", "attachments": {"s": {
    "plain": {"type": "boundingbox", "vertexCount": 3, "vertices": [1, 2, 3, 4, 5, 6]},
    "weighted": {"type": "boundingbox", "vertexCount": 3, "vertices": [
      1, 0, 1, 2, 1,
      2, 1, 3, 4, 0.25, 2, 5, 6, 0.75,
      1, 2, 7, 8, 1]}
  }}}]
})";

}  // namespace

TEST_F(AttachmentTest, RegionCornersTurnWithTheRotation) {
  spRegionAttachment* region = spRegionAttachment_create("r");
  region->width = 100;
  region->height = 50;
  region->rotation = 90;
  region->regionWidth = region->regionOriginalWidth = 100;
  region->regionHeight = region->regionOriginalHeight = 50;
  spRegionAttachment_updateOffset(region);
  const float expected[8] = {25, -50, -25, -50, -25, 50, 25, 50};  // BL, UL, UR, BR
  for (int i = 0; i < 8; i++) EXPECT_NEAR(region->offset[i], expected[i], 1e-4) << i;

  // World vertices come out BR, BL, UL, UR through the bone's matrix.
  spBone bone{};
  // The braces zeroed every field, so b and c are 0 and world points map as x' = 2x + 1 and y' = y
  // + 2.
  bone.a = 2;
  bone.d = 1;
  bone.worldX = 1;
  bone.worldY = 2;
  float out[8];
  // Offset 0 and stride 2 pack the four corners back to back, starting with BR: offset (25, 50)
  // lands at (51, 52), then BL (25, -50) lands at (51, -48).
  spRegionAttachment_computeWorldVertices(region, &bone, out, 0, 2);
  EXPECT_NEAR(out[0], 2 * 25 + 1, 1e-4);
  EXPECT_NEAR(out[1], 50 + 2, 1e-4);
  EXPECT_NEAR(out[2], 2 * 25 + 1, 1e-4);
  EXPECT_NEAR(out[3], -50 + 2, 1e-4);
  // The region is released through its base attachment.
  spAttachment_dispose(&region->super);
}

// The weighted box packs each vertex as an influence count and then bone index, x, y and weight
// per influence. Vertex 0 is root at (1, 2). Vertex 1 is a at (3, 4) with weight 0.25 and b at (5,
// 6) with weight 0.75. Vertex 2 is b at (7, 8).
TEST_F(AttachmentTest, WorldVerticesKeepStrideStartAndDeform) {
  spSkeletonData* data = Read(kBoxes);
  ASSERT_NE(data, nullptr) << Error();
  spSkeleton* skeleton = spSkeleton_create(data);
  spSkeleton_updateWorldTransform(skeleton);
  spSlot* slot = skeleton->slots[0];
  spBone* a = skeleton->bones[1];
  auto* plain = (spVertexAttachment*)spSkin_getAttachment(data->defaultSkin, 0, "plain");
  auto* weighted = (spVertexAttachment*)spSkin_getAttachment(data->defaultSkin, 0, "weighted");

  // The -7 sentinel lets the loop below prove that floats 2 to 4 of each stride-5 slot are left
  // untouched.
  std::vector<float> out(15, -7.0f);
  // Six floats, three x,y pairs, are written at out[0], out[5] and out[10], with the y after each.
  spVertexAttachment_computeWorldVertices(plain, slot, 0, 6, out.data(), 0, 5);
  for (int i = 0; i < 15; i++) {
    // For example, i = 7 gives vertex 1 and part 2, a gap float that must still read -7.
    int vertex = i / 5, part = i % 5;
    if (part > 1) {
      EXPECT_EQ(out[i], -7.0f) << "float " << i << " between strides was written";
      continue;
    }
    float x = plain->vertices[vertex * 2], y = plain->vertices[vertex * 2 + 1];
    // Plain vertices carry no weights, so each goes through the matrix of the slot's bone "a"
    // alone.
    float expected = part == 0 ? a->a * x + a->b * y + a->worldX : a->c * x + a->d * y + a->worldY;
    EXPECT_NEAR(out[i], expected, 1e-4) << "float " << i;
  }

  float full[6], tail[2];
  spVertexAttachment_computeWorldVertices(weighted, slot, 0, 6, full, 0, 2);
  // Start 4 skips the first two pairs. For the weighted data this must also skip those vertices'
  // influences, which the match with full[4..5] checks.
  spVertexAttachment_computeWorldVertices(weighted, slot, 4, 2, tail, 0, 2);
  EXPECT_FLOAT_EQ(tail[0], full[4]);
  EXPECT_FLOAT_EQ(tail[1], full[5]);
  spBone* b = skeleton->bones[2];
  EXPECT_NEAR(full[4], b->a * 7 + b->b * 8 + b->worldX, 1e-4);
  spBone* root = skeleton->bones[0];
  // Vertex 1 blends its two influences: each bone transforms its own local point, and the results
  // are summed by weight.
  float midX = 0.25f * (a->a * 3 + a->b * 4 + a->worldX) + 0.75f * (b->a * 5 + b->b * 6 + b->worldX);
  EXPECT_NEAR(full[2], midX, 1e-4);
  EXPECT_NEAR(full[0], root->a * 1 + root->b * 2 + root->worldX, 1e-4);

  // Deform values offset each influence; the tail starts at the pair after the skipped ones.
  slot->attachment = &weighted->super;
  // Eight deform floats give one dx,dy pair per influence: 1 + 2 + 1 = 4 influences.
  slot->deform = SP_CALLOC(float, 8);
  slot->deformCapacity = slot->deformCount = 8;
  slot->deform[6] = 1;  // the last influence's dx
  spVertexAttachment_computeWorldVertices(weighted, slot, 4, 2, tail, 0, 2);
  // The dx of 1 moves b's local x from 7 to 8 before the bone transform.
  EXPECT_NEAR(tail[0], b->a * 8 + b->b * 8 + b->worldX, 1e-4);
  // Unweighted vertices take the deform values as absolute positions.
  slot->deform[0] = 100;
  slot->deform[1] = 0;
  spVertexAttachment_computeWorldVertices(plain, slot, 0, 2, tail, 0, 2);
  // Deform (100, 0) replaces plain vertex 0, so x = a->a * 100 + a->b * 0 + worldX.
  EXPECT_NEAR(tail[0], a->a * 100 + a->worldX, 1e-4);
  spSkeleton_dispose(skeleton);
}

// On an identity bone at (5, 5), the local point (10, 0) lands at (15, 5), and the local 90
// degrees stays 90.
TEST_F(AttachmentTest, PointOnAnIdentityBone) {
  spPointAttachment* point = spPointAttachment_create("p");
  point->x = 10;
  point->rotation = 90;
  spBone bone{};
  bone.a = bone.d = 1;
  bone.worldX = bone.worldY = 5;
  float x, y;
  spPointAttachment_computeWorldPosition(point, &bone, &x, &y);
  EXPECT_FLOAT_EQ(x, 15);
  EXPECT_FLOAT_EQ(y, 5);
  EXPECT_NEAR(spPointAttachment_computeWorldRotation(point, &bone), 90, 1e-4);
  spAttachment_dispose(&point->super);
}

TEST_F(AttachmentTest, HeldTwiceSurvivesOneDispose) {
  spBoundingBoxAttachment* box = spBoundingBoxAttachment_create("b");
  box->color = {1, 1, 1, 1};
  spSkin* one = spSkin_create("one");
  spSkin* two = spSkin_create("two");
  // Both skins hold the same box, so disposing the first must only drop one reference, leaving
  // refCount at 1.
  spSkin_setAttachment(one, 0, "b", &box->super.super);
  spSkin_setAttachment(two, 0, "b", &box->super.super);
  spSkin_dispose(one);
  EXPECT_EQ(box->super.super.refCount, 1);
  auto* copy = (spBoundingBoxAttachment*)spAttachment_copy(&box->super.super);
  EXPECT_EQ(copy->color.a, 0);  // colour is not copied
  EXPECT_NE(copy->super.id, box->super.id);
  // The copy gets a new id, and its deformAttachment points at itself rather than at the source
  // box.
  EXPECT_EQ(copy->super.deformAttachment, &copy->super);
  spAttachment_dispose(&copy->super.super);
  // This releases the last reference to the original box.
  spSkin_dispose(two);
}
