// The animation half of the skeleton JSON reader: one entry of "animations" becomes an
// spAnimation whose timelines are read section by section ("slots", "bones", "ik", "transform",
// "path", "deform", "drawOrder", "events", in that order whatever the text's order), resolving
// every name against the setup data read before. Input the format leaves open fails with a message
// naming the animation and the timeline (short curves, empty slot key lists, attachment keys
// without a name, unknown deform skins, deform vertices past the attachment, two-colour keys on a
// slot without a dark colour, draw-order offsets out of slot order, repeated or off the list), so
// that applying never reads outside what was read.
#include <cstdio>
#include <cstring>

#include "skeleton/Animation.h"
#include "skeleton/Attachment.h"
#include "skeleton/BoneData.h"
#include "skeleton/ConstraintData.h"
#include "skeleton/Event.h"
#include "skeleton/EventData.h"
#include "skeleton/Json.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/SkeletonJsonNames.h"
#include "skeleton/Skin.h"
#include "skeleton/SlotData.h"
#include "skeleton/VertexAttachment.h"
#include "skeleton/extension.h"

namespace {

// Sizes the per-key value buffers and ReadCurve's control-point buffer (4 numbers per curve
// value), so no timeline read here may take more values per key than this.
constexpr int kMaxValues = 7;  // the most values a frame holds (a light and a dark colour)

// A string value, or fallback when the key is missing or its value is not a string.
const char* Text(Json* map, const char* key, const char* fallback) {
  const char* value = Json_getString(map, key, nullptr);
  return value ? value : fallback;
}

// One row per bone timeline name: its constructor, the values each key holds (1 reads "value", 2
// reads "x" and "y"), the value a missing field takes, and whether the values and the curves' y
// control points are multiplied by the reader's scale.
struct BoneKind {
  const char* name;
  spBoneTimeline* (*create)(int frameCount, int bezierCount, int boneIndex);
  int values;
  float defaultValue;
  bool scaled;
};

// Matched by exact, case-sensitive name in ReadBones. Only the translations are scaled, and only
// the scales default to 1, so a scale key without "x" has an x of 1 rather than 0.
const BoneKind kBoneKinds[] = {
    {"rotate", spRotateTimeline_create, 1, 0, false},
    {"translate", spTranslateTimeline_create, 2, 0, true},
    {"translatex", spTranslateXTimeline_create, 1, 0, true},
    {"translatey", spTranslateYTimeline_create, 1, 0, true},
    {"scale", spScaleTimeline_create, 2, 1, false},
    {"scalex", spScaleXTimeline_create, 1, 1, false},
    {"scaley", spScaleYTimeline_create, 1, 1, false},
    {"shear", spShearTimeline_create, 2, 0, false},
    {"shearx", spShearXTimeline_create, 1, 0, false},
    {"sheary", spShearYTimeline_create, 1, 0, false},
};

// State of one animation's read. Each timeline goes into timelines as soon as it is created,
// before its keys are read, so when any step fails _spSkeletonJson_readAnimation can dispose all
// of them, including the half-filled one.
struct AnimationReader {
  spSkeletonJson* self;
  spSkeletonData* data;
  float scale;
  const char* animation;
  spTimelineArray* timelines;

  // Sets the reader's error from the two parts (a null second part becomes empty) and returns
  // false, so each reader step can end with return Error(...).
  bool Error(const char* value1, const char* value2) {
    _spSkeletonJson_setError(self, nullptr, value1, value2 ? value2 : "");
    return false;
  }

  // A message for input the format leaves open: "<animation>: <timeline>" after value1.
  bool Invalid(const char* value1, const char* timeline1, const char* timeline2 = nullptr) {
    // snprintf cuts this to 255 characters. For animation "walk" with timeline parts "hip" and
    // "rotate" the text is "walk: hip rotate"; without a second part it is "walk: hip".
    char where[256];
    snprintf(where, sizeof where, "%s: %s%s%s", animation, timeline1, timeline2 ? " " : "", timeline2 ? timeline2 : "");
    return Error(value1, where);
  }

