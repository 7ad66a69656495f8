/*
 * Moves a chain of bones along the path attachment in the target slot. update fills spaces with
 * each bone's distance along the path, asks computeWorldPositions for x, y, rotation triples at
 * those distances, and then moves, scales and rotates each bone toward them by the mix values.
 * computeWorldPositions either uses the path's stored cumulative curve lengths, or, for constant
 * speed, measures each curve itself by forward differencing and maps distance to curve parameter
 * through ten segments. The scratch arrays live on the constraint and are reused between updates.
 * The returned positions are self->positions.
 */
#include "skeleton/PathConstraint.h"

#include <cmath>

#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/PathAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"

namespace {

// A scratch array of exactly needed floats, zero-filled when it had to be made anew.
float* Resize(float*& array, int& count, int needed) {
  // Reallocates only when the size changes. Otherwise the old contents are kept, not cleared.
  if (count != needed) {
    SP_FREE(array);
    array = SP_CALLOC(float, needed);
    count = needed;
  }
  return array;
}

// Before the start: along the first curve's start tangent.
void AddBeforePosition(float p, const float* temp, int i, float* out, int o) {
  // temp holds the first point and the control after it. p is negative here, so the point lies
  // behind the start along that direction.
  float x1 = temp[i], y1 = temp[i + 1], r = atan2f(temp[i + 3] - y1, temp[i + 2] - x1);
  out[o] = x1 + p * cosf(r);
  out[o + 1] = y1 + p * sinf(r);
  out[o + 2] = r;
}

// After the end: along the last curve's end tangent.
void AddAfterPosition(float p, const float* temp, int i, float* out, int o) {
  // temp holds the last incoming control and the last point. p is the distance past the end.
  float x1 = temp[i + 2], y1 = temp[i + 3], r = atan2f(y1 - temp[i + 1], x1 - temp[i]);
  out[o] = x1 + p * cosf(r);
  out[o + 1] = y1 + p * sinf(r);
  out[o + 2] = r;
}

void AddCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2, float y2,
                      float* out, int o, bool tangents) {
  if (p == 0 || std::isnan(p)) {
    out[o] = x1;
    out[o + 1] = y1;
    out[o + 2] = atan2f(cy1 - y1, cx1 - x1);
    return;
  }
  float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
  float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
  float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
  out[o] = x;
  out[o + 1] = y;
  if (tangents) {
    if ((double)p < 0.001) {
      out[o + 2] = atan2f(cy1 - y1, cx1 - x1);
    } else {
      out[o + 2] = atan2f(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
    }
  }
}

// Moves index past the ends that p has passed (up to last), then makes p the fraction of the way
// through that span; false for a span of no length, which cannot be divided.
bool Locate(const float* ends, int last, float& p, int& index) {
  // Example: ends {10, 30, 60}, last 2, p 25, index 0. This moves index to 1, start becomes 10,
  // span 20, and p becomes 0.75. index only moves forward, so the positions must not decrease
  // between calls unless the caller resets index.
  for (; index < last && p > ends[index]; index++) {
  }
  float start = index == 0 ? 0 : ends[index - 1], span = ends[index] - start;
  if (span == 0) return false;
  p = (p - start) / span;
  return true;
}

// A stride of 2 packs the results as x, y pairs.
void FetchWorld(spPathAttachment* path, spSlot* slot, int start, int count, float* out, int offset) {
  spVertexAttachment_computeWorldVertices(&path->super, slot, start, count, out, offset, 2);
}

}  // namespace

// Bones and the target slot are looked up by name in the given skeleton. Position, spacing and
// mixes start from the data.
spPathConstraint* spPathConstraint_create(spPathConstraintData* data, const spSkeleton* skeleton) {
  spPathConstraint* self = SP_CALLOC(spPathConstraint, 1);
  self->data = data;
  self->bonesCount = data->bonesCount;
  self->bones = SP_MALLOC(spBone*, self->bonesCount);
  for (int i = 0; i < self->bonesCount; i++) self->bones[i] = spSkeleton_findBone(skeleton, data->bones[i]->name);
  self->target = spSkeleton_findSlot(skeleton, data->target->name);
  self->position = data->position;
  self->spacing = data->spacing;
  self->mixRotate = data->mixRotate;
  self->mixX = data->mixX;
  self->mixY = data->mixY;
  return self;
}

