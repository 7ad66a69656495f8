/*
 * Creates, disposes and searches the setup data of a skeleton. Creation returns one record from
 * SP_CALLOC, which the reader fills in. Disposal passes each owned list, with its count and
 * matching dispose function, to DisposeList, then frees the loose strings and finally the record.
 * All eight finders share one linear strcmp scan, so a lookup costs the length of its list and
 * returns the first exact, case-sensitive match.
 */
#include "skeleton/SkeletonData.h"

#include <cstring>

#include "skeleton/Animation.h"
#include "skeleton/BoneData.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/EventData.h"
#include "skeleton/Skin.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"

namespace {

// Null entries are skipped, so a list that was only partly filled can still be disposed. The array
// itself is freed after its items.
template <typename T>
void DisposeList(T** items, int count, void (*dispose)(T*)) {
  for (int i = 0; i < count; i++)
    if (items[i]) dispose(items[i]);
  SP_FREE(items);
}

// Every entry and its name must be non-null, and so must name, because strcmp is called on each
// entry in order.
template <typename T>
T* FindByName(T* const* items, int count, const char* name) {
  for (int i = 0; i < count; i++)
    if (strcmp(items[i]->name, name) == 0) return items[i];
  return nullptr;
}

// Adapts SP_FREE to the dispose-function shape DisposeList takes, so the string list goes through
// the same loop as the records.
void FreeString(char* text) { SP_FREE(text); }

}  // namespace

spSkeletonData* spSkeletonData_create() { return SP_CALLOC(spSkeletonData, 1); }

// self must be non-null. The lists and counts are read from self, so they are released before self
// is freed.
void spSkeletonData_dispose(spSkeletonData* self) {
  DisposeList(self->strings, self->stringsCount, FreeString);
  DisposeList(self->bones, self->bonesCount, spBoneData_dispose);
  DisposeList(self->slots, self->slotsCount, spSlotData_dispose);
  DisposeList(self->skins, self->skinsCount, spSkin_dispose);
  DisposeList(self->events, self->eventsCount, spEventData_dispose);
  DisposeList(self->animations, self->animationsCount, spAnimation_dispose);
  DisposeList(self->ikConstraints, self->ikConstraintsCount, spIkConstraintData_dispose);
  DisposeList(self->transformConstraints, self->transformConstraintsCount, spTransformConstraintData_dispose);
  DisposeList(self->pathConstraints, self->pathConstraintsCount, spPathConstraintData_dispose);
  SP_FREE(self->hash);
  SP_FREE(self->version);
  SP_FREE(self->imagesPath);
  SP_FREE(self->audioPath);
  SP_FREE(self);
}

// Each finder forwards its list and count to FindByName. With a count of 0 the list is never read
// and the result is null.
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name) {
  return FindByName(self->bones, self->bonesCount, name);
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name) {
  return FindByName(self->slots, self->slotsCount, name);
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name) {
  return FindByName(self->skins, self->skinsCount, name);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name) {
  return FindByName(self->events, self->eventsCount, name);
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name) {
  return FindByName(self->animations, self->animationsCount, name);
}
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name) {
  return FindByName(self->ikConstraints, self->ikConstraintsCount, name);
}
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name) {
  return FindByName(self->transformConstraints, self->transformConstraintsCount, name);
}
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name) {
  return FindByName(self->pathConstraints, self->pathConstraintsCount, name);
}