  template <typename T>
  T* Add(T* timeline) {
    spTimelineArray_add(timelines, (spTimeline*)timeline);
    return timeline;
  }

  // Key k's "curve" for the segment to key k + 1: stepped, or one Bezier per curve value whose y
  // control points are scaled like that value.
  bool ReadCurve(Json* key, spTimeline* timeline, int* bezier, int frame, int values, float time1, float time2,
                 const float* values1, const float* values2, const float* scales, const char* what1,
                 const char* what2) {
    // A missing curve, a string other than "stepped" or a value of another type leaves the segment
    // linear. An array needs 4 numbers per curve value, taken value by value, and any extra
    // numbers are ignored: an rgba key needs 16, and a translate key with only 6 fails. The bezier
    // counter runs across the whole timeline, one per value per curved segment, so it stays below
    // frames × values, the count each timeline is created with.
    Json* curve = Json_getItem(key, "curve");
    if (!curve) return true;
    if (curve->type == Json_String) {
      if (strcmp(curve->valueString, "stepped") == 0) spCurveTimeline_setStepped((spCurveTimeline*)timeline, frame);
      return true;
    }
    if (curve->type != Json_Array) return true;
    if (curve->size < 4 * values) return Invalid("Curve too short: ", what1, what2);
    float c[4 * kMaxValues];
    Json* item = curve->child;
    for (int i = 0; i < 4 * values; i++, item = item->next) c[i] = item->valueFloat;
    for (int v = 0; v < values; v++) {
      const float* p = c + 4 * v;
      // Only the y control points are scaled, like the value itself: a translate curve with a y
      // control point of 10 at scale 0.5 gets 5. The x control points are times and stay as read.
      spTimeline_setBezier(timeline, (*bezier)++, frame, (float)v, time1, values1[v], p[0], p[1] * scales[v], p[2],
                           p[3] * scales[v], time2, values2[v]);
    }
    return true;
  }

  // The keys of a curve timeline: each key's values read by readKey (frameEntries - 1 of them),
  // the first curveValues of them curved with the given scales of their control points.
  template <typename ReadKey>
  bool ReadCurveKeys(Json* keys, spCurveTimeline* timeline, int curveValues, const float* scales, ReadKey readKey,
                     const char* what1, const char* what2 = nullptr) {
    // count is the number of values per frame, the frame entries less the time. readKey may write
    // more than count into the buffers, but only count values are carried on to the next frame.
    const int count = timeline->super.frameEntries - 1;
    float values[kMaxValues], next[kMaxValues];
    Json* key = keys->child;
    // Every caller refuses or skips an empty key list first, so keys->child is never null here. A
    // key without "time" is placed at time 0.
    float time = Json_getFloat(key, "time", 0);
    readKey(key, values);
    int bezier = 0;
    for (int frame = 0;; frame++) {
      // Each frame is stored before the curve to the next key is read, because the curve needs
      // both keys' times and values.
      _spCurveTimeline_setFrameValues(timeline, frame, time, values);
      Json* nextKey = key->next;
      if (!nextKey) return true;  // a curve on the last key is ignored
      float nextTime = Json_getFloat(nextKey, "time", 0);
      readKey(nextKey, next);
      if (!ReadCurve(key, &timeline->super, &bezier, frame, curveValues, time, nextTime, values, next, scales, what1,
                     what2))
        return false;
      time = nextTime;
      for (int i = 0; i < count; i++) values[i] = next[i];
      key = nextKey;
    }
  }

  // count colour components of the hexadecimal string at name, unclamped (-1 for a missing pair).
  static void Color(Json* key, const char* name, int count, float* out) {
    // A key without the string reads as empty text, so every component comes back as -1.
    const char* text = Json_getString(key, name, "");
    for (int i = 0; i < count; i++) out[i] = _spSkeletonJson_colorComponent(text, i);
  }

