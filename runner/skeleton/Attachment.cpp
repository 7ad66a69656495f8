/*
 * Holds the behavior common to every attachment kind: each concrete kind calls _spAttachment_init
 * with its own dispose and copy functions, and the public copy and dispose calls dispatch through
 * that ops table.
 */
#include "skeleton/Attachment.h"

#include "skeleton/AttachmentLoader.h"
#include "skeleton/extension.h"

void _spAttachment_init(spAttachment* self, const char* name, int type, void (*dispose)(spAttachment*),
                        spAttachment* (*copy)(spAttachment*)) {
  self->ops = SP_MALLOC(spAttachmentOps, 1);
  self->ops->dispose = dispose;
  self->ops->copy = copy;
  self->name = SP_STRDUP(name);
  self->type = type;
}

void _spAttachment_deinit(spAttachment* self) {
  // The loader is told before ops and name are freed, so it still sees a complete record.
  if (self->attachmentLoader) spAttachmentLoader_disposeAttachment(self->attachmentLoader, self);
  SP_FREE(self->ops);
  SP_FREE(self->name);
}

spAttachment* spAttachment_copy(spAttachment* self) { return self->ops->copy(self); }

void spAttachment_dispose(spAttachment* self) {
  // Frees when the count before the decrement was 0 or 1: a new attachment (count 0) or one held
  // once goes with one call.
  if (self->refCount-- <= 1) self->ops->dispose(self);
}

// Region and point attachments answer false, and so does any unlisted type value.
bool spAttachment_isVertexAttachment(const spAttachment* self) {
  switch (self->type) {
    case SP_ATTACHMENT_BOUNDING_BOX:
    case SP_ATTACHMENT_MESH:
    case SP_ATTACHMENT_LINKED_MESH:
    case SP_ATTACHMENT_PATH:
    case SP_ATTACHMENT_CLIPPING:
      return true;
    default:
      return false;
  }
}
