/*
 * Builds a posed skeleton from its data and keeps the update cache: a flat list of bones and
 * constraints in the order their world transforms must be computed. updateCache builds it by
 * sorting each constraint's inputs before the constraint and its outputs after it, then every
 * remaining bone. updateWorldTransform walks it each frame. setSkin changes attachments and
 * rebuilds the cache, because a skin decides which skin-required bones and constraints are active.
 * Lookups by name are linear scans returning the first match.
 */
#include "skeleton/Skeleton.h"

#include <cmath>
#include <cstring>

#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/IkConstraint.h"
#include "skeleton/PathAttachment.h"
#include "skeleton/PathConstraint.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "skeleton/TransformConstraint.h"
#include "skeleton/extension.h"

namespace {

// Doubles the capacity when full, starting at 8 from zero. It can outgrow the initial size because
// SortReset lets a bone be appended more than once.
void AddToCache(spSkeleton* self, int type, void* object) {
  if (self->updateCacheCount == self->updateCacheCapacity) {
    self->updateCacheCapacity = self->updateCacheCapacity ? self->updateCacheCapacity * 2 : 8;
    self->updateCache = SP_REALLOC(self->updateCache, _spUpdate, self->updateCacheCapacity);
  }
  self->updateCache[self->updateCacheCount++] = {type, object};
}

// Parents are appended before children. A bone that is already sorted is skipped, so repeated
// calls are cheap.
void SortBone(spSkeleton* self, spBone* bone) {
  if (bone->sorted) return;
  if (bone->parent) SortBone(self, bone->parent);
  bone->sorted = 1;
  AddToCache(self, SP_UPDATE_BONE, bone);
}

// After a constraint: the constrained bones' descendants are appended again when next reached.
void SortReset(spBone** bones, int count) {
  // Inactive bones and their subtrees are left alone. Recursion only continues below bones that
  // were sorted.
  for (int i = 0; i < count; i++) {
    spBone* bone = bones[i];
    if (!bone->active) continue;
    if (bone->sorted) SortReset(bone->children, bone->childrenCount);
    bone->sorted = 0;
  }
}

// Constraints not marked skin-required always pass. Required ones need a current skin that lists
// this data in the member array chosen by list.
template <typename Array, typename Data>
bool SkinRequires(const spSkeleton* self, const Data* data, Array* (spSkin::*list)) {
  if (!data->skinRequired) return true;
  if (!self->skin) return false;
  Array* required = self->skin->*list;
  for (int i = 0; i < required->size; i++)
    if (required->items[i] == data) return true;
  return false;
}

// The target and the first bone are posed before the constraint. After it, the first bone's
// descendants are reset so they are recomputed from the constrained pose.
void SortIkConstraint(spSkeleton* self, spIkConstraint* constraint) {
  constraint->active = constraint->target->active && SkinRequires(self, constraint->data, &spSkin::ikConstraints);
  if (!constraint->active || constraint->bonesCount == 0) return;
  SortBone(self, constraint->target);
  spBone* parent = constraint->bones[0];
  SortBone(self, parent);
  if (constraint->bonesCount == 1) {
    AddToCache(self, SP_UPDATE_IK_CONSTRAINT, constraint);
    SortReset(parent->children, parent->childrenCount);
    return;
  }
  // Two-bone case: the last bone is sorted before the constraint.
  spBone* child = constraint->bones[constraint->bonesCount - 1];
  SortBone(self, child);
  AddToCache(self, SP_UPDATE_IK_CONSTRAINT, constraint);
  SortReset(parent->children, parent->childrenCount);
  // Set after the reset, which would otherwise unsort it when it is a child of the first bone, so
  // later sorting does not append it again.
  child->sorted = 1;
}

// Same pattern as IK: target, then the constrained bones, then the constraint. Then descendants
// are reset, and the bones are marked sorted so they are not appended again.
void SortTransformConstraint(spSkeleton* self, spTransformConstraint* constraint) {
  constraint->active =
      constraint->target->active && SkinRequires(self, constraint->data, &spSkin::transformConstraints);
  if (!constraint->active) return;
  SortBone(self, constraint->target);
  int count = constraint->bonesCount;
  spBone** bones = constraint->bones;
  for (int i = 0; i < count; i++) {
    if (constraint->data->local && bones[i]->parent) SortBone(self, bones[i]->parent);
    SortBone(self, bones[i]);
  }
  AddToCache(self, SP_UPDATE_TRANSFORM_CONSTRAINT, constraint);
  for (int i = 0; i < count; i++) SortReset(bones[i]->children, bones[i]->childrenCount);
  for (int i = 0; i < count; i++) bones[i]->sorted = 1;
}

// The bones a path attachment's vertices hang on must be posed before the constraint reads it.
void SortPathConstraintAttachment(spSkeleton* self, spAttachment* attachment, spBone* slotBone) {
  // Only path attachments matter; null or other types add nothing.
  if (!attachment || attachment->type != SP_ATTACHMENT_PATH) return;
  const spVertexAttachment* path = (const spVertexAttachment*)attachment;
  // Without a bones list, the vertices sit in the slot bone's space.
  if (!path->bones) {
    SortBone(self, slotBone);
    return;
  }
  // bones is a run-length list: a count, then that many bone indices. Example: {2, 5, 7, 1, 3}
  // sorts bones 5 and 7, then bone 3. The i < bonesCount check keeps a short last group in range.
  for (int i = 0; i < path->bonesCount;) {
    int n = path->bones[i++];
    for (n += i; i < n && i < path->bonesCount; i++) SortBone(self, self->bones[path->bones[i]]);
  }
}

// Every attachment the skin keeps for this slot is considered, not only the one showing.
void SortPathConstraintSkin(spSkeleton* self, const spSkin* skin, int slotIndex, spBone* slotBone) {
  for (const spSkinEntry* entry = spSkin_getAttachments(skin); entry; entry = entry->next)
    if (entry->slotIndex == slotIndex) SortPathConstraintAttachment(self, entry->attachment, slotBone);
}

// Activity follows the target slot's bone. Any skin might later place a path in the slot, so bones
// from all skins' path attachments for it are sorted before the constraint.
void SortPathConstraint(spSkeleton* self, spPathConstraint* constraint) {
  spSlot* slot = constraint->target;
  constraint->active = slot->bone->active && SkinRequires(self, constraint->data, &spSkin::pathConstraints);
  if (!constraint->active) return;
  int slotIndex = slot->data->index;
  spBone* slotBone = slot->bone;
  if (self->skin) SortPathConstraintSkin(self, self->skin, slotIndex, slotBone);
  spSkin* defaultSkin = self->data->defaultSkin;
  if (defaultSkin && defaultSkin != self->skin) SortPathConstraintSkin(self, defaultSkin, slotIndex, slotBone);
  // This includes the current and default skins again; SortBone ignores already sorted bones, so
  // repeats add nothing.
  for (int i = 0; i < self->data->skinsCount; i++)
    SortPathConstraintSkin(self, self->data->skins[i], slotIndex, slotBone);
  SortPathConstraintAttachment(self, slot->attachment, slotBone);
  int count = constraint->bonesCount;
  spBone** bones = constraint->bones;
  for (int i = 0; i < count; i++) SortBone(self, bones[i]);
  AddToCache(self, SP_UPDATE_PATH_CONSTRAINT, constraint);
  for (int i = 0; i < count; i++) SortReset(bones[i]->children, bones[i]->childrenCount);
  for (int i = 0; i < count; i++) bones[i]->sorted = 1;
}

// The first constraint whose data name matches, or null.
template <typename T>
T* FindConstraint(T* const* items, int count, const char* name) {
  for (int i = 0; i < count; i++)
    if (strcmp(items[i]->data->name, name) == 0) return items[i];
  return nullptr;
}

}  // namespace