  // frames is the number of keys. An empty list is refused here, unlike bone and constraint
  // timelines, which skip it. The timeline name picks the kind, and any name not handled below
  // fails.
  bool ReadSlotTimeline(Json* map, spSlotData* slot) {
    const char* name = map->name ? map->name : "";
    int frames = map->size;
    if (frames == 0) return Invalid("Empty slot timeline: ", slot->name, name);
    int index = slot->index;
    if (strcmp(name, "attachment") == 0) {
      spAttachmentTimeline* timeline = Add(spAttachmentTimeline_create(frames, index));
      int frame = 0;
      for (Json* key = map->child; key; key = key->next, frame++) {
        Json* attachment = Json_getItem(key, "name");
        if (!attachment) return Invalid("Attachment key without a name: ", slot->name, name);
        // A name that is present but not a string (such as null) is passed as a null attachment
        // name for that frame.
        spAttachmentTimeline_setFrame(timeline, frame, Json_getFloat(key, "time", 0),
                                      attachment->type == Json_String ? attachment->valueString : nullptr);
      }
      return true;
    }
    const float ones[kMaxValues] = {1, 1, 1, 1, 1, 1, 1};
    bool twoColor = strcmp(name, "rgba2") == 0 || strcmp(name, "rgb2") == 0;
    // This check comes before the kind is picked, so a two-colour timeline on a slot without a
    // dark colour fails even when its keys are well formed.
    if (twoColor && !slot->darkColor) return Invalid("Slot has no dark color: ", slot->name, name);
    if (strcmp(name, "rgba") == 0) {
      return ReadCurveKeys(map, &Add(spRGBATimeline_create(frames, frames * 4, index))->super, 4, ones,
                           [](Json* key, float* v) { Color(key, "color", 4, v); }, slot->name, name);
    }
    if (strcmp(name, "rgb") == 0) {
      return ReadCurveKeys(map, &Add(spRGBTimeline_create(frames, frames * 3, index))->super, 3, ones,
                           [](Json* key, float* v) { Color(key, "color", 3, v); }, slot->name, name);
    }
    if (strcmp(name, "alpha") == 0) {
      return ReadCurveKeys(map, &Add(spAlphaTimeline_create(frames, frames, index))->super, 1, ones,
                           [](Json* key, float* v) { v[0] = Json_getFloat(key, "value", 0); }, slot->name, name);
    }
    if (strcmp(name, "rgba2") == 0) {
      // Each key has seven values, the light colour's four and then the dark colour's three, and
      // all are curved, so a curved segment takes 28 numbers.
      return ReadCurveKeys(map, &Add(spRGBA2Timeline_create(frames, frames * 7, index))->super, 7, ones,
                           [](Json* key, float* v) {
                             Color(key, "light", 4, v);
                             Color(key, "dark", 3, v + 4);
                           },
                           slot->name, name);
    }
    if (strcmp(name, "rgb2") == 0) {
      return ReadCurveKeys(map, &Add(spRGB2Timeline_create(frames, frames * 6, index))->super, 6, ones,
                           [](Json* key, float* v) {
                             Color(key, "light", 3, v);
                             Color(key, "dark", 3, v + 3);
                           },
                           slot->name, name);
    }
    return Error("Invalid timeline type for a slot: ", name);
  }

  // A missing section reads nothing. Slot names resolve through the name index, which keeps the
  // first slot of a name.
  bool ReadSlots(Json* root) {
    Json* slots = Json_getItem(root, "slots");
    for (Json* slotMap = slots ? slots->child : nullptr; slotMap; slotMap = slotMap->next) {
      const char* slotName = slotMap->name ? slotMap->name : "";
      spSlotData* slot = self->names->Slot(slotName);
      if (!slot) return Error("Slot not found: ", slotName);
      for (Json* map = slotMap->child; map; map = map->next)
        if (!ReadSlotTimeline(map, slot)) return false;
    }
    return true;
  }

