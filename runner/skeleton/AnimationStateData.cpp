/*
 * Keeps mix durations as a linked list of from records, each holding its own linked list of to
 * records. setMix reuses a from record found by pointer identity, or adds one at the head. It then
 * updates a matching to record in place, or adds one at the head. getMix and forEachMix only walk
 * these lists, and dispose frees every record and then the table. create sets only skeletonData
 * and leaves defaultMix and entries as SP_CALLOC gives them.
 */
#include "skeleton/AnimationStateData.h"

#include "skeleton/SkeletonData.h"
#include "skeleton/extension.h"

namespace {

// One (from, to) duration, chained to the other to records of the same from animation.
struct ToEntry {
  spAnimation* animation;
  float duration;
  ToEntry* next;
};

// One per distinct from animation that has had a mix set.
struct FromEntry {
  spAnimation* animation;
  ToEntry* toEntries;
  FromEntry* next;
};

}  // namespace

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData) {
  spAnimationStateData* self = SP_CALLOC(spAnimationStateData, 1);
  self->skeletonData = skeletonData;
  return self;
}

void spAnimationStateData_dispose(spAnimationStateData* self) {
  FromEntry* from = (FromEntry*)self->entries;
  while (from) {
    ToEntry* to = from->toEntries;
    while (to) {
      // The next pointer is read before the free, because the record cannot be read afterwards.
      ToEntry* nextTo = to->next;
      SP_FREE(to);
      to = nextTo;
    }
    FromEntry* nextFrom = from->next;
    SP_FREE(from);
    from = nextFrom;
  }
  SP_FREE(self);
}

void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration) {
  FromEntry* fromEntry = (FromEntry*)self->entries;
  while (fromEntry && fromEntry->animation != from) fromEntry = fromEntry->next;
  if (!fromEntry) {
    fromEntry = SP_CALLOC(FromEntry, 1);
    fromEntry->animation = from;
    fromEntry->next = (FromEntry*)self->entries;
    self->entries = fromEntry;
  }
  // Updating in place keeps each pair unique, which is why getMix can stop at its first match.
  for (ToEntry* toEntry = fromEntry->toEntries; toEntry; toEntry = toEntry->next) {
    if (toEntry->animation == to) {
      toEntry->duration = duration;
      return;
    }
  }
  ToEntry* toEntry = SP_CALLOC(ToEntry, 1);
  toEntry->animation = to;
  toEntry->duration = duration;
  toEntry->next = fromEntry->toEntries;
  fromEntry->toEntries = toEntry;
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration) {
  // Both names are looked up before either is checked, and nothing is stored unless both are
  // found.
  spAnimation* from = spSkeletonData_findAnimation(self->skeletonData, fromName);
  spAnimation* to = spSkeletonData_findAnimation(self->skeletonData, toName);
  if (from && to) spAnimationStateData_setMix(self, from, to, duration);
}

// For example, after setMix(a, b, 0.2) only, getMix(a, b) gives 0.2 while getMix(b, a) falls back
// to defaultMix.
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to) {
  for (FromEntry* fromEntry = (FromEntry*)self->entries; fromEntry; fromEntry = fromEntry->next) {
    if (fromEntry->animation != from) continue;
    for (ToEntry* toEntry = fromEntry->toEntries; toEntry; toEntry = toEntry->next)
      if (toEntry->animation == to) return toEntry->duration;
  }
  return self->defaultMix;
}

void spAnimationStateData_forEachMix(spAnimationStateData* self,
                                     void (*visit)(spAnimation* from, spAnimation* to, float duration, void* user),
                                     void* user) {
  for (FromEntry* from = (FromEntry*)self->entries; from; from = from->next)
    for (ToEntry* to = from->toEntries; to; to = to->next) visit(from->animation, to->animation, to->duration, user);
}