// Bones are created in data order. The parent lookup reads a bone created earlier, so each parent
// must come before its children in data->bones.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
  spSkeleton* self = SP_CALLOC(spSkeleton, 1);
  self->data = data;

  self->bonesCount = data->bonesCount;
  self->bones = SP_MALLOC(spBone*, self->bonesCount);
  // Children are counted first so each children array is allocated to its exact size.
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
  // childrenCount serves as the fill cursor for each parent's array.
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
  // Draw order starts as a separate copy of the slot order.
  self->drawOrder = SP_MALLOC(spSlot*, self->slotsCount);
  if (self->slotsCount > 0) memcpy(self->drawOrder, self->slots, sizeof(spSlot*) * (size_t)self->slotsCount);

  self->ikConstraintsCount = data->ikConstraintsCount;
  self->ikConstraints = SP_MALLOC(spIkConstraint*, self->ikConstraintsCount);
  for (int i = 0; i < self->ikConstraintsCount; i++)
    self->ikConstraints[i] = spIkConstraint_create(data->ikConstraints[i], self);
  self->transformConstraintsCount = data->transformConstraintsCount;
  self->transformConstraints = SP_MALLOC(spTransformConstraint*, self->transformConstraintsCount);
  for (int i = 0; i < self->transformConstraintsCount; i++)
    self->transformConstraints[i] = spTransformConstraint_create(data->transformConstraints[i], self);
  self->pathConstraintsCount = data->pathConstraintsCount;
  self->pathConstraints = SP_MALLOC(spPathConstraint*, self->pathConstraintsCount);
  for (int i = 0; i < self->pathConstraintsCount; i++)
    self->pathConstraints[i] = spPathConstraint_create(data->pathConstraints[i], self);

  self->color = {1, 1, 1, 1};
  self->scaleX = 1;
  self->scaleY = 1;
  // The cache is built last, once all bones and constraints exist.
  spSkeleton_updateCache(self);
  return self;
}

