// spAnimation and its timelines. An animation is a named list of timelines with a duration; each
// timeline keys one property of one target (a bone, a slot, a constraint, the draw order or the
// event list) and, applied at a time, writes the interpolated value into a skeleton, blended with
// what is there by a blend mode, a weight (alpha) and a mix direction. Timelines are filled once
// by the JSON reader and owned by their animation, which the skeleton data owns; applying never
// changes a timeline. Frames are in ascending time; curves are pre-sampled Beziers, so evaluation
// is a short scan and one interpolation, allocating nothing (but a slot's deform array that must
// grow). Setters store without checking: the creator keeps frame indices in range, gives every
// deform frame its vertices and every draw-order index a slot.
#pragma once

#include "skeleton/Array.h"

struct spSkeleton;
struct spEvent;
struct spVertexAttachment;

enum spMixBlend { SP_MIX_BLEND_SETUP = 0, SP_MIX_BLEND_FIRST, SP_MIX_BLEND_REPLACE, SP_MIX_BLEND_ADD };
enum spMixDirection { SP_MIX_DIRECTION_IN = 0, SP_MIX_DIRECTION_OUT };

// What a timeline writes: (kind << 32) | target.
enum spProperty {
  SP_PROPERTY_ROTATE = 1 << 0,
  SP_PROPERTY_X = 1 << 1,
  SP_PROPERTY_Y = 1 << 2,
  SP_PROPERTY_SCALEX = 1 << 3,
  SP_PROPERTY_SCALEY = 1 << 4,
  SP_PROPERTY_SHEARX = 1 << 5,
  SP_PROPERTY_SHEARY = 1 << 6,
  SP_PROPERTY_RGB = 1 << 7,
  SP_PROPERTY_ALPHA = 1 << 8,
  SP_PROPERTY_RGB2 = 1 << 9,
  SP_PROPERTY_ATTACHMENT = 1 << 10,
  SP_PROPERTY_DEFORM = 1 << 11,
  SP_PROPERTY_EVENT = 1 << 12,
  SP_PROPERTY_DRAWORDER = 1 << 13,
  SP_PROPERTY_IKCONSTRAINT = 1 << 14,
  SP_PROPERTY_TRANSFORMCONSTRAINT = 1 << 15,
  SP_PROPERTY_PATHCONSTRAINT_POSITION = 1 << 16,
  SP_PROPERTY_PATHCONSTRAINT_SPACING = 1 << 17,
  SP_PROPERTY_PATHCONSTRAINT_MIX = 1 << 18
};

enum spTimelineType {
  SP_TIMELINE_ATTACHMENT = 0,
  SP_TIMELINE_ALPHA,
  SP_TIMELINE_PATHCONSTRAINTPOSITION,
  SP_TIMELINE_PATHCONSTRAINTSPACING,
  SP_TIMELINE_ROTATE,
  SP_TIMELINE_SCALEX,
  SP_TIMELINE_SCALEY,
  SP_TIMELINE_SHEARX,
  SP_TIMELINE_SHEARY,
  SP_TIMELINE_TRANSLATEX,
  SP_TIMELINE_TRANSLATEY,
  SP_TIMELINE_SCALE,
  SP_TIMELINE_SHEAR,
  SP_TIMELINE_TRANSLATE,
  SP_TIMELINE_DEFORM,
  SP_TIMELINE_IKCONSTRAINT,
  SP_TIMELINE_PATHCONSTRAINTMIX,
  SP_TIMELINE_RGB2,
  SP_TIMELINE_RGBA2,
  SP_TIMELINE_RGBA,
  SP_TIMELINE_RGB,
  SP_TIMELINE_TRANSFORMCONSTRAINT,
  SP_TIMELINE_DRAWORDER,
  SP_TIMELINE_EVENT
};

struct spTimeline;

// firedEvents: the caller's growable list that event timelines append to, or null for none.
typedef void (*spTimelineApply)(spTimeline* self, spSkeleton* skeleton, float lastTime, float time,
                                spEventArray* firedEvents, float alpha, int blend, int direction);
