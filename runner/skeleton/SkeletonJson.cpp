// The skeleton JSON reader: the sections "skeleton", "bones", "slots", "ik", "transform", "path",
// "skins" (then the linked meshes), "events" and "animations" (read by SkeletonJsonAnimation), in
// that order, since each looks up names defined by the earlier ones. Keys are found ignoring
// letter case; a missing key gives its default. Every failure names its cause; input the format
// leaves open (missing required lists, indices out of range, short vertex lists) fails too, so
// nothing downstream reads outside what was read.
#include "skeleton/SkeletonJson.h"

#include <cstdio>
#include <cstring>

#include "skeleton/Atlas.h"
#include "skeleton/AtlasAttachmentLoader.h"
#include "skeleton/BoneData.h"
#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/ClippingAttachment.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/EventData.h"
#include "skeleton/Json.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/PathAttachment.h"
#include "skeleton/PointAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJsonNames.h"
#include "skeleton/Skin.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"

// Component i from hexadecimal pair i of the text; -1 when the pair is missing or not hexadecimal
// (or there is no text).
float _spSkeletonJson_colorComponent(const char* text, int index) {
  if (!text) return -1;  // a value that is not a string
  size_t length = strlen(text);
  // Pair index occupies characters 2*index and 2*index+1, so index 3 needs at least 8 characters;
  // a six-character text such as "ff8000" gives -1 for component 3 and valid values for 0 to 2.
  if (length < (size_t)(index * 2 + 2)) return -1;
  int value = 0;
  for (int k = 0; k < 2; k++) {
    char c = text[index * 2 + k];
    // Digits are accepted in either letter case; any other character, including the terminator,
    // maps to -1.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    // Two digits build one byte: for "ff8000ff" at index 1 the pair "80" gives 8*16+0 = 128.
    value = value * 16 + digit;
  }
  // The byte is scaled into 0..1, so 128 gives about 0.502 and "ff" gives exactly 1.
  return (float)value / 255.0f;
}

namespace {

// A short local name for the colour parser, used by every colour read below.
constexpr auto ColorComponent = _spSkeletonJson_colorComponent;

// The buffer size includes the terminator, so a stored message holds at most 255 characters.
constexpr size_t kErrorCapacity = 256;

// The message value1 + value2 (at most value2Length bytes of it), cut to fit 255 characters.
void SetError(spSkeletonJson* self, const char* value1, const char* value2, size_t value2Length) {
  char message[kErrorCapacity];
  // value1 is cut first; value2 only gets the room left, so a 30-character value1 leaves 225
  // characters for value2.
  size_t used = strlen(value1);
  if (used > kErrorCapacity - 1) used = kErrorCapacity - 1;
  memcpy(message, value1, used);
  if (value2) {
    // strnlen stops at value2Length bytes, so a text without a terminator (the parser's position
    // inside the input) is not read past that bound.
    size_t more = strnlen(value2, value2Length);
    if (more > kErrorCapacity - 1 - used) more = kErrorCapacity - 1 - used;
    memcpy(message + used, value2, more);
    used += more;
  }
  // used never exceeds 255 here, so the terminator always fits.
  message[used] = 0;
  // Only the latest message is kept: the earlier one is freed before the new copy is stored.
  SP_FREE(self->error);
  self->error = SP_STRDUP(message);
}

// Returning false lets every reader step report and stop with a single "return Error(...)".
bool Fail(spSkeletonJson* self, const char* value1, const char* value2 = nullptr) {
  SetError(self, value1, value2, kErrorCapacity);
  return false;
}

// A string value, or fallback when the key is missing or not a string.
const char* String(Json* map, const char* key, const char* fallback) {
  // Asking with a null default tells a missing or non-string value apart from a present one.
  const char* value = Json_getString(map, key, nullptr);
  return value ? value : fallback;
}

// A clamped colour from a hexadecimal string, when the key holds one.
void ReadClampedColor(Json* map, const char* key, spColor* color) {
  // The colour is left as it was when the key is missing; a malformed pair passes -1 for that
  // component.
  const char* text = Json_getString(map, key, nullptr);
  if (text)
    spColor_setFromFloats(color, ColorComponent(text, 0), ColorComponent(text, 1), ColorComponent(text, 2),
                          ColorComponent(text, 3));
}

// Matching is exact and case-sensitive; "normal" and any unrecognised text both give
// SP_TRANSFORMMODE_NORMAL.
int ReadTransformMode(const char* text) {
  if (strcmp(text, "onlyTranslation") == 0) return SP_TRANSFORMMODE_ONLYTRANSLATION;
  if (strcmp(text, "noRotationOrReflection") == 0) return SP_TRANSFORMMODE_NOROTATIONORREFLECTION;
  if (strcmp(text, "noScale") == 0) return SP_TRANSFORMMODE_NOSCALE;
  if (strcmp(text, "noScaleOrReflection") == 0) return SP_TRANSFORMMODE_NOSCALEORREFLECTION;
  return SP_TRANSFORMMODE_NORMAL;
}

// The result is the keyword's position in names, so each table passed here must list its keywords
// in the order of the numbering stored; for example "multiply" in the blend table gives 2. The
// first match wins and no match gives fallback.
int ReadKeyword(const char* text, const char* const* names, int count, int fallback) {
  for (int i = 0; i < count; i++)
    if (strcmp(text, names[i]) == 0) return i;
  return fallback;
}

// Holds the state of one read: the reader, the skeleton data being built and the scale captured at
// the start. Each Read step returns false only after an error message has been recorded.
struct Reader {
  spSkeletonJson* self;
  spSkeletonData* data;
  float scale;

