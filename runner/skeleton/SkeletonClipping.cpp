/*
 * Clips triangle meshes to the polygon of a clipping attachment. clipStart computes the
 * attachment's world polygon, makes it clockwise, and has the triangulator split it into convex
 * pieces, each closed by repeating its first point. clipTriangles then cuts every input triangle
 * against each piece, interpolates UVs for the new points and fans each clipped piece back into
 * triangles in clippedVertices, clippedUVs and clippedTriangles. Only one clip is active at a
 * time: clipStart is ignored until clipEnd sees the attachment's end slot or clipEnd2 is called,
 * which drops the pieces and clears the outputs. clipOutput and scratch are the two buffers each
 * per-edge pass alternates between.
 */
#include "skeleton/SkeletonClipping.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "skeleton/ClippingAttachment.h"
#include "skeleton/Slot.h"
#include "skeleton/Triangulator.h"
#include "skeleton/extension.h"

namespace {

// The highest count of output vertices one clipTriangles call may emit, the number that 16-bit
// indices 0 to 65535 can address.
constexpr int kMaxClippedVertices = 65536;

// Reverses the point order when the shoelace-style sum is not negative, so every polygon leaves
// with a negative sum, the winding Clip's side test treats as inside. Reversal swaps point k with
// point n/2-1-k; for three points only the first and last swap.
void MakeClockwise(spFloatArray* polygon) {
  float* v = polygon->items;
  int n = polygon->size;
  // Fewer than one point has no area to test.
  if (n < 2) return;
  float area = v[n - 2] * v[1] - v[0] * v[n - 1];
  for (int i = 0, count = n - 3; i < count; i += 2) area += v[i] * v[i + 3] - v[i + 2] * v[i + 1];
  if (area < 0) return;
  for (int i = 0, last = n - 2, half = n >> 1; i < half; i += 2) {
    int other = last - i;
    std::swap(v[i], v[other]);
    std::swap(v[i + 1], v[other + 1]);
  }
}

// Clips the triangle against one closed clockwise convex piece into output; false when the
// triangle lay wholly inside it (output then holds it unchanged).
bool Clip(spSkeletonClipping* self, float x1, float y1, float x2, float y2, float x3, float y3, spFloatArray* clip) {
  spFloatArray* output = self->clipOutput;
  spFloatArray* originalOutput = output;
  spFloatArray* input;
  bool clipped = false;
  // Picks the starting buffers so the final pass writes into clipOutput: a piece of k points is
  // stored in 2(k+1) floats and takes k passes with a swap between each. Example: a triangle piece
  // is 8 floats, 8 % 4 is 0, so output starts as clipOutput and the two swaps bring it back.
  if (clip->size % 4 >= 2) {
    input = output;
    output = self->scratch;
  } else {
    input = self->scratch;
  }
  spFloatArray_clear(input);
  // The triangle is stored closed, its first point repeated, so each pass reads every edge as two
  // consecutive points.
  for (float v : {x1, y1, x2, y2, x3, y3, x1, y1}) spFloatArray_add(input, v);
  spFloatArray_clear(output);

  const float* vertices = clip->items;
  // i stops at the start of the last edge; the closing point appended in clipStart supplies that
  // edge's end.
  int clipVerticesLength = clip->size - 4;
  for (int i = 0;; i += 2) {
    float edgeX = vertices[i], edgeY = vertices[i + 1];
    float edgeX2 = vertices[i + 2], edgeY2 = vertices[i + 3];
    float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;
    const float* inputVertices = input->items;
    int inputVerticesLength = input->size - 2, outputStart = output->size;
    for (int ii = 0; ii < inputVerticesLength; ii += 2) {
      float inputX = inputVertices[ii], inputY = inputVertices[ii + 1];
      float inputX2 = inputVertices[ii + 2], inputY2 = inputVertices[ii + 3];
      // Positive means the point is on the kept side of this clip edge. An input edge with both
      // ends kept adds its end point, one with both ends out adds nothing, and one that crosses
      // adds the crossing plus its end point when that end is the kept one.
      bool side2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
      bool side1 = deltaX * (inputY - edgeY2) - deltaY * (inputX - edgeX2) > 0;
      if (side1 && side2) {
        spFloatArray_add(output, inputX2);
        spFloatArray_add(output, inputY2);
        continue;
      }
      clipped = true;
      if (side1 == side2) continue;
      float c0 = inputY2 - inputY, c2 = inputX2 - inputX;
      float d = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
      // Near-parallel lines fall back to the clip edge's start point instead of dividing by a tiny
      // denominator.
      if (fabsf(d) > 0.000001f) {
        float ua = (c2 * (edgeY - inputY) - c0 * (edgeX - inputX)) / d;
        spFloatArray_add(output, edgeX + (edgeX2 - edgeX) * ua);
        spFloatArray_add(output, edgeY + (edgeY2 - edgeY) * ua);
      } else {
        spFloatArray_add(output, edgeX);
        spFloatArray_add(output, edgeY);
      }
      if (side2) {
        spFloatArray_add(output, inputX2);
        spFloatArray_add(output, inputY2);
      }
    }
    // No point survived this edge, so the triangle lies wholly outside the piece: clipOutput is
    // emptied and the result counts as clipped.
    if (outputStart == output->size) {
      spFloatArray_clear(originalOutput);
      return true;
    }
    // Closes the new polygon for the next pass by repeating its first point.
    spFloatArray_add(output, output->items[0]);
    spFloatArray_add(output, output->items[1]);
    if (i >= clipVerticesLength) break;
    std::swap(input, output);
    spFloatArray_clear(output);
  }
  // Drops the repeated closing point, copying first if the result ended in scratch.
  if (originalOutput != output) {
    spFloatArray_clear(originalOutput);
    spFloatArray_addAllValues(originalOutput, output->items, 0, output->size - 2);
  } else {
    spFloatArray_setSize(originalOutput, originalOutput->size - 2);
  }
  return clipped;
}

}  // namespace

