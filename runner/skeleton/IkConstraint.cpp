/*
 * Solves inverse kinematics for one bone or a parent and child bone. spIkConstraint_update picks
 * apply1 or apply2 by the constraint's bone count and passes them the target bone's world
 * position. Both solvers move the target into the frame of the bone's parent and work out new
 * local rotations, and optionally scales. They blend these with the current pose by alpha and
 * write the result through spBone_updateWorldTransformWith. ParentFrame lets root bones and child
 * bones share one path. A constraint with mix 0, or with a bone count other than 1 or 2, changes
 * nothing.
 */
#include "skeleton/IkConstraint.h"

#include <cmath>

#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/Skeleton.h"
#include "skeleton/extension.h"

namespace {

// The frame a bone's applied pose is expressed in: its parent's world matrix, or for a root the
// skeleton's own transform (position, scale, and the y direction).
struct Frame {
  // A 2x2 linear part (a b / c d) plus a world translation, the same layout as a bone's world
  // matrix.
  float a, b, c, d, worldX, worldY;
};

Frame ParentFrame(const spBone* bone) {
  if (const spBone* p = bone->parent) return {p->a, p->b, p->c, p->d, p->worldX, p->worldY};
  const spSkeleton* s = bone->skeleton;
  // In y-down mode the skeleton's y scale is negated, so a root bone's frame flips vertically the
  // same way its children's frames do.
  float sy = s->scaleY * (spBone_isYDown() ? -1.0f : 1.0f);
  return {s->scaleX, 0, 0, sy, s->x, s->y};
}

// Makes a single correction of 360, so results land in [-180, 180] only for inputs within (-540,
// 540). For example, 190 becomes -170, -200 becomes 160, and 45 stays 45.
float Wrap180(float degrees) {
  if (degrees > 180) return degrees - 360;
  if (degrees < -180) return degrees + 360;
  return degrees;
}

}  // namespace

spIkConstraint* spIkConstraint_create(spIkConstraintData* data, const spSkeleton* skeleton) {
  // The allocation is zero-filled, so fields not set below, such as active, start at 0.
  spIkConstraint* self = SP_CALLOC(spIkConstraint, 1);
  self->data = data;
  self->bendDirection = data->bendDirection;
  self->compress = data->compress;
  self->stretch = data->stretch;
  self->mix = data->mix;
  self->softness = data->softness;
  self->bonesCount = data->bonesCount;
  self->bones = SP_MALLOC(spBone*, self->bonesCount);
  // The bones and the target are found by name in the given skeleton, so one constraint data can
  // serve several skeletons. The bones array is owned here and freed in dispose.
  for (int i = 0; i < self->bonesCount; i++) self->bones[i] = spSkeleton_findBone(skeleton, data->bones[i]->name);
  self->target = spSkeleton_findBone(skeleton, data->target->name);
  return self;
}

void spIkConstraint_dispose(spIkConstraint* self) {
  SP_FREE(self->bones);
  SP_FREE(self);
}

void spIkConstraint_update(spIkConstraint* self) {
  // With mix 0 the blend could change nothing, so the bones keep their current world transforms.
  if (self->mix == 0) return;
  spBone* target = self->target;
  // Only chains of one or two bones are solved. Any other count leaves the bones untouched.
  if (self->bonesCount == 1) {
    spIkConstraint_apply1(self->bones[0], target->worldX, target->worldY, self->compress, self->stretch,
                          self->data->uniform, self->mix);
  } else if (self->bonesCount == 2) {
    spIkConstraint_apply2(self->bones[0], self->bones[1], target->worldX, target->worldY, self->bendDirection,
                          self->stretch, self->data->uniform, self->softness, self->mix);
  }
}

