// spAttachmentLoader: how the JSON reader and the runner's run-time attachments get attachments.
// A failed creation leaves a message in error1 + error2 (both null after a success).
#pragma once

struct spAttachment;
struct spSkin;

struct spAttachmentLoader;

struct spAttachmentLoaderOps {
  void (*dispose)(spAttachmentLoader* self);
  spAttachment* (*createAttachment)(spAttachmentLoader* self, spSkin* skin, int type, const char* name,
                                    const char* path);
  void (*configureAttachment)(spAttachmentLoader* self, spAttachment* attachment);  // optional
  void (*disposeAttachment)(spAttachmentLoader* self, spAttachment* attachment);    // optional
};

struct spAttachmentLoader {
  char* error1;
  char* error2;
  spAttachmentLoaderOps* ops;  // owned
};

void _spAttachmentLoader_init(spAttachmentLoader* self, void (*dispose)(spAttachmentLoader*),
                              spAttachment* (*createAttachment)(spAttachmentLoader*, spSkin*, int, const char*,
                                                                const char*),
                              void (*configureAttachment)(spAttachmentLoader*, spAttachment*),
                              void (*disposeAttachment)(spAttachmentLoader*, spAttachment*));
void _spAttachmentLoader_deinit(spAttachmentLoader* self);
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2);
void _spAttachmentLoader_setUnknownTypeError(spAttachmentLoader* self, int type);

void spAttachmentLoader_dispose(spAttachmentLoader* self);
// Clears the errors, then asks the loader; null with or without an error.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, int type, const char* name,
                                                  const char* path);
void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment);
void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment);
