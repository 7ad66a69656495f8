// What sprite_get_info shows of a skeletal sprite's setup data: its animation and skin names, and
// one struct per bone and per slot. Reached from the sprite layer through the skeleton hooks.
#include "skeleton/SkeletonSpriteInfo.h"

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/ObjectProperties.h"
#include "core/ScriptObject.h"
#include "skeleton/Animation.h"
#include "skeleton/BoneData.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/Skin.h"
#include "skeleton/SlotData.h"

namespace {

// Appends a new struct to an array value and returns it.
QZObjectBase* AppendStruct(RValue& array) {
  // Allocates a plain struct, runs the generic object constructor on it and appends it to the
  // array; the returned pointer is the struct that the caller then fills with fields.
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  Result_Object(v, obj);
  JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
  AddRValueToArray(&array, &v);
  FREE_RValue(&v);
  return obj;
}

// An empty array value that callers fill and then hand to AddArray.
RValue NewArray() {
  RValue array{};
  array.kind = VALUE_UNDEFINED;
  CreateArray(&array, 0);
  return array;
}

// Frees the caller's array value once it is added under the name, so the caller must not use it
// afterwards.
void AddArray(QZObjectBase* owner, const char* name, RValue& array) {
  owner->Add(name, array, 0);
  FREE_RValue(&array);
}

// Record needs a name field. A null name is stored as the empty string by Skeleton_AppendString,
// so the array gets exactly count entries.
template <typename Record>
void AddNames(QZObjectBase* info, const char* key, Record* const* records, int count) {
  RValue names = NewArray();
  for (int i = 0; i < count; ++i) Skeleton_AppendString(names, records[i]->name);
  AddArray(info, key, names);
}

// One struct per bone, in setup order, holding its setup-pose values with the floats widened to
// double.
void AddBones(QZObjectBase* info, const spSkeletonData* data) {
  RValue bones = NewArray();
  for (int i = 0; i < data->bonesCount; ++i) {
    const spBoneData* b = data->bones[i];
    QZObjectBase* s = AppendStruct(bones);
    // A root bone has no parent, so its "parent" is undefined rather than a string.
    if (b->parent != nullptr) {
      s->Add("parent", b->parent->name, 0);
    } else {
      RValue undefined{};
      undefined.kind = VALUE_UNDEFINED;
      s->Add("parent", undefined, 0);
    }
    s->Add("name", b->name, 0);
    s->Add("index", b->index, 0);
    s->Add("length", static_cast<double>(b->length), 0);
    s->Add("x", static_cast<double>(b->x), 0);
    s->Add("y", static_cast<double>(b->y), 0);
    s->Add("rotation", static_cast<double>(b->rotation), 0);
    s->Add("scale_x", static_cast<double>(b->scaleX), 0);
    s->Add("scale_y", static_cast<double>(b->scaleY), 0);
    s->Add("shear_x", static_cast<double>(b->shearX), 0);
    s->Add("shear_y", static_cast<double>(b->shearY), 0);
    s->Add("transform_mode", b->transformMode, 0);
  }
  AddArray(info, "bones", bones);
}

// One struct per slot, in setup order, holding its bone, default attachment, setup color and blend
// mode.
void AddSlots(QZObjectBase* info, const spSkeletonData* data) {
  RValue slots = NewArray();
  for (int i = 0; i < data->slotsCount; ++i) {
    const spSlotData* d = data->slots[i];
    QZObjectBase* s = AppendStruct(slots);
    s->Add("name", d->name, 0);
    s->Add("index", d->index, 0);
    // Null bone data gives "(none)", but a null attachment name below gives the empty string.
    s->Add("bone", d->boneData != nullptr ? d->boneData->name : "(none)", 0);
    s->Add("attachment", d->attachmentName != nullptr ? d->attachmentName : "", 0);
    s->Add("red", static_cast<double>(d->color.r), 0);
    s->Add("green", static_cast<double>(d->color.g), 0);
    s->Add("blue", static_cast<double>(d->color.b), 0);
    s->Add("alpha", static_cast<double>(d->color.a), 0);
    s->Add("blend_mode", d->blendMode, 0);
    // The dark_ fields exist only for slots with a dark color, so readers must test for them.
    if (d->darkColor != nullptr) {
      s->Add("dark_red", static_cast<double>(d->darkColor->r), 0);
      s->Add("dark_green", static_cast<double>(d->darkColor->g), 0);
      s->Add("dark_blue", static_cast<double>(d->darkColor->b), 0);
      s->Add("dark_alpha", static_cast<double>(d->darkColor->a), 0);
    }
  }
  AddArray(info, "slots", slots);
}

}  // namespace

// A null text becomes the empty string, so each call appends exactly one element.
void Skeleton_AppendString(RValue& array, const char* text) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text != nullptr ? text : "");
  AddRValueToArray(&array, &v);
  FREE_RValue(&v);
}

void SkeletonSprite_AddInfo(CSkeletonSprite* sprite, QZObjectBase* info) {
  const spSkeletonData* data = sprite->m_pSkeletonData;
  // Without loaded setup data, the info struct gets none of the four keys.
  if (data == nullptr) return;
  AddNames(info, "animation_names", data->animations, data->animationsCount);
  AddNames(info, "skin_names", data->skins, data->skinsCount);
  AddBones(info, data);
  AddSlots(info, data);
}