  // Records the message on the reader and returns false.
  bool Error(const char* value1, const char* value2 = nullptr) { return Fail(self, value1, value2); }

  // The constraint's bone list: every name must be a bone of the data.
  template <typename T>
  bool ReadConstraintBones(Json* map, T* constraint, const char* notFound) {
    // T needs name, bones and bonesCount members. A missing list is an error; an empty list is
    // allowed.
    Json* bones = Json_getItem(map, "bones");
    if (!bones) return Error("Constraint bones missing: ", constraint->name);
    // Sized to the number of list entries; bonesCount grows per stored bone, so after an early
    // failure it counts only the filled slots.
    constraint->bones = SP_CALLOC(spBoneData*, bones->size);
    for (Json* bone = bones->child; bone; bone = bone->next) {
      // A non-string entry is looked up under the empty name.
      const char* name = bone->valueString ? bone->valueString : "";
      spBoneData* boneData = self->names->Bone(name);
      if (!boneData) return Error(notFound, name);
      constraint->bones[constraint->bonesCount++] = boneData;
    }
    return true;
  }

  bool ReadSkeleton(Json* root) {
    // The section is optional; when it is present, hash and version are required.
    Json* skeleton = Json_getItem(root, "skeleton");
    if (!skeleton) return true;
    const char* hash = Json_getString(skeleton, "hash", nullptr);
    // Both required strings are checked before anything is copied into the data.
    if (!hash) return Error("Skeleton hash missing");
    const char* version = Json_getString(skeleton, "version", nullptr);
    if (!version) return Error("Skeleton version missing");
    data->hash = SP_STRDUP(hash);
    data->version = SP_STRDUP(version);
    data->x = Json_getFloat(skeleton, "x", 0);
    data->y = Json_getFloat(skeleton, "y", 0);
    data->width = Json_getFloat(skeleton, "width", 0);
    data->height = Json_getFloat(skeleton, "height", 0);
    // Frames per second default to 30 when absent.
    data->fps = Json_getFloat(skeleton, "fps", 30);
    data->imagesPath = SP_STRDUP(Json_getString(skeleton, "images", nullptr));
    data->audioPath = SP_STRDUP(Json_getString(skeleton, "audio", nullptr));
    return true;
  }

  bool ReadBones(Json* root) {
    // Unlike the later sections, a missing bone list fails the whole read.
    Json* bones = Json_getItem(root, "bones");
    if (!bones) return Error("Skeleton bones missing");
    data->bones = SP_CALLOC(spBoneData*, bones->size);
    for (Json* map = bones->child; map; map = map->next) {
      spBoneData* parent = nullptr;
      const char* parentName = Json_getString(map, "parent", nullptr);
      if (parentName) {
        // Lookup only sees bones already registered, so a parent must appear earlier in the list;
        // a child listed before its parent fails with "Parent bone not found".
        parent = self->names->Bone(parentName);
        if (!parent) return Error("Parent bone not found: ", parentName);
      }
      // The bone's index is its position in the list, which is also its slot in data->bones.
      spBoneData* bone = spBoneData_create(data->bonesCount, String(map, "name", ""), parent);
      data->bones[data->bonesCount++] = bone;
      // Registered right after storing, so later bones, slots, constraints and skins can find it
      // by name.
      self->names->AddBone(bone);
      // Lengths and positions are multiplied by the scale; rotation, scale and shear are not.
      bone->length = Json_getFloat(map, "length", 0) * scale;
      bone->x = Json_getFloat(map, "x", 0) * scale;
      bone->y = Json_getFloat(map, "y", 0) * scale;
      bone->rotation = Json_getFloat(map, "rotation", 0);
      bone->scaleX = Json_getFloat(map, "scaleX", 1);
      bone->scaleY = Json_getFloat(map, "scaleY", 1);
      bone->shearX = Json_getFloat(map, "shearX", 0);
      bone->shearY = Json_getFloat(map, "shearY", 0);
      bone->transformMode = ReadTransformMode(String(map, "transform", "normal"));
      // Any nonzero value becomes 1.
      bone->skinRequired = Json_getInt(map, "skin", 0) ? 1 : 0;
      const char* color = Json_getString(map, "color", nullptr);
      // The four components are assigned directly; with no "color" key the bone keeps the colour
      // it was created with.
      if (color)
        bone->color = {ColorComponent(color, 0), ColorComponent(color, 1), ColorComponent(color, 2),
                       ColorComponent(color, 3)};
    }
    return true;
  }

