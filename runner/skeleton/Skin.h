// spSkin: a named set of attachments keyed by (slot index, entry name), plus the bones and
// constraints that take part only while the skin is current. Entries form one list, newest first,
// indexed by a 100-bucket table on the slot index; each entry holds a counted reference.
#pragma once

#include "skeleton/Array.h"

struct spAttachment;
struct spSkeleton;

struct spSkinEntry {
  int slotIndex;
  char* name;
  spAttachment* attachment;  // counted reference, or null
  spSkinEntry* next;
};

struct _spSkinHashEntry {
  spSkinEntry* entry;
  _spSkinHashEntry* next;
};

constexpr int SKIN_ENTRIES_HASH_TABLE_SIZE = 100;

struct spSkin {
  char* name;
  spBoneDataArray* bones;
  spIkConstraintDataArray* ikConstraints;
  spTransformConstraintDataArray* transformConstraints;
  spPathConstraintDataArray* pathConstraints;
  spSkinEntry* entries;
  _spSkinHashEntry* entriesHashTable[SKIN_ENTRIES_HASH_TABLE_SIZE];
};

spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* self);
// Takes a reference to attachment (null allowed) and releases the entry's old one.
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);
// The name of the attachmentIndex-th entry of slotIndex, newest first, or null.
const char* spSkin_getAttachmentName(const spSkin* self, int slotIndex, int attachmentIndex);
const spSkinEntry* spSkin_getAttachments(const spSkin* self);
// On a skin change: each slot showing exactly oldSkin's attachment gets this skin's of that name.
void spSkin_attachAll(const spSkin* self, spSkeleton* skeleton, const spSkin* oldSkin);
// Adds other's bones, constraints and entries (sharing the attachments).
void spSkin_addSkin(spSkin* self, const spSkin* other);
// The same with copied attachments (meshes become linked meshes of the source).
void spSkin_copySkin(spSkin* self, const spSkin* other);
void spSkin_clear(spSkin* self);
