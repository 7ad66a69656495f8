/*
 * Base operations of an attachment loader, used by loaders such as the atlas loader:
 * _spAttachmentLoader_init fills the owned ops table, and the public calls dispatch through it.
 * createAttachment clears error1 and error2 before each request, so after a call they hold only
 * that call's failure. The configure and dispose hooks may be null and are then skipped.
 */
#include "skeleton/AttachmentLoader.h"

#include <cstdio>

#include "skeleton/extension.h"

void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader*),
                              spAttachment* (*createAttachment)(spAttachmentLoader*, spSkin*, int, const char*,
                                                                const char*),
                              void (*configureAttachment)(spAttachmentLoader*, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader*, spAttachment*)) {
  self->ops = SP_MALLOC(spAttachmentLoaderOps, 1);
  *self->ops = {dispose, createAttachment, configureAttachment, disposeAttachment};
}

void _spAttachmentLoader_deinit(spAttachmentLoader* self) {
  SP_FREE(self->ops);
  SP_FREE(self->error1);
  SP_FREE(self->error2);
}

void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2) {
  SP_STRSET(self->error1, error1);
  SP_STRSET(self->error2, error2);
}

// Sixteen bytes hold any int in decimal, since "-2147483648" plus its terminator takes 12.
void _spAttachmentLoader_setUnknownTypeError(spAttachmentLoader* self, int type) {
  char number[16];
  snprintf(number, sizeof number, "%d", type);
  _spAttachmentLoader_setError(self, "Unknown attachment type: ", number);
}

// The loader's own dispose runs first and must release only what it holds, because the record
// itself is freed right after.
void spAttachmentLoader_dispose(spAttachmentLoader* self) {
  self->ops->dispose(self);
  SP_FREE(self);
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, int type, const char* name,
                                                  const char* path) {
  // Both messages are freed and nulled first, so a success after a failure leaves no stale error.
  SP_FREE(self->error1);
  SP_FREE(self->error2);
  self->error1 = nullptr;
  self->error2 = nullptr;
  return self->ops->createAttachment(self, skin, type, name, path);
}

void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment) {
  if (self->ops->configureAttachment) self->ops->configureAttachment(self, attachment);
}

void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment) {
  if (self->ops->disposeAttachment) self->ops->disposeAttachment(self, attachment);
}
