/*
 * Computes each bone's world transform, the 2x2 matrix a, b, c, d plus worldX and worldY, from its
 * local pose, its parent's world transform, the skeleton's position and scale, and a file-wide
 * y-down flag. The local pose (x, y, rotation, scale, shear) comes from the bone data; the
 * transform actually used is kept in the applied fields, which updateAppliedTransform can rebuild
 * from a changed world matrix. Parents must be updated before their children, because a child
 * reads its parent's matrix. The remaining calls convert points and rotations between world and
 * local space.
 */
#include "skeleton/Bone.h"

#include <cmath>

#include "skeleton/BoneData.h"
#include "skeleton/Skeleton.h"
#include "skeleton/extension.h"

namespace {
// Shared by every bone in the program: when non-zero, world y is negated, flipping the skeleton
// vertically.
int s_yDown = 0;

float CosDeg(float degrees) { return cosf(degrees * SP_DEG_RAD); }
float SinDeg(float degrees) { return sinf(degrees * SP_DEG_RAD); }
float Atan2Deg(float y, float x) { return atan2f(y, x) * SP_RAD_DEG; }
}  // namespace

void spBone_setYDown(int yDown) { s_yDown = yDown; }
int spBone_isYDown() { return s_yDown; }

spBone* spBone_create(spBoneData* data, spSkeleton* skeleton, spBone* parent) {
  spBone* self = SP_CALLOC(spBone, 1);
  self->data = data;
  self->skeleton = skeleton;
  self->parent = parent;
  // a and d start at 1 so the world matrix is the identity until the first update; setToSetupPose
  // touches only the local pose.
  self->a = 1;
  self->d = 1;
  spBone_setToSetupPose(self);
  return self;
}

void spBone_dispose(spBone* self) {
  SP_FREE(self->children);
  SP_FREE(self);
}

// Copies only the local pose; the world matrix keeps its old values until the next update.
void spBone_setToSetupPose(spBone* self) {
  const spBoneData* data = self->data;
  self->x = data->x;
  self->y = data->y;
  self->rotation = data->rotation;
  self->scaleX = data->scaleX;
  self->scaleY = data->scaleY;
  self->shearX = data->shearX;
  self->shearY = data->shearY;
}

void spBone_updateWorldTransform(spBone* self) {
  spBone_updateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                  self->shearY);
}

// Reuses the applied values, so a pose changed through updateAppliedTransform survives;
// updateWorldTransform would go back to the local x, y, rotation and so on.
void spBone_update(spBone* self) {
  spBone_updateWorldTransformWith(self, self->appliedX, self->appliedY, self->appliedRotation, self->appliedScaleX,
                                  self->appliedScaleY, self->appliedShearX, self->appliedShearY);
}

