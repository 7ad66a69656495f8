// The timelines of the whole skeleton: the draw order and the event list.
#include "skeleton/Animation.h"
#include "skeleton/Event.h"
#include "skeleton/Skeleton.h"
#include "skeleton/extension.h"

namespace {

void SetupDrawOrder(spSkeleton* skeleton) {
  for (int i = 0; i < skeleton->slotsCount; i++) skeleton->drawOrder[i] = skeleton->slots[i];
}

void ApplyDrawOrder(spTimeline* timeline, spSkeleton* skeleton, float, float time, spEventArray*, float, int blend,
                    int direction) {
  spDrawOrderTimeline* self = (spDrawOrderTimeline*)timeline;
  const float* frames = timeline->frames->items;
  // When mixing out, or before the first key, the timeline has no order of its own. It resets to
  // setup only for a setup blend, or when mixing in as the first blend; otherwise it leaves the
  // current order.
  if (direction == SP_MIX_DIRECTION_OUT || time < frames[0]) {
    bool resets = blend == SP_MIX_BLEND_SETUP || (direction == SP_MIX_DIRECTION_IN && blend == SP_MIX_BLEND_FIRST);
    if (resets) SetupDrawOrder(skeleton);
    return;
  }
  // This is the key at or before time. For keys at 0.0, 1.0 and 2.0 and a time of 1.5, it is key
  // 1.
  const int* order = self->drawOrders[_spTimeline_search(frames, timeline->frameCount, 1, time)];
  // A null key order stands for the setup order.
  if (!order) {
    SetupDrawOrder(skeleton);
    return;
  }
  // Only the smaller of the two slot counts is reordered, so a skeleton with more slots keeps its
  // other draw-order entries.
  int count = self->slotsCount < skeleton->slotsCount ? self->slotsCount : skeleton->slotsCount;
  for (int i = 0; i < count; i++) skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

void DisposeDrawOrder(spTimeline* timeline) {
  spDrawOrderTimeline* self = (spDrawOrderTimeline*)timeline;
  for (int i = 0; i < timeline->frameCount; i++) SP_FREE(self->drawOrders[i]);
  SP_FREE(self->drawOrders);
}

// Fires the events keyed in (lastTime, time], or in [first frame, time] when lastTime is before the
// first frame; when the animation wrapped (lastTime > time), those after lastTime come first.
void ApplyEvents(spTimeline* timeline, spSkeleton* skeleton, float lastTime, float time, spEventArray* fired,
                 float alpha, int blend, int direction) {
  if (!fired) return;
  spEventTimeline* self = (spEventTimeline*)timeline;
  const float* frames = timeline->frames->items;
  const int frameCount = timeline->frameCount;
  const float end = 2147483648.0f;  // the largest 32-bit integer as a float: past every key
  // The animation wrapped: the keys after lastTime up to the end fire first, then lastTime becomes
  // -1 so the rest start from the first key. With keys at 0.2, 0.5 and 1.0, lastTime 0.9 and time
  // 0.3, the key at 1.0 fires, then the key at 0.2.
  if (lastTime > time) {
    if (lastTime < end) ApplyEvents(timeline, skeleton, lastTime, end, fired, alpha, blend, direction);
    lastTime = -1;
  } else if (lastTime >= frames[frameCount - 1]) {
    return;
  }
  if (time < frames[0]) return;
  int i = 0;
  // Skips the keys at or before lastTime, which fired on an earlier call.
  if (lastTime >= frames[0])
    while (i < frameCount && frames[i] <= lastTime) i++;
  for (; i < frameCount && time >= frames[i]; i++) spEventArray_add(fired, self->events[i]);
}

void DisposeEvents(spTimeline* timeline) {
  spEventTimeline* self = (spEventTimeline*)timeline;
  for (int i = 0; i < timeline->frameCount; i++)
    if (self->events[i]) spEvent_dispose(self->events[i]);
  SP_FREE(self->events);
}

}  // namespace

spDrawOrderTimeline* spDrawOrderTimeline_create(int frameCount, int slotsCount) {
  spDrawOrderTimeline* self = SP_CALLOC(spDrawOrderTimeline, 1);
  spPropertyId id = (spPropertyId)SP_PROPERTY_DRAWORDER << 32;
  _spTimeline_init(&self->super, frameCount, 1, &id, 1, SP_TIMELINE_DRAWORDER, DisposeDrawOrder, ApplyDrawOrder,
                   nullptr);
  // Zeroed, so every key is null (the setup order) until setFrame gives it one.
  self->drawOrders = SP_CALLOC(int*, frameCount);
  self->slotsCount = slotsCount;
  return self;
}

void spDrawOrderTimeline_setFrame(spDrawOrderTimeline* self, int frame, float time, const int* drawOrder) {
  self->super.frames->items[frame] = time;
  SP_FREE(self->drawOrders[frame]);
  self->drawOrders[frame] = nullptr;
  if (!drawOrder) return;
  // Copies slotsCount entries, so drawOrder must hold at least that many and the caller keeps its
  // own array.
  int* copy = SP_MALLOC(int, self->slotsCount);
  for (int i = 0; i < self->slotsCount; i++) copy[i] = drawOrder[i];
  self->drawOrders[frame] = copy;
}

spEventTimeline* spEventTimeline_create(int frameCount) {
  spEventTimeline* self = SP_CALLOC(spEventTimeline, 1);
  spPropertyId id = (spPropertyId)SP_PROPERTY_EVENT << 32;
  _spTimeline_init(&self->super, frameCount, 1, &id, 1, SP_TIMELINE_EVENT, DisposeEvents, ApplyEvents, nullptr);
  self->events = SP_CALLOC(spEvent*, frameCount);
  return self;
}

// The timeline takes ownership of the event and disposes of any event already at that key; the
// key's time is the event's.
void spEventTimeline_setFrame(spEventTimeline* self, int frame, spEvent* event) {
  self->super.frames->items[frame] = event->time;
  if (self->events[frame]) spEvent_dispose(self->events[frame]);
  self->events[frame] = event;
}
