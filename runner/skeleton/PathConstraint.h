// spPathConstraint: places its bones along the Bezier curves of the path attachment shown in its
// target slot: the first at a position along the path, each next one a spacing further, turned
// to follow the path and, in chain-scale mode, stretched to reach the next. Scratch arrays are
// kept between updates and regrown only when the needed size changes.
#pragma once

struct spPathConstraintData;
struct spPathAttachment;
struct spSkeleton;
struct spBone;
struct spSlot;

struct spPathConstraint {
  spPathConstraintData* data;
  int bonesCount;
  spBone** bones;  // owned array
  spSlot* target;
  float position, spacing;
  float mixRotate, mixX, mixY;
  int spacesCount;
  float* spaces;
  int positionsCount;
  float* positions;
  int worldCount;
  float* world;
  int curvesCount;
  float* curves;
  int lengthsCount;
  float* lengths;
  float segments[10];
  int active;
};

spPathConstraint* spPathConstraint_create(spPathConstraintData* data, const spSkeleton* skeleton);
void spPathConstraint_dispose(spPathConstraint* self);
// Leaves the bones as posed when the path's lengths or curves do not fit its vertices.
void spPathConstraint_update(spPathConstraint* self);
// The placed points (x, y, angle each), or null when the path cannot be followed.
float* spPathConstraint_computeWorldPositions(spPathConstraint* self, spPathAttachment* path, int spacesCount,
                                              int tangents);