  // The timeline name is checked before the key count, so an unknown name fails even with no keys,
  // while a known name with no keys adds no timeline. At scale 2, a translate key {"x": 10} reads
  // 20 for x and 0 for y, and a scale key {"x": 1.5} reads 1.5 and 1.
  bool ReadBones(Json* root) {
    Json* bones = Json_getItem(root, "bones");
    for (Json* boneMap = bones ? bones->child : nullptr; boneMap; boneMap = boneMap->next) {
      const char* boneName = boneMap->name ? boneMap->name : "";
      spBoneData* bone = self->names->Bone(boneName);
      if (!bone) return Error("Bone not found: ", boneName);
      for (Json* map = boneMap->child; map; map = map->next) {
        const char* name = map->name ? map->name : "";
        const BoneKind* kind = nullptr;
        // There is no break: the names in the table are distinct, so at most one row matches.
        for (const BoneKind& k : kBoneKinds)
          if (strcmp(name, k.name) == 0) kind = &k;
        if (!kind) return Error("Invalid timeline type for a bone: ", name);
        int frames = map->size;
        if (frames == 0) continue;
        spBoneTimeline* timeline = Add(kind->create(frames, frames * kind->values, bone->index));
        const float factor = kind->scaled ? scale : 1;
        const float scales[2] = {factor, factor};
        const float fallback = kind->defaultValue;
        bool read = kind->values == 1
                        ? ReadCurveKeys(map, &timeline->super, 1, scales,
                                        [&](Json* key, float* v) { v[0] = Json_getFloat(key, "value", fallback) * factor; },
                                        bone->name, name)
                        : ReadCurveKeys(map, &timeline->super, 2, scales,
                                        [&](Json* key, float* v) {
                                          v[0] = Json_getFloat(key, "x", fallback) * factor;
                                          v[1] = Json_getFloat(key, "y", fallback) * factor;
                                        },
                                        bone->name, name);
        if (!read) return false;
      }
    }
    return true;
  }

  // Returns the first record whose name matches exactly, or -1. Constraints are found by this
  // linear scan, not through the name index used for bones and slots.
  template <typename Data>
  int FindIndex(Data** list, int count, const char* name) {
    for (int i = 0; i < count; i++)
      if (strcmp(list[i]->name, name) == 0) return i;
    return -1;
  }

  // Each IK key holds five values: mix (default 1), softness times scale, and three flags as
  // numbers. Only the first two are curved, with scales {1, scale}; the flags are only written per
  // frame.
  bool ReadIk(Json* root) {
    Json* ik = Json_getItem(root, "ik");
    for (Json* map = ik ? ik->child : nullptr; map; map = map->next) {
      const char* name = map->name ? map->name : "";
      int index = FindIndex(data->ikConstraints, data->ikConstraintsCount, name);
      if (index < 0) return Error("IK constraint not found: ", name);
      int frames = map->size;
      if (frames == 0) continue;
      spIkConstraintTimeline* timeline = Add(spIkConstraintTimeline_create(frames, frames * 2, index));
      const float scales[2] = {1, scale};
      float factor = scale;
      if (!ReadCurveKeys(map, &timeline->super, 2, scales,
                         [&](Json* key, float* v) {
                           v[0] = Json_getFloat(key, "mix", 1);
                           v[1] = Json_getFloat(key, "softness", 0) * factor;
                           // A missing "bendPositive" counts as 1 and gives +1, while a 0 gives
                           // -1. The two other flags default to off.
                           v[2] = Json_getInt(key, "bendPositive", 1) ? 1.0f : -1.0f;
                           v[3] = Json_getInt(key, "compress", 0) ? 1.0f : 0.0f;
                           v[4] = Json_getInt(key, "stretch", 0) ? 1.0f : 0.0f;
                         },
                         name))
        return false;
    }
    return true;
  }