void spPathConstraint_dispose(spPathConstraint* self) {
  SP_FREE(self->bones);
  SP_FREE(self->spaces);
  SP_FREE(self->positions);
  SP_FREE(self->world);
  SP_FREE(self->curves);
  SP_FREE(self->lengths);
  SP_FREE(self);
}

// Nothing happens when every mix is zero, when the target holds no path attachment, or when there
// are no bones. Without tangents one extra space is kept, so the last bone's end gets a position
// too.
void spPathConstraint_update(spPathConstraint* self) {
  spAttachment* attachment = self->target->attachment;
  if (self->mixRotate == 0 && self->mixX == 0 && self->mixY == 0) return;
  if (!attachment || attachment->type != SP_ATTACHMENT_PATH || self->bonesCount == 0) return;
  const spPathConstraintData* data = self->data;
  bool tangents = data->rotateMode == SP_ROTATE_MODE_TANGENT, scale = data->rotateMode == SP_ROTATE_MODE_CHAIN_SCALE;
  int boneCount = self->bonesCount, spacesCount = tangents ? boneCount : boneCount + 1;
  float* spaces = Resize(self->spaces, self->spacesCount, spacesCount);
  float* lengths = scale ? Resize(self->lengths, self->lengthsCount, boneCount) : nullptr;
  float spacing = self->spacing;
  spaces[0] = 0;
  for (int i = 0, n = spacesCount - 1; i < n; i++) {
    spBone* bone = self->bones[i];
    float setupLength = bone->data->length;
    // A bone of near-zero length takes the bare spacing and a length of 0, which later skips the
    // scaling division.
    if (setupLength < 0.00001f) {
      if (scale) lengths[i] = 0;
      spaces[i + 1] = spacing;
      continue;
    }
    // The bone's world length is its setup length scaled by its world X axis (a, c). Example:
    // setup length 10, a 2, c 0 give length 20. In length mode with spacing 5, the space is 15 *
    // 20 / 10 = 30.
    float x = setupLength * bone->a, y = setupLength * bone->c;
    float length = sqrtf(x * x + y * y);
    if (scale) lengths[i] = length;
    // In percent mode the spacing is a fraction of the path, multiplied by the path length in
    // computeWorldPositions.
    if (data->spacingMode == SP_SPACING_MODE_PERCENT) {
      spaces[i + 1] = spacing;
    } else {
      float space = data->spacingMode == SP_SPACING_MODE_LENGTH ? setupLength + spacing : spacing;
      spaces[i + 1] = space * length / setupLength;
    }
  }

  float* positions =
      spPathConstraint_computeWorldPositions(self, (spPathAttachment*)attachment, spacesCount, tangents);
  // A path that cannot be measured leaves every bone unchanged.
  if (!positions) return;
  float boneX = positions[0], boneY = positions[1], offsetRotation = data->offsetRotation;
  bool tip;
  // Only chain mode with no offset moves each next bone to the previous bone's rotated tip. An
  // offset is converted to radians, and its sign is flipped when the target bone's world transform
  // is mirrored (negative determinant).
  if (offsetRotation == 0) {
    tip = data->rotateMode == SP_ROTATE_MODE_CHAIN;
  } else {
    tip = false;
    const spBone* p = self->target->bone;
    offsetRotation *= p->a * p->d - p->b * p->c > 0 ? SP_DEG_RAD : -SP_DEG_RAD;
  }
  // positions[p - 3] starts bone i's triple and positions[p] starts the next one, which is where
  // bone i should end.
  for (int i = 0, p = 3; i < boneCount; i++, p += 3) {
    spBone* bone = self->bones[i];
    bone->worldX += (boneX - bone->worldX) * self->mixX;
    bone->worldY += (boneY - bone->worldY) * self->mixY;
    float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
    // Example: 30 between positions, a length of 20 and mixRotate 0.5 give s = (1.5 - 1) * 0.5 + 1
    // = 1.25.
    if (scale && lengths[i] != 0) {
      float s = (sqrtf(dx * dx + dy * dy) / lengths[i] - 1) * self->mixRotate + 1;
      bone->a *= s;
      bone->c *= s;
    }
    boneX = x;
    boneY = y;
    if (self->mixRotate > 0) {
      float a = bone->a, b = bone->b, c = bone->c, d = bone->d, r;
      // Tangent mode uses the angle stored with the bone's own start. A zero space makes dx and dy
      // zero, so the angle stored at the next position is used. Subtracting atan2(c, a) turns the
      // target angle into a change from the bone's current angle.
      if (tangents) {
        r = positions[p - 1];
      } else if (spaces[i + 1] == 0) {
        r = positions[p + 2];
      } else {
        r = atan2f(dy, dx);
      }
      r -= atan2f(c, a);
      if (tip) {
        float cosine = cosf(r), sine = sinf(r), length = bone->data->length;
        boneX += (length * (cosine * a - sine * c) - dx) * self->mixRotate;
        boneY += (length * (sine * a + cosine * c) - dy) * self->mixRotate;
      } else {
        r += offsetRotation;
      }
      // Wrapping into -pi..pi makes the mix turn the short way; for example, a change of 270
      // degrees becomes -90.
      if (r > SP_PI) {
        r -= SP_PI2;
      } else if (r < -SP_PI) {
        r += SP_PI2;
      }
      r *= self->mixRotate;
      float cosine = cosf(r), sine = sinf(r);
      // Rotates the bone's 2x2 world matrix by the mixed angle.
      bone->a = cosine * a - sine * c;
      bone->b = cosine * b - sine * d;
      bone->c = sine * a + cosine * c;
      bone->d = sine * b + cosine * d;
    }
    spBone_updateAppliedTransform(bone);
  }
}

