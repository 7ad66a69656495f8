// Animations and the machinery every timeline shares: the head, frame search, the pre-sampled
// Bezier curves and their evaluation. The kinds' own apply functions live in BoneTimelines,
// SlotTimelines, ConstraintTimelines and SkeletonTimelines.
#include "skeleton/Animation.h"

#include <cmath>

#include "skeleton/extension.h"

spAnimation* spAnimation_create(const char* name, spTimelineArray* timelines, float duration) {
  spAnimation* self = SP_CALLOC(spAnimation, 1);
  self->name = SP_STRDUP(name);
  // A null list becomes an empty array, so the loops here and in apply and dispose need no null
  // check.
  self->timelines = timelines ? timelines : spTimelineArray_create(1);
  self->duration = duration;
  // Collects every timeline's property ids, so spAnimation_hasTimeline can answer without visiting
  // the timelines.
  self->timelineIds = spPropertyIdArray_create(16);
  for (int i = 0; i < self->timelines->size; i++) {
    spTimeline* timeline = self->timelines->items[i];
    spPropertyIdArray_addAllValues(self->timelineIds, timeline->propertyIds, 0, timeline->propertyIdsCount);
  }
  return self;
}

void spAnimation_dispose(spAnimation* self) {
  // The animation owns its timelines: each one is disposed here, along with the list.
  for (int i = 0; i < self->timelines->size; i++) spTimeline_dispose(self->timelines->items[i]);
  spTimelineArray_dispose(self->timelines);
  spPropertyIdArray_dispose(self->timelineIds);
  SP_FREE(self->name);
  SP_FREE(self);
}

// Returns 1 when any of the ids is driven by a timeline of this animation. Otherwise it returns 0,
// including when idsCount is 0.
int spAnimation_hasTimeline(spAnimation* self, const spPropertyId* ids, int idsCount) {
  for (int i = 0; i < idsCount; i++)
    if (spPropertyIdArray_contains(self->timelineIds, ids[i])) return 1;
  return 0;
}

void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEventArray* events, float alpha, int blend, int direction) {
  // Looping wraps both times into one cycle: duration 2 and time 5.5 give 1.5. A zero duration
  // skips the wrap, avoiding fmodf by zero, and a lastTime of 0 or below is kept as given.
  if (loop && self->duration != 0) {
    time = fmodf(time, self->duration);
    if (lastTime > 0) lastTime = fmodf(lastTime, self->duration);
  }
  for (int i = 0; i < self->timelines->size; i++)
    spTimeline_apply(self->timelines->items[i], skeleton, lastTime, time, events, alpha, blend, direction);
}

void spTimeline_apply(spTimeline* self, spSkeleton* skeleton, float lastTime, float time, spEventArray* firedEvents,
                      float alpha, int blend, int direction) {
  self->vtable.apply(self, skeleton, lastTime, time, firedEvents, alpha, blend, direction);
}

void spTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1, float cx1,
                          float cy1, float cx2, float cy2, float time2, float value2) {
  // Timelines without Bezier support ignore the call.
  if (self->vtable.setBezier)
    self->vtable.setBezier(self, bezier, frame, value, time1, value1, cx1, cy1, cx2, cy2, time2, value2);
}

void spTimeline_dispose(spTimeline* self) {
  // The kind's own disposer runs first, while the frames and the struct still exist.
  if (self->vtable.dispose) self->vtable.dispose(self);
  spFloatArray_dispose(self->frames);
  SP_FREE(self);
}

float spTimeline_getDuration(const spTimeline* self) {
  if (self->frameCount == 0) return 0;
  // Frames are stored frameEntries floats apiece, time first, so the last frame's time sits at
  // size - frameEntries. Three frames of two entries give index 4.
  return self->frames->items[self->frames->size - self->frameEntries];
}

