/*
 * Creates, poses and frees one slot. spSlot_setAttachment is the single point that stamps the
 * attachment time and decides whether the deform values survive. spSlot_setToSetupPose restores
 * the setup colours and looks up the setup attachment through the bone's skeleton.
 */
#include "skeleton/Slot.h"

#include "skeleton/Bone.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SlotData.h"
#include "skeleton/VertexAttachment.h"
#include "skeleton/extension.h"

spSlot* spSlot_create(spSlotData* data, spBone* bone) {
  spSlot* self = SP_CALLOC(spSlot, 1);
  self->data = data;
  self->bone = bone;
  self->color = {1, 1, 1, 1};
  if (data->darkColor) {
    // A dark colour is allocated only when the setup has one, so the rest of the code can use the
    // null test.
    self->darkColor = spColor_create();
    *self->darkColor = {1, 1, 1, 1};
  }
  // The bone and its skeleton must already be valid here, because the setup pose looks up the
  // attachment and reads the skeleton time.
  spSlot_setToSetupPose(self);
  return self;
}

void spSlot_dispose(spSlot* self) {
  SP_FREE(self->deform);
  SP_FREE(self->darkColor);
  SP_FREE(self);
}

void spSlot_setAttachment(spSlot* self, spAttachment* attachment) {
  if (attachment == self->attachment) return;
  bool keepDeform = attachment && self->attachment && spAttachment_isVertexAttachment(attachment) &&
                    spAttachment_isVertexAttachment(self->attachment) &&
                    ((spVertexAttachment*)attachment)->deformAttachment ==
                        ((spVertexAttachment*)self->attachment)->deformAttachment;
  if (!keepDeform) self->deformCount = 0;
  self->attachment = attachment;
  self->attachmentTime = self->bone->skeleton->time;
}

// attachmentTime stores the skeleton time when the attachment started, so the getter returns the
// elapsed time. For example, at time 5, setting 2 stores 3; at time 6 the getter then returns 3.
void spSlot_setAttachmentTime(spSlot* self, float time) { self->attachmentTime = self->bone->skeleton->time - time; }

float spSlot_getAttachmentTime(const spSlot* self) { return self->bone->skeleton->time - self->attachmentTime; }

void spSlot_setToSetupPose(spSlot* self) {
  spColor_setFromColor(&self->color, &self->data->color);
  if (self->darkColor) spColor_setFromColor(self->darkColor, self->data->darkColor);
  if (!self->data->attachmentName) {
    spSlot_setAttachment(self, nullptr);
    return;
  }
  spAttachment* attachment =
      spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, self->data->index, self->data->attachmentName);
  // Nulling the attachment first stops spSlot_setAttachment from returning early when the setup
  // attachment is already shown. This forces a fresh attachment time and drops the deform values.
  self->attachment = nullptr;
  spSlot_setAttachment(self, attachment);
}
