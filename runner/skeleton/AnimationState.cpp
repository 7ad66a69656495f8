// The animation state: tracks of entries, the update that moves their clocks and hands a track to
// its next entry, the apply that blends every track into a skeleton (mixing entries out, holding
// the properties a newer entry needs, taking rotations the shorter way), and the notification
// queue. Apply allocates nothing but a rotation memory whose size changed and event lists that
// must grow.
#include "skeleton/AnimationState.h"

#include <cmath>

#include "skeleton/Animation.h"
#include "skeleton/AnimationStateData.h"
#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/Event.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"

// One pending notification: the kind (an spEventType value), the entry it concerns, and, only for
// SP_ANIMATION_EVENT items, the event taken from state->events. Every other kind carries null.
struct _spEventQueueItem {
  int type;
  spTrackEntry* entry;
  spEvent* event;
};

// Notifications are collected during update, apply and the set, add and clear calls, then
// delivered together by Drain. items starts with 16 slots (see spAnimationState_create) and
// doubles as needed. drainDisabled is set while a Drain runs, and while a batch call such as
// clearTracks or setEmptyAnimations wants one delivery at its end.
struct _spEventQueue {
  spAnimationState* state;
  _spEventQueueItem* items;
  int count;
  int capacity;
  int drainDisabled;
};

