// The setup data of IK, transform and path constraints, owned by the skeleton data. Each starts
// with the same head: name, order (its sort key in the update order), skinRequired, and the
// constrained bones (an owned array of pointers to bone data it does not own).
#pragma once

struct spBoneData;
struct spSlotData;

struct spIkConstraintData {
  char* name;
  int order;
  int skinRequired;
  int bonesCount;
  spBoneData** bones;
  spBoneData* target;
  int bendDirection;  // 1 or -1
  int compress, stretch, uniform;
  float mix;
  float softness;
};

struct spTransformConstraintData {
  char* name;
  int order;
  int skinRequired;
  int bonesCount;
  spBoneData** bones;
  spBoneData* target;
  float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
  float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
  int relative;
  int local;
};

enum spPositionMode { SP_POSITION_MODE_FIXED = 0, SP_POSITION_MODE_PERCENT };
enum spSpacingMode { SP_SPACING_MODE_LENGTH = 0, SP_SPACING_MODE_FIXED, SP_SPACING_MODE_PERCENT };
enum spRotateMode { SP_ROTATE_MODE_TANGENT = 0, SP_ROTATE_MODE_CHAIN, SP_ROTATE_MODE_CHAIN_SCALE };

struct spPathConstraintData {
  char* name;
  int order;
  int skinRequired;
  int bonesCount;
  spBoneData** bones;
  spSlotData* target;
  int positionMode;
  int spacingMode;
  int rotateMode;
  float offsetRotation;
  float position, spacing;
  float mixRotate, mixX, mixY;
};

// bendDirection 1 and mix 1, all else zero.
spIkConstraintData* spIkConstraintData_create(const char* name);
void spIkConstraintData_dispose(spIkConstraintData* self);
spTransformConstraintData* spTransformConstraintData_create(const char* name);
void spTransformConstraintData_dispose(spTransformConstraintData* self);
spPathConstraintData* spPathConstraintData_create(const char* name);
void spPathConstraintData_dispose(spPathConstraintData* self);
