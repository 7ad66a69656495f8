// spAnimationState: plays animations of one skeleton data on numbered tracks. Each track has a
// current entry, a queue of entries to follow it and a chain of entries it is still mixing out.
// The owner advances the state by the elapsed time (update), applies every track to a skeleton
// (apply; lower tracks first, higher ones blend over them) and then computes world transforms.
// Start, interrupt, end, complete, dispose and keyed events are queued and delivered to the
// entry's listener, then the state's, at the end of each call that changes the tracks; an entry is
// freed after its end (or dispose) has been delivered. Listeners may call back into the state:
// what they queue is delivered in the same drain. One thread; nothing is reported.
#pragma once

#include "skeleton/Array.h"

struct spAnimation;
struct spAnimationStateData;
struct spEvent;
struct spSkeleton;
struct spAnimationState;
struct spTrackEntry;
struct _spEventQueue;

enum spEventType {
  SP_ANIMATION_START = 0,
  SP_ANIMATION_INTERRUPT,
  SP_ANIMATION_END,
  SP_ANIMATION_COMPLETE,
  SP_ANIMATION_DISPOSE,
  SP_ANIMATION_EVENT
};

typedef void (*spAnimationStateListener)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                         spEvent* event);

// Timeline modes of an entry, recomputed whenever an entry starts or ends.
enum { SP_SUBSEQUENT = 0, SP_FIRST, SP_HOLD_SUBSEQUENT, SP_HOLD_FIRST, SP_HOLD_MIX };

struct spTrackEntry {
  spAnimation* animation;
  spTrackEntry* previous;    // the entry it was queued after; null once current
  spTrackEntry* next;        // queued after it
  spTrackEntry* mixingFrom;  // being mixed out by it (older ones chained through their own)
  spTrackEntry* mixingTo;    // mixing it out
  spAnimationStateListener listener;
  int trackIndex;
  int loop, holdPrevious, reverse;
  // While mixed out, keyed events, attachment keys and draw-order keys still apply as long as the
  // mix is below these.
  float eventThreshold, attachmentThreshold, drawOrderThreshold;
  float animationStart, animationEnd, animationLast, nextAnimationLast;
  float delay, trackTime, trackLast, nextTrackLast, trackEnd, timeScale;
  float alpha, mixTime, mixDuration, interruptAlpha, totalAlpha;
  int mixBlend;  // used on tracks above 0
  spIntArray* timelineMode;
  spTrackEntryArray* timelineHoldMix;
  float* timelinesRotation;  // owned: per timeline the accumulated rotation mix and the last difference
  int timelinesRotationCount;
};

struct spAnimationState {
  spAnimationStateData* data;  // not owned
  int tracksCount;
  spTrackEntry** tracks;  // current entries, null for an empty track
  spAnimationStateListener listener;
  float timeScale;
  void* rendererObject;  // kept for the owner
  int unkeyedState;
  // Private: the events one entry's timelines fire in one apply (growable), the notification
  // queue, the set of property ids claimed while computing timeline modes, and whether an entry
  // started or ended since the modes were last computed.
  spEventArray* events;
  _spEventQueue* queue;
  spPropertyId* propertyIDs;
  int propertyIDsCount;
  int propertyIDsCapacity;
  int animationsChanged;
};

spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* self);
// Frees the shared empty animation (made with the first state), once no state uses it.
void spAnimationState_disposeStatics();

void spAnimationState_update(spAnimationState* self, float delta);
// Non-zero when at least one track was applied.
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);

void spAnimationState_clearTracks(spAnimationState* self);
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);

// The new current entry. The by-name forms return null and change nothing for a name that is not
// an animation of the skeleton data.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop);
// The queued entry (current at once on an empty track). A delay <= 0 counts from the end of the
// last queued entry, less the mix duration.
spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay);
spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* animationName,
                                                  int loop, float delay);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration);
spTrackEntry* spAnimationState_addEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration,
                                                 float delay);
void spAnimationState_setEmptyAnimations(spAnimationState* self, float mixDuration);

// Null beyond the tracks or for an empty track.
spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex);
void spAnimationState_clearListenerNotifications(spAnimationState* self);
void spAnimationState_clearNext(spAnimationState* self, spTrackEntry* entry);

float spTrackEntry_getAnimationTime(spTrackEntry* entry);
float spTrackEntry_getTrackComplete(spTrackEntry* entry);

void _spAnimationState_disableQueue(spAnimationState* self);
void _spAnimationState_enableQueue(spAnimationState* self);