  bool ReadSlots(Json* root) {
    // Slots are optional; without them data->slots stays unallocated and slotsCount stays 0.
    Json* slots = Json_getItem(root, "slots");
    if (!slots) return true;
    data->slots = SP_CALLOC(spSlotData*, slots->size);
    for (Json* map = slots->child; map; map = map->next) {
      const char* boneName = String(map, "bone", "");
      // A slot's bone must already be defined in the bones section.
      spBoneData* bone = self->names->Bone(boneName);
      if (!bone) return Error("Slot bone not found: ", boneName);
      // The slot's index is its position in data->slots, used later as the key for skin
      // attachments.
      spSlotData* slot = spSlotData_create(data->slotsCount, String(map, "name", ""), bone);
      data->slots[data->slotsCount++] = slot;
      self->names->AddSlot(slot);
      ReadClampedColor(map, "color", &slot->color);
      // A dark colour object is allocated only when a "dark" string is present.
      if (Json_getString(map, "dark", nullptr)) {
        slot->darkColor = spColor_create();
        ReadClampedColor(map, "dark", slot->darkColor);
      }
      Json* attachment = Json_getItem(map, "attachment");
      if (attachment) spSlotData_setAttachmentName(slot, attachment->valueString);
      const char* blend = Json_getString(map, "blend", nullptr);
      if (blend) {
        static const char* const kBlends[] = {"normal", "additive", "multiply", "screen"};
        // The table order is the blendMode value stored, so it must follow the blend-mode
        // numbering; an unknown name gives SP_BLEND_MODE_NORMAL.
        slot->blendMode = ReadKeyword(blend, kBlends, 4, SP_BLEND_MODE_NORMAL);
      }
    }
    return true;
  }

  bool ReadIk(Json* root) {
    Json* list = Json_getItem(root, "ik");
    if (!list) return true;
    // The array is sized to the list; the count grows per constraint created.
    data->ikConstraints = SP_CALLOC(spIkConstraintData*, list->size);
    for (Json* map = list->child; map; map = map->next) {
      spIkConstraintData* ik = spIkConstraintData_create(String(map, "name", ""));
      // Stored in the data before its fields are read, so on a later failure it stays reachable
      // from the data that the caller disposes.
      data->ikConstraints[data->ikConstraintsCount++] = ik;
      ik->order = Json_getInt(map, "order", 0);
      ik->skinRequired = Json_getInt(map, "skin", 0) ? 1 : 0;
      if (!ReadConstraintBones(map, ik, "IK bone not found: ")) return false;
      const char* target = String(map, "target", "");
      ik->target = self->names->Bone(target);
      if (!ik->target) return Error("Target bone not found: ", target);
      // bendPositive defaults to 1; an explicit 0 gives a bend direction of -1.
      ik->bendDirection = Json_getInt(map, "bendPositive", 1) ? 1 : -1;
      ik->compress = Json_getInt(map, "compress", 0) ? 1 : 0;
      ik->stretch = Json_getInt(map, "stretch", 0) ? 1 : 0;
      ik->uniform = Json_getInt(map, "uniform", 0) ? 1 : 0;
      ik->mix = Json_getFloat(map, "mix", 1);
      // Softness is a distance, so it is scaled like positions.
      ik->softness = Json_getFloat(map, "softness", 0) * scale;
    }
    return true;
  }

  bool ReadTransform(Json* root) {
    Json* list = Json_getItem(root, "transform");
    if (!list) return true;
    data->transformConstraints = SP_CALLOC(spTransformConstraintData*, list->size);
    for (Json* map = list->child; map; map = map->next) {
      spTransformConstraintData* t = spTransformConstraintData_create(String(map, "name", ""));
      data->transformConstraints[data->transformConstraintsCount++] = t;
      t->order = Json_getInt(map, "order", 0);
      t->skinRequired = Json_getInt(map, "skin", 0) ? 1 : 0;
      if (!ReadConstraintBones(map, t, "Transform bone not found: ")) return false;
      const char* target = String(map, "target", "");
      t->target = self->names->Bone(target);
      // The target is a bone, looked up among the bones read earlier.
      if (!t->target) return Error("Target bone not found: ", target);
      t->local = Json_getInt(map, "local", 0) ? 1 : 0;
      t->relative = Json_getInt(map, "relative", 0) ? 1 : 0;
      t->offsetRotation = Json_getFloat(map, "rotation", 0);
      t->offsetX = Json_getFloat(map, "x", 0) * scale;
      t->offsetY = Json_getFloat(map, "y", 0) * scale;
      // Offset scale values default to 0, while the mix values below default to 1.
      t->offsetScaleX = Json_getFloat(map, "scaleX", 0);
      t->offsetScaleY = Json_getFloat(map, "scaleY", 0);
      t->offsetShearY = Json_getFloat(map, "shearY", 0);
      t->mixRotate = Json_getFloat(map, "mixRotate", 1);
      t->mixX = Json_getFloat(map, "mixX", 1);
      // mixY falls back to mixX: an entry with only "mixX": 0.5 gets mixY 0.5. mixScaleY falls
      // back to mixScaleX in the same way.
      t->mixY = Json_getFloat(map, "mixY", t->mixX);
      t->mixScaleX = Json_getFloat(map, "mixScaleX", 1);
      t->mixScaleY = Json_getFloat(map, "mixScaleY", t->mixScaleX);
      t->mixShearY = Json_getFloat(map, "mixShearY", 1);
    }
    return true;
  }

