/*
 * Builds clipping attachments and hands the base attachment init their dispose and copy hooks.
 * Copy creates a fresh attachment with the same name, copies the vertex part onto it, then carries
 * over the end slot.
 */
#include "skeleton/ClippingAttachment.h"

#include "skeleton/extension.h"

namespace {

void Dispose(spAttachment* attachment) {
  _spVertexAttachment_deinit((spVertexAttachment*)attachment);
  SP_FREE(attachment);
}

spAttachment* Copy(spAttachment* attachment) {
  spClippingAttachment* copy = spClippingAttachment_create(attachment->name);
  spVertexAttachment_copyTo((spVertexAttachment*)attachment, &copy->super);
  // The copy points at the same slot data as the source, or is null when the source is.
  copy->endSlot = ((spClippingAttachment*)attachment)->endSlot;
  return &copy->super.super;
}

}  // namespace

spClippingAttachment* spClippingAttachment_create(const char* name) {
  spClippingAttachment* self = SP_CALLOC(spClippingAttachment, 1);
  _spVertexAttachment_init(&self->super);
  _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_CLIPPING, Dispose, Copy);
  return self;
}