// Bones, slots and constraints are disposed here, but the data is not.
void spSkeleton_dispose(spSkeleton* self) {
  SP_FREE(self->updateCache);
  for (int i = 0; i < self->bonesCount; i++) spBone_dispose(self->bones[i]);
  SP_FREE(self->bones);
  for (int i = 0; i < self->slotsCount; i++) spSlot_dispose(self->slots[i]);
  SP_FREE(self->slots);
  SP_FREE(self->drawOrder);
  for (int i = 0; i < self->ikConstraintsCount; i++) spIkConstraint_dispose(self->ikConstraints[i]);
  SP_FREE(self->ikConstraints);
  for (int i = 0; i < self->transformConstraintsCount; i++) spTransformConstraint_dispose(self->transformConstraints[i]);
  SP_FREE(self->transformConstraints);
  for (int i = 0; i < self->pathConstraintsCount; i++) spPathConstraint_dispose(self->pathConstraints[i]);
  SP_FREE(self->pathConstraints);
  SP_FREE(self);
}

void spSkeleton_updateCache(spSkeleton* self) {
  SP_FREE(self->updateCache);
  // The exact count when every item is appended once; AddToCache grows it if resets cause repeats.
  self->updateCacheCapacity =
      self->bonesCount + self->ikConstraintsCount + self->transformConstraintsCount + self->pathConstraintsCount;
  self->updateCache = SP_MALLOC(_spUpdate, self->updateCacheCapacity);
  self->updateCacheCount = 0;

  // Skin-required bones start marked sorted and inactive, so the final SortBone pass skips them
  // unless the skin revives them.
  for (int i = 0; i < self->bonesCount; i++) {
    spBone* bone = self->bones[i];
    bone->sorted = bone->data->skinRequired;
    bone->active = !bone->sorted;
  }
  // Each bone the skin lists, and all its ancestors, become unsorted and active (-1 is nonzero).
  if (self->skin) {
    spBoneDataArray* skinBones = self->skin->bones;
    for (int i = 0; i < skinBones->size; i++) {
      for (spBone* bone = self->bones[skinBones->items[i]->index]; bone; bone = bone->parent) {
        bone->sorted = 0;
        bone->active = -1;
      }
    }
  }
  // Constraints in order of their order value: for each value, the first IK constraint that has
  // it, else the first transform constraint, else the first path constraint.
  int constraintCount = self->ikConstraintsCount + self->transformConstraintsCount + self->pathConstraintsCount;
  // Order values are taken to run from 0 to constraintCount-1; a value that no constraint has is
  // skipped.
  for (int order = 0; order < constraintCount; order++) {
    spIkConstraint* ik = nullptr;
    for (int i = 0; i < self->ikConstraintsCount && !ik; i++)
      if (self->ikConstraints[i]->data->order == order) ik = self->ikConstraints[i];
    if (ik) {
      SortIkConstraint(self, ik);
      continue;
    }
    spTransformConstraint* transform = nullptr;
    for (int i = 0; i < self->transformConstraintsCount && !transform; i++)
      if (self->transformConstraints[i]->data->order == order) transform = self->transformConstraints[i];
    if (transform) {
      SortTransformConstraint(self, transform);
      continue;
    }
    for (int i = 0; i < self->pathConstraintsCount; i++) {
      if (self->pathConstraints[i]->data->order == order) {
        SortPathConstraint(self, self->pathConstraints[i]);
        break;
      }
    }
  }
  // Appends every remaining active bone not already placed by a constraint.
  for (int i = 0; i < self->bonesCount; i++) SortBone(self, self->bones[i]);
}

// The local pose is copied into the applied values first, so constraints earlier in the cache work
// on this frame's pose. Then the cache is walked in order.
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
    switch (update.type) {
      case SP_UPDATE_BONE: spBone_update((spBone*)update.object); break;
      case SP_UPDATE_IK_CONSTRAINT: spIkConstraint_update((spIkConstraint*)update.object); break;
      case SP_UPDATE_PATH_CONSTRAINT: spPathConstraint_update((spPathConstraint*)update.object); break;
      case SP_UPDATE_TRANSFORM_CONSTRAINT: spTransformConstraint_update((spTransformConstraint*)update.object); break;
    }
  }
}