  bool ReadPath(Json* root) {
    Json* list = Json_getItem(root, "path");
    if (!list) return true;
    data->pathConstraints = SP_CALLOC(spPathConstraintData*, list->size);
    for (Json* map = list->child; map; map = map->next) {
      spPathConstraintData* p = spPathConstraintData_create(String(map, "name", ""));
      data->pathConstraints[data->pathConstraintsCount++] = p;
      p->order = Json_getInt(map, "order", 0);
      p->skinRequired = Json_getInt(map, "skin", 0) ? 1 : 0;
      if (!ReadConstraintBones(map, p, "Path bone not found: ")) return false;
      const char* target = String(map, "target", "");
      // Unlike ik and transform constraints, a path constraint targets a slot.
      p->target = self->names->Slot(target);
      if (!p->target) return Error("Target slot not found: ", target);
      static const char* const kPositionModes[] = {"fixed", "percent"};
      static const char* const kSpacingModes[] = {"length", "fixed", "percent"};
      static const char* const kRotateModes[] = {"tangent", "chain", "chainScale"};
      // A missing key reads its default text, but an unrecognised text gets the fallback 0. For
      // positionMode, a missing key gives "percent" (1) and an unknown word gives "fixed" (0).
      p->positionMode = ReadKeyword(String(map, "positionMode", "percent"), kPositionModes, 2, 0);
      p->spacingMode = ReadKeyword(String(map, "spacingMode", "length"), kSpacingModes, 3, 0);
      p->rotateMode = ReadKeyword(String(map, "rotateMode", "tangent"), kRotateModes, 3, 0);
      p->offsetRotation = Json_getFloat(map, "rotation", 0);
      p->position = Json_getFloat(map, "position", 0);
      // Only the fixed position mode is multiplied by the scale.
      if (p->positionMode == SP_POSITION_MODE_FIXED) p->position *= scale;
      p->spacing = Json_getFloat(map, "spacing", 0);
      // Spacing is scaled in length and fixed modes, not in percent mode.
      if (p->spacingMode == SP_SPACING_MODE_LENGTH || p->spacingMode == SP_SPACING_MODE_FIXED) p->spacing *= scale;
      p->mixRotate = Json_getFloat(map, "mixRotate", 1);
      p->mixX = Json_getFloat(map, "mixX", 1);
      p->mixY = Json_getFloat(map, "mixY", p->mixX);
    }
    return true;
  }

  // The vertex data of an attachment whose world-vertex array holds length floats: unweighted
  // pairs when "vertices" has exactly that many numbers, else weighted groups {count, then count
  // times bone index, x, y, weight}, one group per vertex.
  bool ReadVertices(Json* map, spVertexAttachment* attachment, int length, const char* name) {
    Json* vertices = Json_getItem(map, "vertices");
    // count is the number of numbers in the list, 0 when the list is missing.
    int count = vertices ? vertices->size : 0;
    // Set before the check, so the attachment records the requested length even when the read
    // fails.
    attachment->worldVerticesLength = length;
    // Every vertex takes at least one number, so a longer world array cannot be filled.
    if (length < 0 || length / 2 > count) return Error("Vertices too short: ", name);
    // Equal counts mean one number per coordinate: for example, 4 vertices with 8 numbers. With no
    // list and length 0, this branch makes an empty vertex array.
    if (count == length) {
      attachment->vertices = SP_MALLOC(float, length);
      attachment->verticesCount = length;
      int i = 0;
      for (Json* v = vertices ? vertices->child : nullptr; v; v = v->next) attachment->vertices[i++] = v->valueFloat * scale;
      return true;
    }
    // These are starting capacities only; the arrays grow as entries are added.
    spIntArray* bones = spIntArray_create(length * 3);
    spFloatArray* weights = spFloatArray_create(length * 9);
    // Reached only when count differs from length. The check above makes count at least 1 here
    // when length is at least 2.
    Json* item = vertices->child;
    bool sound = true;
    // Reads exactly length/2 groups; numbers after the last group are not read. A vertex bound to
    // 2 bones reads "2, b0, x, y, w, b1, x, y, w", adding 2, b0 and b1 to bones and six floats to
    // weights.
    for (int vertex = 0; sound && vertex < length / 2; vertex++) {
      // The list ran out before every vertex got its bone count.
      if (!item) {
        sound = Error("Vertices too short: ", name);
        break;
      }
      // The group's bone count; item then moves to the first bone index.
      int boneCount = item->valueInt;
      item = item->next;
      if (boneCount < 0) {
        sound = Error("Vertices too short: ", name);
        break;
      }
      spIntArray_add(bones, boneCount);
      // A count of 0 adds no bone entries for that vertex.
      for (int b = 0; b < boneCount; b++) {
        Json* index = item;
        Json* x = index ? index->next : nullptr;
        Json* y = x ? x->next : nullptr;
        Json* weight = y ? y->next : nullptr;
        // All four numbers of a bone entry must exist before any of them is used.
        if (!weight) {
          sound = Error("Vertices too short: ", name);
          break;
        }
        // Bone indices are checked against the bones read, so later lookups by index stay within
        // data->bones.
        if (index->valueInt < 0 || index->valueInt >= data->bonesCount) {
          sound = Error("Vertex bone index out of range: ", name);
          break;
        }
        spIntArray_add(bones, index->valueInt);
        spFloatArray_add(weights, x->valueFloat * scale);
        spFloatArray_add(weights, y->valueFloat * scale);
        spFloatArray_add(weights, weight->valueFloat);
        item = weight->next;
      }
    }
    if (sound) {
      // The arrays' blocks become the attachment's.
      attachment->bonesCount = bones->size;
      attachment->bones = bones->items;
      attachment->verticesCount = weights->size;
      attachment->vertices = weights->items;
      // Clearing the items leaves the blocks with the attachment when the arrays are disposed
      // below.
      bones->items = nullptr;
      weights->items = nullptr;
    }
    // Runs on success and failure alike; on failure the partly filled arrays go with them.
    spIntArray_dispose(bones);
    spFloatArray_dispose(weights);
    return sound;
  }