// out holds spacesCount triples plus two floats.
float* spPathConstraint_computeWorldPositions(spPathConstraint* self, spPathAttachment* path, int spacesCount,
                                              int tangents) {
  spSlot* target = self->target;
  const spPathConstraintData* data = self->data;
  float position = self->position;
  const float* spaces = self->spaces;
  float* out = Resize(self->positions, self->positionsCount, spacesCount * 3 + 2);
  bool closed = path->closed;
  int verticesLength = path->super.worldVerticesLength, curveCount = verticesLength / 6, prevCurve = -1;

  // Here curveCount becomes the index of the last curve: groups minus 1 for a closed path, minus 2
  // for an open one. lengths is cumulative, so lengths[curveCount] is the total.
  if (!path->constantSpeed) {
    curveCount -= closed ? 1 : 2;
    // The curves must have lengths, and their vertices must be there to fetch.
    if (curveCount < 0 || curveCount >= path->lengthsLength || verticesLength < 8) return nullptr;
    const float* lengths = path->lengths;
    float pathLength = lengths[curveCount];
    if (data->positionMode == SP_POSITION_MODE_PERCENT) position *= pathLength;
    float multiplier = data->spacingMode == SP_SPACING_MODE_PERCENT ? pathLength : 1;
    float* world = Resize(self->world, self->worldCount, 8);
    for (int i = 0, o = 0, curve = 0; i < spacesCount; i++, o += 3) {
      float space = spaces[i] * multiplier;
      position += space;
      float p = position;
      // Example: pathLength 100 and p -30 give 70. curve restarts at 0 because wrapped positions
      // need not increase.
      if (closed) {
        if (pathLength == 0) return nullptr;
        p = fmodf(p, pathLength);
        if (p < 0) p += pathLength;
        curve = 0;
      } else if (p < 0) {
        if (prevCurve != -2) {
          prevCurve = -2;
          FetchWorld(path, target, 2, 4, world, 0);
        }
        AddBeforePosition(p, world, 0, out, o);
        continue;
      } else if (p > pathLength) {
        if (prevCurve != -3) {
          prevCurve = -3;
          FetchWorld(path, target, verticesLength - 6, 4, world, 0);
        }
        AddAfterPosition(p - pathLength, world, 0, out, o);
        continue;
      }
      // The search starts from the last curve found, relying on positions that do not decrease.
      if (!Locate(lengths, curveCount, p, curve)) return nullptr;
      if (curve != prevCurve) {
        prevCurve = curve;
        // The closing curve runs from the last point and its outgoing control to the first
        // incoming control and the first point.
        if (closed && curve == curveCount) {
          FetchWorld(path, target, verticesLength - 4, 4, world, 0);
          FetchWorld(path, target, 0, 4, world, 4);
        } else {
          FetchWorld(path, target, curve * 6 + 2, 8, world, 0);
        }
      }
      AddCurvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out, o,
                       tangents || (i > 0 && space == 0));
    }
    return out;
  }

  // Constant speed: world skips the first incoming control. A closed path appends that control and
  // then the first point again, so its last curve closes. An open path also drops the last
  // outgoing control.
  float* world;
  if (closed) {
    if (verticesLength < 6) return nullptr;
    verticesLength += 2;
    world = Resize(self->world, self->worldCount, verticesLength);
    FetchWorld(path, target, 2, verticesLength - 4, world, 0);
    FetchWorld(path, target, 0, 2, world, verticesLength - 4);
    world[verticesLength - 2] = world[0];
    world[verticesLength - 1] = world[1];
  } else {
    curveCount--;
    verticesLength -= 4;
    if (curveCount < 1) return nullptr;
    world = Resize(self->world, self->worldCount, verticesLength);
    FetchWorld(path, target, 2, verticesLength, world, 0);
  }
  if (curveCount < 1) return nullptr;

  float* curves = Resize(self->curves, self->curvesCount, curveCount);
  float pathLength = 0;
  float x1 = world[0], y1 = world[1];
  // Forward differencing over four steps of t = 0.25: 0.1875 is 3/16 and 0.09375 is 6/64. The four
  // chord lengths are summed, and curves holds the running totals.
  for (int i = 0, w = 2; i < curveCount; i++, w += 6) {
    float cx1 = world[w], cy1 = world[w + 1], cx2 = world[w + 2], cy2 = world[w + 3];
    float x2 = world[w + 4], y2 = world[w + 5];
    float tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f, tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
    float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f, dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
    pathLength += sqrtf(dfx * dfx + dfy * dfy);
    for (int k = 0; k < 3; k++) {
      dfx += ddfx;
      dfy += ddfy;
      ddfx += dddfx;
      ddfy += dddfy;
      pathLength += sqrtf(dfx * dfx + dfy * dfy);
    }
    curves[i] = pathLength;
    x1 = x2;
    y1 = y2;
  }
  if (data->positionMode == SP_POSITION_MODE_PERCENT) position *= pathLength;
  float multiplier = data->spacingMode == SP_SPACING_MODE_PERCENT ? pathLength : 1;

  // The same over ten steps of t = 0.1. segments holds the cumulative lengths of the ten chords of
  // the located curve.
  float* segments = self->segments;
  float curveLength = 0;
  float cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
  for (int i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; i++, o += 3) {
    float space = spaces[i] * multiplier;
    position += space;
    float p = position;
    if (closed) {
      if (pathLength == 0) return nullptr;
      p = fmodf(p, pathLength);
      if (p < 0) p += pathLength;
      curve = 0;
    } else if (p < 0) {
      AddBeforePosition(p, world, 0, out, o);
      continue;
    } else if (p > pathLength) {
      AddAfterPosition(p - pathLength, world, verticesLength - 4, out, o);
      continue;
    }
    if (!Locate(curves, curveCount - 1, p, curve)) return nullptr;
    if (curve != prevCurve) {
      prevCurve = curve;
      int ii = curve * 6;
      x1 = world[ii];
      y1 = world[ii + 1];
      cx1 = world[ii + 2];
      cy1 = world[ii + 3];
      cx2 = world[ii + 4];
      cy2 = world[ii + 5];
      x2 = world[ii + 6];
      y2 = world[ii + 7];
      float tmpx = (x1 - cx1 * 2 + cx2) * 0.03f, tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
      float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
      float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
      float dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f, dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
      curveLength = sqrtf(dfx * dfx + dfy * dfy);
      segments[0] = curveLength;
      for (int k = 1; k < 10; k++) {
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        curveLength += sqrtf(dfx * dfx + dfy * dfy);
        segments[k] = curveLength;
      }
      segment = 0;
    }
    // Example: curveLength 50 and p 0.5 give 25. If segment 4 runs from 22 to 27, p becomes 0.6,
    // then 4.6, and the curve parameter is 0.46.
    p *= curveLength;
    if (!Locate(segments, 9, p, segment)) return nullptr;
    p += (float)segment;
    AddCurvePosition(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out, o, tangents || (i > 0 && space == 0));
  }
  return out;
}