void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, int compress, int stretch, int uniform,
                           float alpha) {
  Frame p = ParentFrame(bone);
  float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
  // Starts from minus the current rotation and x shear. The later additions then produce the
  // change needed to point at the target, which is what gets scaled by alpha.
  float rotationIK = -bone->appliedShearX - bone->appliedRotation;
  float tx, ty;
  int mode = bone->data->transformMode;
  // A translation-only bone ignores its parent's rotation and scale, so the target offset is taken
  // directly in world space.
  if (mode == SP_TRANSFORMMODE_ONLYTRANSLATION) {
    tx = targetX - bone->worldX;
    ty = targetY - bone->worldY;
  } else {
    if (mode == SP_TRANSFORMMODE_NOROTATIONORREFLECTION) {
      const spSkeleton* skeleton = bone->skeleton;
      // For this mode the parent's rotation is stripped. s is |det| / |first column|², pb and pd
      // are rebuilt perpendicular to the normalised first column, and the parent's angle is added
      // back into rotationIK.
      float s = fabsf(pa * pd - pb * pc) / (pa * pa + pc * pc);
      float sa = pa / skeleton->scaleX;
      float sc = pc / skeleton->scaleY;
      pb = -sc * s * skeleton->scaleX;
      pd = sa * s * skeleton->scaleY;
      rotationIK += atan2f(sc, sa) * SP_RAD_DEG;
    }
    float x = targetX - p.worldX, y = targetY - p.worldY;
    // Inverting the parent's 2x2 maps the world offset into parent-local space. Subtracting the
    // applied position then gives the direction from the bone's own origin to the target.
    float d = pa * pd - pb * pc;
    if (d == 0 || !std::isfinite(d)) return;  // a singular frame: leave the bone as posed
    tx = (x * pd - y * pb) / d - bone->appliedX;
    ty = (y * pa - x * pc) / d - bone->appliedY;
  }
  rotationIK += atan2f(ty, tx) * SP_RAD_DEG;
  // A negative x scale points the bone backwards, so half a turn is added to aim its tip rather
  // than its tail.
  if (bone->appliedScaleX < 0) rotationIK += 180;
  rotationIK = Wrap180(rotationIK);
  float sx = bone->appliedScaleX, sy = bone->appliedScaleY;
  if (compress || stretch) {
    // When the bone ignores its parent's scale, the distance to the target is measured in world
    // units.
    if (mode == SP_TRANSFORMMODE_NOSCALE || mode == SP_TRANSFORMMODE_NOSCALEORREFLECTION) {
      tx = targetX - bone->worldX;
      ty = targetY - bone->worldY;
    }
    float b = bone->data->length * sx, dd = sqrtf(tx * tx + ty * ty);
    // Compress applies only when the target is nearer than the scaled bone length, and stretch
    // only when it is farther. Stretch also needs a length above 0.0001, which keeps b away from a
    // zero divisor. For example, length 10, sx 1, distance 15 and alpha 1 give s = 1.5, and alpha
    // 0.5 gives 1.25.
    if ((compress && dd < b) || (stretch && b > 0.0001f && dd > b)) {
      float s = (dd / b - 1) * alpha + 1;
      sx *= s;
      if (uniform) sy *= s;
    }
  }
  // Position and both shears stay as applied. Only the rotation is blended by alpha, and the scale
  // is changed only if compress or stretch fired.
  spBone_updateWorldTransformWith(bone, bone->appliedX, bone->appliedY, bone->appliedRotation + rotationIK * alpha, sx,
                                  sy, bone->appliedShearX, bone->appliedShearY);
}