  // Each key has six mixes, all curved and none scaled. mixY defaults to this key's mixX and
  // mixScaleY to its mixScaleX, so {"mixX": 0.5} gives 0.5 for mixX and mixY and 1 for the other
  // four.
  bool ReadTransform(Json* root) {
    Json* list = Json_getItem(root, "transform");
    for (Json* map = list ? list->child : nullptr; map; map = map->next) {
      const char* name = map->name ? map->name : "";
      int index = FindIndex(data->transformConstraints, data->transformConstraintsCount, name);
      if (index < 0) return Error("Transform constraint not found: ", name);
      int frames = map->size;
      if (frames == 0) continue;
      spTransformConstraintTimeline* timeline = Add(spTransformConstraintTimeline_create(frames, frames * 6, index));
      const float ones[6] = {1, 1, 1, 1, 1, 1};
      if (!ReadCurveKeys(map, &timeline->super, 6, ones,
                         [](Json* key, float* v) {
                           v[0] = Json_getFloat(key, "mixRotate", 1);
                           v[1] = Json_getFloat(key, "mixX", 1);
                           v[2] = Json_getFloat(key, "mixY", v[1]);
                           v[3] = Json_getFloat(key, "mixScaleX", 1);
                           v[4] = Json_getFloat(key, "mixScaleY", v[3]);
                           v[5] = Json_getFloat(key, "mixShearY", 1);
                         },
                         name))
        return false;
    }
    return true;
  }

  // Position is scaled only in fixed position mode, and spacing in every mode but percent. At
  // scale 2, a fixed position of 10 reads 20, while a percent spacing of 0.5 stays 0.5. In the mix
  // timeline, mixY defaults to the key's mixX, as in transform keys.
  bool ReadPath(Json* root) {
    Json* list = Json_getItem(root, "path");
    for (Json* constraintMap = list ? list->child : nullptr; constraintMap; constraintMap = constraintMap->next) {
      const char* name = constraintMap->name ? constraintMap->name : "";
      int index = FindIndex(data->pathConstraints, data->pathConstraintsCount, name);
      if (index < 0) return Error("Path constraint not found: ", name);
      const spPathConstraintData* constraint = data->pathConstraints[index];
      for (Json* map = constraintMap->child; map; map = map->next) {
        const char* timelineName = map->name ? map->name : "";
        int frames = map->size;
        if (frames == 0) continue;
        bool position = strcmp(timelineName, "position") == 0, spacing = strcmp(timelineName, "spacing") == 0;
        if (position || spacing) {
          float factor = 1;
          if (position && constraint->positionMode == SP_POSITION_MODE_FIXED) factor = scale;
          if (spacing && constraint->spacingMode != SP_SPACING_MODE_PERCENT) factor = scale;
          spConstraintTimeline* timeline =
              Add(position ? spPathConstraintPositionTimeline_create(frames, frames, index)
                           : spPathConstraintSpacingTimeline_create(frames, frames, index));
          const float scales[1] = {factor};
          if (!ReadCurveKeys(map, &timeline->super, 1, scales,
                             [&](Json* key, float* v) { v[0] = Json_getFloat(key, "value", 0) * factor; }, name,
                             timelineName))
            return false;
        } else if (strcmp(timelineName, "mix") == 0) {
          spPathConstraintMixTimeline* timeline = Add(spPathConstraintMixTimeline_create(frames, frames * 3, index));
          const float ones[3] = {1, 1, 1};
          if (!ReadCurveKeys(map, &timeline->super, 3, ones,
                             [](Json* key, float* v) {
                               v[0] = Json_getFloat(key, "mixRotate", 1);
                               v[1] = Json_getFloat(key, "mixX", 1);
                               v[2] = Json_getFloat(key, "mixY", v[1]);
                             },
                             name, timelineName))
            return false;
        }
        // Other path timeline names are not this format's and are ignored.
      }
    }
    return true;
  }

