// spBoneData: the setup pose of one bone, owned by the skeleton data. A parent always has a
// smaller index than its children.
#pragma once

#include "skeleton/Color.h"

enum spTransformMode {
  SP_TRANSFORMMODE_NORMAL = 0,
  SP_TRANSFORMMODE_ONLYTRANSLATION = 1,
  SP_TRANSFORMMODE_NOROTATIONORREFLECTION = 2,
  SP_TRANSFORMMODE_NOSCALE = 3,
  SP_TRANSFORMMODE_NOSCALEORREFLECTION = 4
};

struct spBoneData {
  int index;
  char* name;
  spBoneData* parent;
  float length;
  float x, y, rotation, scaleX, scaleY, shearX, shearY;
  int transformMode;
  int skinRequired;
  spColor color;
};

// Zero-filled with the name copied, scale 1 and mode normal.
spBoneData* spBoneData_create(int index, const char* name, spBoneData* parent);
void spBoneData_dispose(spBoneData* self);
