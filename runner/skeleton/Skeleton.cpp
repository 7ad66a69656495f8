#include "skeleton/Skeleton.h"

#include <cstring>

#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"

namespace {

void AddToCache(spSkeleton* self, int type, void* object) {
  if (self->updateCacheCount == self->updateCacheCapacity) {
    self->updateCacheCapacity = self->updateCacheCapacity ? self->updateCacheCapacity * 2 : 8;
    self->updateCache = SP_REALLOC(self->updateCache, _spUpdate, self->updateCacheCapacity);
  }
  self->updateCache[self->updateCacheCount++] = {type, object};
}

void SortBone(spSkeleton* self, spBone* bone) {
  if (bone->sorted) return;
  if (bone->parent) SortBone(self, bone->parent);
  bone->sorted = 1;
  AddToCache(self, SP_UPDATE_BONE, bone);
}

}  // namespace

spSkeleton* spSkeleton_create(spSkeletonData* data) {
  spSkeleton* self = SP_CALLOC(spSkeleton, 1);
  self->data = data;

  self->bonesCount = data->bonesCount;
  self->bones = SP_MALLOC(spBone*, self->bonesCount);
  int* childCounts = SP_CALLOC(int, self->bonesCount);
  for (int i = 0; i < self->bonesCount; i++) {
    spBoneData* boneData = data->bones[i];
    spBone* parent = nullptr;
    if (boneData->parent) {
      parent = self->bones[boneData->parent->index];
      childCounts[boneData->parent->index]++;
    }
    self->bones[i] = spBone_create(boneData, self, parent);
  }
  for (int i = 0; i < self->bonesCount; i++) self->bones[i]->children = SP_MALLOC(spBone*, childCounts[i]);
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* parent = self->bones[i]->parent;
    if (parent) parent->children[parent->childrenCount++] = self->bones[i];
  }
  SP_FREE(childCounts);
  self->root = self->bonesCount > 0 ? self->bones[0] : nullptr;

  self->slotsCount = data->slotsCount;
  self->slots = SP_MALLOC(spSlot*, self->slotsCount);
  for (int i = 0; i < self->slotsCount; i++) {
    spSlotData* slotData = data->slots[i];
    self->slots[i] = spSlot_create(slotData, self->bones[slotData->boneData->index]);
  }
  self->drawOrder = SP_MALLOC(spSlot*, self->slotsCount);
  if (self->slotsCount > 0) memcpy(self->drawOrder, self->slots, sizeof(spSlot*) * (size_t)self->slotsCount);

  self->color = {1, 1, 1, 1};
  self->scaleX = 1;
  self->scaleY = 1;
  spSkeleton_updateCache(self);
  return self;
}

void spSkeleton_dispose(spSkeleton* self) {
  SP_FREE(self->updateCache);
  for (int i = 0; i < self->bonesCount; i++) spBone_dispose(self->bones[i]);
  SP_FREE(self->bones);
  for (int i = 0; i < self->slotsCount; i++) spSlot_dispose(self->slots[i]);
  SP_FREE(self->slots);
  SP_FREE(self->drawOrder);
  SP_FREE(self);
}

void spSkeleton_updateCache(spSkeleton* self) {
  SP_FREE(self->updateCache);
  self->updateCacheCapacity =
      self->bonesCount + self->ikConstraintsCount + self->transformConstraintsCount + self->pathConstraintsCount;
  self->updateCache = SP_MALLOC(_spUpdate, self->updateCacheCapacity);
  self->updateCacheCount = 0;

  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    bone->sorted = bone->data->skinRequired;
    bone->active = !bone->sorted;
  }
  if (self->skin) {
    spBoneDataArray* skinBones = self->skin->bones;
    for (int i = 0; i < skinBones->size; i++) {
      for (spBone* bone = self->bones[skinBones->items[i]->index]; bone; bone = bone->parent) {
        bone->sorted = 0;
        bone->active = -1;
      }
    }
  }
  for (int i = 0; i < self->bonesCount; i++) SortBone(self, self->bones[i]);
}

