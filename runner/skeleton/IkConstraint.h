// spIkConstraint: turns one bone, or a parent and child, so that the chain reaches towards the
// world position of a target bone, optionally stretching or compressing it. Created with its
// skeleton, updated at its place in the skeleton's update cache.
#pragma once

struct spIkConstraintData;
struct spSkeleton;
struct spBone;

struct spIkConstraint {
  spIkConstraintData* data;
  int bonesCount;
  spBone** bones;  // owned array
  spBone* target;
  int bendDirection;
  int compress;
  int stretch;
  float mix;
  float softness;
  int active;
};

spIkConstraint* spIkConstraint_create(spIkConstraintData* data, const spSkeleton* skeleton);
void spIkConstraint_dispose(spIkConstraint* self);
void spIkConstraint_update(spIkConstraint* self);
// A root bone is solved in the skeleton's own frame (its position, scale and y direction); a
// singular parent frame leaves the bone as posed.
void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, int compress, int stretch, int uniform,
                           float alpha);
void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDirection, int stretch,
                           int uniform, float softness, float alpha);
