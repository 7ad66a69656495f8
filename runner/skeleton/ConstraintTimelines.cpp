// The constraint timelines: IK mix and softness (with its bend direction, compress and stretch
// switches), the six transform mixes, and the path position, spacing and three path mixes. A
// timeline does nothing while its constraint is inactive. Every continuous value follows one rule,
// so each kind only names its fields and their setup values.
#include "skeleton/Animation.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/IkConstraint.h"
#include "skeleton/PathConstraint.h"
#include "skeleton/Skeleton.h"
#include "skeleton/TransformConstraint.h"
#include "skeleton/extension.h"

namespace {

// Room for the most values any kind writes, the six transform mixes; it sizes both local arrays in
// ApplyConstraint.
constexpr int kMaxValues = 6;

// The constraint's fields written by the timeline and their setup values; whether it is active.
bool Fields(spTimeline* timeline, spSkeleton* skeleton, float** fields, float* setup) {
  // The timeline's index selects the constraint from the skeleton's list for the kind named by the
  // type.
  int index = ((spConstraintTimeline*)timeline)->constraintIndex;
  // Any type other than IK and transform falls to the path case, where the type then picks
  // position, spacing or the three mixes.
  switch (timeline->type) {
    case SP_TIMELINE_IKCONSTRAINT: {
      spIkConstraint* c = skeleton->ikConstraints[index];
      // IK exposes only mix and softness as fields; its switches are set separately in
      // ApplyIkSwitches.
      fields[0] = &c->mix, setup[0] = c->data->mix;
      fields[1] = &c->softness, setup[1] = c->data->softness;
      return c->active;
    }
    case SP_TIMELINE_TRANSFORMCONSTRAINT: {
      spTransformConstraint* c = skeleton->transformConstraints[index];
      const spTransformConstraintData* d = c->data;
      float* f[] = {&c->mixRotate, &c->mixX, &c->mixY, &c->mixScaleX, &c->mixScaleY, &c->mixShearY};
      const float s[] = {d->mixRotate, d->mixX, d->mixY, d->mixScaleX, d->mixScaleY, d->mixShearY};
      // Field i follows the order of the frame's values, so it takes value i + 1 of an entry.
      for (int i = 0; i < 6; i++) fields[i] = f[i], setup[i] = s[i];
      return c->active;
    }
    default: {
      spPathConstraint* c = skeleton->pathConstraints[index];
      const spPathConstraintData* d = c->data;
      if (timeline->type == SP_TIMELINE_PATHCONSTRAINTPOSITION) {
        fields[0] = &c->position, setup[0] = d->position;
      } else if (timeline->type == SP_TIMELINE_PATHCONSTRAINTSPACING) {
        fields[0] = &c->spacing, setup[0] = d->spacing;
      } else {
        fields[0] = &c->mixRotate, setup[0] = d->mixRotate;
        fields[1] = &c->mixX, setup[1] = d->mixX;
        fields[2] = &c->mixY, setup[2] = d->mixY;
      }
      return c->active;
    }
  }
}

// The number of continuous values of a frame (the IK frame adds three switches after its two).
int ValueCount(const spTimeline* timeline) {
  // An entry holds the time and then the values, so the count is entries minus one: transform 7
  // gives 6 and path mix 4 gives 3. The IK entry is 6 wide, but only its first two values are
  // continuous.
  return timeline->type == SP_TIMELINE_IKCONSTRAINT ? 2 : timeline->frameEntries - 1;
}

// IK switches: from the data before the first frame (setup and first blends) and when mixing out
// with setup; from the frame when mixing in.
void ApplyIkSwitches(spIkConstraint* ik, const float* frame, bool beforeFirst, int blend, int direction) {
  const spIkConstraintData* data = ik->data;
  // Before the first frame, the switches reset to the data only for the setup and first blends.
  // Past it, only mixing out with the setup blend restores them.
  bool fromData = beforeFirst ? blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST
                              : direction == SP_MIX_DIRECTION_OUT && blend == SP_MIX_BLEND_SETUP;
  if (fromData) {
    ik->bendDirection = data->bendDirection;
    ik->compress = data->compress;
    ik->stretch = data->stretch;
  } else if (!beforeFirst && direction == SP_MIX_DIRECTION_IN) {
    ik->bendDirection = (int)frame[3];
    ik->compress = frame[4] != 0;
    ik->stretch = frame[5] != 0;
  }
}

void ApplyConstraint(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float alpha,
                     int blend, int direction) {
  float* fields[kMaxValues];
  float setup[kMaxValues];
  // Returns before writing anything while the constraint is inactive.
  if (!Fields(timeline, skeleton, fields, setup)) return;
  const int count = ValueCount(timeline);
  const float* frames = timeline->frames->items;
  const bool beforeFirst = time < frames[0];
  // Stays 0 before the first frame; ApplyIkSwitches never reads the frame in that case.
  int entry = 0;
  if (beforeFirst) {
    // Before the first frame, setup snaps each field to its setup value and first moves it toward
    // that value by alpha. Replace and add leave the fields as they are.
    for (int v = 0; v < count; v++) {
      if (blend == SP_MIX_BLEND_SETUP) *fields[v] = setup[v];
      else if (blend == SP_MIX_BLEND_FIRST) *fields[v] += (setup[v] - *fields[v]) * alpha;
    }
  } else {
    entry = _spTimeline_search(frames, timeline->frameCount, timeline->frameEntries, time);
    for (int v = 0; v < count; v++) {
      float key = _spCurveTimeline_getValue((spCurveTimeline*)timeline, time, entry, v + 1);
      // Every blend other than setup, add included, mixes from the current value toward the key.
      // For example, current 0.2, key 1 and alpha 0.5 give 0.6, while setup with setup value 0
      // gives 0.5.
      if (blend == SP_MIX_BLEND_SETUP) *fields[v] = setup[v] + (key - setup[v]) * alpha;
      else *fields[v] += (key - *fields[v]) * alpha;
    }
  }
  if (timeline->type == SP_TIMELINE_IKCONSTRAINT) {
    // Looked up again because Fields hands back only pointers to the floats.
    spIkConstraint* ik = skeleton->ikConstraints[((spConstraintTimeline*)timeline)->constraintIndex];
    ApplyIkSwitches(ik, frames + entry, beforeFirst, blend, direction);
  }
}

spConstraintTimeline* Create(int frameCount, int bezierCount, int index, int type, int property, int entries) {
  spConstraintTimeline* self = SP_CALLOC(spConstraintTimeline, 1);
  // The kind goes in the high 32 bits and the constraint index in the low ones, so ids of one kind
  // differ by constraint index; this one id covers every value of the frame.
  spPropertyId id = ((spPropertyId)property << 32) | (unsigned)index;
  _spCurveTimeline_init(&self->super, frameCount, entries, bezierCount, &id, 1, type, nullptr, ApplyConstraint,
                        _spCurveTimeline_setBezier);
  self->constraintIndex = index;
  return self;
}

}  // namespace

