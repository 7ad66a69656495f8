/*
 * Builds bounding-box attachments and hands the base attachment init their dispose and copy hooks.
 * Dispose tears down the vertex part before freeing the struct. Copy makes a fresh attachment with
 * the same name and copies the vertex part onto it.
 */
#include "skeleton/BoundingBoxAttachment.h"

#include "skeleton/extension.h"

namespace {

void Dispose(spAttachment* attachment) {
  _spVertexAttachment_deinit((spVertexAttachment*)attachment);
  SP_FREE(attachment);
}

spAttachment* Copy(spAttachment* attachment) {
  spBoundingBoxAttachment* copy = spBoundingBoxAttachment_create(attachment->name);
  spVertexAttachment_copyTo((spVertexAttachment*)attachment, &copy->super);
  return &copy->super.super;
}

}  // namespace

spBoundingBoxAttachment* spBoundingBoxAttachment_create(const char* name) {
  spBoundingBoxAttachment* self = SP_CALLOC(spBoundingBoxAttachment, 1);
  // The vertex part is set up first, then the base init receives the name, the type and the two
  // hooks.
  _spVertexAttachment_init(&self->super);
  _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_BOUNDING_BOX, Dispose, Copy);
  return self;
}