namespace {

// A slot's attachment state relative to unkeyedState: back to setup at the end of this apply, or
// set by a key during it.
constexpr int kSetup = 1;
// Both values are added to unkeyedState, which spAnimationState_apply raises by 2 after each
// apply. Any state written in an earlier apply is then <= the new unkeyedState and counts as
// unkeyed, so slots never need a separate reset pass.
constexpr int kCurrent = 2;
// Default trackEnd. A track only ends by itself when its entry is given a smaller trackEnd, such
// as the empty-animation entries below.
constexpr float kForever = 2147483648.0f;  // the largest 32-bit integer as a float

// Shared by every state. The first spAnimationState_create makes it with no timelines and a
// duration of 0; only spAnimationState_disposeStatics frees it.
spAnimation* g_EmptyAnimation = nullptr;

// ---- the notification queue ----

void QueueAdd(_spEventQueue* queue, int type, spTrackEntry* entry, spEvent* event = nullptr) {
  // Capacity starts at 16 and doubles, so there is always room after growth. The realloc may move
  // items, which is why Drain copies each item before notifying.
  if (queue->count == queue->capacity) {
    queue->capacity *= 2;
    queue->items = SP_REALLOC(queue->items, _spEventQueueItem, queue->capacity);
  }
  queue->items[queue->count++] = {type, entry, event};
}

// Starting or ending an entry changes which properties each entry writes first, so the next apply
// recomputes the timeline modes.
void QueueStart(spAnimationState* state, spTrackEntry* entry) {
  QueueAdd(state->queue, SP_ANIMATION_START, entry);
  state->animationsChanged = 1;
}
void QueueEnd(spAnimationState* state, spTrackEntry* entry) {
  QueueAdd(state->queue, SP_ANIMATION_END, entry);
  state->animationsChanged = 1;
}

// Frees the entry and the arrays it owns, but not its animation.
void DisposeEntry(spTrackEntry* entry) {
  spIntArray_dispose(entry->timelineMode);
  spTrackEntryArray_dispose(entry->timelineHoldMix);
  SP_FREE(entry->timelinesRotation);
  SP_FREE(entry);
}

// The entry's own listener is called first, then the state's listener.
void Notify(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event) {
  if (entry->listener) entry->listener(state, type, entry, event);
  if (state->listener) state->listener(state, type, entry, event);
}

// A listener may call back into the state. Any Drain reached from inside a listener returns at
// once, and the items it queued are delivered by this loop because the loop reads queue->count
// afresh on every pass. An END item falls through to DISPOSE, so the entry is freed right after
// its listeners see it end; no pointer to it may be kept past that point.
void Drain(spAnimationState* state) {
  _spEventQueue* queue = state->queue;
  if (queue->drainDisabled) return;
  queue->drainDisabled = 1;
  // Listeners may queue more while this runs: read the count and the items afresh each time.
  for (int i = 0; i < queue->count; i++) {
    // Copied by value because a listener's QueueAdd may reallocate items.
    _spEventQueueItem item = queue->items[i];
    switch (item.type) {
      case SP_ANIMATION_START:
      case SP_ANIMATION_INTERRUPT:
      case SP_ANIMATION_COMPLETE: Notify(state, (spEventType)item.type, item.entry, nullptr); break;
      case SP_ANIMATION_END:
        Notify(state, SP_ANIMATION_END, item.entry, nullptr);
        [[fallthrough]];
      case SP_ANIMATION_DISPOSE:
        Notify(state, SP_ANIMATION_DISPOSE, item.entry, nullptr);
        DisposeEntry(item.entry);
        break;
      default: Notify(state, SP_ANIMATION_EVENT, item.entry, item.event); break;
    }
  }
  // The count is reset only after the loop has also delivered the items that listeners added
  // during it.
  queue->count = 0;
  queue->drainDisabled = 0;
}

// ---- tracks and entries ----

// The track's current entry, growing the track list to hold the index.
spTrackEntry* ExpandToIndex(spAnimationState* state, int index) {
  // When the index is already in range, the current entry (possibly null) is returned. Otherwise
  // the list grows to index + 1 with null tracks, and null is returned because there is no current
  // entry.
  if (index < state->tracksCount) return state->tracks[index];
  state->tracks = SP_REALLOC(state->tracks, spTrackEntry*, index + 1);
  for (int i = state->tracksCount; i <= index; i++) state->tracks[i] = nullptr;
  state->tracksCount = index + 1;
  return nullptr;
}

spTrackEntry* NewEntry(spAnimationState* state, int trackIndex, spAnimation* animation, int loop,
                       spTrackEntry* last) {
  spTrackEntry* entry = SP_CALLOC(spTrackEntry, 1);
  entry->animation = animation;
  entry->trackIndex = trackIndex;
  entry->loop = loop;
  // animationLast, trackLast and their next copies start at -1, meaning never applied.
  // spAnimationState_setAnimation tests nextTrackLast for -1, and apply overwrites the next
  // values.
  entry->animationEnd = animation->duration;
  entry->animationLast = entry->nextAnimationLast = -1;
  entry->trackLast = entry->nextTrackLast = -1;
  entry->trackEnd = kForever;
  entry->timeScale = 1;
  entry->alpha = 1;
  entry->interruptAlpha = 1;
  entry->mixBlend = SP_MIX_BLEND_REPLACE;
  // The mix time comes from the state data for the pair (previous animation, this one). It is 0
  // when the track has no entry to mix from.
  entry->mixDuration = last ? spAnimationStateData_getMix(state->data, last->animation, animation) : 0;
  entry->timelineMode = spIntArray_create(16);
  entry->timelineHoldMix = spTrackEntryArray_create(16);
  return entry;
}

// Entries queued after this one are not freed here. Each gets a DISPOSE notification and is freed
// when the next Drain delivers it, so pointers to them stay valid until then.
void DisposeNext(spAnimationState* state, spTrackEntry* entry) {
  for (spTrackEntry* next = entry->next; next; next = next->next) QueueAdd(state->queue, SP_ANIMATION_DISPOSE, next);
  entry->next = nullptr;
}

// Places current on the track and makes the previous entry its mix-out source, notifying an
// interrupt only when asked.
void SetCurrent(spAnimationState* state, int index, spTrackEntry* current, bool interrupt) {
  spTrackEntry* from = ExpandToIndex(state, index);
  state->tracks[index] = current;
  current->previous = nullptr;
  if (from) {
    if (interrupt) QueueAdd(state->queue, SP_ANIMATION_INTERRUPT, from);
    current->mixingFrom = from;
    from->mixingTo = current;
    current->mixTime = 0;
    // An interrupted mix keeps only the share of it that had been reached.
    if (from->mixingFrom && from->mixDuration > 0) {
      // Example: from had reached mixTime 0.1 of a mixDuration of 0.4, so reached is 0.25 and a
      // fresh entry's interruptAlpha becomes 0.25. That value later scales alphaHold in
      // ApplyMixingFrom.
      float reached = from->mixTime / from->mixDuration;
      current->interruptAlpha *= reached < 1 ? reached : 1;
    }
    // Setting the count to 0 makes PrepareRotations rebuild the rotation memory on from's first
    // mix-out frame. The turning direction is therefore chosen afresh.
    from->timelinesRotationCount = 0;
  }
  QueueStart(state, current);
}

// Moves the mix-out chain below to; true when the whole chain has finished.
bool UpdateMixingFrom(spAnimationState* state, spTrackEntry* to, float delta) {
  spTrackEntry* from = to->mixingFrom;
  if (!from) return true;
  // The chain is updated oldest first, so an inner entry is unlinked before its outer one is
  // examined.
  bool finished = UpdateMixingFrom(state, from, delta);
  // Commits the times recorded by the previous apply (see the end of ApplyMixingFrom).
  from->animationLast = from->nextAnimationLast;
  from->trackLast = from->nextTrackLast;
  // The mix has run its full time.
  if (to->mixTime > 0 && to->mixTime >= to->mixDuration) {
    // Only once the mix-out was applied (totalAlpha is 0 once it no longer has an effect).
    if (from->totalAlpha == 0 || to->mixDuration == 0) {
      // from leaves the chain and to inherits what from was mixing from, along with its interrupt
      // share. from is freed when its END is drained.
      to->mixingFrom = from->mixingFrom;
      if (from->mixingFrom) from->mixingFrom->mixingTo = to;
      to->interruptAlpha = from->interruptAlpha;
      QueueEnd(state, from);
    }
    return finished;
  }
  // The mix is still running: the outgoing entry keeps playing on its own clock, and the incoming
  // entry's mix time advances by the unscaled delta.
  from->trackTime += delta * from->timeScale;
  to->mixTime += delta;
  return false;
}

// ---- timeline modes ----

bool AddPropertyIds(spAnimationState* state, const spPropertyId* ids, int count) {
  // Returns true when at least one of the ids was not yet recorded, meaning this timeline is the
  // first, in AnimationsChanged's order, to write one of its properties. Each id is found by a
  // linear scan.
  int before = state->propertyIDsCount;
  for (int i = 0; i < count; i++) {
    bool present = false;
    for (int j = 0; j < state->propertyIDsCount && !present; j++) present = state->propertyIDs[j] == ids[i];
    if (present) continue;
    if (state->propertyIDsCount == state->propertyIDsCapacity) {
      // Grows to twice the count plus one.
      state->propertyIDsCapacity = 2 * (state->propertyIDsCount + 1);
      state->propertyIDs = SP_REALLOC(state->propertyIDs, spPropertyId, state->propertyIDsCapacity);
    }
    state->propertyIDs[state->propertyIDsCount++] = ids[i];
  }
  return state->propertyIDsCount > before;
}

// The kind lives in the high 32 bits of the first property id, in line with the spProperty bits.
int Kind(const spTimeline* timeline) { return (int)(timeline->propertyIds[0] >> 32); }

// Sets, for each of the entry's timelines, how it mixes out. SP_SUBSEQUENT means an earlier entry
// or a lower track already writes the property, so it blends over that. SP_FIRST means it is the
// first writer, so it mixes from setup. SP_HOLD_FIRST means the entry being mixed to also keys the
// property, so it stays at full alpha rather than dipping toward setup. SP_HOLD_MIX means that
// hold fades out with a later entry that does not key the property.
void ComputeHold(spAnimationState* state, spTrackEntry* entry) {
  spTrackEntry* to = entry->mixingTo;
  spTimeline** timelines = entry->animation->timelines->items;
  int count = entry->animation->timelines->size;
  // Both arrays are resized to one slot per timeline, and holdMix is cleared so that only
  // SP_HOLD_MIX slots point at an entry.
  int* mode = spIntArray_setSize(entry->timelineMode, count)->items;
  spTrackEntry** holdMix = spTrackEntryArray_setSize(entry->timelineHoldMix, count)->items;
  for (int i = 0; i < count; i++) holdMix[i] = nullptr;

  // With holdPrevious on the entry being mixed to, every timeline holds at full alpha. Newly
  // recorded properties hold from setup; the rest hold over what is already there.
  if (to && to->holdPrevious) {
    for (int i = 0; i < count; i++)
      mode[i] = AddPropertyIds(state, timelines[i]->propertyIds, timelines[i]->propertyIdsCount) ? SP_HOLD_FIRST
                                                                                                 : SP_HOLD_SUBSEQUENT;
    return;
  }
  for (int i = 0; i < count; i++) {
    const spTimeline* timeline = timelines[i];
    const spPropertyId* ids = timeline->propertyIds;
    int idsCount = timeline->propertyIdsCount;
    int kind = Kind(timeline);
    // Attachment, draw-order and event timelines are never held.
    if (!AddPropertyIds(state, ids, idsCount)) {
      mode[i] = SP_SUBSEQUENT;
    } else if (!to || kind == SP_PROPERTY_ATTACHMENT || kind == SP_PROPERTY_DRAWORDER || kind == SP_PROPERTY_EVENT ||
               !spAnimation_hasTimeline(to->animation, ids, idsCount)) {
      mode[i] = SP_FIRST;
    } else {
      mode[i] = SP_HOLD_FIRST;
      // Walks the newer entries and skips those that also key the property. At the first one that
      // does not, the hold fades with that entry's mix, provided its mix has a duration. Example:
      // in A -> B -> C, where A and B key X and C does not, A's X timeline holds with holdMix set
      // to C.
      for (spTrackEntry* next = to->mixingTo; next; next = next->mixingTo) {
        if (spAnimation_hasTimeline(next->animation, ids, idsCount)) continue;
        if (next->mixDuration > 0) {
          mode[i] = SP_HOLD_MIX;
          holdMix[i] = next;
        }
        break;
      }
    }
  }
}

// Recomputes every entry's timeline modes from the oldest mixed-out entry of each track up to
// its current one. An entry mixed out with the add blend keeps no properties from the others.
void AnimationsChanged(spAnimationState* state) {
  // Property ids are rebuilt from empty, track 0 upward and oldest entry first, so the
  // first-writer tests in ComputeHold follow that order.
  state->animationsChanged = 0;
  state->propertyIDsCount = 0;
  for (int i = 0; i < state->tracksCount; i++) {
    spTrackEntry* entry = state->tracks[i];
    if (!entry) continue;
    while (entry->mixingFrom) entry = entry->mixingFrom;
    do {
      // The current entry always gets its modes. A mixed-out entry using the add blend is skipped,
      // and ApplyMixingFrom never reads modes for it.
      if (!entry->mixingTo || entry->mixBlend != SP_MIX_BLEND_ADD) ComputeHold(state, entry);
      entry = entry->mixingTo;
    } while (entry);
  }
}

// ---- applying ----

void SetAttachment(spAnimationState* state, spSkeleton* skeleton, spSlot* slot, const char* name, bool keyed) {
  // A null name clears the attachment. A name is looked up for the slot's index through the
  // skeleton.
  spSlot_setAttachment(slot, name ? spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name) : nullptr);
  if (keyed) slot->attachmentState = state->unkeyedState + kCurrent;
}

