/*
 * Moves a set of constrained bones towards a target bone by six mix amounts: rotate, x, y, scale
 * x, scale y and shear y. spTransformConstraint_update picks one of four variants from the data's
 * local and relative flags. The world variants edit each bone's world matrix and position, then
 * call spBone_updateAppliedTransform to re-derive its local values. The local variants compute new
 * applied values and rebuild the world transform with spBone_updateWorldTransformWith. Bones and
 * target are found by name when the constraint is created, and the mixes start from the data but
 * belong to the instance.
 */
#include "skeleton/TransformConstraint.h"

#include <cmath>

#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/Skeleton.h"
#include "skeleton/extension.h"

namespace {

// This is a single wrap step. For example, 3.5 becomes about -2.78.
float WrapPi(float r) {
  if (r > SP_PI) return r - SP_PI2;
  if (r < -SP_PI) return r + SP_PI2;
  return r;
}

// Wraps an angle difference to about +-180 degrees (in double precision, so that no angle,
// however large, overflows an integer).
float Wrap360(float r) {
  // For example, 270 gives r/360 = 0.75, k = 16383, and a result of 270 - 360 = -90. Likewise -190
  // gives k = 16385 and a result of -190 + 360 = 170.
  double k = std::trunc(16384.499999999996 - (double)(r / 360));
  return (float)((double)r - (16384 - k) * 360);
}

// Turns both axes of the world matrix by r radians. The world position is untouched.
void RotateWorld(spBone* bone, float r) {
  float cosine = cosf(r), sine = sinf(r);
  float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
  bone->a = cosine * a - sine * c;
  bone->b = cosine * b - sine * d;
  bone->c = sine * a + cosine * c;
  bone->d = sine * b + cosine * d;
}

// What the world variants read of the target once, before the bones.
struct WorldTarget {
  float a, b, c, d;
  float offsetRotation, offsetShearY;  // radians, reflected with the target
};

WorldTarget ReadWorldTarget(const spTransformConstraint* self) {
  const spBone* t = self->target;
  // A reflected target (determinant not above zero) negates the offsets so they turn the same way
  // on screen. The same factor converts degrees to radians.
  float reflect = t->a * t->d - t->b * t->c > 0 ? SP_DEG_RAD : -SP_DEG_RAD;
  return {t->a, t->b, t->c, t->d, self->data->offsetRotation * reflect, self->data->offsetShearY * reflect};
}

}  // namespace

spTransformConstraint* spTransformConstraint_create(spTransformConstraintData* data, const spSkeleton* skeleton) {
  spTransformConstraint* self = SP_CALLOC(spTransformConstraint, 1);
  self->data = data;
  self->mixRotate = data->mixRotate;
  self->mixX = data->mixX;
  self->mixY = data->mixY;
  self->mixScaleX = data->mixScaleX;
  self->mixScaleY = data->mixScaleY;
  self->mixShearY = data->mixShearY;
  self->bonesCount = data->bonesCount;
  self->bones = SP_MALLOC(spBone*, self->bonesCount);
  for (int i = 0; i < self->bonesCount; i++) self->bones[i] = spSkeleton_findBone(skeleton, data->bones[i]->name);
  self->target = spSkeleton_findBone(skeleton, data->target->name);
  return self;
}

void spTransformConstraint_dispose(spTransformConstraint* self) {
  SP_FREE(self->bones);
  SP_FREE(self);
}

void spTransformConstraint_update(spTransformConstraint* self) {
  // With all six mixes zero, the bones are not touched at all, not even to update their applied
  // transforms.
  if (self->mixRotate == 0 && self->mixX == 0 && self->mixY == 0 && self->mixScaleX == 0 && self->mixScaleY == 0 &&
      self->mixShearY == 0)
    return;
  if (self->data->local) {
    if (self->data->relative) {
      _spTransformConstraint_applyRelativeLocal(self);
    } else {
      _spTransformConstraint_applyAbsoluteLocal(self);
    }
  } else if (self->data->relative) {
    _spTransformConstraint_applyRelativeWorld(self);
  } else {
    _spTransformConstraint_applyAbsoluteWorld(self);
  }
}

void _spTransformConstraint_applyAbsoluteWorld(spTransformConstraint* self) {
  const spTransformConstraintData* data = self->data;
  spBone* target = self->target;
  const WorldTarget t = ReadWorldTarget(self);
  float ta = t.a, tb = t.b, tc = t.c, td = t.d, offsetRotation = t.offsetRotation, offsetShearY = t.offsetShearY;
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    if (self->mixRotate != 0) {
      // This is the angle between the target's and the bone's x axes, plus the offset, wrapped and
      // scaled by the mix. For example, a target at 90°, a bone at 30° and a mix of 0.5 rotate the
      // bone by 30°.
      float r = WrapPi(atan2f(tc, ta) - atan2f(bone->c, bone->a) + offsetRotation) * self->mixRotate;
      RotateWorld(bone, r);
    }
    if (self->mixX != 0 || self->mixY != 0) {
      float x, y;
      // The offset point is placed in the target's space, and each world axis is mixed by its own
      // amount.
      spBone_localToWorld(target, data->offsetX, data->offsetY, &x, &y);
      bone->worldX += (x - bone->worldX) * self->mixX;
      bone->worldY += (y - bone->worldY) * self->mixY;
    }
    // Scale X applies only for a positive mix. Scale Y applies for any nonzero mix.
    if (self->mixScaleX > 0) {
      float s = sqrtf(bone->a * bone->a + bone->c * bone->c);
      // A zero-length axis stays collapsed. For example, a bone axis of length 2, a target of 3
      // and a mix of 0.5 give s = 1.25, so the new length is 2.5.
      if (s != 0) s = (s + (sqrtf(ta * ta + tc * tc) - s + data->offsetScaleX) * self->mixScaleX) / s;
      bone->a *= s;
      bone->c *= s;
    }
    if (self->mixScaleY != 0) {
      float s = sqrtf(bone->b * bone->b + bone->d * bone->d);
      if (s != 0) s = (s + (sqrtf(tb * tb + td * td) - s + data->offsetScaleY) * self->mixScaleY) / s;
      bone->b *= s;
      bone->d *= s;
    }
    if (self->mixShearY > 0) {
      float by = atan2f(bone->d, bone->b);
      // r is the difference between the target's shear angle and the bone's, wrapped. The y axis
      // turns to by + (r + offset) × mix and keeps its length.
      float r = WrapPi(atan2f(td, tb) - atan2f(tc, ta) - (by - atan2f(bone->c, bone->a)));
      r = by + (r + offsetShearY) * self->mixShearY;
      float s = sqrtf(bone->b * bone->b + bone->d * bone->d);
      bone->b = cosf(r) * s;
      bone->d = sinf(r) * s;
    }
    spBone_updateAppliedTransform(bone);
  }
}

