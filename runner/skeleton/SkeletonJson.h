// spSkeletonJson: reads skeleton JSON text into setup data (bones, slots, constraints, skins with
// their attachments, events, animations), asking an attachment loader for every attachment.
// A failed read returns null with error set (a message of at most 255 characters) and frees what
// it had built. The setup data must be disposed before the reader (its attachments call back the
// reader's loader), and the atlas behind the loader must outlive both.
#pragma once

#include <cstddef>

struct spAtlas;
struct spAttachmentLoader;
struct spMeshAttachment;
struct spSkeletonData;
class SkeletonJsonNames;

struct _spLinkedMesh {
  const char* parent;  // the parent's entry name (in the JSON tree)
  const char* skin;    // or null for the default skin
  int slotIndex;
  spMeshAttachment* mesh;
  int inheritDeform;
};

struct spSkeletonJson {
  float scale;
  spAttachmentLoader* attachmentLoader;
  char* error;
  // Private: whether the reader disposes the loader, the linked meshes met while reading skins,
  // resolved once every skin is read, and the bones and slots read so far (during a read only).
  int ownsLoader;
  int linkedMeshCount;
  int linkedMeshCapacity;
  _spLinkedMesh* linkedMeshes;
  SkeletonJsonNames* names;
};

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader);
void spSkeletonJson_dispose(spSkeletonJson* self);

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json);
// The same over length bytes of unterminated text.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json, size_t length);
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path);

// The reader's halves share these: a colour component from hexadecimal pair index of the text (-1
// when the pair is missing or not hexadecimal), and the reading of one animation (the value of one
// key of "animations", named by that key) against the setup data read before it; null with the
// reader's error set on failure.
float _spSkeletonJson_colorComponent(const char* text, int index);
struct spAnimation* _spSkeletonJson_readAnimation(spSkeletonJson* self, struct Json* map, spSkeletonData* data);

void _spSkeletonJson_setError(spSkeletonJson* self, struct Json* root, const char* value1, const char* value2);