// An attachment timeline: the key's attachment, marking the slot as keyed (when attachments are
// enabled); a slot no key set returns to its setup attachment at the end of the apply.
void ApplyAttachmentTimeline(spAnimationState* state, spTimeline* timeline, spSkeleton* skeleton, float time,
                             int blend, bool attachments) {
  // An inactive bone leaves its slot untouched, including its attachmentState.
  spAttachmentTimeline* self = (spAttachmentTimeline*)timeline;
  spSlot* slot = skeleton->slots[self->slotIndex];
  if (!slot->bone->active) return;
  const float* frames = timeline->frames->items;
  // Before the first key, only the setup and first blends restore the setup attachment; replace
  // and add leave the slot as it is.
  if (time < frames[0]) {
    if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST)
      SetAttachment(state, skeleton, slot, slot->data->attachmentName, attachments);
  } else {
    SetAttachment(state, skeleton, slot, self->attachmentNames[_spTimeline_search(frames, timeline->frameCount, 1, time)],
                  attachments);
  }
  // A slot not keyed during this apply is marked kSetup, so the pass at the end of apply restores
  // its setup attachment. The mark is skipped when a later timeline keys the slot with kCurrent.
  // When attachments is false, the key's attachment is shown for now but is still restored at the
  // end.
  if (slot->attachmentState <= state->unkeyedState) slot->attachmentState = state->unkeyedState + kSetup;
}