void _spTransformConstraint_applyRelativeWorld(spTransformConstraint* self) {
  const spTransformConstraintData* data = self->data;
  spBone* target = self->target;
  const WorldTarget t = ReadWorldTarget(self);
  float ta = t.a, tb = t.b, tc = t.c, td = t.d, offsetRotation = t.offsetRotation, offsetShearY = t.offsetShearY;
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    // Relative mode adds the target's own rotation instead of the difference.
    if (self->mixRotate != 0) RotateWorld(bone, WrapPi(atan2f(tc, ta) + offsetRotation) * self->mixRotate);
    if (self->mixX != 0 || self->mixY != 0) {
      float x, y;
      spBone_localToWorld(target, data->offsetX, data->offsetY, &x, &y);
      bone->worldX += x * self->mixX;
      bone->worldY += y * self->mixY;
    }
    if (self->mixScaleX != 0) {
      // A target axis of length 1 means no change. For example, a target of length 2 with a mix of
      // 0.5 gives a factor of 1.5.
      float s = (sqrtf(ta * ta + tc * tc) - 1 + data->offsetScaleX) * self->mixScaleX + 1;
      bone->a *= s;
      bone->c *= s;
    }
    if (self->mixScaleY > 0) {
      float s = (sqrtf(tb * tb + td * td) - 1 + data->offsetScaleY) * self->mixScaleY + 1;
      bone->b *= s;
      bone->d *= s;
    }
    if (self->mixShearY > 0) {
      float r = WrapPi(atan2f(td, tb) - atan2f(tc, ta));
      // Subtracting a right angle means an unsheared target, whose axes are 90° apart, adds no
      // shear.
      r = atan2f(bone->d, bone->b) + (r - 1.5707964f + offsetShearY) * self->mixShearY;
      float s = sqrtf(bone->b * bone->b + bone->d * bone->d);
      bone->b = cosf(r) * s;
      bone->d = sinf(r) * s;
    }
    spBone_updateAppliedTransform(bone);
  }
}

void _spTransformConstraint_applyAbsoluteLocal(spTransformConstraint* self) {
  const spTransformConstraintData* data = self->data;
  const spBone* t = self->target;
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    // This works in applied degrees, with Wrap360 on rotation and shear. Position is always mixed,
    // and a mix of 0 leaves it unchanged. A zero bone scale is never changed.
    float rotation = bone->appliedRotation;
    if (self->mixRotate != 0)
      rotation += Wrap360(t->appliedRotation - rotation + data->offsetRotation) * self->mixRotate;
    float x = bone->appliedX + (t->appliedX - bone->appliedX + data->offsetX) * self->mixX;
    float y = bone->appliedY + (t->appliedY - bone->appliedY + data->offsetY) * self->mixY;
    float scaleX = bone->appliedScaleX, scaleY = bone->appliedScaleY;
    if (self->mixScaleX != 0 && scaleX != 0)
      scaleX = scaleX + (t->appliedScaleX - scaleX + data->offsetScaleX) * self->mixScaleX;
    if (self->mixScaleY != 0 && scaleY != 0)
      scaleY = scaleY + (t->appliedScaleY - scaleY + data->offsetScaleY) * self->mixScaleY;
    float shearY = bone->appliedShearY;
    if (self->mixShearY != 0) shearY += Wrap360(t->appliedShearY - shearY + data->offsetShearY) * self->mixShearY;
    // Shear X is kept from the bone's applied value.
    spBone_updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->appliedShearX, shearY);
  }
}

void _spTransformConstraint_applyRelativeLocal(spTransformConstraint* self) {
  const spTransformConstraintData* data = self->data;
  const spBone* t = self->target;
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    // The target's values are added scaled by the mix, while scale multiplies. For example, a
    // target scale of 2 with a mix of 0.5 gives a factor of 1.5.
    float rotation = bone->appliedRotation + (t->appliedRotation + data->offsetRotation) * self->mixRotate;
    float x = bone->appliedX + (t->appliedX + data->offsetX) * self->mixX;
    float y = bone->appliedY + (t->appliedY + data->offsetY) * self->mixY;
    float scaleX = bone->appliedScaleX * ((t->appliedScaleX - 1 + data->offsetScaleX) * self->mixScaleX + 1);
    float scaleY = bone->appliedScaleY * ((t->appliedScaleY - 1 + data->offsetScaleY) * self->mixScaleY + 1);
    float shearY = bone->appliedShearY + (t->appliedShearY + data->offsetShearY) * self->mixShearY;
    spBone_updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->appliedShearX, shearY);
  }
}
