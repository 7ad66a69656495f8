/*
 * Creates, copies and disposes path attachments. create installs Dispose and Copy as the
 * attachment's hooks, and each passes through the vertex-attachment helpers before handling the
 * per-curve lengths array that the path owns.
 */
#include "skeleton/PathAttachment.h"

#include <cstring>

#include "skeleton/extension.h"

namespace {

void Dispose(spAttachment* attachment) {
  spPathAttachment* self = (spPathAttachment*)attachment;
  _spVertexAttachment_deinit(&self->super);
  SP_FREE(self->lengths);
  SP_FREE(self);
}

// The copy gets its own lengths buffer of lengthsLength floats; the memcpy is skipped when there
// are none.
spAttachment* Copy(spAttachment* attachment) {
  spPathAttachment* self = (spPathAttachment*)attachment;
  spPathAttachment* copy = spPathAttachment_create(attachment->name);
  spVertexAttachment_copyTo(&self->super, &copy->super);
  copy->lengthsLength = self->lengthsLength;
  copy->lengths = SP_MALLOC(float, self->lengthsLength);
  if (self->lengthsLength > 0) memcpy(copy->lengths, self->lengths, sizeof(float) * (size_t)self->lengthsLength);
  copy->closed = self->closed;
  copy->constantSpeed = self->constantSpeed;
  return &copy->super.super;
}

}  // namespace

spPathAttachment* spPathAttachment_create(const char* name) {
  spPathAttachment* self = SP_CALLOC(spPathAttachment, 1);
  _spVertexAttachment_init(&self->super);
  _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_PATH, Dispose, Copy);
  return self;
}