  void AddLinkedMesh(const char* parent, const char* skin, int slotIndex, spMeshAttachment* mesh, int inheritDeform) {
    // Grows when full: a capacity below 4 becomes 8, otherwise it doubles (8 to 16 to 32).
    // Existing records are copied before the old block is freed.
    if (self->linkedMeshCount == self->linkedMeshCapacity) {
      int capacity = self->linkedMeshCapacity < 4 ? 8 : self->linkedMeshCapacity * 2;
      _spLinkedMesh* grown = SP_MALLOC(_spLinkedMesh, capacity);
      if (self->linkedMeshCount)
        memcpy(grown, self->linkedMeshes, sizeof(_spLinkedMesh) * (size_t)self->linkedMeshCount);
      SP_FREE(self->linkedMeshes);
      self->linkedMeshes = grown;
      self->linkedMeshCapacity = capacity;
    }
    // The parent and skin pointers are stored as given, not duplicated here; they are used by
    // ResolveLinkedMeshes before the tree is disposed.
    self->linkedMeshes[self->linkedMeshCount++] = {parent, skin, slotIndex, mesh, inheritDeform};
  }

  bool ReadMesh(Json* map, spMeshAttachment* mesh, const char* name) {
    Json* triangles = Json_getItem(map, "triangles");
    // Both triangles and uvs are required; a missing list fails the attachment.
    if (!triangles) return Error("Mesh triangles missing: ", name);
    Json* uvs = Json_getItem(map, "uvs");
    if (!uvs) return Error("Mesh uvs missing: ", name);
    // The uv count sets the world-vertex length, so 4 uv pairs give length 8 and 4 vertices.
    int length = uvs->size;
    if (length % 2 != 0) return Error("Mesh uvs not in pairs: ", name);
    // Vertices are read before the uvs and triangles are stored; a failure there leaves those
    // unallocated.
    if (!ReadVertices(map, &mesh->super, length, name)) return false;
    mesh->regionUVs = SP_MALLOC(float, length);
    int i = 0;
    for (Json* uv = uvs->child; uv; uv = uv->next) mesh->regionUVs[i++] = uv->valueFloat;
    mesh->triangles = SP_MALLOC(unsigned short, triangles->size);
    mesh->trianglesCount = triangles->size;
    i = 0;
    for (Json* t = triangles->child; t; t = t->next) {
      // An index must name one of the length/2 vertices and fit an unsigned short: with length 8,
      // only 0 to 3 are accepted.
      if (t->valueInt < 0 || t->valueInt >= length / 2 || t->valueInt > 0xFFFF)
        return Error("Mesh triangle index out of range: ", name);
      mesh->triangles[i++] = (unsigned short)t->valueInt;
    }
    // Defaults to 0 when absent.
    mesh->hullLength = Json_getInt(map, "hull", 0);
    Json* edges = Json_getItem(map, "edges");
    // Edges are stored only for a non-empty list; otherwise the mesh keeps its created values.
    if (edges && edges->size > 0) {
      mesh->edges = SP_MALLOC(int, edges->size);
      mesh->edgesCount = edges->size;
      i = 0;
      for (Json* e = edges->child; e; e = e->next) mesh->edges[i++] = e->valueInt;
    }
    // Called last, after regionUVs are filled.
    spMeshAttachment_updateUVs(mesh);
    return true;
  }

