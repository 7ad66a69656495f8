// spSlotData: the setup of one slot (its bone, setup attachment name, colours and blend mode),
// owned by the skeleton data.
#pragma once

#include "skeleton/Color.h"

struct spBoneData;

enum spBlendMode { SP_BLEND_MODE_NORMAL = 0, SP_BLEND_MODE_ADDITIVE, SP_BLEND_MODE_MULTIPLY, SP_BLEND_MODE_SCREEN };

struct spSlotData {
  int index;
  char* name;
  spBoneData* boneData;
  char* attachmentName;  // or null
  spColor color;
  spColor* darkColor;  // owned; only for two-colour tinting
  int blendMode;
};

// Zero-filled with the name copied and colour (1, 1, 1, 1).
spSlotData* spSlotData_create(int index, const char* name, spBoneData* boneData);
void spSlotData_dispose(spSlotData* self);
void spSlotData_setAttachmentName(spSlotData* self, const char* attachmentName);