void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDir, int stretch,
                           int uniform, float softness, float alpha) {
  float px = parent->appliedX, py = parent->appliedY, psx = parent->appliedScaleX, psy = parent->appliedScaleY;
  float sx = psx, sy = psy, csx = child->appliedScaleX;
  int o1, o2, s2;
  // The solver works with positive scales. o1 and o2 add half a turn back for each negative x
  // scale, and s2 records the combined sign used for the final angles.
  if (psx < 0) {
    psx = -psx;
    o1 = 180;
    s2 = -1;
  } else {
    o1 = 0;
    s2 = 1;
  }
  if (psy < 0) {
    psy = -psy;
    s2 = -s2;
  }
  if (csx < 0) {
    csx = -csx;
    o2 = 180;
  } else {
    o2 = 0;
  }
  float cx = child->appliedX, cy, cwx, cwy;
  // u marks a parent with nearly equal x and y scale. Only then can the closed-form law-of-cosines
  // path below be used.
  bool u = fabsf(psx - psy) <= 0.0001f;
  // For a non-uniform parent, or when stretching, the child's local y offset is dropped. The child
  // is then placed on the parent's x axis.
  if (!u || stretch) {
    cy = 0;
    cwx = parent->a * cx + parent->worldX;
    cwy = parent->c * cx + parent->worldY;
  } else {
    cy = child->appliedY;
    cwx = parent->a * cx + parent->b * cy + parent->worldX;
    cwy = parent->c * cx + parent->d * cy + parent->worldY;
  }
  Frame pp = ParentFrame(parent);
  float a = pp.a, b = pp.b, c = pp.c, d = pp.d;
  float det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return;  // a singular frame: leave the bones as posed
  float id = 1 / det, x = cwx - pp.worldX, y = cwy - pp.worldY;
  // Converts the child's world position into the grandparent frame, relative to the parent's
  // origin. Its length l1 is the effective length of the first segment.
  float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
  float l1 = sqrtf(dx * dx + dy * dy), l2 = child->data->length * csx, a1, a2;
  // The child sits on the parent's origin, so there is no first segment. The parent is aimed alone
  // and the child's local rotation is reset to 0.
  if ((double)l1 < 0.0001) {
    spIkConstraint_apply1(parent, targetX, targetY, 0, stretch, 0, alpha);
    spBone_updateWorldTransformWith(child, cx, cy, 0, child->appliedScaleX, child->appliedScaleY, child->appliedShearX,
                                    child->appliedShearY);
    return;
  }
  x = targetX - pp.worldX;
  y = targetY - pp.worldY;
  float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
  float dd = tx * tx + ty * ty;
  // Softness is scaled by the bone scales. sd is how far the target lies beyond full reach, less
  // the softness. When sd is positive the target is pulled back along its own direction, so the
  // chain eases into full extension.
  if (softness != 0) {
    softness *= psx * (csx + 1) * 0.5f;
    float td = sqrtf(dd), sd = td - l1 - l2 * psx + softness;
    if (sd > 0) {
      float p = fminf(1, sd / (softness * 2)) - 1;
      p = (sd - softness * (1 - p * p)) / td;
      tx -= p * tx;
      ty -= p * ty;
      dd = tx * tx + ty * ty;
    }
  }
  if (u) {
    l2 *= psx;
    // Law of cosines for the elbow angle. For example, l1 = l2 = 10 and dd = 200 (a distance of
    // about 14.14) give cosine = (200 - 100 - 100) / 200 = 0, so a2 = 90° times bendDir.
    float cosine = (dd - l1 * l1 - l2 * l2) / (l1 * l2 * 2);
    // Targets out of reach are clamped. Below -1 the chain folds back fully, and above 1 it
    // straightens and, with stretch, scales the parent by distance / (l1 + l2), blended by alpha.
    if (cosine < -1) {
      cosine = -1;
      a2 = SP_PI * (float)bendDir;
    } else if (cosine > 1) {
      cosine = 1;
      a2 = 0;
      if (stretch) {
        float f = (sqrtf(dd) / (l1 + l2) - 1) * alpha + 1;
        sx *= f;
        if (uniform) sy *= f;
      }
    } else {
      a2 = acosf(cosine) * (float)bendDir;
    }
    float A = l1 + l2 * cosine, B = l2 * sinf(a2);
    // With the elbow angle fixed, this turns the parent so that the end of the chain points along
    // the target direction.
    a1 = atan2f(ty * A - tx * B, tx * A + ty * B);
  } else {
    float A = psx * l2, B = psy * l2;
    float aa = A * A, bb = B * B, ll = l1 * l1, ta = atan2f(ty, tx);
    // With unequal scales the child's end traces an ellipse. The coefficients c2, c1 and c0 give a
    // quadratic in r, the projection of the target onto the parent's axis.
    float c0 = bb * ll + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
    float disc = c1 * c1 - 4 * c2 * c0;
    bool solved = false;
    if (disc >= 0 && c2 != 0) {
      float q = sqrtf(disc);
      if (c1 < 0) q = -q;
      // The stable quadratic form: q takes the sign that avoids cancellation, and both roots come
      // from q / c2 and c0 / q.
      q = -(c1 + q) * 0.5f;
      float r0 = q / c2, r1 = c0 / q;
      float r = fabsf(r0) < fabsf(r1) ? r0 : r1;
      // The root of smaller magnitude is used, and only if it leaves a real perpendicular
      // component for the target.
      if (r * r <= dd) {
        y = sqrtf(dd - r * r) * (float)bendDir;
        a1 = ta - atan2f(y, r);
        a2 = atan2f(y / psy, (r - l1) / psx);
        solved = true;
      }
    }
    if (!solved) {
      // Equal squared axes would make the divisor of k zero.
      if (aa == bb) return;  // no extreme to fall back on: leave the bones as posed
      // When no exact solution exists, the nearest and farthest reachable points are found. The
      // ends of the ellipse are the defaults, and the point at angle acos(k) replaces either one
      // if it is more extreme.
      float minAngle = SP_PI, minX = l1 - A, minDist = minX * minX, minY = 0;
      float maxAngle = 0, maxX = l1 + A, maxDist = maxX * maxX, maxY = 0;
      float k = -A * l1 / (aa - bb);
      if (k >= -1 && k <= 1) {
        float angle = acosf(k);
        x = A * cosf(angle) + l1;
        y = B * sinf(angle);
        float dist = x * x + y * y;
        if (dist < minDist) {
          minAngle = angle;
          minDist = dist;
          minX = x;
          minY = y;
        }
        if (dist > maxDist) {
          maxAngle = angle;
          maxDist = dist;
          maxX = x;
          maxY = y;
        }
      }
      // The target is matched to whichever extreme is closer, using the midpoint of their squared
      // distances.
      if (dd <= (minDist + maxDist) * 0.5f) {
        a1 = ta - atan2f(minY * (float)bendDir, minX);
        a2 = minAngle * (float)bendDir;
      } else {
        a1 = ta - atan2f(maxY * (float)bendDir, maxX);
        a2 = maxAngle * (float)bendDir;
      }
    }
  }
  // os corrects for the child's y offset. Without it, a child off the parent's axis would aim off
  // target.
  float os = atan2f(cy, cx) * (float)s2;
  // Radians become degrees, and the half-turn flip and the current rotation are folded in, so a1
  // is a change blended by alpha. The parent's shears are reset to 0.
  a1 = Wrap180((a1 - os) * SP_RAD_DEG + (float)o1 - parent->appliedRotation);
  spBone_updateWorldTransformWith(parent, px, py, parent->appliedRotation + a1 * alpha, sx, sy, 0, 0);
  // The child's x shear and the combined scale sign are applied before wrapping, so a2 is also a
  // change from the child's current rotation.
  a2 = Wrap180(((a2 + os) * SP_RAD_DEG - child->appliedShearX) * (float)s2 + (float)o2 - child->appliedRotation);
  spBone_updateWorldTransformWith(child, cx, cy, child->appliedRotation + a2 * alpha, child->appliedScaleX,
                                  child->appliedScaleY, child->appliedShearX, child->appliedShearY);
}