typedef void (*spTimelineSetBezier)(spTimeline* self, int bezier, int frame, float value, float time1, float value1,
                                    float cx1, float cy1, float cx2, float cy2, float time2, float value2);

struct _spTimelineVtable {
  spTimelineApply apply;
  void (*dispose)(spTimeline* self);  // frees what the kind owns beyond the frames
  spTimelineSetBezier setBezier;      // null for kinds without curves
};

struct spTimeline {
  _spTimelineVtable vtable;
  spPropertyId propertyIds[3];
  int propertyIdsCount;
  spFloatArray* frames;  // frameCount x frameEntries floats, each frame's time first
  int frameCount;
  int frameEntries;
  int type;
};

// Curve entry f: 0 linear, 1 stepped, or the start of frame f's Bezier samples plus 2. Each
// Bezier is 18 floats (9 sample points); a frame with several values has one per value.
struct spCurveTimeline {
  spTimeline super;
  spFloatArray* curves;
};

typedef spCurveTimeline spCurveTimeline1;
typedef spCurveTimeline spCurveTimeline2;

// Bone value timelines: rotate, translate, scale and shear, whole or by axis.
struct spBoneTimeline {
  spCurveTimeline super;
  int boneIndex;
};
typedef spBoneTimeline spRotateTimeline, spTranslateTimeline, spTranslateXTimeline, spTranslateYTimeline,
    spScaleTimeline, spScaleXTimeline, spScaleYTimeline, spShearTimeline, spShearXTimeline, spShearYTimeline;

// Slot colour timelines.
struct spSlotCurveTimeline {
  spCurveTimeline super;
  int slotIndex;
};
typedef spSlotCurveTimeline spRGBATimeline, spRGBTimeline, spAlphaTimeline, spRGBA2Timeline, spRGB2Timeline;

// Constraint timelines: the index of the constraint in the setup data's list.
struct spConstraintTimeline {
  spCurveTimeline super;
  int constraintIndex;
};
typedef spConstraintTimeline spIkConstraintTimeline, spTransformConstraintTimeline,
    spPathConstraintPositionTimeline, spPathConstraintSpacingTimeline, spPathConstraintMixTimeline;

struct spAttachmentTimeline {
  spTimeline super;
  int slotIndex;
  char** attachmentNames;  // per frame an owned name or null
};

// Frames hold absolute vertex positions for an unweighted attachment, offsets to the weighted
// vertices for a weighted one.
struct spDeformTimeline {
  spCurveTimeline super;
  int frameVertexCount;
  float** frameVertices;  // per frame an owned array of frameVertexCount floats
  int slotIndex;
  spVertexAttachment* attachment;  // not owned
};

struct spDrawOrderTimeline {
  spTimeline super;
  int** drawOrders;  // per frame an owned array of slotsCount setup slot indices, or null: setup order
  int slotsCount;
};

struct spEventTimeline {
  spTimeline super;
  spEvent** events;  // per frame an owned event
};

struct spAnimation {
  char* name;
  float duration;
  spTimelineArray* timelines;     // owned, with the timelines
  spPropertyIdArray* timelineIds;  // every id of every timeline, in timeline order
};

// Takes the timelines (null: none) and collects their property ids.
spAnimation* spAnimation_create(const char* name, spTimelineArray* timelines, float duration);
void spAnimation_dispose(spAnimation* self);
// 1 when any of the ids is written by a timeline of the animation.
int spAnimation_hasTimeline(spAnimation* self, const spPropertyId* ids, int idsCount);
// With loop and a non-zero duration, time (and lastTime when above 0) wrap into the duration.
void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEventArray* events, float alpha, int blend, int direction);

void spTimeline_apply(spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEventArray* firedEvents,
                      float alpha, int blend, int direction);
void spTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1, float cx1,
                          float cy1, float cx2, float cy2, float time2, float value2);
void spTimeline_dispose(spTimeline* self);
float spTimeline_getDuration(const spTimeline* self);

