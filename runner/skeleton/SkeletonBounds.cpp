/*
 * Builds and queries world-space polygons for the bounding-box attachments of a posed skeleton.
 * spSkeletonBounds_update walks the slots in order and skips inactive bones and non-box
 * attachments. It writes each shown box's world vertices into a reused spPolygon at the next index
 * and can widen an axis-aligned box around them. The point and segment queries scan only the first
 * count entries, so boundingBoxes[i] and polygons[i] pair up by index and describe the pose at the
 * last update. Polygons past count stay allocated for later updates and are freed only by dispose.
 */
#include "skeleton/SkeletonBounds.h"

#include <cstring>

#include "skeleton/Bone.h"
#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Slot.h"
#include "skeleton/extension.h"

// Vertex storage holds capacity floats, two per point, so capacity is twice the number of points
// it can take.
spPolygon* spPolygon_create(int capacity) {
  spPolygon* self = SP_CALLOC(spPolygon, 1);
  self->capacity = capacity;
  self->vertices = SP_MALLOC(float, capacity);
  return self;
}

void spPolygon_dispose(spPolygon* self) {
  SP_FREE(self->vertices);
  SP_FREE(self);
}

int spPolygon_containsPoint(spPolygon* self, float x, float y) {
  const float* v = self->vertices;
  // previous starts at the last point, so the first pass tests the closing edge from the last
  // point back to the first.
  int previous = self->count - 2;
  bool inside = false;
  for (int i = 0; i < self->count; i += 2) {
    float vertexY = v[i + 1], prevY = v[previous + 1];
    // Only edges that straddle the horizontal line through y count; the half-open test keeps a
    // vertex lying exactly at y from being counted for both of its edges.
    if ((vertexY < y && prevY >= y) || (prevY < y && vertexY >= y)) {
      float vertexX = v[i];
      // Interpolates the edge's x at height y; each crossing left of the point flips inside, so an
      // odd count means inside. Example: the square (0,0),(2,0),(2,2),(0,2) and point (1,1) cross
      // only the left edge, at x 0, leaving inside true.
      if ((v[previous] - vertexX) * ((y - vertexY) / (prevY - vertexY)) + vertexX < x) inside = !inside;
    }
    previous = i;
  }
  return inside;
}

namespace {
// Inclusive range test that accepts a and b in either order, so an intersection exactly at an
// endpoint counts.
bool Between(float value, float a, float b) { return a <= b ? a <= value && value <= b : b <= value && value <= a; }
}  // namespace

int spPolygon_intersectsSegment(spPolygon* self, float x1, float y1, float x2, float y2) {
  const float* v = self->vertices;
  int n = self->count;
  // Fewer than one point gives no edge to test.
  if (n < 2) return 0;
  // det1 and det2 are the cross products of each segment's endpoints; with det3 as the denominator
  // they give the intersection of the two infinite lines by Cramer's rule.
  float width12 = x1 - x2, height12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
  float x3 = v[n - 2], y3 = v[n - 1];
  for (int i = 0; i < n; i += 2) {
    float x4 = v[i], y4 = v[i + 1];
    float det2 = x3 * y4 - y3 * x4, width34 = x3 - x4, height34 = y3 - y4;
    float det3 = width12 * height34 - height12 * width34;
    // A zero det3 means the segment and this edge are parallel, so the edge yields no hit.
    if (det3 != 0) {
      float x = (det1 * width34 - width12 * det2) / det3;
      // The crossing point of the two lines must lie within both the edge's and the segment's x
      // and y ranges to count.
      if (Between(x, x3, x4) && Between(x, x1, x2)) {
        float y = (det1 * height34 - height12 * det2) / det3;
        if (Between(y, y3, y4) && Between(y, y1, y2)) return 1;
      }
    }
    // The current point becomes the start of the next edge; starting from the last point closed
    // the polygon.
    x3 = x4;
    y3 = y4;
  }
  return 0;
}

spSkeletonBounds* spSkeletonBounds_create() { return SP_CALLOC(spSkeletonBounds, 1); }

void spSkeletonBounds_dispose(spSkeletonBounds* self) {
  // Walks to capacity, not count, because polygons beyond count survive from earlier updates.
  for (int i = 0; i < self->capacity; i++)
    if (self->polygons[i]) spPolygon_dispose(self->polygons[i]);
  SP_FREE(self->polygons);
  SP_FREE(self->boundingBoxes);
  SP_FREE(self);
}