spIkConstraintTimeline* spIkConstraintTimeline_create(int frameCount, int bezierCount, int ikConstraintIndex) {
  // Entry width 6: time, mix, softness, bend direction, compress and stretch.
  return Create(frameCount, bezierCount, ikConstraintIndex, SP_TIMELINE_IKCONSTRAINT, SP_PROPERTY_IKCONSTRAINT, 6);
}
spTransformConstraintTimeline* spTransformConstraintTimeline_create(int frameCount, int bezierCount,
                                                                    int transformConstraintIndex) {
  // Width 7: the time and six mixes.
  return Create(frameCount, bezierCount, transformConstraintIndex, SP_TIMELINE_TRANSFORMCONSTRAINT,
                SP_PROPERTY_TRANSFORMCONSTRAINT, 7);
}
spPathConstraintPositionTimeline* spPathConstraintPositionTimeline_create(int frameCount, int bezierCount,
                                                                          int pathConstraintIndex) {
  // Width 2: the time and the one value; spacing uses the same width.
  return Create(frameCount, bezierCount, pathConstraintIndex, SP_TIMELINE_PATHCONSTRAINTPOSITION,
                SP_PROPERTY_PATHCONSTRAINT_POSITION, 2);
}
spPathConstraintSpacingTimeline* spPathConstraintSpacingTimeline_create(int frameCount, int bezierCount,
                                                                        int pathConstraintIndex) {
  return Create(frameCount, bezierCount, pathConstraintIndex, SP_TIMELINE_PATHCONSTRAINTSPACING,
                SP_PROPERTY_PATHCONSTRAINT_SPACING, 2);
}
spPathConstraintMixTimeline* spPathConstraintMixTimeline_create(int frameCount, int bezierCount,
                                                                int pathConstraintIndex) {
  // Width 4: the time and three mixes.
  return Create(frameCount, bezierCount, pathConstraintIndex, SP_TIMELINE_PATHCONSTRAINTMIX,
                SP_PROPERTY_PATHCONSTRAINT_MIX, 4);
}

void spIkConstraintTimeline_setFrame(spIkConstraintTimeline* self, int frame, float time, float mix, float softness,
                                     int bendDirection, int compress, int stretch) {
  // The switches are stored as floats so they share the frame array: bend direction as given, the
  // two flags as 0 or 1.
  const float values[] = {mix, softness, (float)bendDirection, compress ? 1.0f : 0.0f, stretch ? 1.0f : 0.0f};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}

void spTransformConstraintTimeline_setFrame(spTransformConstraintTimeline* self, int frame, float time,
                                            float mixRotate, float mixX, float mixY, float mixScaleX, float mixScaleY,
                                            float mixShearY) {
  const float values[] = {mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}

void spPathConstraintMixTimeline_setFrame(spPathConstraintMixTimeline* self, int frame, float time, float mixRotate,
                                          float mixX, float mixY) {
  const float values[] = {mixRotate, mixX, mixY};
  _spCurveTimeline_setFrameValues(&self->super, frame, time, values);
}
