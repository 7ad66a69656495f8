// Clipping triangles by clipping attachments, the triangulator's convex pieces, and skeleton
// bounds: polygons, boxes and their queries.
#include <cmath>
#include <string>
#include <vector>

#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/ClippingAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"
#include "skeleton/SkeletonClipping.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonTestSupport.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/Triangulator.h"

namespace {

// Polygons as attachments of slot "s" on a root bone at the origin, so that world vertices are the
// setup vertices.
std::string WithPolygons(const std::string& attachments) {
  // Slot "e" exists only as a slot that is not the clip's end slot for clipEnd.
  return R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}, {"name": "e", "bone": "root"}],
            "skins": [{"name": "default", "attachments": {"s": {)" + attachments + "}}}]}";
}

// The name and type are spliced in; vertexCount is half the float count, and each float is printed
// by std::to_string with six decimals.
std::string Polygon(const char* name, const char* type, const std::vector<float>& v) {
  std::string list;
  for (float f : v) list += (list.empty() ? "" : ", ") + std::to_string(f);
  return std::string("\"") + name + R"(": {"type": ")" + type + R"(", "vertexCount": )" +
         std::to_string(v.size() / 2) + R"(, "vertices": [)" + list + "]}";
}

// Shoelace formula over n floats, with j wrapping to the first pair. For the square
// (0,0),(10,0),(10,10),(0,10) the terms are 0 + 100 + 100 + 0 = 200, giving an area of 100; fabsf
// makes the winding irrelevant.
float Area(const float* v, int n) {
  float area = 0;
  for (int i = 0; i < n; i += 2) {
    int j = (i + 2) % n;
    area += v[i] * v[j + 1] - v[j] * v[i + 1];
  }
  return fabsf(area) / 2;
}

class ClippingBoundsTest : public SkeletonTest {
 protected:
  void SetUp() override {
    SkeletonTest::SetUp();
    // Each test gets a fresh clipper; TearDown disposes it and any skeleton that Load made.
    clipper = spSkeletonClipping_create();
  }
  void TearDown() override {
    spSkeletonClipping_dispose(clipper);
    if (skeleton) spSkeleton_dispose(skeleton);
    SkeletonTest::TearDown();
  }
  // If the read fails, the ASSERT leaves only this helper, and skeleton keeps whatever it held
  // before.
  void Load(const std::string& json) {
    spSkeletonData* data = Read(json);
    ASSERT_NE(data, nullptr) << Error();
    if (skeleton) spSkeleton_dispose(skeleton);
    skeleton = spSkeleton_create(data);
    spSkeleton_updateWorldTransform(skeleton);
  }
  // Lookups are made in the default skin, in slot index 0, which is "s".
  spAttachment* Get(const char* name) { return spSkin_getAttachment(skeleton->data->defaultSkin, 0, name); }
  // Clips one triangle; returns the clipped vertex count.
  int ClipTriangle(std::vector<float> positions, std::vector<float> uvs) {
    unsigned short triangle[3] = {0, 1, 2};
    // Six position floats, the index triple 0,1,2 and a UV stride of 2 describe a single triangle;
    // the results replace the clipper's clipped arrays.
    spSkeletonClipping_clipTriangles(clipper, positions.data(), 6, triangle, 3, uvs.data(), 2);
    return clipper->clippedVertices->size / 2;
  }
  spSkeletonClipping* clipper = nullptr;
  spSkeleton* skeleton = nullptr;
};

}  // namespace