float Signum(float value) { return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f; }

// diff brought into [-180, 180]. The quotient is taken in single precision and the sum in double,
// as the mixing of stored rotations expects; a difference too large for that gives the nearest
// remainder.
float WrapDegrees(float diff) {
  // Example: diff 270 gives shifted 16383.749..., which truncates to 16383, so the result is 270 -
  // 360 = -90. diff -190 gives 16385 and a result of 170. diff 180 gives -180.
  double shifted = 16384.499999999996 - (double)(diff / 360);
  // The int conversion is used only when shifted lies within the int range.
  if (shifted > -2147483648.0 && shifted < 2147483647.0)
    return (float)(diff - (double)(16384 - (int)shifted) * 360);
  // std::remainder rounds the quotient to the nearest integer, so this result also lies in [-180,
  // 180].
  return (float)std::remainder((double)diff, 360.0);
}

// A rotate timeline of an entry being mixed: turns the shorter way and, across frames, keeps
// turning the way it started even when the shorter way flips.
void ApplyRotateTimeline(spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, int blend,
                         float* timelinesRotation, int i, bool firstFrame) {
  // timelinesRotation[i] holds the total turn used last frame and [i + 1] the last wrapped
  // difference.
  if (firstFrame) timelinesRotation[i] = 0;
  // At full alpha nothing is being blended, so the timeline applies itself normally.
  if (alpha == 1) {
    spTimeline_apply(timeline, skeleton, 0, time, nullptr, 1, blend, SP_MIX_DIRECTION_IN);
    return;
  }
  spBone* bone = skeleton->bones[((spRotateTimeline*)timeline)->boneIndex];
  if (!bone->active) return;
  const float* frames = timeline->frames->items;
  float r1, r2;
  // Before the first key, the setup blend snaps to setup rotation and stops, the first blend mixes
  // from the current rotation toward setup, and replace and add do nothing.
  if (time < frames[0]) {
    if (blend == SP_MIX_BLEND_SETUP) bone->rotation = bone->data->rotation;
    if (blend != SP_MIX_BLEND_FIRST) return;
    r1 = bone->rotation;
    r2 = bone->data->rotation;
  } else {
    r1 = blend == SP_MIX_BLEND_SETUP ? bone->data->rotation : bone->rotation;
    // The key's value is relative to the setup rotation.
    r2 = bone->data->rotation + spCurveTimeline1_getCurveValue((spCurveTimeline*)timeline, time);
  }
  float total, diff = WrapDegrees(r2 - r1);
  // No difference this frame: the previous total is kept, so a bone already wound past a full turn
  // stays there.
  if (diff == 0) {
    total = timelinesRotation[i];
  } else {
    float lastTotal, lastDiff;
    if (firstFrame) {
      lastTotal = 0;
      lastDiff = diff;
    } else {
      lastTotal = timelinesRotation[i];
      lastDiff = timelinesRotation[i + 1];
    }
    bool current = diff > 0, dir = lastTotal >= 0;
    // Crossed zero: keep turning the way the mix has been turning.
    if (Signum(lastDiff) != Signum(diff) && fabsf(lastDiff) <= 90) {
      // Pushes lastTotal a further turn in its own direction before the direction follows the new
      // sign.
      if (fabsf(lastTotal) > 180) lastTotal += 360 * Signum(lastTotal);
      dir = current;
    }
    // lastTotal minus its fmodf remainder keeps its whole turns, because fmodf keeps the sign.
    // Example: lastTotal 370 and diff 20 give 20 + 360 = 380.
    total = diff + lastTotal - fmodf(lastTotal, 360);
    // Example: lastDiff -170, diff 170 and lastTotal -170 do not count as crossing zero, since
    // |lastDiff| > 90. Here total = 170 - 170 + 170 = 170, then 360 * -1 is added to give -190, so
    // the bone keeps turning the negative way.
    if (dir != current) total += 360 * Signum(lastTotal);
    timelinesRotation[i] = total;
  }
  timelinesRotation[i + 1] = diff;
  // The bone turns from r1 by alpha of the total.
  bone->rotation = r1 + total * alpha;
}

// The rotation memory sized for the entry's timelines; true when it was (re)made this frame.
bool PrepareRotations(spTrackEntry* entry, int timelineCount) {
  // Two zeroed floats per timeline (total, last diff). The memory is remade whenever the count
  // differs, including after SetCurrent set it to 0, and the caller treats that as the first
  // frame.
  if (entry->timelinesRotationCount == timelineCount * 2) return false;
  SP_FREE(entry->timelinesRotation);
  entry->timelinesRotation = SP_CALLOC(float, timelineCount * 2);
  entry->timelinesRotationCount = timelineCount * 2;
  return true;
}

// Queues the entry's collected events: those before the loop's wrap, complete, then the rest.
void QueueEvents(spAnimationState* state, spTrackEntry* entry, float animationTime) {
  // Events are those the timelines collected into state->events during this apply.
  float start = entry->animationStart, end = entry->animationEnd;
  float duration = end - start;
  // The last track time wrapped into one loop. The first loop stops at the first event earlier
  // than this, which is taken as fired after the loop wrapped.
  float trackLastWrapped = fmodf(entry->trackLast, duration);
  spEvent** events = state->events->items;
  int n = state->events->size, i = 0;
  for (; i < n; i++) {
    if (events[i]->time < trackLastWrapped) break;
    if (events[i]->time > end) continue;  // keyed after the played range
    QueueAdd(state->queue, SP_ANIMATION_EVENT, entry, events[i]);
  }
  // Looping: complete when the wrapped time went backwards this frame (example: duration 1,
  // trackLast 0.9, trackTime 1.1, so 0.9 > 0.1), or always when the duration is 0. Not looping:
  // complete on the one frame that reaches the end.
  bool complete = entry->loop ? duration == 0 || trackLastWrapped > fmodf(entry->trackTime, duration)
                              : animationTime >= end && entry->animationLast < end;
  if (complete) QueueAdd(state->queue, SP_ANIMATION_COMPLETE, entry);
  // Events after the wrap are kept only from animationStart on.
  for (; i < n; i++)
    if (events[i]->time >= start) QueueAdd(state->queue, SP_ANIMATION_EVENT, entry, events[i]);
}