void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY) {
  self->appliedX = x;
  self->appliedY = y;
  self->appliedRotation = rotation;
  self->appliedScaleX = scaleX;
  self->appliedScaleY = scaleY;
  self->appliedShearX = shearX;
  self->appliedShearY = shearY;

  const spSkeleton* skeleton = self->skeleton;
  float sx = skeleton->scaleX;
  // y-down folds into the y scale, so every matrix row c, d below flips with it.
  float sy = skeleton->scaleY * (s_yDown ? -1.0f : 1.0f);
  // The local y axis sits 90 degrees from the x axis, turned further by shearY, while shearX turns
  // the x axis.
  float rotationY = rotation + 90 + shearY;
  const spBone* parent = self->parent;
  // A root maps straight into skeleton space. Example: rotation 90, scale 1, no shear, skeleton
  // scale 1 give a 0, b -1, c 1, d 0.
  if (!parent) {
    self->a = CosDeg(rotation + shearX) * scaleX * sx;
    self->b = CosDeg(rotationY) * scaleY * sx;
    self->c = SinDeg(rotation + shearX) * scaleX * sy;
    self->d = SinDeg(rotationY) * scaleY * sy;
    self->worldX = x * sx + skeleton->x;
    self->worldY = y * sy + skeleton->y;
    return;
  }

  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  // The position is always carried through the full parent matrix, whatever the transform mode.
  self->worldX = pa * x + pb * y + parent->worldX;
  self->worldY = pc * x + pd * y + parent->worldY;

  switch (self->data->transformMode) {
    case SP_TRANSFORMMODE_NORMAL: {
      // The parent matrix already contains the skeleton scale, so this case returns without the
      // scaling at the end.
      float la = CosDeg(rotation + shearX) * scaleX;
      float lb = CosDeg(rotationY) * scaleY;
      float lc = SinDeg(rotation + shearX) * scaleX;
      float ld = SinDeg(rotationY) * scaleY;
      self->a = pa * la + pb * lc;
      self->b = pa * lb + pb * ld;
      self->c = pc * la + pd * lc;
      self->d = pc * lb + pd * ld;
      return;
    }
    // Ignores the parent's rotation, scale and shear; only the skeleton scale is applied at the
    // end.
    case SP_TRANSFORMMODE_ONLYTRANSLATION:
      self->a = CosDeg(rotation + shearX) * scaleX;
      self->b = CosDeg(rotationY) * scaleY;
      self->c = SinDeg(rotation + shearX) * scaleX;
      self->d = SinDeg(rotationY) * scaleY;
      break;
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
      // s is the squared length of the parent's x axis, and a near-zero value takes the else
      // branch.
      float s = pa * pa + pc * pc, prx;
      if (s > 0.0001f) {
        // s becomes the parent's y scale divided by its x scale, and pb, pd are rebuilt
        // perpendicular to pa, pc with that ratio, so no reflection is taken from the parent.
        s = fabsf(pa * pd - pb * pc) / s;
        pa /= skeleton->scaleX;
        pc /= skeleton->scaleY;
        pb = pc * s;
        pd = pa * s;
        // prx is the parent's world rotation, subtracted below so that the parent's rotation does
        // not turn this bone.
        prx = Atan2Deg(pc, pa);
      } else {
        pa = 0;
        pc = 0;
        // With a degenerate parent x axis, the rotation is taken from its y axis instead.
        prx = 90 - Atan2Deg(pd, pb);
      }
      float rx = rotation + shearX - prx;
      float ry = rotation + shearY - prx + 90;
      float la = CosDeg(rx) * scaleX;
      float lb = CosDeg(ry) * scaleY;
      float lc = SinDeg(rx) * scaleX;
      float ld = SinDeg(ry) * scaleY;
      self->a = pa * la - pb * lc;
      self->b = pa * lb - pb * ld;
      self->c = pc * la + pd * lc;
      self->d = pc * lb + pd * ld;
      break;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
      float cosine = CosDeg(rotation), sine = SinDeg(rotation);
      // za, zc is the parent matrix applied to this bone's rotation direction, with the skeleton
      // scale removed.
      float za = (pa * cosine + pb * sine) / sx;
      float zc = (pc * cosine + pd * sine) / sy;
      float s = sqrtf(za * za + zc * zc);
      // Normalizes to unit length so that the parent's scale drops out; a near-zero vector is left
      // unnormalized.
      if (s > 0.00001f) s = 1 / s;
      za *= s;
      zc *= s;
      s = sqrtf(za * za + zc * zc);
      // Only the plain no-scale mode flips the y axis, and only when the parent's reflection
      // (negative determinant) disagrees with the skeleton's (one of sx and sy negative).
      if (self->data->transformMode == SP_TRANSFORMMODE_NOSCALE && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
        s = -s;
      // The y axis is the x axis turned 90 degrees, with length s (negated when flipped).
      float r = SP_PI / 2 + atan2f(zc, za);
      float zb = cosf(r) * s;
      float zd = sinf(r) * s;
      // Rotation is already in za, zc, so only shear and scale remain in the local part.
      float la = CosDeg(shearX) * scaleX;
      float lb = CosDeg(90 + shearY) * scaleY;
      float lc = SinDeg(shearX) * scaleX;
      float ld = SinDeg(90 + shearY) * scaleY;
      self->a = za * la + zb * lc;
      self->b = za * lb + zb * ld;
      self->c = zc * la + zd * lc;
      self->d = zc * lb + zd * ld;
      break;
    }
  }
  // Every mode that reaches here applies the skeleton scale last, as it does for a root.
  self->a *= sx;
  self->b *= sx;
  self->c *= sy;
  self->d *= sy;
}