void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb) {
  // Grows both arrays to one entry per slot, the most boxes one update can collect. boundingBoxes
  // is rewritten from index 0 on every update, so its old entries are dropped, while existing
  // polygons are copied across so they can still be reused.
  if (self->capacity < skeleton->slotsCount) {
    SP_FREE(self->boundingBoxes);
    self->boundingBoxes = SP_MALLOC(spBoundingBoxAttachment*, skeleton->slotsCount);
    spPolygon** polygons = SP_CALLOC(spPolygon*, skeleton->slotsCount);
    if (self->capacity > 0) memcpy(polygons, self->polygons, sizeof(spPolygon*) * (size_t)self->capacity);
    SP_FREE(self->polygons);
    self->polygons = polygons;
    self->capacity = skeleton->slotsCount;
  }
  float minX = 2147483648.0f, minY = 2147483648.0f, maxX = -2147483648.0f, maxY = -2147483648.0f;
  self->count = 0;
  for (int i = 0; i < skeleton->slotsCount; i++) {
    spSlot* slot = skeleton->slots[i];
    if (!slot->bone->active) continue;
    spAttachment* attachment = slot->attachment;
    if (!attachment || attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
    spBoundingBoxAttachment* box = (spBoundingBoxAttachment*)attachment;
    self->boundingBoxes[self->count] = box;
    int length = box->super.worldVerticesLength;
    spPolygon* polygon = self->polygons[self->count];
    // An existing polygon is reused when it can hold this box's world vertices; otherwise it is
    // replaced by one sized exactly to them.
    if (!polygon || polygon->capacity < length) {
      if (polygon) spPolygon_dispose(polygon);
      self->polygons[self->count] = polygon = spPolygon_create(length);
    }
    polygon->count = length;
    // Writes with stride 2 from the slot's bone as it stands, so the polygon follows whatever
    // world transform the bones last received.
    spVertexAttachment_computeWorldVertices(&box->super, slot, 0, length, polygon->vertices, 0, 2);
    if (updateAabb) {
      // ii + 1 < length ignores a trailing odd float.
      for (int ii = 0; ii + 1 < length; ii += 2) {
        float x = polygon->vertices[ii], y = polygon->vertices[ii + 1];
        if (x < minX) minX = x;
        if (y < minY) minY = y;
        if (x > maxX) maxX = x;
        if (y > maxY) maxY = y;
      }
    }
    self->count++;
  }
  self->minX = minX;
  self->minY = minY;
  self->maxX = maxX;
  self->maxY = maxY;
}

int spSkeletonBounds_aabbContainsPoint(spSkeletonBounds* self, float x, float y) {
  return x >= self->minX && x <= self->maxX && y >= self->minY && y <= self->maxY;
}

int spSkeletonBounds_aabbIntersectsSegment(spSkeletonBounds* self, float x1, float y1, float x2, float y2) {
  float minX = self->minX, minY = self->minY, maxX = self->maxX, maxY = self->maxY;
  // Rejects at once when both endpoints lie beyond the same side of the box.
  if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
      (y1 >= maxY && y2 >= maxY))
    return 0;
  // m is the slope; the segment's line is tested against the left and right edges by its y there,
  // and against the top and bottom edges by its x there, with strict bounds.
  float m = (y2 - y1) / (x2 - x1);
  float y = m * (minX - x1) + y1;
  if (y > minY && y < maxY) return 1;
  y = m * (maxX - x1) + y1;
  if (y > minY && y < maxY) return 1;
  float x = (minY - y1) / m + x1;
  if (x > minX && x < maxX) return 1;
  x = (maxY - y1) / m + x1;
  if (x > minX && x < maxX) return 1;
  return 0;
}

int spSkeletonBounds_aabbIntersectsSkeleton(spSkeletonBounds* self, spSkeletonBounds* bounds) {
  // Strict comparisons: boxes that only touch along an edge do not overlap.
  return self->minX < bounds->maxX && self->maxX > bounds->minX && self->minY < bounds->maxY &&
         self->maxY > bounds->minY;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(spSkeletonBounds* self, float x, float y) {
  // Returns the first hit in slot order from the last update.
  for (int i = 0; i < self->count; i++)
    if (spPolygon_containsPoint(self->polygons[i], x, y)) return self->boundingBoxes[i];
  return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(spSkeletonBounds* self, float x1, float y1, float x2,
                                                            float y2) {
  for (int i = 0; i < self->count; i++)
    if (spPolygon_intersectsSegment(self->polygons[i], x1, y1, x2, y2)) return self->boundingBoxes[i];
  return nullptr;
}

spPolygon* spSkeletonBounds_getPolygon(spSkeletonBounds* self, spBoundingBoxAttachment* boundingBox) {
  // Null when the attachment was not shown by an active slot at the last update.
  for (int i = 0; i < self->count; i++)
    if (self->boundingBoxes[i] == boundingBox) return self->polygons[i];
  return nullptr;
}