  // Fills a new attachment from its map; false (attachment not yet stored) on a failure.
  bool FillAttachment(Json* map, spAttachment* attachment, int type, bool linked, const char* path, int slotIndex) {
    // The attachment's own name is used in error messages.
    const char* name = attachment->name;
    switch (type) {
      case SP_ATTACHMENT_REGION: {
        spRegionAttachment* region = (spRegionAttachment*)attachment;
        region->path = SP_STRDUP(path);
        region->x = Json_getFloat(map, "x", 0) * scale;
        region->y = Json_getFloat(map, "y", 0) * scale;
        region->scaleX = Json_getFloat(map, "scaleX", 1);
        region->scaleY = Json_getFloat(map, "scaleY", 1);
        region->rotation = Json_getFloat(map, "rotation", 0);
        // Width and height default to 32 before scaling, so scale 0.5 gives 16.
        region->width = Json_getFloat(map, "width", 32) * scale;
        region->height = Json_getFloat(map, "height", 32) * scale;
        ReadClampedColor(map, "color", &region->color);
        // The offset is computed only after size, position, scale and rotation are set.
        spRegionAttachment_updateOffset(region);
        spAttachmentLoader_configureAttachment(self->attachmentLoader, attachment);
        return true;
      }
      case SP_ATTACHMENT_BOUNDING_BOX: {
        spBoundingBoxAttachment* box = (spBoundingBoxAttachment*)attachment;
        if (!ReadVertexCount(map, &box->super, name)) return false;
        ReadClampedColor(map, "color", &box->color);
        spAttachmentLoader_configureAttachment(self->attachmentLoader, attachment);
        return true;
      }
      case SP_ATTACHMENT_PATH: {
        spPathAttachment* path_ = (spPathAttachment*)attachment;
        // closed defaults to 0 and constantSpeed defaults to 1; nonzero values become 1.
        path_->closed = Json_getInt(map, "closed", 0) ? 1 : 0;
        path_->constantSpeed = Json_getInt(map, "constantSpeed", 1) ? 1 : 0;
        if (!ReadVertexCount(map, &path_->super, name)) return false;
        Json* lengths = Json_getItem(map, "lengths");
        if (!lengths) return Error("Path lengths missing: ", name);
        // Each three vertices form one curve: vertexCount 9 gives worldVerticesLength 18, 9
        // vertices and 3 curves.
        int curves = path_->super.worldVerticesLength / 2 / 3;
        // Fewer lengths than curves are accepted; the zero-filled array leaves the rest at 0. More
        // lengths than curves fail.
        if (lengths->size > curves) return Error("Path lengths past the vertices: ", name);
        path_->lengthsLength = curves;
        path_->lengths = SP_CALLOC(float, curves);
        int i = 0;
        for (Json* l = lengths->child; l; l = l->next) path_->lengths[i++] = l->valueFloat * scale;
        ReadClampedColor(map, "color", &path_->color);
        return true;
      }
      case SP_ATTACHMENT_POINT: {
        spPointAttachment* point = (spPointAttachment*)attachment;
        point->x = Json_getFloat(map, "x", 0) * scale;
        point->y = Json_getFloat(map, "y", 0) * scale;
        point->rotation = Json_getFloat(map, "rotation", 0);
        ReadClampedColor(map, "color", &point->color);
        return true;
      }
      case SP_ATTACHMENT_CLIPPING: {
        spClippingAttachment* clip = (spClippingAttachment*)attachment;
        const char* end = Json_getString(map, "end", nullptr);
        // An end name that matches no slot is not reported as an error.
        if (end) clip->endSlot = self->names->Slot(end);
        if (!ReadVertexCount(map, &clip->super, name)) return false;
        ReadClampedColor(map, "color", &clip->color);
        spAttachmentLoader_configureAttachment(self->attachmentLoader, attachment);
        return true;
      }
      default: {  // mesh and linked mesh
        spMeshAttachment* mesh = (spMeshAttachment*)attachment;
        mesh->path = SP_STRDUP(path);
        ReadClampedColor(map, "color", &mesh->color);
        mesh->width = Json_getFloat(map, "width", 32) * scale;
        mesh->height = Json_getFloat(map, "height", 32) * scale;
        // A linked mesh reads no vertices, uvs or triangles of its own; it is queued and
        // configured after its parent is found.
        if (linked) {
          AddLinkedMesh(Json_getString(map, "parent", nullptr), Json_getString(map, "skin", nullptr), slotIndex,
                        mesh, Json_getInt(map, "deform", 1) ? 1 : 0);
          return true;
        }
        if (!ReadMesh(map, mesh, name)) return false;
        spAttachmentLoader_configureAttachment(self->attachmentLoader, attachment);
        return true;
      }
    }
  }

  // "vertexCount" vertices; the count is checked against the list before any doubling.
  bool ReadVertexCount(Json* map, spVertexAttachment* attachment, const char* name) {
    // For example, vertexCount 4 with 8 numbers reads unweighted pairs, while vertexCount 4 with 5
    // or more other counts goes through the weighted path.
    int vertexCount = Json_getInt(map, "vertexCount", 0);
    Json* vertices = Json_getItem(map, "vertices");
    if (vertexCount < 0 || vertexCount > (vertices ? vertices->size : 0)) return Error("Vertices too short: ", name);
    return ReadVertices(map, attachment, vertexCount * 2, name);
  }

  bool ReadAttachment(Json* map, spSkin* skin, int slotIndex, const char* entryName) {
    // Defaults chain: the name falls back to the entry's key, and the path falls back to the name.
    const char* name = String(map, "name", entryName);
    const char* path = String(map, "path", name);
    const char* typeName = String(map, "type", "region");
    // Each index is passed to the loader as the attachment type, so the order must follow the
    // attachment-type numbering.
    static const char* const kTypes[] = {"region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"};
    int type = ReadKeyword(typeName, kTypes, 7, -1);
    if (type < 0) return Error("Unknown attachment type: ", typeName);
    spAttachmentLoader* loader = self->attachmentLoader;
    spAttachment* attachment = spAttachmentLoader_createAttachment(loader, skin, type, name, path);
    // A null result with no loader error skips the entry; reading then continues with the next
    // one.
    if (!attachment) {
      if (loader->error1) return Error(loader->error1, loader->error2);
      return true;
    }
    // Filled by what the loader made (a linked mesh is made as a mesh).
    int made = attachment->type;
    if (made < SP_ATTACHMENT_REGION || made > SP_ATTACHMENT_CLIPPING || made == SP_ATTACHMENT_LINKED_MESH) {
      spAttachment_dispose(attachment);
      return Error("Unknown attachment type: ", typeName);
    }
    // A mesh counts as linked when it has a "parent" key, whatever type name was written.
    bool linked = made == SP_ATTACHMENT_MESH && Json_getItem(map, "parent") != nullptr;
    // On failure the new attachment is disposed here, since the skin never received it.
    if (!FillAttachment(map, attachment, made, linked, path, slotIndex)) {
      spAttachment_dispose(attachment);
      return false;
    }
    // A repeated entry name replaces (and frees) the earlier attachment: a linked mesh waiting
    // for its parent must not be resolved after that.
    if (spAttachment* replaced = spSkin_getAttachment(skin, slotIndex, entryName)) DropLinkedMesh(replaced);
    // Stored under the entry's key, not under its "name" value.
    spSkin_setAttachment(skin, slotIndex, entryName, attachment);
    return true;
  }