void _spTimeline_init(spTimeline* self, int frameCount, int frameEntries, const spPropertyId* propertyIds,
                      int propertyIdsCount, int type, void (*dispose)(spTimeline*), spTimelineApply apply,
                      spTimelineSetBezier setBezier) {
  self->vtable = {apply, dispose, setBezier};
  for (int i = 0; i < propertyIdsCount; i++) self->propertyIds[i] = propertyIds[i];
  self->propertyIdsCount = propertyIdsCount;
  self->frameCount = frameCount;
  self->frameEntries = frameEntries;
  self->frames = spFloatArray_create(frameCount * frameEntries);
  // The size is set to the full length, so every frame slot counts as used from the start.
  self->frames->size = frameCount * frameEntries;
  self->type = type;
}

namespace {

// Default disposer for curve timelines whose kind supplies none.
void DisposeCurves(spTimeline* self) { spFloatArray_dispose(((spCurveTimeline*)self)->curves); }

}  // namespace

void _spCurveTimeline_init(spCurveTimeline* self, int frameCount, int frameEntries, int bezierCount,
                           const spPropertyId* propertyIds, int propertyIdsCount, int type,
                           void (*dispose)(spTimeline*), spTimelineApply apply, spTimelineSetBezier setBezier) {
  _spTimeline_init(&self->super, frameCount, frameEntries, propertyIds, propertyIdsCount, type,
                   dispose ? dispose : DisposeCurves, apply, setBezier);
  // The array holds one curve type per frame, then 18 floats (9 x, y pairs) per Bezier. For
  // example, 4 frames and 2 Beziers make 40 floats.
  int size = frameCount + bezierCount * 18;
  self->curves = spFloatArray_create(size);
  self->curves->size = size;
  for (int i = 0; i < size; i++) self->curves->items[i] = 0;
  // Type 0 means linear and type 1 stepped. The last frame is stepped because there is no next
  // frame to interpolate toward.
  if (frameCount > 0) self->curves->items[frameCount - 1] = 1;
}

int _spTimeline_search(const float* frames, int frameCount, int step, float time) {
  int end = frameCount * step;
  // Finds the first frame later than time and returns the entry index of the frame before it. With
  // times 0, 1, 2, step 2 and time 1.5, it returns 2. Times before the first frame give 0; times
  // at or after the last give the last entry.
  for (int i = step; i < end; i += step)
    if (frames[i] > time) return i - step;
  return end - step;
}

void spCurveTimeline_setLinear(spCurveTimeline* self, int frame) { self->curves->items[frame] = 0; }

void spCurveTimeline_setStepped(spCurveTimeline* self, int frame) { self->curves->items[frame] = 1; }

void _spCurveTimeline_sampleBezier(float* curves, int i, float time1, float cx1, float cx2, float time2, float y,
                                   float dy, float ddy, float dddy) {
  // Forward differencing of the cubic with parameter step h = 0.1: 0.3, 0.03 and 0.006 are 3h, 3h²
  // and 6h³. The nine stored pairs are the points at 0.1 through 0.9; the curve's ends are the
  // frames themselves.
  float tmpx = (float)((time1 - cx1 * 2 + cx2) * 0.03);
  float dddx = (float)(((cx1 - cx2) * 3 - time1 + time2) * 0.006);
  float ddx = (float)(tmpx * 2 + dddx);
  float dx = (float)((cx1 - time1) * 0.3 + tmpx + dddx * 0.16666667);
  float x = time1 + dx;
  for (int n = i + 18; i < n; i += 2) {
    curves[i] = x;
    curves[i + 1] = y;
    dx += ddx;
    dy += ddy;
    ddx += dddx;
    ddy += dddy;
    x += dx;
    y += dy;
  }
}

