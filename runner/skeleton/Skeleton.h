// spSkeleton: one posed instance of skeleton data: bones, slots, draw order, constraints, the
// current skin, and the update cache, the flat order in which world transforms and constraints are
// computed (rebuilt on creation and on every skin change, walked every posed frame).
#pragma once

#include "skeleton/Color.h"

struct spSkeletonData;
struct spBone;
struct spSlot;
struct spSkin;
struct spAttachment;
struct spIkConstraint;
struct spTransformConstraint;
struct spPathConstraint;

enum spUpdateKind { SP_UPDATE_BONE = 0, SP_UPDATE_IK_CONSTRAINT, SP_UPDATE_PATH_CONSTRAINT, SP_UPDATE_TRANSFORM_CONSTRAINT };

struct _spUpdate {
  int type;
  void* object;
};

struct spSkeleton {
  spSkeletonData* data;
  int bonesCount;
  spBone** bones;
  spBone* root;
  int slotsCount;
  spSlot** slots;
  spSlot** drawOrder;
  int ikConstraintsCount;
  spIkConstraint** ikConstraints;
  int transformConstraintsCount;
  spTransformConstraint** transformConstraints;
  int pathConstraintsCount;
  spPathConstraint** pathConstraints;
  spSkin* skin;
  spColor color;
  float time;
  float scaleX, scaleY;
  float x, y;
  int updateCacheCount;
  int updateCacheCapacity;
  _spUpdate* updateCache;
};

spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
void spSkeleton_updateCache(spSkeleton* self);
void spSkeleton_updateWorldTransform(const spSkeleton* self);
void spSkeleton_updateWorldTransformWith(const spSkeleton* self, const spBone* parent);
void spSkeleton_setToSetupPose(const spSkeleton* self);
void spSkeleton_setBonesToSetupPose(const spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(const spSkeleton* self);

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name);
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name);
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name);
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name);

void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
// 1 on success (a null name clears the skin); 0 when no skin has the name.
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName);
// The current skin's attachment, else the default skin's, else null.
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName);
// 1 when the slot's attachment was set (a null name clears it), 0 for an unknown slot or attachment.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName);
void spSkeleton_update(spSkeleton* self, float delta);
