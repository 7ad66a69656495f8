// spTransformConstraint: moves its bones' rotation, position, scale and shear towards a target
// bone's, in world or local space, absolutely or as offsets, by six mixes.
#pragma once

struct spTransformConstraintData;
struct spSkeleton;
struct spBone;

struct spTransformConstraint {
  spTransformConstraintData* data;
  int bonesCount;
  spBone** bones;  // owned array
  spBone* target;
  float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
  int active;
};

spTransformConstraint* spTransformConstraint_create(spTransformConstraintData* data, const spSkeleton* skeleton);
void spTransformConstraint_dispose(spTransformConstraint* self);
void spTransformConstraint_update(spTransformConstraint* self);
void _spTransformConstraint_applyAbsoluteWorld(spTransformConstraint* self);
void _spTransformConstraint_applyRelativeWorld(spTransformConstraint* self);
void _spTransformConstraint_applyAbsoluteLocal(spTransformConstraint* self);
void _spTransformConstraint_applyRelativeLocal(spTransformConstraint* self);