void _spTimeline_init(spTimeline* self, int frameCount, int frameEntries, const spPropertyId* propertyIds,
                      int propertyIdsCount, int type, void (*dispose)(spTimeline*), spTimelineApply apply,
                      spTimelineSetBezier setBezier);
void _spCurveTimeline_init(spCurveTimeline* self, int frameCount, int frameEntries, int bezierCount,
                           const spPropertyId* propertyIds, int propertyIdsCount, int type,
                           void (*dispose)(spTimeline*), spTimelineApply apply, spTimelineSetBezier setBezier);

void spCurveTimeline_setLinear(spCurveTimeline* self, int frame);
void spCurveTimeline_setStepped(spCurveTimeline* self, int frame);
void _spCurveTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1,
                                float cx1, float cy1, float cx2, float cy2, float time2, float value2);
// Writes the 9 sample points of a Bezier at curves[i]: times from time1 over the control times
// cx1, cx2 to time2, values from y stepped by the forward differences dy, ddy, dddy.
void _spCurveTimeline_sampleBezier(float* curves, int i, float time1, float cx1, float cx2, float time2, float y,
                                   float dy, float ddy, float dddy);
// Value k (1-based within the frame) at time, from frame entry frameIndex's Bezier at curve index i.
float _spCurveTimeline_getBezierValue(const spCurveTimeline* self, float time, int frameIndex, int valueOffset, int i);
// Value k (1-based within the frame) of the frame at entry i, at a time at or after that frame.
float _spCurveTimeline_getValue(const spCurveTimeline* self, float time, int i, int k);
// Frame frame from its time and frameEntries - 1 values in frame order.
void _spCurveTimeline_setFrameValues(spCurveTimeline* self, int frame, float time, const float* values);
// The single value at time (at or after the first frame).
float spCurveTimeline1_getCurveValue(const spCurveTimeline* self, float time);
void spCurveTimeline1_setFrame(spCurveTimeline* self, int frame, float time, float value);
void spCurveTimeline2_setFrame(spCurveTimeline* self, int frame, float time, float value1, float value2);

spRotateTimeline* spRotateTimeline_create(int frameCount, int bezierCount, int boneIndex);
spTranslateTimeline* spTranslateTimeline_create(int frameCount, int bezierCount, int boneIndex);
spTranslateXTimeline* spTranslateXTimeline_create(int frameCount, int bezierCount, int boneIndex);
spTranslateYTimeline* spTranslateYTimeline_create(int frameCount, int bezierCount, int boneIndex);
spScaleTimeline* spScaleTimeline_create(int frameCount, int bezierCount, int boneIndex);
spScaleXTimeline* spScaleXTimeline_create(int frameCount, int bezierCount, int boneIndex);
spScaleYTimeline* spScaleYTimeline_create(int frameCount, int bezierCount, int boneIndex);
spShearTimeline* spShearTimeline_create(int frameCount, int bezierCount, int boneIndex);
spShearXTimeline* spShearXTimeline_create(int frameCount, int bezierCount, int boneIndex);
spShearYTimeline* spShearYTimeline_create(int frameCount, int bezierCount, int boneIndex);
// Setters of the one-value and two-value kinds: time, then the values in frame order.
#define SP_CURVE1_SETTER(TYPE)                                                      \
  inline void TYPE##_setFrame(TYPE* self, int frame, float time, float value) {    \
    spCurveTimeline1_setFrame(&self->super, frame, time, value);                   \
  }
#define SP_CURVE2_SETTER(TYPE)                                                      \
  inline void TYPE##_setFrame(TYPE* self, int frame, float time, float x, float y) { \
    spCurveTimeline2_setFrame(&self->super, frame, time, x, y);                    \
  }
SP_CURVE1_SETTER(spRotateTimeline)
SP_CURVE1_SETTER(spTranslateXTimeline)
SP_CURVE1_SETTER(spTranslateYTimeline)
SP_CURVE1_SETTER(spScaleXTimeline)
SP_CURVE1_SETTER(spScaleYTimeline)
SP_CURVE1_SETTER(spShearXTimeline)
SP_CURVE1_SETTER(spShearYTimeline)
SP_CURVE2_SETTER(spTranslateTimeline)
SP_CURVE2_SETTER(spScaleTimeline)
SP_CURVE2_SETTER(spShearTimeline)