bool IsRotate(const spTimeline* t) { return Kind(t) == SP_PROPERTY_ROTATE; }
bool IsAttachment(const spTimeline* t) { return Kind(t) == SP_PROPERTY_ATTACHMENT; }
bool IsDrawOrder(const spTimeline* t) { return Kind(t) == SP_PROPERTY_DRAWORDER; }

// Applies the mix-out chain below to, oldest first; returns to's mix percentage.
float ApplyMixingFrom(spAnimationState* state, spTrackEntry* to, spSkeleton* skeleton, int blend) {
  spTrackEntry* from = to->mixingFrom;
  // Older entries are applied first, so newer ones write over them.
  if (from->mixingFrom) ApplyMixingFrom(state, from, skeleton, blend);

  float mix;
  // With a 0 mix, alphaMix below is 0, and the setup blend returns from's properties straight to
  // setup.
  if (to->mixDuration == 0) {  // a mix of 0 undoes the previous entry at once
    mix = 1;
    if (blend == SP_MIX_BLEND_FIRST) blend = SP_MIX_BLEND_SETUP;
  } else {
    mix = to->mixTime / to->mixDuration;
    if (mix > 1) mix = 1;
    // Lower tracks mix out with the outgoing entry's own blend; track 0 keeps the first blend.
    if (blend != SP_MIX_BLEND_FIRST) blend = from->mixBlend;
  }

  // Attachments and draw order keyed by the outgoing entry apply only while the mix is below its
  // thresholds.
  bool attachments = mix < from->attachmentThreshold, drawOrder = mix < from->drawOrderThreshold;
  spTimeline** timelines = from->animation->timelines->items;
  int timelineCount = from->animation->timelines->size;
  // Example: alpha 1, interruptAlpha 0.5 and mix 0.4 give alphaHold 0.5 and alphaMix 0.3. Held
  // timelines stay at 0.5, and the rest fade as the mix rises.
  float alphaHold = from->alpha * to->interruptAlpha, alphaMix = alphaHold * (1 - mix);
  float animationLast = from->animationLast, animationTime = spTrackEntry_getAnimationTime(from);
  float applyTime = animationTime;
  spEventArray* events = nullptr;
  // Reversed playback mirrors the time and collects no events; otherwise events are collected only
  // below the event threshold.
  if (from->reverse) applyTime = from->animation->duration - applyTime;
  else if (mix < from->eventThreshold) events = state->events;

  // The add blend uses no modes and no rotation memory: every timeline mixes out at alphaMix.
  if (blend == SP_MIX_BLEND_ADD) {
    for (int i = 0; i < timelineCount; i++)
      spTimeline_apply(timelines[i], skeleton, animationLast, applyTime, events, alphaMix, blend,
                       SP_MIX_DIRECTION_OUT);
  } else {
    const int* modes = from->timelineMode->items;
    int modesCount = from->timelineMode->size;
    spTrackEntry** holdMix = from->timelineHoldMix->items;
    bool firstFrame = PrepareRotations(from, timelineCount);
    // Summed from the alphas below. UpdateMixingFrom removes the entry only once this is 0, so a
    // chain is not cut before its last mix-out is applied.
    from->totalAlpha = 0;
    for (int i = 0; i < timelineCount; i++) {
      spTimeline* timeline = timelines[i];
      int timelineBlend;
      float alpha;
      // Modes are computed for every entry that can reach here; one whose blend was changed to
      // add afterwards has none and mixes as a subsequent entry.
      switch (i < modesCount ? modes[i] : SP_SUBSEQUENT) {
        case SP_SUBSEQUENT:
          // A subsequent draw-order timeline is skipped once the mix passes the draw-order
          // threshold.
          if (!drawOrder && IsDrawOrder(timeline)) continue;
          timelineBlend = blend;
          alpha = alphaMix;
          break;
        case SP_FIRST:
          timelineBlend = SP_MIX_BLEND_SETUP;
          alpha = alphaMix;
          break;
        case SP_HOLD_SUBSEQUENT:
          timelineBlend = blend;
          alpha = alphaHold;
          break;
        case SP_HOLD_FIRST:
          timelineBlend = SP_MIX_BLEND_SETUP;
          alpha = alphaHold;
          break;
        default: {
          timelineBlend = SP_MIX_BLEND_SETUP;
          const spTrackEntry* hold = holdMix[i];
          // Example: holdMix entry at mixTime 0.3 of 0.6 leaves 0.5, so alpha is half of
          // alphaHold. Past that mix's end the alpha clamps to 0.
          float left = 1 - hold->mixTime / hold->mixDuration;
          alpha = alphaHold * (left > 0 ? left : 0);
          break;
        }
      }
      from->totalAlpha += alpha;
      if (IsRotate(timeline)) {
        ApplyRotateTimeline(timeline, skeleton, applyTime, alpha, timelineBlend, from->timelinesRotation, i * 2,
                            firstFrame);
      } else if (IsAttachment(timeline)) {
        ApplyAttachmentTimeline(state, timeline, skeleton, applyTime, timelineBlend, attachments);
      } else {
        // A draw-order timeline under the setup blend and below its threshold is applied with
        // direction in; every other timeline is told it is mixing out.
        int direction = drawOrder && IsDrawOrder(timeline) && timelineBlend == SP_MIX_BLEND_SETUP
                            ? SP_MIX_DIRECTION_IN
                            : SP_MIX_DIRECTION_OUT;
        spTimeline_apply(timeline, skeleton, animationLast, applyTime, events, alpha, timelineBlend, direction);
      }
    }
  }

  // With a 0 mix the outgoing entry's events are dropped, and so is its complete notification.
  if (to->mixDuration > 0) QueueEvents(state, from, animationTime);
  // Emptied either way, so the next entry collects from an empty list.
  state->events->size = 0;
  // Committed to animationLast and trackLast by the next update's UpdateMixingFrom.
  from->nextAnimationLast = animationTime;
  from->nextTrackLast = from->trackTime;
  return mix;
}

