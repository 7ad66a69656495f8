// spAttachment: the head of every attachment kind. Skins hold attachments by counted reference:
// spAttachment_dispose releases one and the last release frees the record (a new attachment has
// count 0, so one dispose frees it). An attachment made by a loader tells it when freed.
#pragma once

struct spAttachmentLoader;

enum spAttachmentType {
  SP_ATTACHMENT_REGION = 0,
  SP_ATTACHMENT_BOUNDING_BOX = 1,
  SP_ATTACHMENT_MESH = 2,
  SP_ATTACHMENT_LINKED_MESH = 3,  // a request to a loader only; made as a mesh with a parent
  SP_ATTACHMENT_PATH = 4,
  SP_ATTACHMENT_POINT = 5,
  SP_ATTACHMENT_CLIPPING = 6
};

struct spAttachment;

struct spAttachmentOps {
  void (*dispose)(spAttachment* self);
  spAttachment* (*copy)(spAttachment* self);
};

struct spAttachment {
  char* name;
  int type;
  spAttachmentOps* ops;  // owned
  int refCount;
  spAttachmentLoader* attachmentLoader;
};

void _spAttachment_init(spAttachment* self, const char* name, int type, void (*dispose)(spAttachment*),
                        spAttachment* (*copy)(spAttachment*));
void _spAttachment_deinit(spAttachment* self);
spAttachment* spAttachment_copy(spAttachment* self);
void spAttachment_dispose(spAttachment* self);
// True for bounding box, mesh, path and clipping attachments (spVertexAttachment records).
bool spAttachment_isVertexAttachment(const spAttachment* self);