spRGBATimeline* spRGBATimeline_create(int frameCount, int bezierCount, int slotIndex);
spRGBTimeline* spRGBTimeline_create(int frameCount, int bezierCount, int slotIndex);
spAlphaTimeline* spAlphaTimeline_create(int frameCount, int bezierCount, int slotIndex);
spRGBA2Timeline* spRGBA2Timeline_create(int frameCount, int bezierCount, int slotIndex);
spRGB2Timeline* spRGB2Timeline_create(int frameCount, int bezierCount, int slotIndex);
void spRGBATimeline_setFrame(spRGBATimeline* self, int frame, float time, float r, float g, float b, float a);
void spRGBTimeline_setFrame(spRGBTimeline* self, int frame, float time, float r, float g, float b);
SP_CURVE1_SETTER(spAlphaTimeline)
void spRGBA2Timeline_setFrame(spRGBA2Timeline* self, int frame, float time, float r, float g, float b, float a,
                              float r2, float g2, float b2);
void spRGB2Timeline_setFrame(spRGB2Timeline* self, int frame, float time, float r, float g, float b, float r2,
                             float g2, float b2);

spAttachmentTimeline* spAttachmentTimeline_create(int frameCount, int slotIndex);
void spAttachmentTimeline_setFrame(spAttachmentTimeline* self, int frame, float time, const char* attachmentName);

spDeformTimeline* spDeformTimeline_create(int frameCount, int frameVertexCount, int bezierCount, int slotIndex,
                                          spVertexAttachment* attachment);
void spDeformTimeline_setFrame(spDeformTimeline* self, int frame, float time, const float* vertices);
void _spDeformTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1,
                                 float cx1, float cy1, float cx2, float cy2, float time2, float value2);
float _spDeformTimeline_getCurvePercent(const spDeformTimeline* self, float time, int frame);

spIkConstraintTimeline* spIkConstraintTimeline_create(int frameCount, int bezierCount, int ikConstraintIndex);
void spIkConstraintTimeline_setFrame(spIkConstraintTimeline* self, int frame, float time, float mix, float softness,
                                     int bendDirection, int compress, int stretch);
spTransformConstraintTimeline* spTransformConstraintTimeline_create(int frameCount, int bezierCount,
                                                                    int transformConstraintIndex);
void spTransformConstraintTimeline_setFrame(spTransformConstraintTimeline* self, int frame, float time,
                                            float mixRotate, float mixX, float mixY, float mixScaleX, float mixScaleY,
                                            float mixShearY);
spPathConstraintPositionTimeline* spPathConstraintPositionTimeline_create(int frameCount, int bezierCount,
                                                                          int pathConstraintIndex);
spPathConstraintSpacingTimeline* spPathConstraintSpacingTimeline_create(int frameCount, int bezierCount,
                                                                        int pathConstraintIndex);
spPathConstraintMixTimeline* spPathConstraintMixTimeline_create(int frameCount, int bezierCount,
                                                                int pathConstraintIndex);
SP_CURVE1_SETTER(spPathConstraintPositionTimeline)
SP_CURVE1_SETTER(spPathConstraintSpacingTimeline)
void spPathConstraintMixTimeline_setFrame(spPathConstraintMixTimeline* self, int frame, float time, float mixRotate,
                                          float mixX, float mixY);

spDrawOrderTimeline* spDrawOrderTimeline_create(int frameCount, int slotsCount);
void spDrawOrderTimeline_setFrame(spDrawOrderTimeline* self, int frame, float time, const int* drawOrder);

spEventTimeline* spEventTimeline_create(int frameCount);
// Takes the event; its time becomes the frame's time.
void spEventTimeline_setFrame(spEventTimeline* self, int frame, spEvent* event);

// The frame in force at time: the last whose time is <= time (frame 0 when time is before every
// frame), as an index into frames (the frame number times step).
int _spTimeline_search(const float* frames, int frameCount, int step, float time);