void _spCurveTimeline_setBezier(spTimeline* timeline, int bezier, int frame, float value, float time1, float value1,
                                float cx1, float cy1, float cx2, float cy2, float time2, float value2) {
  float* curves = ((spCurveTimeline*)timeline)->curves->items;
  // Each Bezier owns 18 floats after the per-frame types. With 4 frames, Bezier 1 starts at 4 + 18
  // = 22.
  int i = timeline->frameCount + bezier * 18;
  // Only the first value's Bezier sets the frame type, to its start plus 2, so it cannot be read
  // as linear or stepped. Later values' curves must follow at 18-float steps, which
  // _spCurveTimeline_getValue relies on.
  if (value == 0) curves[frame] = (float)(i + 2);
  float tmpy = (float)((value1 - cy1 * 2 + cy2) * 0.03);
  float dddy = (float)(((cy1 - cy2) * 3 - value1 + value2) * 0.006);
  float ddy = (float)(tmpy * 2 + dddy);
  float dy = (float)((cy1 - value1) * 0.3 + tmpy + dddy * 0.16666667);
  _spCurveTimeline_sampleBezier(curves, i, time1, cx1, cx2, time2, value1 + dy, dy, ddy, dddy);
}

float _spCurveTimeline_getBezierValue(const spCurveTimeline* self, float time, int frameIndex, int valueOffset, int i) {
  const float* curves = self->curves->items;
  const float* frames = self->super.frames->items;
  // Before the first sample, interpolates from the frame's own key.
  if (curves[i] > time) {
    float x = frames[frameIndex], y = frames[frameIndex + valueOffset];
    return y + (time - x) / (curves[i] - x) * (curves[i + 1] - y);
  }
  int n = i + 18;
  // Between samples, interpolates linearly between the pair that brackets time.
  for (i += 2; i < n; i += 2) {
    if (curves[i] >= time) {
      float x = curves[i - 2], y = curves[i - 1];
      return y + (time - x) / (curves[i] - x) * (curves[i + 1] - y);
    }
  }
  // Past the last sample, interpolates toward the next frame's key.
  frameIndex += self->super.frameEntries;
  float x = curves[n - 2], y = curves[n - 1];
  return y + (time - x) / (frames[frameIndex] - x) * (frames[frameIndex + valueOffset] - y);
}

// Value k (1-based) of the frame at entry i, at time (at or after that frame).
float _spCurveTimeline_getValue(const spCurveTimeline* self, float time, int i, int k) {
  const float* frames = self->super.frames->items;
  int n = self->super.frameEntries;
  // The type is stored per frame, so the entry index is divided by frameEntries to find it.
  int curveType = (int)self->curves->items[i / n];
  switch (curveType) {
    case 0: {
      // Linear case: frames at times 0 and 2 with values 10 and 20 give 12.5 at time 0.5.
      float before = frames[i], value = frames[i + k];
      return value + (time - before) / (frames[i + n] - before) * (frames[i + n + k] - value);
    }
    case 1:
      return frames[i + k];
    default:
      // Undoes the +2 added by setBezier and skips 18 floats for each earlier value.
      return _spCurveTimeline_getBezierValue(self, time, i, k, curveType - 2 + 18 * (k - 1));
  }
}

float spCurveTimeline1_getCurveValue(const spCurveTimeline* self, float time) {
  const spTimeline* timeline = &self->super;
  // Locates the frame first, then evaluates its single value.
  int i = _spTimeline_search(timeline->frames->items, timeline->frameCount, timeline->frameEntries, time);
  return _spCurveTimeline_getValue(self, time, i, 1);
}

void spCurveTimeline1_setFrame(spCurveTimeline* self, int frame, float time, float value) {
  // Two floats per frame: the time, then the value.
  float* frames = self->super.frames->items + frame * 2;
  frames[0] = time;
  frames[1] = value;
}

void spCurveTimeline2_setFrame(spCurveTimeline* self, int frame, float time, float value1, float value2) {
  float* frames = self->super.frames->items + frame * 3;
  frames[0] = time;
  frames[1] = value1;
  frames[2] = value2;
}

// Generic form: values must hold frameEntries - 1 floats.
void _spCurveTimeline_setFrameValues(spCurveTimeline* self, int frame, float time, const float* values) {
  int n = self->super.frameEntries;
  float* frames = self->super.frames->items + frame * n;
  frames[0] = time;
  for (int i = 1; i < n; i++) frames[i] = values[i - 1];
}
