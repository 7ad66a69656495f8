// The bone timelines: rotate, translate, scale and shear, whole or by axis. Each value of a frame
// names its bone field by the kind part of its property id, so one apply serves every value kind
// and one the scale kinds. Rotation is not wrapped here: the animation state mixes rotations
// along the shorter way.
#include <cmath>

#include "skeleton/Animation.h"
#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/Skeleton.h"
#include "skeleton/extension.h"

namespace {

float* BoneField(spBone* bone, spPropertyId id, float* setup) {
  const spBoneData* data = bone->data;
  switch ((int)(id >> 32)) {
    case SP_PROPERTY_ROTATE: *setup = data->rotation; return &bone->rotation;
    case SP_PROPERTY_X: *setup = data->x; return &bone->x;
    case SP_PROPERTY_Y: *setup = data->y; return &bone->y;
    case SP_PROPERTY_SCALEX: *setup = data->scaleX; return &bone->scaleX;
    case SP_PROPERTY_SCALEY: *setup = data->scaleY; return &bone->scaleY;
    case SP_PROPERTY_SHEARX: *setup = data->shearX; return &bone->shearX;
    default: *setup = data->shearY; return &bone->shearY;
  }
}

float Sign(float value) { return value < 0 ? -1.0f : value > 0 ? 1.0f : 0.0f; }

// The bone of the timeline when it is active; the frame entry in force at time, or -1 before the
// first frame after the before-the-first-frame rule has run (the same for every kind).
spBone* Prepare(spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, int blend, int* entry) {
  spBone* bone = skeleton->bones[((spBoneTimeline*)timeline)->boneIndex];
  if (!bone->active) return nullptr;
  const float* frames = timeline->frames->items;
  if (time < frames[0]) {
    for (int v = 0; v < timeline->propertyIdsCount; v++) {
      float setup;
      float* value = BoneField(bone, timeline->propertyIds[v], &setup);
      if (blend == SP_MIX_BLEND_SETUP) *value = setup;
      else if (blend == SP_MIX_BLEND_FIRST) *value += (setup - *value) * alpha;
    }
    return nullptr;
  }
  *entry = _spTimeline_search(frames, timeline->frameCount, timeline->frameEntries, time);
  return bone;
}

void ApplyValues(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float alpha, int blend,
                 int) {
  int entry;
  spBone* bone = Prepare(timeline, skeleton, time, alpha, blend, &entry);
  if (!bone) return;
  for (int v = 0; v < timeline->propertyIdsCount; v++) {
    float setup;
    float* value = BoneField(bone, timeline->propertyIds[v], &setup);
    float key = _spCurveTimeline_getValue((spCurveTimeline*)timeline, time, entry, v + 1);
    switch (blend) {
      case SP_MIX_BLEND_SETUP: *value = setup + key * alpha; break;
      case SP_MIX_BLEND_FIRST:
      case SP_MIX_BLEND_REPLACE: *value += (setup + key - *value) * alpha; break;
      case SP_MIX_BLEND_ADD: *value += key * alpha; break;
    }
  }
}

// Scale keys are relative to the setup scale. Mixing in takes the key's sign at once; mixing out
// keeps the sign of the setup (or current) scale and moves only the magnitude.
void ApplyScale(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float alpha, int blend,
                int direction) {
  int entry;
  spBone* bone = Prepare(timeline, skeleton, time, alpha, blend, &entry);
  if (!bone) return;
  for (int v = 0; v < timeline->propertyIdsCount; v++) {
    float setup;
    float* value = BoneField(bone, timeline->propertyIds[v], &setup);
    float x = _spCurveTimeline_getValue((spCurveTimeline*)timeline, time, entry, v + 1) * setup;
    if (alpha == 1) {
      if (blend == SP_MIX_BLEND_ADD) *value += x - setup;
      else *value = x;
      continue;
    }
    if (blend == SP_MIX_BLEND_ADD) {
      *value += (x - setup) * alpha;
      continue;
    }
    float b;
    if (direction == SP_MIX_DIRECTION_OUT) {
      b = blend == SP_MIX_BLEND_SETUP ? setup : *value;
      *value = b + (fabsf(x) * Sign(b) - b) * alpha;
    } else {
      b = (blend == SP_MIX_BLEND_SETUP ? fabsf(setup) : fabsf(*value)) * Sign(x);
      *value = b + (x - b) * alpha;
    }
  }
}

spBoneTimeline* Create(int frameCount, int bezierCount, int boneIndex, int type, int kind1, int kind2,
                       spTimelineApply apply) {
  spBoneTimeline* self = SP_CALLOC(spBoneTimeline, 1);
  spPropertyId ids[2] = {((spPropertyId)kind1 << 32) | (unsigned)boneIndex,
                         ((spPropertyId)kind2 << 32) | (unsigned)boneIndex};
  int values = kind2 ? 2 : 1;
  _spCurveTimeline_init(&self->super, frameCount, 1 + values, bezierCount, ids, values, type, nullptr, apply,
                        _spCurveTimeline_setBezier);
  self->boneIndex = boneIndex;
  return self;
}

}  // namespace

spRotateTimeline* spRotateTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_ROTATE, SP_PROPERTY_ROTATE, 0, ApplyValues);
}
spTranslateTimeline* spTranslateTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_TRANSLATE, SP_PROPERTY_X, SP_PROPERTY_Y, ApplyValues);
}
spTranslateXTimeline* spTranslateXTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_TRANSLATEX, SP_PROPERTY_X, 0, ApplyValues);
}
spTranslateYTimeline* spTranslateYTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_TRANSLATEY, SP_PROPERTY_Y, 0, ApplyValues);
}
spScaleTimeline* spScaleTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_SCALE, SP_PROPERTY_SCALEX, SP_PROPERTY_SCALEY,
                ApplyScale);
}
spScaleXTimeline* spScaleXTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_SCALEX, SP_PROPERTY_SCALEX, 0, ApplyScale);
}
spScaleYTimeline* spScaleYTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_SCALEY, SP_PROPERTY_SCALEY, 0, ApplyScale);
}
spShearTimeline* spShearTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_SHEAR, SP_PROPERTY_SHEARX, SP_PROPERTY_SHEARY,
                ApplyValues);
}
spShearXTimeline* spShearXTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_SHEARX, SP_PROPERTY_SHEARX, 0, ApplyValues);
}
spShearYTimeline* spShearYTimeline_create(int frameCount, int bezierCount, int boneIndex) {
  return Create(frameCount, bezierCount, boneIndex, SP_TIMELINE_SHEARY, SP_PROPERTY_SHEARY, 0, ApplyValues);
}