// Recovers a local pose that reproduces the current world matrix, for use after the matrix was
// changed directly; shearX is always 0, with any skew carried by shearY.
void spBone_updateAppliedTransform(spBone* self) {
  const spBone* parent = self->parent;
  if (!parent) {
    self->appliedX = self->worldX - self->skeleton->x;
    self->appliedY = self->worldY - self->skeleton->y;
    self->appliedRotation = Atan2Deg(self->c, self->a);
    self->appliedScaleX = sqrtf(self->a * self->a + self->c * self->c);
    self->appliedScaleY = sqrtf(self->b * self->b + self->d * self->d);
    self->appliedShearX = 0;
    self->appliedShearY = Atan2Deg(self->a * self->b + self->c * self->d, self->a * self->d - self->b * self->c);
    return;
  }
  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  // pid is the inverse of the parent determinant, so ia, ib, ic, id and the lines before them use
  // the inverse parent matrix.
  float pid = 1 / (pa * pd - pb * pc);
  float dx = self->worldX - parent->worldX, dy = self->worldY - parent->worldY;
  self->appliedX = dx * pd * pid - dy * pb * pid;
  self->appliedY = dy * pa * pid - dx * pc * pid;
  float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
  // ra..rd form the local matrix: the inverse parent matrix times this bone's world matrix.
  float ra = ia * self->a - ib * self->c;
  float rb = ia * self->b - ib * self->d;
  float rc = id * self->c - ic * self->a;
  float rd = id * self->d - ic * self->b;
  self->appliedShearX = 0;
  self->appliedScaleX = sqrtf(ra * ra + rc * rc);
  // With a near-zero x scale, rotation and scale Y come from the y axis, and shear is set to 0.
  if (self->appliedScaleX > 0.0001f) {
    float det = ra * rd - rb * rc;
    self->appliedScaleY = det / self->appliedScaleX;
    self->appliedShearY = Atan2Deg(ra * rb + rc * rd, det);
    self->appliedRotation = Atan2Deg(rc, ra);
  } else {
    self->appliedScaleX = 0;
    self->appliedScaleY = sqrtf(rb * rb + rd * rd);
    self->appliedShearY = 0;
    self->appliedRotation = 90 - Atan2Deg(rd, rb);
  }
}

// The world x axis is (a, c) and the y axis is (b, d); rotations are their angles and scales their
// lengths.
float spBone_getWorldRotationX(spBone* self) { return Atan2Deg(self->c, self->a); }
float spBone_getWorldRotationY(spBone* self) { return Atan2Deg(self->d, self->b); }
float spBone_getWorldScaleX(spBone* self) { return sqrtf(self->a * self->a + self->c * self->c); }
float spBone_getWorldScaleY(spBone* self) { return sqrtf(self->b * self->b + self->d * self->d); }

// Applies the inverse of this bone's world matrix to the offset from its world position.
void spBone_worldToLocal(spBone* self, float worldX, float worldY, float* localX, float* localY) {
  float invDet = 1 / (self->a * self->d - self->b * self->c);
  float x = worldX - self->worldX, y = worldY - self->worldY;
  *localX = x * self->d * invDet - y * self->b * invDet;
  *localY = y * self->a * invDet - x * self->c * invDet;
}

void spBone_localToWorld(spBone* self, float localX, float localY, float* worldX, float* worldY) {
  *worldX = localX * self->a + localY * self->b + self->worldX;
  *worldY = localX * self->c + localY * self->d + self->worldY;
}

// Turns a world angle into the bone's local rotation space, adding rotation minus shearX;
// localToWorldRotation undoes this.
float spBone_worldToLocalRotation(spBone* self, float worldRotation) {
  float sine = SinDeg(worldRotation), cosine = CosDeg(worldRotation);
  return Atan2Deg(self->a * sine - self->c * cosine, self->d * cosine - self->b * sine) + self->rotation -
         self->shearX;
}

float spBone_localToWorldRotation(spBone* self, float localRotation) {
  localRotation -= self->rotation - self->shearX;
  float sine = SinDeg(localRotation), cosine = CosDeg(localRotation);
  return Atan2Deg(cosine * self->c + sine * self->d, cosine * self->a + sine * self->b);
}

// Turns only the world matrix, premultiplying it by the rotation; the applied values are
// unchanged, so spBone_update would discard the turn unless updateAppliedTransform runs first.
void spBone_rotateWorld(spBone* self, float degrees) {
  float a = self->a, b = self->b, c = self->c, d = self->d;
  float cosine = CosDeg(degrees), sine = SinDeg(degrees);
  self->a = cosine * a - sine * c;
  self->b = cosine * b - sine * d;
  self->c = sine * a + cosine * c;
  self->d = sine * b + cosine * d;
}