  // Removes every queued record for this attachment and keeps the rest in order: dropping B from
  // [A, B, C] leaves [A, C] with a count of 2.
  void DropLinkedMesh(spAttachment* mesh) {
    int kept = 0;
    for (int i = 0; i < self->linkedMeshCount; i++)
      if (&self->linkedMeshes[i].mesh->super.super != mesh) self->linkedMeshes[kept++] = self->linkedMeshes[i];
    self->linkedMeshCount = kept;
  }

  // A skin's list of setup records it requires, each named and found by find(name).
  template <typename List, typename T, typename Find>
  bool ReadSkinList(Json* skinMap, const char* key, List* list, Find find, void (*add)(List*, T*),
                    const char* notFound) {
    Json* names = Json_getItem(skinMap, key);
    // A missing key adds nothing; each present name must resolve, or the skin read fails.
    for (Json* item = names ? names->child : nullptr; item; item = item->next) {
      const char* name = item->valueString ? item->valueString : "";
      T* record = find(name);
      if (!record) return Error(notFound, name);
      // Records are appended in list order, and duplicates are not filtered.
      add(list, record);
    }
    return true;
  }

  bool ReadSkins(Json* root) {
    Json* skins = Json_getItem(root, "skins");
    // Skins are optional; without them no default skin is set here.
    if (!skins) return true;
    data->skins = SP_CALLOC(spSkin*, skins->size);
    for (Json* skinMap = skins->child; skinMap; skinMap = skinMap->next) {
      spSkin* skin = spSkin_create(String(skinMap, "name", ""));
      data->skins[data->skinsCount++] = skin;
      // When several skins are named "default", the last one read becomes the default skin.
      if (strcmp(skin->name, "default") == 0) data->defaultSkin = skin;
      const SkeletonJsonNames* names = self->names;
      const spSkeletonData* setup = data;
      // Bone names resolve through the registered names; constraint names resolve through the
      // data, so these lists depend on the constraint sections being read earlier.
      if (!ReadSkinList(
              skinMap, "bones", skin->bones, [names](const char* n) { return names->Bone(n); },
              spBoneDataArray_add, "Skin bone constraint not found: ") ||
          !ReadSkinList(
              skinMap, "ik", skin->ikConstraints,
              [setup](const char* n) { return spSkeletonData_findIkConstraint(setup, n); },
              spIkConstraintDataArray_add, "Skin IK constraint not found: ") ||
          !ReadSkinList(
              skinMap, "path", skin->pathConstraints,
              [setup](const char* n) { return spSkeletonData_findPathConstraint(setup, n); },
              spPathConstraintDataArray_add, "Skin path constraint not found: ") ||
          !ReadSkinList(
              skinMap, "transform", skin->transformConstraints,
              [setup](const char* n) { return spSkeletonData_findTransformConstraint(setup, n); },
              spTransformConstraintDataArray_add, "Skin transform constraint not found: "))
        return false;
      Json* attachments = Json_getItem(skinMap, "attachments");
      // Each child of "attachments" is keyed by a slot name, and each of its children is one
      // attachment entry.
      for (Json* slotMap = attachments ? attachments->child : nullptr; slotMap; slotMap = slotMap->next) {
        const char* slotName = slotMap->name ? slotMap->name : "";
        spSlotData* slot = self->names->Slot(slotName);
        if (!slot) return Error("Skin slot not found: ", slotName);
        for (Json* entry = slotMap->child; entry; entry = entry->next) {
          if (!ReadAttachment(entry, skin, slot->index, entry->name ? entry->name : "")) return false;
        }
      }
    }
    return true;
  }

  bool ResolveLinkedMeshes() {
    // Runs after every skin is read, so a parent may come from any skin, including one defined
    // later in the file.
    for (int i = 0; i < self->linkedMeshCount; i++) {
      _spLinkedMesh* linked = &self->linkedMeshes[i];
      // With no "skin" key the default skin is searched; when no default skin exists this fails
      // with an empty name.
      spSkin* skin = linked->skin ? spSkeletonData_findSkin(data, linked->skin) : data->defaultSkin;
      if (!skin) return Error("Skin not found: ", linked->skin ? linked->skin : "");
      const char* parentName = linked->parent ? linked->parent : "";
      // The parent is found in the same slot as the linked mesh, under the parent's entry name.
      spAttachment* parent = spSkin_getAttachment(skin, linked->slotIndex, parentName);
      // Only a mesh can lend its vertices.
      if (!parent || parent->type != SP_ATTACHMENT_MESH) return Error("Parent mesh not found: ", parentName);
      spMeshAttachment* mesh = linked->mesh;
      // The deform attachment is the parent's when deform was inherited, otherwise the mesh
      // itself.
      mesh->super.deformAttachment = linked->inheritDeform ? &((spMeshAttachment*)parent)->super : &mesh->super;
      spMeshAttachment_setParentMesh(mesh, (spMeshAttachment*)parent);
      // UVs are updated after the parent is set, and the mesh is configured only now because its
      // fill step skipped that call.
      spMeshAttachment_updateUVs(mesh);
      spAttachmentLoader_configureAttachment(self->attachmentLoader, &mesh->super.super);
    }
    return true;
  }

