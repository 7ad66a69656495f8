/*
 * Builds and frees one slot's setup data. The name, the attachment name and the dark colour belong
 * to the data and are freed with it, although the dark colour is not created here.
 */
#include "skeleton/SlotData.h"

#include "skeleton/extension.h"

spSlotData* spSlotData_create(int index, const char* name, spBoneData* boneData) {
  spSlotData* self = SP_CALLOC(spSlotData, 1);
  self->index = index;
  self->name = SP_STRDUP(name);
  self->boneData = boneData;
  self->color = {1, 1, 1, 1};
  return self;
}

void spSlotData_dispose(spSlotData* self) {
  SP_FREE(self->name);
  SP_FREE(self->attachmentName);
  SP_FREE(self->darkColor);
  SP_FREE(self);
}

void spSlotData_setAttachmentName(spSlotData* self, const char* attachmentName) {
  SP_STRSET(self->attachmentName, attachmentName);
}
