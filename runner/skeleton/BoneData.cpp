/*
 * Allocates and frees one bone's setup data; the data owns only its name copy, which dispose frees
 * before the struct.
 */
#include "skeleton/BoneData.h"

#include "skeleton/extension.h"

spBoneData* spBoneData_create(int index, const char* name, spBoneData* parent) {
  spBoneData* self = SP_CALLOC(spBoneData, 1);
  self->index = index;
  self->name = SP_STRDUP(name);
  // The parent is stored as given, and dispose leaves it alone.
  self->parent = parent;
  self->scaleX = 1;
  self->scaleY = 1;
  self->transformMode = SP_TRANSFORMMODE_NORMAL;
  return self;
}

void spBoneData_dispose(spBoneData* self) {
  SP_FREE(self->name);
  SP_FREE(self);
}
