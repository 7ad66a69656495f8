/*
 * Keeps a skin's entries twice: once in a newest-first singly linked list that owns them, and once
 * in a 100-bucket table of chain nodes keyed by slot index that only points at them.
 * spSkin_setAttachment is the only place both structures grow, and DisposeEntries is the only
 * place both are freed, so each (slot index, name) pair has exactly one entry. spSkin_addSkin and
 * spSkin_copySkin merge another skin's bone and constraint lists and feed its entries through
 * spSkin_setAttachment. spSkin_attachAll uses the old skin's entries to swap attachments on a
 * skeleton's slots when the skin changes.
 */
#include "skeleton/Skin.h"

#include <cstring>

#include "skeleton/Attachment.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Slot.h"
#include "skeleton/extension.h"

namespace {

// The unsigned cast stops a negative slot index from giving a negative bucket. For example, slot
// 205 maps to bucket 5, and -1 becomes 4294967295, which maps to bucket 95.
int Bucket(int slotIndex) { return (int)((unsigned)slotIndex % SKIN_ENTRIES_HASH_TABLE_SIZE); }

// Entries are freed through the list and hash nodes through the table, because the hash nodes do
// not own what they point at. Each held attachment is passed to spAttachment_dispose. Afterwards
// the skin is empty but usable, which spSkin_clear relies on.
void DisposeEntries(spSkin* self) {
  for (spSkinEntry* entry = self->entries; entry;) {
    // The next pointer is read before the node is freed.
    spSkinEntry* next = entry->next;
    if (entry->attachment) spAttachment_dispose(entry->attachment);
    SP_FREE(entry->name);
    SP_FREE(entry);
    entry = next;
  }
  self->entries = nullptr;
  // Binding a reference to the table slot lets the head be nulled in place.
  for (_spSkinHashEntry*& head : self->entriesHashTable) {
    for (_spSkinHashEntry* hash = head; hash;) {
      _spSkinHashEntry* next = hash->next;
      SP_FREE(hash);
      hash = next;
    }
    head = nullptr;
  }
}

// The loop walks only one bucket's chain. It also checks the slot index because different slots
// share a bucket, such as slots 5 and 105.
spSkinEntry* FindEntry(const spSkin* self, int slotIndex, const char* name) {
  for (_spSkinHashEntry* hash = self->entriesHashTable[Bucket(slotIndex)]; hash; hash = hash->next) {
    spSkinEntry* entry = hash->entry;
    if (entry->slotIndex == slotIndex && strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

// The setup lists of other that self lacks (by identity), in order.
void AddRequirements(spSkin* self, const spSkin* other) {
  // Each of the four lists is merged the same way. Only items not already in self's list are
  // added.
  for (int i = 0; i < other->bones->size; i++)
    if (!spBoneDataArray_contains(self->bones, other->bones->items[i])) spBoneDataArray_add(self->bones, other->bones->items[i]);
  for (int i = 0; i < other->ikConstraints->size; i++)
    if (!spIkConstraintDataArray_contains(self->ikConstraints, other->ikConstraints->items[i]))
      spIkConstraintDataArray_add(self->ikConstraints, other->ikConstraints->items[i]);
  for (int i = 0; i < other->transformConstraints->size; i++)
    if (!spTransformConstraintDataArray_contains(self->transformConstraints, other->transformConstraints->items[i]))
      spTransformConstraintDataArray_add(self->transformConstraints, other->transformConstraints->items[i]);
  for (int i = 0; i < other->pathConstraints->size; i++)
    if (!spPathConstraintDataArray_contains(self->pathConstraints, other->pathConstraints->items[i]))
      spPathConstraintDataArray_add(self->pathConstraints, other->pathConstraints->items[i]);
}

}  // namespace

// The zero-fill makes the entry list and all 100 bucket heads start null.
spSkin* spSkin_create(const char* name) {
  spSkin* self = SP_CALLOC(spSkin, 1);
  self->name = SP_STRDUP(name);
  self->bones = spBoneDataArray_create(4);
  self->ikConstraints = spIkConstraintDataArray_create(4);
  self->transformConstraints = spTransformConstraintDataArray_create(4);
  self->pathConstraints = spPathConstraintDataArray_create(4);
  return self;
}

// Entries go first so their attachments are released while the skin is intact.
void spSkin_dispose(spSkin* self) {
  DisposeEntries(self);
  spBoneDataArray_dispose(self->bones);
  spIkConstraintDataArray_dispose(self->ikConstraints);
  spTransformConstraintDataArray_dispose(self->transformConstraints);
  spPathConstraintDataArray_dispose(self->pathConstraints);
  SP_FREE(self->name);
  SP_FREE(self);
}

void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment) {
  spSkinEntry* entry = FindEntry(self, slotIndex, name);
  // The count rises before the old attachment is released. Because of this order, setting an entry
  // to the attachment it already holds leaves the count unchanged instead of disposing it in
  // between.
  if (attachment) attachment->refCount++;
  // An existing key is replaced in place, so no duplicate list or hash node is ever made.
  if (entry) {
    if (entry->attachment) spAttachment_dispose(entry->attachment);
    entry->attachment = attachment;
    return;
  }
  // New entries go on the front of both the list and the bucket chain, which is why iteration sees
  // the newest first.
  entry = SP_CALLOC(spSkinEntry, 1);
  entry->slotIndex = slotIndex;
  // The name is copied, so the caller's string is not kept.
  entry->name = SP_STRDUP(name);
  entry->attachment = attachment;
  entry->next = self->entries;
  self->entries = entry;
  _spSkinHashEntry* hash = SP_CALLOC(_spSkinHashEntry, 1);
  hash->entry = entry;
  hash->next = self->entriesHashTable[Bucket(slotIndex)];
  self->entriesHashTable[Bucket(slotIndex)] = hash;
}

// Null is returned both when the key is absent and when the entry holds no attachment.
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name) {
  spSkinEntry* entry = FindEntry(self, slotIndex, name);
  return entry ? entry->attachment : nullptr;
}

// The method walks the whole list rather than a bucket, counting only this slot's entries. For
// example, with entries (slot 2 "a", slot 1 "b", slot 2 "c"), index 1 on slot 2 gives "c". A
// negative index never matches.
const char* spSkin_getAttachmentName(const spSkin* self, int slotIndex, int attachmentIndex) {
  int i = 0;
  for (const spSkinEntry* entry = self->entries; entry; entry = entry->next) {
    if (entry->slotIndex != slotIndex) continue;
    if (i++ == attachmentIndex) return entry->name;
  }
  return nullptr;
}

// Later insertions go in front of this head, so a pointer held from an earlier call does not see
// them.
const spSkinEntry* spSkin_getAttachments(const spSkin* self) { return self->entries; }

void spSkin_attachAll(const spSkin* self, spSkeleton* skeleton, const spSkin* oldSkin) {
  for (const spSkinEntry* entry = oldSkin->entries; entry; entry = entry->next) {
    // Entries whose slot index falls outside the skeleton's slots are skipped.
    if (entry->slotIndex < 0 || entry->slotIndex >= skeleton->slotsCount) continue;
    spSlot* slot = skeleton->slots[entry->slotIndex];
    // The comparison is by pointer. A slot showing anything other than the old skin's exact
    // attachment keeps it.
    if (slot->attachment != entry->attachment) continue;
    spAttachment* attachment = spSkin_getAttachment(self, entry->slotIndex, entry->name);
    // If this skin has no entry of that name, the slot keeps the old skin's attachment.
    if (attachment) spSlot_setAttachment(slot, attachment);
  }
}

// Going through spSkin_setAttachment means both skins hold a counted reference to the same
// attachment. Any key self already has is overwritten by other's attachment.
void spSkin_addSkin(spSkin* self, const spSkin* other) {
  AddRequirements(self, other);
  for (const spSkinEntry* entry = other->entries; entry; entry = entry->next)
    spSkin_setAttachment(self, entry->slotIndex, entry->name, entry->attachment);
}

void spSkin_copySkin(spSkin* self, const spSkin* other) {
  AddRequirements(self, other);
  for (const spSkinEntry* entry = other->entries; entry; entry = entry->next) {
    spAttachment* copy = nullptr;
    if (entry->attachment) {
      // A mesh's linked copy is a nested struct, so super.super reaches its spAttachment base.
      // Other kinds go through spAttachment_copy. An entry with no attachment stays empty.
      copy = entry->attachment->type == SP_ATTACHMENT_MESH
                 ? &spMeshAttachment_newLinkedMesh((spMeshAttachment*)entry->attachment)->super.super
                 : spAttachment_copy(entry->attachment);
    }
    spSkin_setAttachment(self, entry->slotIndex, entry->name, copy);
  }
}

// Unlike dispose, this keeps the name and the four arrays, so the skin can be filled again.
void spSkin_clear(spSkin* self) {
  DisposeEntries(self);
  spBoneDataArray_clear(self->bones);
  spIkConstraintDataArray_clear(self->ikConstraints);
  spTransformConstraintDataArray_clear(self->transformConstraints);
  spPathConstraintDataArray_clear(self->pathConstraints);
}