  // One deform timeline: the frames hold absolute positions for an unweighted attachment (the
  // keyed offsets added to the setup vertices) and offsets for a weighted one.
  bool ReadDeformTimeline(Json* map, spSkin* skin, spSlotData* slot) {
    // The map's name is the attachment's entry in this skin under this slot's index, and it must
    // be a vertex attachment. A weighted attachment's frames hold verticesCount / 3 * 2 numbers
    // (30 gives 20); an unweighted one's hold verticesCount.
    const char* entryName = map->name ? map->name : "";
    spAttachment* found = spSkin_getAttachment(skin, slot->index, entryName);
    if (!found) return Error("Attachment not found: ", entryName);
    if (!spAttachment_isVertexAttachment(found)) return Invalid("Deform attachment has no vertices: ", entryName);
    spVertexAttachment* attachment = (spVertexAttachment*)found;
    int frames = map->size;
    if (frames == 0) return true;
    const bool weighted = attachment->bones != nullptr;
    const int count = weighted ? attachment->verticesCount / 3 * 2 : attachment->verticesCount;
    spDeformTimeline* timeline = Add(spDeformTimeline_create(frames, count, frames, slot->index, attachment));
    // The buffer has at least one element, so an attachment without vertices still gets a real
    // buffer. It is freed below on every path out of the loop.
    float* vertices = SP_CALLOC(float, count > 0 ? count : 1);
    // A deform curve is a single Bezier from 0 to 1 rather than one over the vertices, so it uses
    // one value with unscaled y control points.
    const float scales[1] = {1}, from[1] = {0}, to[1] = {1};
    int bezier = 0, frame = 0;
    bool sound = true;
    for (Json* key = map->child; sound && key; key = key->next, frame++) {
      float time = Json_getFloat(key, "time", 0);
      // The buffer is cleared for each key so that positions the key leaves out are zero offsets;
      // in an unweighted frame those positions then hold the setup position.
      for (int i = 0; i < count; i++) vertices[i] = 0;
      Json* keyed = Json_getItem(key, "vertices");
      if (keyed) {
        int offset = Json_getInt(key, "offset", 0);
        // The offset plus the keyed count must fit in count. The test uses subtraction so that a
        // large offset cannot overflow: with count 10, offset 4 allows at most 6 values.
        if (offset < 0 || keyed->size > count - offset) {
          sound = Invalid("Deform vertices out of range: ", entryName);
          break;
        }
        int i = offset;
        for (Json* v = keyed->child; v; v = v->next) vertices[i++] = v->valueFloat * scale;
      }
      if (!weighted)
        for (int i = 0; i < count; i++) vertices[i] += attachment->vertices[i];
      spDeformTimeline_setFrame(timeline, frame, time, vertices);
      if (key->next) {
        // Only a key with a following key can carry a curve, since the curve runs to the next
        // key's time.
        sound = ReadCurve(key, &timeline->super.super, &bezier, frame, 1, time, Json_getFloat(key->next, "time", 0),
                          from, to, scales, entryName, nullptr);
      }
    }
    SP_FREE(vertices);
    return sound;
  }

  bool ReadDeform(Json* root) {
    Json* deform = Json_getItem(root, "deform");
    for (Json* skinMap = deform ? deform->child : nullptr; skinMap; skinMap = skinMap->next) {
      const char* skinName = skinMap->name ? skinMap->name : "";
      spSkin* skin = spSkeletonData_findSkin(data, skinName);
      // Skins are found by name in the setup data. A missing skin fails with the animation and
      // skin named in the message.
      if (!skin) return Invalid("Deform skin not found: ", skinName);
      for (Json* slotMap = skinMap->child; slotMap; slotMap = slotMap->next) {
        const char* slotName = slotMap->name ? slotMap->name : "";
        spSlotData* slot = self->names->Slot(slotName);
        if (!slot) return Error("Slot not found: ", slotName);
        for (Json* map = slotMap->child; map; map = map->next)
          if (!ReadDeformTimeline(map, skin, slot)) return false;
      }
    }
    return true;
  }

  // One draw-order key's full order from its offsets: each named slot moves by its offset, the
  // others keep their relative order in the places left.
  bool ReadDrawOrderKey(Json* offsets, int* order, int* unchanged) {
    const int slotCount = data->slotsCount;
    for (int i = 0; i < slotCount; i++) order[i] = -1;
    int source = 0, kept = 0;
    for (Json* offsetMap = offsets->child; offsetMap; offsetMap = offsetMap->next) {
      const char* slotName = Text(offsetMap, "slot", "");
      spSlotData* slot = self->names->Slot(slotName);
      if (!slot) return Error("Slot not found: ", slotName);
      int place = slot->index + Json_getInt(offsetMap, "offset", 0);
      // slot->index < source catches a slot listed twice or out of order; order[place] != -1
      // catches two slots moved to the same place.
      if (slot->index < source || place < 0 || place >= slotCount || order[place] != -1)
        return Invalid("Invalid draw order offset: ", "drawOrder", slotName);
      while (source != slot->index) unchanged[kept++] = source++;
      order[place] = source++;
    }
    while (source < slotCount) unchanged[kept++] = source++;
    // The number of empty places equals kept, and filling them from the back keeps the unmoved
    // slots in their original relative order.
    for (int i = slotCount - 1; i >= 0; i--)
      if (order[i] == -1) order[i] = unchanged[--kept];
    return true;
  }