// A null name gives null, and both ByName callers then return null without touching the track.
spAnimation* Find(spAnimationState* state, const char* name) {
  return name ? spSkeletonData_findAnimation(state->data->skeletonData, name) : nullptr;
}

}  // namespace

// ---- the public interface ----

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
  // Sets up the shared empty animation on first use.
  if (!g_EmptyAnimation) g_EmptyAnimation = spAnimation_create("<empty>", nullptr, 0);
  spAnimationState* self = SP_CALLOC(spAnimationState, 1);
  self->data = data;
  self->timeScale = 1;
  self->queue = SP_CALLOC(_spEventQueue, 1);
  self->queue->state = self;
  self->queue->capacity = 16;
  self->queue->items = SP_CALLOC(_spEventQueueItem, 16);
  self->events = spEventArray_create(128);
  self->propertyIDsCapacity = 128;
  self->propertyIDs = SP_CALLOC(spPropertyId, 128);
  return self;
}

// A later spAnimationState_create makes a new empty animation.
void spAnimationState_disposeStatics() {
  if (g_EmptyAnimation) spAnimation_dispose(g_EmptyAnimation);
  g_EmptyAnimation = nullptr;
}

// Frees every entry without draining: each current or queued entry's mix-out chain first, then the
// entry itself, with DISPOSE sent directly. Notifications still pending in the queue are discarded
// unsent.
void spAnimationState_dispose(spAnimationState* self) {
  for (int i = 0; i < self->tracksCount; i++) {
    spTrackEntry* entry = self->tracks[i];
    while (entry) {
      spTrackEntry* next = entry->next;
      spTrackEntry* from = entry->mixingFrom;
      while (from) {
        spTrackEntry* nextFrom = from->mixingFrom;
        if (entry->listener) entry->listener(self, SP_ANIMATION_DISPOSE, from, nullptr);
        if (self->listener) self->listener(self, SP_ANIMATION_DISPOSE, from, nullptr);
        DisposeEntry(from);
        from = nextFrom;
      }
      Notify(self, SP_ANIMATION_DISPOSE, entry, nullptr);
      DisposeEntry(entry);
      entry = next;
    }
  }
  SP_FREE(self->tracks);
  SP_FREE(self->queue->items);
  SP_FREE(self->queue);
  spEventArray_dispose(self->events);
  SP_FREE(self->propertyIDs);
  SP_FREE(self);
}

void spAnimationState_update(spAnimationState* self, float delta) {
  // The state's time scale applies to every track; each entry's own scale is applied on top of it.
  delta *= self->timeScale;
  for (int i = 0; i < self->tracksCount; i++) {
    spTrackEntry* current = self->tracks[i];
    if (!current) continue;
    // Commits the times that the previous apply recorded.
    current->animationLast = current->nextAnimationLast;
    current->trackLast = current->nextTrackLast;
    float currentDelta = delta * current->timeScale;

    if (current->delay > 0) {
      current->delay -= currentDelta;
      if (current->delay > 0) continue;
      // The delay used up part of this frame, and only the remainder plays. Example: a delay of
      // 0.05 with currentDelta 0.2 leaves 0.15.
      currentDelta = -current->delay;
      current->delay = 0;
    }

    spTrackEntry* next = current->next;
    if (next) {
      // The next entry starts once the last applied time passes its delay, with what is left over.
      float nextTime = current->trackLast - next->delay;
      if (nextTime >= 0) {
        next->delay = 0;
        // The overshoot is converted to the next entry's clock and this frame's delta is added.
        // Example: trackLast 1.2 and next delay 1.0 give nextTime 0.2; with current scale 1, delta
        // 0.1 and next scale 2, trackTime grows by 0.6.
        next->trackTime += current->timeScale == 0 ? 0 : (nextTime / current->timeScale + delta) * next->timeScale;
        current->trackTime += currentDelta;
        SetCurrent(self, i, next, true);
        // SetCurrent reset the new entry's mix time, so the new entry and every entry beneath it
        // advance by this frame's delta.
        while (next->mixingFrom) {
          next->mixTime += delta;
          next = next->mixingFrom;
        }
        continue;
      }
    } else if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
      // A track with no queued entry and no mix-out, whose last applied time passed trackEnd, is
      // emptied. Its END is queued and freed on drain.
      self->tracks[i] = nullptr;
      QueueEnd(self, current);
      DisposeNext(self, current);
      continue;
    }
    // Mixed-out entries already unlinked by UpdateMixingFrom got their END there; only a fully
    // finished chain is ended here.
    if (current->mixingFrom && UpdateMixingFrom(self, current, delta)) {
      // The whole mix-out chain has finished: end every entry of it, nearest first.
      spTrackEntry* from = current->mixingFrom;
      current->mixingFrom = nullptr;
      if (from) from->mixingTo = nullptr;
      for (; from; from = from->mixingFrom) QueueEnd(self, from);
    }
    // The current entry's clock advances whether or not it is mixing.
    current->trackTime += currentDelta;
  }
  // Listeners hear about every track only after all tracks have been updated.
  Drain(self);
}

