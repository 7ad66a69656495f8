// spBone: one live bone: local pose (what timelines set), applied pose (what the world matrix was
// last computed from; constraints change it) and world matrix. A point (u, v) in the bone's space
// lies at (a*u + b*v + worldX, c*u + d*v + worldY). The process-wide yDown flag makes world y grow
// downwards for every skeleton's next update.
#pragma once

struct spBoneData;
struct spSkeleton;

struct spBone {
  spBoneData* data;
  spSkeleton* skeleton;
  spBone* parent;
  int childrenCount;
  spBone** children;  // owned array; the bones belong to the skeleton
  float x, y, rotation, scaleX, scaleY, shearX, shearY;
  float appliedX, appliedY, appliedRotation, appliedScaleX, appliedScaleY, appliedShearX, appliedShearY;
  float a, b, worldX;
  float c, d, worldY;
  int sorted;
  int active;
};

void spBone_setYDown(int yDown);
int spBone_isYDown();

spBone* spBone_create(spBoneData* data, spSkeleton* skeleton, spBone* parent);
void spBone_dispose(spBone* self);
void spBone_setToSetupPose(spBone* self);
// Stores the pose as the applied pose and computes the world matrix from it.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
void spBone_updateWorldTransform(spBone* self);  // from the local pose
void spBone_update(spBone* self);                // from the applied pose
void spBone_updateAppliedTransform(spBone* self);
float spBone_getWorldRotationX(spBone* self);
float spBone_getWorldRotationY(spBone* self);
float spBone_getWorldScaleX(spBone* self);
float spBone_getWorldScaleY(spBone* self);
void spBone_worldToLocal(spBone* self, float worldX, float worldY, float* localX, float* localY);
void spBone_localToWorld(spBone* self, float localX, float localY, float* worldX, float* worldY);
float spBone_worldToLocalRotation(spBone* self, float worldRotation);
float spBone_localToWorldRotation(spBone* self, float localRotation);
void spBone_rotateWorld(spBone* self, float degrees);