// Poses the root under an outside parent bone: world position is the parent transform applied to
// the skeleton's x, y, and the root matrix is the parent matrix times the root's local matrix,
// with rows scaled by the skeleton's scale. Example: identity parent, rotation and shear 0, scale
// 1 give a=scaleX, b≈0, c=0, d=scaleY.
void spSkeleton_updateWorldTransformWith(const spSkeleton* self, const spBone* parent) {
  spBone* root = self->root;
  if (!root) return;
  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  root->worldX = pa * self->x + pb * self->y + parent->worldX;
  root->worldY = pc * self->x + pd * self->y + parent->worldY;
  float rotationY = root->rotation + 90 + root->shearY;
  float la = cosf((root->rotation + root->shearX) * SP_DEG_RAD) * root->scaleX;
  float lb = cosf(rotationY * SP_DEG_RAD) * root->scaleY;
  float lc = sinf((root->rotation + root->shearX) * SP_DEG_RAD) * root->scaleX;
  float ld = sinf(rotationY * SP_DEG_RAD) * root->scaleY;
  root->a = (pa * la + pb * lc) * self->scaleX;
  root->b = (pa * lb + pb * ld) * self->scaleX;
  root->c = (pc * la + pd * lc) * self->scaleY;
  root->d = (pc * lb + pd * ld) * self->scaleY;
  for (int i = 0; i < self->updateCacheCount; i++) {
    const _spUpdate& update = self->updateCache[i];
    switch (update.type) {
      case SP_UPDATE_BONE:
        // The root is skipped so its own update does not overwrite the transform set above.
        if (update.object != root) spBone_updateWorldTransform((spBone*)update.object);
        break;
      case SP_UPDATE_IK_CONSTRAINT: spIkConstraint_update((spIkConstraint*)update.object); break;
      case SP_UPDATE_PATH_CONSTRAINT: spPathConstraint_update((spPathConstraint*)update.object); break;
      case SP_UPDATE_TRANSFORM_CONSTRAINT: spTransformConstraint_update((spTransformConstraint*)update.object); break;
    }
  }
}

void spSkeleton_setToSetupPose(const spSkeleton* self) {
  spSkeleton_setBonesToSetupPose(self);
  spSkeleton_setSlotsToSetupPose(self);
}

// Bones go back to setup, and each constraint's adjustable values are copied back from its data.
void spSkeleton_setBonesToSetupPose(const spSkeleton* self) {
  for (int i = 0; i < self->bonesCount; i++) spBone_setToSetupPose(self->bones[i]);
  for (int i = 0; i < self->ikConstraintsCount; i++) {
    spIkConstraint* c = self->ikConstraints[i];
    c->bendDirection = c->data->bendDirection;
    c->compress = c->data->compress;
    c->stretch = c->data->stretch;
    c->mix = c->data->mix;
    c->softness = c->data->softness;
  }
  for (int i = 0; i < self->transformConstraintsCount; i++) {
    spTransformConstraint* c = self->transformConstraints[i];
    const spTransformConstraintData* d = c->data;
    c->mixRotate = d->mixRotate;
    c->mixX = d->mixX;
    c->mixY = d->mixY;
    c->mixScaleX = d->mixScaleX;
    c->mixScaleY = d->mixScaleY;
    c->mixShearY = d->mixShearY;
  }
  for (int i = 0; i < self->pathConstraintsCount; i++) {
    spPathConstraint* c = self->pathConstraints[i];
    c->position = c->data->position;
    c->spacing = c->data->spacing;
    c->mixRotate = c->data->mixRotate;
    c->mixX = c->data->mixX;
    c->mixY = c->data->mixY;
  }
}

// Draw order returns to slot order before each slot resets.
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

spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name) {
  return FindConstraint(self->ikConstraints, self->ikConstraintsCount, name);
}

spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name) {
  return FindConstraint(self->transformConstraints, self->transformConstraintsCount, name);
}

spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name) {
  return FindConstraint(self->pathConstraints, self->pathConstraintsCount, name);
}

// Setting the same skin does nothing and does not rebuild the cache.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin) {
  if (skin == self->skin) return;
  if (skin) {
    if (self->skin) {
      spSkin_attachAll(skin, self, self->skin);
    } else {
      // With no previous skin, each slot that has a setup attachment name takes the new skin's
      // attachment of that name. Slots whose name the skin lacks keep their current attachment.
      for (int i = 0; i < self->slotsCount; i++) {
        spSlot* slot = self->slots[i];
        if (!slot->data->attachmentName) continue;
        spAttachment* attachment = spSkin_getAttachment(skin, i, slot->data->attachmentName);
        if (attachment) spSlot_setAttachment(slot, attachment);
      }
    }
  }
  self->skin = skin;
  // Rebuilt because the skin decides which skin-required bones and constraints are active.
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

// An index of -1 returns null without searching.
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
  // Only the first slot with a matching name is changed. An unknown attachment name leaves it
  // unchanged and returns 0.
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

// Only accumulates time; the pose is not touched.
void spSkeleton_update(spSkeleton* self, float delta) { self->time += delta; }
