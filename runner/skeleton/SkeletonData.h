// spSkeletonData: the immutable setup data of one skeleton, read once per skeletal sprite by the
// JSON reader and shared by every skeleton made from it. It owns every record in its lists.
// Disposing it disposes skins and so their attachments, which call back the loader that made them:
// dispose the data before its reader.
#pragma once

struct spBoneData;
struct spSlotData;
struct spSkin;
struct spEventData;
struct spAnimation;
struct spIkConstraintData;
struct spTransformConstraintData;
struct spPathConstraintData;

struct spSkeletonData {
  char* version;
  char* hash;
  float x, y, width, height;
  float fps;
  char* imagesPath;
  char* audioPath;
  int stringsCount;
  char** strings;
  int bonesCount;
  spBoneData** bones;
  int slotsCount;
  spSlotData** slots;
  int skinsCount;
  spSkin** skins;
  spSkin* defaultSkin;
  int eventsCount;
  spEventData** events;
  int animationsCount;
  spAnimation** animations;
  int ikConstraintsCount;
  spIkConstraintData** ikConstraints;
  int transformConstraintsCount;
  spTransformConstraintData** transformConstraints;
  int pathConstraintsCount;
  spPathConstraintData** pathConstraints;
};

spSkeletonData* spSkeletonData_create();
void spSkeletonData_dispose(spSkeletonData* self);

// The first record of that exact name, or null.
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name);
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name);
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name);
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name);
