// spSlot: one slot of a posed skeleton: its current colour, attachment (owned by a skin) and
// deform values, which timelines write every applied frame.
#pragma once

#include "skeleton/Color.h"

struct spSlotData;
struct spBone;
struct spAttachment;

struct spSlot {
  spSlotData* data;
  spBone* bone;
  spColor color;
  spColor* darkColor;  // owned; exactly when the data has one
  spAttachment* attachment;
  int attachmentState;
  int deformCapacity;
  int deformCount;
  float* deform;  // owned
  float attachmentTime;
};

spSlot* spSlot_create(spSlotData* data, spBone* bone);
void spSlot_dispose(spSlot* self);
// A change of attachment stamps the skeleton time and drops the deform values, unless both are
// vertex attachments sharing a deform attachment. Setting the current attachment does nothing.
void spSlot_setAttachment(spSlot* self, spAttachment* attachment);
void spSlot_setAttachmentTime(spSlot* self, float time);
float spSlot_getAttachmentTime(const spSlot* self);
void spSlot_setToSetupPose(spSlot* self);