TEST_F(ClippingBoundsTest, TrianglesInsideOutsideAndAcross) {
  Load(WithPolygons(Polygon("cw", "clipping", {0, 0, 0, 10, 10, 10, 10, 0}) + ", " +
                    Polygon("ccw", "clipping", {0, 0, 10, 0, 10, 10, 0, 10}) + ", " +
                    Polygon("line", "clipping", {0, 0, 10, 10})));
  spSlot* slot = skeleton->slots[0];
  // clipStart returns the number of convex pieces. A second start while one clip is active returns
  // 0 and keeps the first attachment.
  ASSERT_GT(spSkeletonClipping_clipStart(clipper, slot, (spClippingAttachment*)Get("cw")), 0);
  EXPECT_EQ(spSkeletonClipping_clipStart(clipper, slot, (spClippingAttachment*)Get("ccw")), 0);  // no nesting
  EXPECT_EQ(clipper->clipAttachment, (spClippingAttachment*)Get("cw"));

  // A triangle wholly inside keeps its 3 vertices, and its UVs pass through unchanged.
  ASSERT_EQ(ClipTriangle({1, 1, 4, 1, 1, 4}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}), 3);
  EXPECT_EQ(clipper->clippedUVs->items[5], 0.6f);  // its own coordinates, unchanged
  EXPECT_EQ(clipper->clippedVertices->items[2], 4);
  // A triangle wholly outside yields no vertices.
  EXPECT_EQ(ClipTriangle({20, 20, 30, 20, 20, 30}, {0, 0, 0, 0, 0, 0}), 0);

  // Across the right edge: the part inside, with coordinates following the unclipped mapping u = x / 20.
  ClipTriangle({5, 2, 15, 2, 5, 8}, {0.25f, 0, 0.75f, 0, 0.25f, 0});
  // The result is copied out because the next ClipTriangle overwrites the clipper's arrays.
  std::vector<float> cw(clipper->clippedVertices->items, clipper->clippedVertices->items + clipper->clippedVertices->size);
  ASSERT_GE(cw.size(), 6u);
  for (size_t i = 0; i < cw.size(); i += 2) {
    EXPECT_LE(cw[i], 10 + 1e-4);
    // The UVs are interpolated rather than clamped: the original (15, 2) has u = 0.75, so a cut
    // point at x = 10 must get u = 0.5.
    EXPECT_NEAR(clipper->clippedUVs->items[i], cw[i] / 20, 1e-5);
  }
  spSkeletonClipping_clipEnd(clipper, skeleton->slots[1]);  // not its end slot: still clipping
  EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));
  spSkeletonClipping_clipEnd2(clipper);
  EXPECT_FALSE(spSkeletonClipping_isClipping(clipper));
  // A second clipEnd2 with no clip active is called as well.
  spSkeletonClipping_clipEnd2(clipper);

  // The counter-clockwise twin clips the same way.
  spSkeletonClipping_clipStart(clipper, slot, (spClippingAttachment*)Get("ccw"));
  ClipTriangle({5, 2, 15, 2, 5, 8}, {0.25f, 0, 0.75f, 0, 0.25f, 0});
  // Both windings must give the same area. The part of (5,2),(15,2),(5,8) with x <= 10 is the quad
  // (5,2),(10,2),(10,5),(5,8), whose area is 5 * (3 + 6) / 2 = 22.5.
  EXPECT_NEAR(Area(clipper->clippedVertices->items, clipper->clippedVertices->size), Area(cw.data(), (int)cw.size()),
              1e-4);
  spSkeletonClipping_clipEnd2(clipper);

  // Fewer than 3 vertices: no pieces, and nothing is drawn while it is active.
  EXPECT_EQ(spSkeletonClipping_clipStart(clipper, slot, (spClippingAttachment*)Get("line")), 0);
  EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));
  EXPECT_EQ(ClipTriangle({1, 1, 4, 1, 1, 4}, {0, 0, 0, 0, 0, 0}), 0);
  spSkeletonClipping_clipEnd2(clipper);
}

TEST_F(ClippingBoundsTest, ConcaveClipsSplitIntoConvexPieces) {
  // An L: a 10 x 10 square without its upper-right 5 x 5 quarter (area 75).
  Load(WithPolygons(Polygon("l", "clipping", {0, 0, 0, 10, 5, 10, 5, 5, 10, 5, 10, 0})));
  int pieces = spSkeletonClipping_clipStart(clipper, skeleton->slots[0], (spClippingAttachment*)Get("l"));
  // A concave outline cannot be one convex piece, so at least two pieces must come back.
  ASSERT_GE(pieces, 2);
  float total = 0;
  for (int p = 0; p < pieces; p++) {
    spFloatArray* piece = clipper->clippingPolygons->items[p];
    int n = piece->size - 2;  // closed: the first vertex repeats
    total += Area(piece->items, n);
    for (int i = 0; i < n; i += 2) {  // convex: every turn the same way
      const float* v = piece->items;
      int j = (i + 2) % n, k = (i + 4) % n;
      // Cross product of consecutive edges; with every value at or below zero, all turns go one
      // way.
      float cross = (v[j] - v[i]) * (v[k + 1] - v[j + 1]) - (v[j + 1] - v[i + 1]) * (v[k] - v[j]);
      EXPECT_LE(cross, 1e-4) << "piece " << p;
    }
  }
  // The expected 75 is the 100 of the full square minus the 25 of the missing quarter.
  EXPECT_NEAR(total, 75, 1e-3);  // covering the L without overlap
  // A triangle over the whole square keeps exactly the L.
  ClipTriangle({-1, -1, 30, -1, -1, 30}, {0, 0, 0, 0, 0, 0});
  float clipped = 0;
  const spUnsignedShortArray* t = clipper->clippedTriangles;
  const float* v = clipper->clippedVertices->items;
  // Each index triple names vertices whose x,y sit at index * 2 in clippedVertices.
  for (int i = 0; i < t->size; i += 3) {
    float tri[6] = {v[t->items[i] * 2], v[t->items[i] * 2 + 1], v[t->items[i + 1] * 2], v[t->items[i + 1] * 2 + 1],
                    v[t->items[i + 2] * 2], v[t->items[i + 2] * 2 + 1]};
    clipped += Area(tri, 6);
  }
  EXPECT_NEAR(clipped, 75, 1e-3);
  spSkeletonClipping_clipEnd2(clipper);
}