int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton) {
  // Modes must be current before any entry is mixed.
  if (self->animationsChanged) AnimationsChanged(self);
  int applied = 0;
  for (int i = 0; i < self->tracksCount; i++) {
    spTrackEntry* current = self->tracks[i];
    if (!current || current->delay > 0) continue;
    applied = 1;
    // Track 0 always uses the first blend; higher tracks use their entry's blend.
    int blend = i == 0 ? SP_MIX_BLEND_FIRST : current->mixBlend;

    // The entry's alpha is scaled by its mix-in progress. An entry past trackEnd with nothing
    // queued applies at 0.
    float mix = current->alpha;
    if (current->mixingFrom) mix *= ApplyMixingFrom(self, current, skeleton, blend);
    else if (current->trackTime >= current->trackEnd && !current->next) mix = 0;

    float animationLast = current->animationLast, animationTime = spTrackEntry_getAnimationTime(current);
    float applyTime = animationTime;
    spEventArray* events = self->events;
    // Reversed playback mirrors the time and collects no events.
    if (current->reverse) {
      applyTime = current->animation->duration - applyTime;
      events = nullptr;
    }
    spTimeline** timelines = current->animation->timelines->items;
    int timelineCount = current->animation->timelines->size;
    // Track 0 at full mix, or any add-blend track, applies every timeline alike without modes, so
    // rotations also skip the rotation memory.
    if ((i == 0 && mix == 1) || blend == SP_MIX_BLEND_ADD) {
      for (int ii = 0; ii < timelineCount; ii++) {
        spTimeline* timeline = timelines[ii];
        if (IsAttachment(timeline)) ApplyAttachmentTimeline(self, timeline, skeleton, applyTime, blend, true);
        else spTimeline_apply(timeline, skeleton, animationLast, applyTime, events, mix, blend, SP_MIX_DIRECTION_IN);
      }
    } else {
      const int* modes = current->timelineMode->items;
      bool firstFrame = PrepareRotations(current, timelineCount);
      for (int ii = 0; ii < timelineCount; ii++) {
        spTimeline* timeline = timelines[ii];
        // Timelines that first write a property mix from setup; the others blend over lower
        // tracks.
        int timelineBlend = modes[ii] == SP_SUBSEQUENT ? blend : SP_MIX_BLEND_SETUP;
        if (IsRotate(timeline)) {
          ApplyRotateTimeline(timeline, skeleton, applyTime, mix, timelineBlend, current->timelinesRotation, ii * 2,
                              firstFrame);
        } else if (IsAttachment(timeline)) {
          ApplyAttachmentTimeline(self, timeline, skeleton, applyTime, timelineBlend, true);
        } else {
          spTimeline_apply(timeline, skeleton, animationLast, applyTime, events, mix, timelineBlend,
                           SP_MIX_DIRECTION_IN);
        }
      }
    }
    // Queued after the timelines have filled state->events; the list is then emptied for the next
    // track.
    QueueEvents(self, current, animationTime);
    self->events->size = 0;
    // Committed to animationLast and trackLast by the next update.
    current->nextAnimationLast = animationTime;
    current->nextTrackLast = current->trackTime;
  }

  // Slots that only mixed-out entries keyed return to their setup attachment.
  int setupState = self->unkeyedState + kSetup;
  // Only slots marked kSetup in this apply, and never keyed after that, are restored.
  for (int i = 0; i < skeleton->slotsCount; i++) {
    spSlot* slot = skeleton->slots[i];
    if (slot->attachmentState == setupState) SetAttachment(self, skeleton, slot, slot->data->attachmentName, false);
  }
  // States written in this apply become unkeyed for the next one.
  self->unkeyedState += 2;
  Drain(self);
  return applied;
}

void spAnimationState_clearTracks(spAnimationState* self) {
  // Draining stays off so every track's ends are delivered in one Drain. The earlier flag is
  // restored, so a call from inside a listener still leaves draining to the outer Drain.
  int oldDrainDisabled = self->queue->drainDisabled;
  self->queue->drainDisabled = 1;
  for (int i = 0; i < self->tracksCount; i++) spAnimationState_clearTrack(self, i);
  // The tracks array stays allocated; ExpandToIndex reallocates it when a track is used again.
  self->tracksCount = 0;
  self->queue->drainDisabled = oldDrainDisabled;
  Drain(self);
}

// Ends the current entry and its whole mix-out chain, unlinking each one, and discards its queued
// entries. All of them are freed by the Drain below.
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex) {
  if (trackIndex < 0 || trackIndex >= self->tracksCount) return;
  spTrackEntry* current = self->tracks[trackIndex];
  if (!current) return;
  QueueEnd(self, current);
  DisposeNext(self, current);
  spTrackEntry* entry = current;
  for (spTrackEntry* from = entry->mixingFrom; from; from = entry->mixingFrom) {
    QueueEnd(self, from);
    entry->mixingFrom = nullptr;
    entry->mixingTo = nullptr;
    entry = from;
  }
  self->tracks[trackIndex] = nullptr;
  Drain(self);
}

spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop) {
  bool interrupt = true;
  spTrackEntry* current = ExpandToIndex(self, trackIndex);
  if (current) {
    // The current entry was never applied.
    if (current->nextTrackLast == -1) {
      // Never applied: replace it outright and mix from what it was mixing from.
      self->tracks[trackIndex] = current->mixingFrom;
      QueueAdd(self->queue, SP_ANIMATION_INTERRUPT, current);
      QueueEnd(self, current);
      DisposeNext(self, current);
      current = current->mixingFrom;
      interrupt = false;
    } else {
      // The applied current entry stays as the mix-out source; only the entries queued after it
      // are discarded.
      DisposeNext(self, current);
    }
  }
  spTrackEntry* entry = NewEntry(self, trackIndex, animation, loop, current);
  SetCurrent(self, trackIndex, entry, interrupt);
  Drain(self);
  return entry;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop) {
  spAnimation* animation = Find(self, animationName);
  return animation ? spAnimationState_setAnimation(self, trackIndex, animation, loop) : nullptr;
}

spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay) {
  // The new entry goes after the last queued entry, or becomes current at once on an empty track.
  spTrackEntry* last = ExpandToIndex(self, trackIndex);
  if (last)
    while (last->next) last = last->next;
  spTrackEntry* entry = NewEntry(self, trackIndex, animation, loop, last);
  if (!last) {
    SetCurrent(self, trackIndex, entry, true);
    Drain(self);
  } else {
    last->next = entry;
    entry->previous = last;
    // A delay <= 0 counts back from when the last entry completes, so the next entry's mix ends
    // there. Example: non-looping last with duration 2 at trackTime 0.5 completes at 2; a
    // mixDuration of 0.3 with delay 0 gives 1.7, and delay -0.5 gives 1.2.
    if (delay <= 0) delay += spTrackEntry_getTrackComplete(last) - entry->mixDuration;
  }
  // Also stored on an entry made current at once; update spends it before that entry plays.
  entry->delay = delay;
  return entry;
}

spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop, float delay) {
  spAnimation* animation = Find(self, animationName);
  return animation ? spAnimationState_addAnimation(self, trackIndex, animation, loop, delay) : nullptr;
}

spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration) {
  // The empty animation has no timelines, so the mix only fades the previous entry out.
  spTrackEntry* entry = spAnimationState_setAnimation(self, trackIndex, g_EmptyAnimation, 0);
  entry->mixDuration = mixDuration;
  // trackEnd equals the mix time, so once the mix is done the entry ends in update and the track
  // empties.
  entry->trackEnd = mixDuration;
  return entry;
}

spTrackEntry* spAnimationState_addEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration,
                                                 float delay) {
  spTrackEntry* entry = spAnimationState_addAnimation(self, trackIndex, g_EmptyAnimation, 0, delay);
  // addAnimation counted back by the data's mix time, so the difference is corrected to this one.
  // Example: data mix 0.2, mixDuration 0.5 and a computed delay of 1.8 give 1.5.
  if (delay <= 0) entry->delay += entry->mixDuration - mixDuration;
  entry->mixDuration = mixDuration;
  entry->trackEnd = mixDuration;
  return entry;
}

void spAnimationState_setEmptyAnimations(spAnimationState* self, float mixDuration) {
  // Draining stays off so every track's interrupt and start are delivered in one Drain.
  int oldDrainDisabled = self->queue->drainDisabled;
  self->queue->drainDisabled = 1;
  for (int i = 0; i < self->tracksCount; i++) {
    spTrackEntry* current = self->tracks[i];
    if (current) spAnimationState_setEmptyAnimation(self, current->trackIndex, mixDuration);
  }
  self->queue->drainDisabled = oldDrainDisabled;
  Drain(self);
}

spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex) {
  if (trackIndex < 0 || trackIndex >= self->tracksCount) return nullptr;
  return self->tracks[trackIndex];
}

// Pending items, including END and DISPOSE ones, are dropped: no listener hears them and Drain
// does not free their entries.
void spAnimationState_clearListenerNotifications(spAnimationState* self) { self->queue->count = 0; }

// The discarded entries are freed by the next Drain, which this call does not run.
void spAnimationState_clearNext(spAnimationState* self, spTrackEntry* entry) { DisposeNext(self, entry); }

float spTrackEntry_getAnimationTime(spTrackEntry* entry) {
  // Example: looping from 0 to 2 at trackTime 5 gives 1. Not looping, the time stops at
  // animationEnd. A looping entry with zero duration stays at animationStart.
  if (entry->loop) {
    float duration = entry->animationEnd - entry->animationStart;
    if (duration == 0) return entry->animationStart;
    return fmodf(entry->trackTime, duration) + entry->animationStart;
  }
  float time = entry->trackTime + entry->animationStart;
  return time < entry->animationEnd ? time : entry->animationEnd;
}

// Looping: the end of the loop now playing (duration 2 at trackTime 3 gives 4). Not looping: the
// duration until it is reached. Past the end, or with zero duration, the track time itself.
float spTrackEntry_getTrackComplete(spTrackEntry* entry) {
  float duration = entry->animationEnd - entry->animationStart;
  if (duration != 0) {
    if (entry->loop) return duration * (1 + floorf(entry->trackTime / duration));
    if (entry->trackTime < duration) return duration;
  }
  return entry->trackTime;
}

// Neither call drains; items queued in between wait for the next Drain.
void _spAnimationState_disableQueue(spAnimationState* self) { self->queue->drainDisabled = 1; }

void _spAnimationState_enableQueue(spAnimationState* self) { self->queue->drainDisabled = 0; }
