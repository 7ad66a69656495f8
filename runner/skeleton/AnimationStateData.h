// spAnimationStateData: the mix durations of one skeleton data, by (from, to) animation pair,
// with a default for pairs not listed. The animation state reads it when it queues or sets an
// animation; it owns its records, not the animations or the skeleton data.
#pragma once

struct spSkeletonData;
struct spAnimation;

struct spAnimationStateData {
  spSkeletonData* skeletonData;  // not owned
  float defaultMix;
  void* entries;  // private: the from records, newest first, each with its to records
};

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);
// Updates the pair's duration, else adds the pair at the head of its list.
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration);
// Does nothing when either name is not an animation of the skeleton data.
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration);
// The first matching pair's duration, else defaultMix.
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to);
// Calls visit for every (from, to) pair with a mix duration set (not the default mix).
void spAnimationStateData_forEachMix(spAnimationStateData* self,
                                     void (*visit)(spAnimation* from, spAnimation* to, float duration, void* user),
                                     void* user);