// Every working array is created with capacity 128; clipAttachment and clippingPolygons start
// null, so no clip is active.
spSkeletonClipping* spSkeletonClipping_create() {
  spSkeletonClipping* self = SP_CALLOC(spSkeletonClipping, 1);
  self->triangulator = spTriangulator_create();
  self->clippingPolygon = spFloatArray_create(128);
  self->clipOutput = spFloatArray_create(128);
  self->clippedVertices = spFloatArray_create(128);
  self->clippedUVs = spFloatArray_create(128);
  self->clippedTriangles = spUnsignedShortArray_create(128);
  self->scratch = spFloatArray_create(128);
  return self;
}

void spSkeletonClipping_dispose(spSkeletonClipping* self) {
  spTriangulator_dispose(self->triangulator);
  spFloatArray_dispose(self->clippingPolygon);
  spFloatArray_dispose(self->clipOutput);
  spFloatArray_dispose(self->clippedVertices);
  spFloatArray_dispose(self->clippedUVs);
  spUnsignedShortArray_dispose(self->clippedTriangles);
  spFloatArray_dispose(self->scratch);
  SP_FREE(self);
}

int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip) {
  if (self->clipAttachment) return 0;
  self->clipAttachment = clip;
  int n = clip->super.worldVerticesLength;
  float* vertices = spFloatArray_setSize(self->clippingPolygon, n)->items;
  spVertexAttachment_computeWorldVertices(&clip->super, slot, 0, n, vertices, 0, 2);
  // The whole polygon is made clockwise before triangulating, and each convex piece again after
  // decomposing, since Clip's side test depends on that winding.
  MakeClockwise(self->clippingPolygon);
  spShortArray* triangles = spTriangulator_triangulate(self->triangulator, self->clippingPolygon);
  self->clippingPolygons = spTriangulator_decompose(self->triangulator, self->clippingPolygon, triangles);
  for (int i = 0; i < self->clippingPolygons->size; i++) {
    spFloatArray* polygon = self->clippingPolygons->items[i];
    MakeClockwise(polygon);
    // Each piece is closed by repeating its first point, which Clip reads as the end of the last
    // edge.
    spFloatArray_add(polygon, polygon->items[0]);
    spFloatArray_add(polygon, polygon->items[1]);
  }
  return self->clippingPolygons->size;
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot) {
  // Only the slot the attachment names as its end slot ends the clip; other slots pass through.
  if (self->clipAttachment && self->clipAttachment->endSlot == slot->data) spSkeletonClipping_clipEnd2(self);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* self) {
  if (!self->clipAttachment) return;
  self->clipAttachment = nullptr;
  // The pieces are forgotten, not freed; with none, clipTriangles returns at once with empty
  // outputs.
  self->clippingPolygons = nullptr;
  spFloatArray_clear(self->clippedVertices);
  spFloatArray_clear(self->clippedUVs);
  spUnsignedShortArray_clear(self->clippedTriangles);
  spFloatArray_clear(self->clippingPolygon);
}

int spSkeletonClipping_isClipping(spSkeletonClipping* self) { return self->clipAttachment != nullptr; }

