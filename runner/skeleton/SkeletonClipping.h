// spSkeletonClipping: clips what the drawing sends between a clipping attachment's slot and its
// end slot to the attachment's polygon, cut once per clip into convex pieces. One per skeletal
// sprite, reused for every draw; its arrays keep their capacity.
#pragma once

#include "skeleton/Array.h"

struct spTriangulator;
struct spClippingAttachment;
struct spSlot;

struct spSkeletonClipping {
  spTriangulator* triangulator;
  spFloatArray* clippingPolygon;
  spFloatArray* clipOutput;
  spFloatArray* clippedVertices;
  spFloatArray* clippedUVs;
  spUnsignedShortArray* clippedTriangles;
  spFloatArray* scratch;
  spClippingAttachment* clipAttachment;
  spArrayFloatArray* clippingPolygons;  // the triangulator's
};

spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* self);
// The number of convex pieces; 0 (and nothing changes) while a clip is active.
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip);
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* self);
int spSkeletonClipping_isClipping(spSkeletonClipping* self);
// Replaces clippedVertices, clippedUVs and clippedTriangles with the clipped triangle list, and
// returns how many of the trianglesLength indices it took: fewer when the output would need more
// vertices than 16-bit indices reach, so that the caller draws what there is and sends the rest
// again (a lone triangle that cannot fit is taken and dropped, so every call makes progress).
int spSkeletonClipping_clipTriangles(spSkeletonClipping* self, float* vertices, int verticesLength,
                                     unsigned short* triangles, int trianglesLength, float* uvs, int stride);