  bool ReadEvents(Json* root) {
    Json* events = Json_getItem(root, "events");
    if (!events) return true;
    data->events = SP_CALLOC(spEventData*, events->size);
    for (Json* map = events->child; map; map = map->next) {
      // Each event is named by its key within the "events" object.
      spEventData* event = spEventData_create(map->name ? map->name : "");
      data->events[data->eventsCount++] = event;
      event->intValue = Json_getInt(map, "int", 0);
      event->floatValue = Json_getFloat(map, "float", 0);
      event->stringValue = SP_STRDUP(Json_getString(map, "string", nullptr));
      const char* audio = Json_getString(map, "audio", nullptr);
      // Volume and balance are read only with an audio path; otherwise they keep the values the
      // event was created with.
      if (audio) {
        event->audioPath = SP_STRDUP(audio);
        event->volume = Json_getFloat(map, "volume", 1);
        event->balance = Json_getFloat(map, "balance", 0);
      }
    }
    return true;
  }

  bool ReadAnimations(Json* root) {
    Json* animations = Json_getItem(root, "animations");
    if (!animations) return true;
    data->animations = SP_CALLOC(spAnimation*, animations->size);
    // Animations are read last because they refer to bones, slots, constraints, skins and events
    // by name.
    for (Json* map = animations->child; map; map = map->next) {
      spAnimation* animation = _spSkeletonJson_readAnimation(self, map, data);
      // A null animation ends the whole read with false.
      if (!animation) return false;
      data->animations[data->animationsCount++] = animation;
    }
    return true;
  }
};

spSkeletonJson* CreateReader(spAttachmentLoader* loader, int ownsLoader) {
  // Zero-filled, so the error, the linked-mesh list and the names pointer all start null; scale
  // starts at 1.
  spSkeletonJson* self = SP_CALLOC(spSkeletonJson, 1);
  self->scale = 1;
  self->attachmentLoader = loader;
  self->ownsLoader = ownsLoader;
  return self;
}

}  // namespace

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
  // The reader creates the atlas loader itself and owns it, so disposing the reader also disposes
  // the loader.
  return CreateReader(&spAtlasAttachmentLoader_create(atlas)->super, 1);
}

spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader) {
  // The caller keeps ownership of this loader and must keep it alive while the reader is used.
  return CreateReader(attachmentLoader, 0);
}

void spSkeletonJson_dispose(spSkeletonJson* self) {
  // The loader is disposed only when the reader owns it.
  if (self->ownsLoader) spAttachmentLoader_dispose(self->attachmentLoader);
  SP_FREE(self->linkedMeshes);
  SP_FREE(self->error);
  SP_FREE(self);
}

// The given tree is disposed here, so a caller that passes root must not use it afterwards.
void _spSkeletonJson_setError(spSkeletonJson* self, Json* root, const char* value1, const char* value2) {
  SetError(self, value1, value2, kErrorCapacity);
  if (root) Json_dispose(root);
}

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json) {
  // A null text gives length 0, and the read then fails at parsing.
  return spSkeletonJson_readSkeletonData(self, json, json ? strlen(json) : 0);
}

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json, size_t length) {
  // A previous error and any stale linked-mesh records are cleared, so each read starts fresh.
  SP_FREE(self->error);
  self->error = nullptr;
  self->linkedMeshCount = 0;

  Json* root = json ? Json_create(json, length) : nullptr;
  if (!root) {
    // The parser's position runs to the end of the text at most; the text may have no terminator.
    const char* at = Json_getError();
    // Bounds the copy to the bytes left after the parser's position: for 100 bytes of input with
    // the error at offset 90, at most 10 bytes are copied.
    size_t rest = at && json ? (size_t)(json + length - at) : 0;
    SetError(self, "Invalid skeleton JSON: ", at ? at : "", rest);
    return nullptr;
  }

  // The name table lives on this stack frame; self->names points to it only during the read and is
  // reset before returning.
  SkeletonJsonNames names;
  self->names = &names;
  // The scale is captured at the start, so changes to self->scale during the read do not apply to
  // it.
  Reader reader{self, spSkeletonData_create(), self->scale};
  // The chain stops at the first failing step. The order matters: each step looks up names defined
  // by earlier steps, and linked meshes are resolved before the tree is disposed.
  bool sound = reader.ReadSkeleton(root) && reader.ReadBones(root) && reader.ReadSlots(root) && reader.ReadIk(root) &&
               reader.ReadTransform(root) && reader.ReadPath(root) && reader.ReadSkins(root) &&
               reader.ResolveLinkedMeshes() && reader.ReadEvents(root) && reader.ReadAnimations(root);
  // Cleared on success and on failure, so no record pointing into the disposed tree remains.
  self->linkedMeshCount = 0;
  self->names = nullptr;
  Json_dispose(root);
  if (!sound) {
    // On failure the partly built data is disposed, and the recorded error explains why.
    spSkeletonData_dispose(reader.data);
    return nullptr;
  }
  return reader.data;
}

spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path) {
  int length = 0;
  char* json = _spUtil_readFile(path, &length);
  // An empty file is treated like a failed read, and the path is included in the message.
  if (!json || length == 0) {
    SP_FREE(json);
    SetError(self, "Unable to read skeleton file: ", path, kErrorCapacity);
    return nullptr;
  }
  // The text is passed with its length, so it needs no terminator for parsing.
  spSkeletonData* data = spSkeletonJson_readSkeletonData(self, json, (size_t)length);
  SP_FREE(json);
  return data;
}