int spSkeletonClipping_clipTriangles(spSkeletonClipping* self, float* vertices, int verticesLength,
                                     unsigned short* triangles, int trianglesLength, float* uvs, int stride) {
  (void)verticesLength;
  spFloatArray* clipOutput = self->clipOutput;
  spFloatArray* clippedVertices = self->clippedVertices;
  spFloatArray* clippedUVs = self->clippedUVs;
  spUnsignedShortArray* clippedTriangles = self->clippedTriangles;
  spFloatArray_clear(clippedVertices);
  spFloatArray_clear(clippedUVs);
  spUnsignedShortArray_clear(clippedTriangles);
  // Without pieces nothing is clipped and every index counts as taken.
  if (!self->clippingPolygons) return trianglesLength;
  spFloatArray** polygons = self->clippingPolygons->items;
  int polygonsCount = self->clippingPolygons->size;
  int index = 0;

  int i = 0;
  for (; i + 2 < trianglesLength; i += 3) {
    // Where this triangle's output starts, to take it back when it would overflow the indices.
    int vertexMark = clippedVertices->size, triangleMark = clippedTriangles->size, indexMark = index;
    // vertices and uvs share the stride, so one offset reads both a point and its UV.
    int vertexOffset = triangles[i] * stride;
    float x1 = vertices[vertexOffset], y1 = vertices[vertexOffset + 1];
    float u1 = uvs[vertexOffset], v1 = uvs[vertexOffset + 1];
    vertexOffset = triangles[i + 1] * stride;
    float x2 = vertices[vertexOffset], y2 = vertices[vertexOffset + 1];
    float u2 = uvs[vertexOffset], v2 = uvs[vertexOffset + 1];
    vertexOffset = triangles[i + 2] * stride;
    float x3 = vertices[vertexOffset], y3 = vertices[vertexOffset + 1];
    float u3 = uvs[vertexOffset], v3 = uvs[vertexOffset + 1];

    for (int p = 0; p < polygonsCount; p++) {
      // A triangle wholly inside a piece is copied as is and the remaining pieces are skipped.
      if (!Clip(self, x1, y1, x2, y2, x3, y3, polygons[p])) {
        for (float v : {x1, y1, x2, y2, x3, y3}) spFloatArray_add(clippedVertices, v);
        for (float v : {u1, v1, u2, v2, u3, v3}) spFloatArray_add(clippedUVs, v);
        for (int k = 0; k < 3; k++) spUnsignedShortArray_add(clippedTriangles, (unsigned short)(index + k));
        index += 3;
        break;
      }
      int clipOutputLength = clipOutput->size;
      // Empty output means the triangle missed this piece.
      if (clipOutputLength == 0) continue;
      // d0, d1, d2, d4 and d set up barycentric weights of each clipped point against the original
      // triangle, so UVs are interpolated from its three corners. Example: the point (x1,y1) gets
      // a = 1, b = 0, c = 0 and so takes u1,v1 exactly.
      float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
      float d = 1 / (d0 * d2 + d1 * (y1 - y3));
      int clipOutputCount = clipOutputLength >> 1;
      const float* clipOutputItems = clipOutput->items;
      for (int ii = 0; ii < clipOutputLength; ii += 2) {
        float x = clipOutputItems[ii], y = clipOutputItems[ii + 1];
        spFloatArray_add(clippedVertices, x);
        spFloatArray_add(clippedVertices, y);
        float c0 = x - x3, c1 = y - y3;
        float a = (d0 * c0 + d1 * c1) * d;
        float b = (d4 * c0 + d2 * c1) * d;
        float c = 1 - a - b;
        spFloatArray_add(clippedUVs, u1 * a + u2 * b + u3 * c);
        spFloatArray_add(clippedUVs, v1 * a + v2 * b + v3 * c);
      }
      // Fans the convex result from its first point: m points give m - 2 triangles, e.g. a
      // pentagon gives (0,1,2), (0,2,3) and (0,3,4), offset by index.
      for (int ii = 1; ii < clipOutputCount - 1; ii++) {
        spUnsignedShortArray_add(clippedTriangles, (unsigned short)index);
        spUnsignedShortArray_add(clippedTriangles, (unsigned short)(index + ii));
        spUnsignedShortArray_add(clippedTriangles, (unsigned short)(index + ii + 1));
      }
      index += clipOutputCount;
    }

    // index is the next free index, so 65536 still means the highest written index is 65535; past
    // that, this triangle's output is rolled back and only the indices before it are reported as
    // taken.
    if (index > kMaxClippedVertices) {
      spFloatArray_setSize(clippedVertices, vertexMark);
      spFloatArray_setSize(clippedUVs, vertexMark);
      spUnsignedShortArray_setSize(clippedTriangles, triangleMark);
      // A triangle that cannot fit even alone is taken and dropped.
      return indexMark == 0 ? i + 3 : i;
    }
  }
  return trianglesLength;
}