TEST_F(ClippingBoundsTest, DegeneratePolygonsEndTheirTriangulation) {
  spTriangulator* triangulator = spTriangulator_create();
  spFloatArray* polygon = spFloatArray_create(8);
  // Each shape has 4 vertices, so 6 indices (two triangles) are expected even for the collinear
  // and crossing ones. decompose must then return on each.
  const std::vector<std::vector<float>> shapes = {
      {0, 0, 5, 0, 10, 0, 15, 0},                // collinear
      {0, 0, 10, 10, 10, 0, 0, 10},              // self-intersecting
      {0, 0, 0, 10, 10, 10, 10, 0},              // a clockwise square: two triangles
  };
  for (const auto& shape : shapes) {
    // One array is reused, cleared before each shape.
    spFloatArray_clear(polygon);
    for (float f : shape) spFloatArray_add(polygon, f);
    spShortArray* triangles = spTriangulator_triangulate(triangulator, polygon);
    EXPECT_EQ(triangles->size, 6);  // n - 2 triangles
    spTriangulator_decompose(triangulator, polygon, triangles);
  }
  spFloatArray_dispose(polygon);
  spTriangulator_dispose(triangulator);
}

TEST_F(ClippingBoundsTest, BoundsPolygonsAndBoxes) {
  Load(WithPolygons(Polygon("box", "boundingbox", {0, 0, 10, 0, 10, 10, 0, 10})));
  spSkeletonBounds* bounds = spSkeletonBounds_create();
  // The slot starts with no attachment, so nothing is gathered and minX keeps its initial value.
  spSkeletonBounds_update(bounds, skeleton, 1);
  EXPECT_EQ(bounds->count, 0);
  EXPECT_EQ(bounds->minX, 2147483648.0f);
  EXPECT_FALSE(spSkeletonBounds_aabbContainsPoint(bounds, 0, 0));
  EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, 5, 5), nullptr);

  // Attaching the box directly makes the next update gather its polygon.
  skeleton->slots[0]->attachment = Get("box");
  spSkeletonBounds_update(bounds, skeleton, 1);
  ASSERT_EQ(bounds->count, 1);
  EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, 5, 5), (spBoundingBoxAttachment*)Get("box"));
  // The segment at y = 5 crosses the square; the one at y = 20 passes above it.
  EXPECT_NE(spSkeletonBounds_intersectsSegment(bounds, -5, 5, 15, 5), nullptr);
  EXPECT_EQ(spSkeletonBounds_intersectsSegment(bounds, -5, 20, 15, 20), nullptr);

  // The edge rules, on the exact square (a bone's world matrix leaves float residue at 90 degrees).
  float square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
  spPolygon polygon{square, 8, 8};
  struct Point {
    float x, y;
    bool inside;
  } points[] = {{5, 5, true}, {10, 5, true}, {0, 5, false}, {5, 10, true}, {5, 0, false}, {15, 5, false}};
  for (const Point& p : points) EXPECT_EQ(spPolygon_containsPoint(&polygon, p.x, p.y), p.inside) << p.x << "," << p.y;
  EXPECT_TRUE(spPolygon_intersectsSegment(&polygon, -5, 5, 15, 5));
  EXPECT_FALSE(spPolygon_intersectsSegment(&polygon, -5, 20, 15, 20));
  EXPECT_TRUE(spPolygon_intersectsSegment(&polygon, -5, -5, 0, 0));  // ending on a vertex
  EXPECT_TRUE(spSkeletonBounds_aabbIntersectsSegment(bounds, -5, 5, 15, 6));
  // The polygon is found at the same index as the box it came from.
  EXPECT_EQ(spSkeletonBounds_getPolygon(bounds, (spBoundingBoxAttachment*)Get("box")), bounds->polygons[0]);

  spSkeletonBounds other{};
  other.minX = 10;
  other.maxX = 20;
  other.minY = 0;
  other.maxY = 10;
  // The boxes touch only along x = 10, which does not count; moving minX to 9.5 makes them overlap
  // by 0.5.
  EXPECT_FALSE(spSkeletonBounds_aabbIntersectsSkeleton(bounds, &other));  // sharing an edge only
  other.minX = 9.5f;
  EXPECT_TRUE(spSkeletonBounds_aabbIntersectsSkeleton(bounds, &other));
  spSkeletonBounds_dispose(bounds);
}