  // No timeline is made when the section is missing or empty. A key without offsets is set with a
  // null order.
  bool ReadDrawOrder(Json* root) {
    Json* drawOrder = Json_getItem(root, "drawOrder");
    if (!drawOrder || drawOrder->size == 0) return true;
    const int slotCount = data->slotsCount;
    spDrawOrderTimeline* timeline = Add(spDrawOrderTimeline_create(drawOrder->size, slotCount));
    // order and unchanged share one block of 2 × slotCount ints (at least one int when there are
    // no slots). The block is reused for every key and freed on both outcomes.
    int* order = SP_MALLOC(int, slotCount > 0 ? 2 * slotCount : 1);
    int* unchanged = order + slotCount;
    int frame = 0;
    bool sound = true;
    for (Json* key = drawOrder->child; sound && key; key = key->next, frame++) {
      Json* offsets = Json_getItem(key, "offsets");
      // On a bad key the frame is not set and the loop stops; the timeline, already added, is
      // disposed with the rest by the caller.
      sound = !offsets || ReadDrawOrderKey(offsets, order, unchanged);
      if (sound) spDrawOrderTimeline_setFrame(timeline, frame, Json_getFloat(key, "time", 0), offsets ? order : nullptr);
    }
    SP_FREE(order);
    return sound;
  }

  // Each key makes one event. The int, float and string values default to the event data's own,
  // and volume and balance are read only when the event data has an audio path.
  bool ReadEvents(Json* root) {
    Json* events = Json_getItem(root, "events");
    if (!events || events->size == 0) return true;
    spEventTimeline* timeline = Add(spEventTimeline_create(events->size));
    int frame = 0;
    for (Json* key = events->child; key; key = key->next, frame++) {
      const char* name = Text(key, "name", "");
      spEventData* eventData = spSkeletonData_findEvent(data, name);
      if (!eventData) return Error("Event not found: ", name);
      spEvent* event = spEvent_create(eventData, Json_getFloat(key, "time", 0));
      event->intValue = Json_getInt(key, "int", eventData->intValue);
      event->floatValue = Json_getFloat(key, "float", eventData->floatValue);
      event->stringValue = SP_STRDUP(Json_getString(key, "string", eventData->stringValue));
      if (eventData->audioPath) {
        event->volume = Json_getFloat(key, "volume", 1);
        event->balance = Json_getFloat(key, "balance", 0);
      }
      spEventTimeline_setFrame(timeline, frame, event);
    }
    return true;
  }
};

}  // namespace

spAnimation* _spSkeletonJson_readAnimation(spSkeletonJson* self, Json* map, spSkeletonData* data) {
  AnimationReader reader{self, data, self->scale, map->name ? map->name : "", spTimelineArray_create(8)};
  bool sound = reader.ReadSlots(map) && reader.ReadBones(map) && reader.ReadIk(map) && reader.ReadTransform(map) &&
               reader.ReadPath(map) && reader.ReadDeform(map) && reader.ReadDrawOrder(map) && reader.ReadEvents(map);
  spTimelineArray* timelines = reader.timelines;
  if (!sound) {
    for (int i = 0; i < timelines->size; i++) spTimeline_dispose(timelines->items[i]);
    spTimelineArray_dispose(timelines);
    return nullptr;
  }
  float duration = 0;
  for (int i = 0; i < timelines->size; i++) {
    float end = spTimeline_getDuration(timelines->items[i]);
    if (end > duration) duration = end;
  }
  return spAnimation_create(reader.animation, timelines, duration);
}