void spSkeleton_updateWorldTransform(const spSkeleton* self) {
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    bone->appliedX = bone->x;
    bone->appliedY = bone->y;
    bone->appliedRotation = bone->rotation;
    bone->appliedScaleX = bone->scaleX;
    bone->appliedScaleY = bone->scaleY;
    bone->appliedShearX = bone->shearX;
    bone->appliedShearY = bone->shearY;
  }
  for (int i = 0; i < self->updateCacheCount; i++) {
    const _spUpdate& update = self->updateCache[i];
    if (update.type == SP_UPDATE_BONE) spBone_update((spBone*)update.object);
  }
}

void spSkeleton_setToSetupPose(const spSkeleton* self) {
  spSkeleton_setBonesToSetupPose(self);
  spSkeleton_setSlotsToSetupPose(self);
}

void spSkeleton_setBonesToSetupPose(const spSkeleton* self) {
  for (int i = 0; i < self->bonesCount; i++) spBone_setToSetupPose(self->bones[i]);
}

void spSkeleton_setSlotsToSetupPose(const spSkeleton* self) {
  if (self->slotsCount > 0) memcpy(self->drawOrder, self->slots, sizeof(spSlot*) * (size_t)self->slotsCount);
  for (int i = 0; i < self->slotsCount; i++) spSlot_setToSetupPose(self->slots[i]);
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name) {
  for (int i = 0; i < self->bonesCount; i++)
    if (strcmp(self->bones[i]->data->name, name) == 0) return self->bones[i];
  return nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name) {
  for (int i = 0; i < self->slotsCount; i++)
    if (strcmp(self->slots[i]->data->name, name) == 0) return self->slots[i];
  return nullptr;
}

void spSkeleton_setSkin(spSkeleton* self, spSkin* skin) {
  if (skin == self->skin) return;
  if (skin) {
    if (self->skin) {
      spSkin_attachAll(skin, self, self->skin);
    } else {
      for (int i = 0; i < self->slotsCount; i++) {
        spSlot* slot = self->slots[i];
        if (!slot->data->attachmentName) continue;
        spAttachment* attachment = spSkin_getAttachment(skin, i, slot->data->attachmentName);
        if (attachment) spSlot_setAttachment(slot, attachment);
      }
    }
  }
  self->skin = skin;
  spSkeleton_updateCache(self);
}

int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName) {
  if (!skinName) {
    spSkeleton_setSkin(self, nullptr);
    return 1;
  }
  spSkin* skin = spSkeletonData_findSkin(self->data, skinName);
  if (!skin) return 0;
  spSkeleton_setSkin(self, skin);
  return 1;
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName) {
  spSlotData* slot = spSkeletonData_findSlot(self->data, slotName);
  return slot ? spSkeleton_getAttachmentForSlotIndex(self, slot->index, attachmentName) : nullptr;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName) {
  if (slotIndex == -1) return nullptr;
  if (self->skin) {
    spAttachment* attachment = spSkin_getAttachment(self->skin, slotIndex, attachmentName);
    if (attachment) return attachment;
  }
  if (self->data->defaultSkin) return spSkin_getAttachment(self->data->defaultSkin, slotIndex, attachmentName);
  return nullptr;
}

int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName) {
  for (int i = 0; i < self->slotsCount; i++) {
    spSlot* slot = self->slots[i];
    if (strcmp(slot->data->name, slotName) != 0) continue;
    if (!attachmentName) {
      spSlot_setAttachment(slot, nullptr);
      return 1;
    }
    spAttachment* attachment = spSkeleton_getAttachmentForSlotIndex(self, i, attachmentName);
    if (!attachment) return 0;
    spSlot_setAttachment(slot, attachment);
    return 1;
  }
  return 0;
}

void spSkeleton_update(spSkeleton* self, float delta) { self->time += delta; }
