// spSkeletonBounds: the world polygons of the bounding-box attachments a posed skeleton shows, in
// slot order, with the box around them, and point and segment queries that name the attachment
// hit. Valid for the pose of its last update; polygons are kept and reused between updates.
#pragma once

struct spSkeleton;
struct spBoundingBoxAttachment;

struct spPolygon {
  float* vertices;
  int count;
  int capacity;
};

spPolygon* spPolygon_create(int capacity);
void spPolygon_dispose(spPolygon* self);
// Even-odd rule: a point on a left or bottom edge is outside, on a right or top edge inside.
int spPolygon_containsPoint(spPolygon* self, float x, float y);
int spPolygon_intersectsSegment(spPolygon* self, float x1, float y1, float x2, float y2);

struct spSkeletonBounds {
  int count;
  spBoundingBoxAttachment** boundingBoxes;
  spPolygon** polygons;
  float minX, minY, maxX, maxY;
  int capacity;
};

spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* self);
// Without updateAabb, or without any bounding box, the box stays empty (min 2147483648, max
// -2147483648) and the box queries fail.
void spSkeletonBounds_update(spSkeletonBounds* self, spSkeleton* skeleton, int updateAabb);
int spSkeletonBounds_aabbContainsPoint(spSkeletonBounds* self, float x, float y);
int spSkeletonBounds_aabbIntersectsSegment(spSkeletonBounds* self, float x1, float y1, float x2, float y2);
int spSkeletonBounds_aabbIntersectsSkeleton(spSkeletonBounds* self, spSkeletonBounds* bounds);
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(spSkeletonBounds* self, float x, float y);
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(spSkeletonBounds* self, float x1, float y1, float x2,
                                                            float y2);
spPolygon* spSkeletonBounds_getPolygon(spSkeletonBounds* self, spBoundingBoxAttachment* boundingBox);
