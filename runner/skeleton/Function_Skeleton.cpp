// The skeleton built-ins: animation selection and mixing, frames and durations, skins,
// attachments, slot colours, bones, bounding polygons, the lists of a skeletal sprite and the
// drawing of skeletal sprites. Unless a row says otherwise they work on the calling instance's
// skeletal state, and without one each gives its default result and raises nothing. Registered in
// the graphics family's place through the sprite layer's registration hook.
#include "skeleton/Function_Skeleton.h"

#include <cmath>
#include <memory>

#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/InstanceSource.h"
#include "core/InternalCheck.h"
#include "core/NumberMath.h"
#include "data/DS_Tables.h"
#include "draw/BuiltinRows.h"
#include "run/Instance.h"
#include "skeleton/SkeletonDraw.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/SkeletonSpriteInfo.h"
#include "sprite/Sprite.h"

namespace {

using Args = RValue*;

// A null instance yields null, so each built-in called without a calling instance takes its
// no-skeleton path.
CSkeletonInstance* SkeletonOf(CInstance* self) {
  return self != nullptr ? self->SkeletonAnimation() : nullptr;
}

// The skeletal sprite an argument names, or null for a missing or non-skeletal sprite.
CSprite* SkeletalSprite(Args args, int index) {
  // Only sprites with type 2 pass. Every drawing and list built-in that takes a sprite argument
  // goes through this before SkeletonOfSprite.
  CSprite* sprite = Sprite_Data(QZGetInt32(args, index));
  return sprite != nullptr && sprite->m_spriteType == 2 ? sprite : nullptr;
}

CSkeletonSprite* SkeletonOfSprite(CSprite* sprite) {
  // A sprite that passed the type check is expected to carry its skeleton sprite. Callers reach
  // this only after such a check.
  QZ_INTERNAL_CHECK(sprite->m_pSkeletonSprite != nullptr);
  return sprite->m_pSkeletonSprite;
}

// A null text becomes an empty string, so the result is always a string, even when the skeleton
// has no answer.
void ResultString(RValue& result, const char* text) { QZCreateString(&result, text != nullptr ? text : ""); }

// Wraps one number as a real value and appends it to the end of the array.
void AppendReal(RValue& array, double d) {
  RValue v{};
  Result_Real(v, d);
  AddRValueToArray(&array, &v);
}

// The result is cleared first and then becomes a new empty array. Callers append to it.
void Result_NewArray(RValue& result) {
  Result_Undefined(result);
  CreateArray(&result, 0);
}

// After an animation that does not mix in: the instance's image_index and track 0 start again.
void RestartTrack0(CInstance* self, CSkeletonInstance* skeleton) {
  // Both the instance's image_index and track 0's frame go back to 0, so they stay in step.
  self->SetImageIndexExt(0);
  skeleton->SetImageIndex(0, 0);
}

// ---- Animations ----

void F_SkeletonSetAnimation(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // The result reports only whether skeletal state exists (1 or 0). It is set before selection, so
  // a failed or non-mixing selection does not change it.
  Result_Real(result, skeleton != nullptr ? 1 : 0);
  if (skeleton != nullptr && !skeleton->SelectAnimation(QZGetString(args, 0))) RestartTrack0(self, skeleton);
}

void F_SkeletonGetAnimation(RValue& result, CInstance* self, CInstance*, int argc, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // The track is read only when exactly one argument is given. skeleton_animation_get and
  // skeleton_animation_get_ext share this function, and with no argument track 0 is used.
  const int track = argc == 1 ? QZGetInt32(args, 0) : 0;
  ResultString(result, skeleton != nullptr ? skeleton->GetAnimation(track) : "");
}

void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // Unlike skeleton_animation_set, a missing skeleton gives -1 here rather than 0.
  Result_Real(result, skeleton != nullptr ? 1 : -1);
  if (skeleton != nullptr) skeleton->SetAnimationMix(QZGetString(args, 0), QZGetString(args, 1), QZGetFloat(args, 2));
}

void F_SkeletonSetAnimationExt(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? 1 : -1);
  if (skeleton == nullptr) return;
  const int track = QZGetInt32(args, 1);
  // Only track 0 is tied to the instance's image_index. A non-mixing selection on another track
  // leaves the instance's frame alone.
  if (!skeleton->SelectAnimationExt(QZGetString(args, 0), track) && track == 0) RestartTrack0(self, skeleton);
}

void F_SkeletonGetDuration(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? skeleton->GetDuration(QZGetString(args, 0)) : 0);
}

void F_SkeletonGetFrames(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? skeleton->GetFrames(QZGetString(args, 0)) : 0);
}

void F_SkeletonClearAnimation(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // The result is 0 whether or not a skeleton is present.
  Result_Real(result, 0);
  if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->ClearAnimation(QZGetInt32(args, 0));
}

void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // -1 means no skeletal state. Otherwise this is the frame of the track in argument 0.
  Result_Real(result, skeleton != nullptr ? skeleton->ImageIndex(QZGetInt32(args, 0)) : -1);
}

void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance*, int, Args args) {
  Result_Real(result, 0);
  if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->SetImageIndex(QZGetInt32(args, 0), QZGetFloat(args, 1));
}

void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int, Args args) {
  Result_NewArray(result);
  CSkeletonInstance* skeleton = SkeletonOf(self);
  int count = 0;
  // The unique_ptr takes ownership of the returned buffer and frees it with delete[] on every
  // return path below.
  std::unique_ptr<float[]> frames(
      skeleton != nullptr ? skeleton->GetAnimationEventFrames(QZGetString(args, 0), QZGetString(args, 1), count)
                          : nullptr);
  // No skeleton, no buffer or zero events all give a one-element array holding -1, never an empty
  // array.
  if (frames == nullptr || count == 0) {
    AppendReal(result, -1);
    return;
  }
  // Each event frame becomes one entry in order, so three frames give a three-element array.
  for (int i = 0; i < count; ++i) AppendReal(result, frames[i]);
}

// ---- Skins and attachments ----

void F_SkeletonSetSkin(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? 1 : -1);
  if (skeleton != nullptr) skeleton->SelectSkin(QZGetString(args, 0));
}

void F_SkeletonGetSkin(RValue& result, CInstance* self, CInstance*, int, Args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  ResultString(result, skeleton != nullptr ? skeleton->GetSkin() : "");
}

void F_SkeletonSetAttachment(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // The slot name is read before the skeleton check, and every path below uses the same name.
  const char* slot = QZGetString(args, 0);
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) {
    Result_Real(result, -1);
    return;
  }
  const char* name = nullptr;
  // A string names an existing attachment. A number is taken as a sprite index: the sprite's name
  // becomes the attachment name, and an attachment is built from that sprite the first time.
  if (RValue_Kind(&args[1]) == VALUE_STRING) {
    name = QZGetString(args, 1);
  } else if (CSprite* sprite = Sprite_Data(QZGetInt32(args, 1))) {
    name = sprite->m_pName;
    // The attachment built on demand uses frame 0, the sprite's origin, scale 1 and 1, rotation 0,
    // colour 0xFFFFFFFF and alpha 1. These are the same colour and alpha
    // skeleton_attachment_create passes.
    if (skeleton->FindAttachment(slot, name) == nullptr)
      skeleton->CreateAttachment(name, sprite, 0, static_cast<float>(sprite->m_xOrigin),
                                 static_cast<float>(sprite->m_yOrigin), 1, 1, 0, 0xFFFFFFFFu, 1);
  }
  // Reached for any second argument. If it is neither a string nor a known sprite, name stays null
  // and is passed on as is.
  skeleton->SetAttachment(slot, name, false);
  Result_Real(result, 1);
}

void F_SkeletonGetAttachment(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  ResultString(result, skeleton != nullptr ? skeleton->GetAttachment(QZGetString(args, 0)) : "");
}

void CreateAttachment(RValue& result, CInstance* self, Args args, unsigned colour, float alpha) {
  // The result stays -1 on every early exit and becomes 1 only after the attachment is created.
  Result_Real(result, -1);
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  CSprite* sprite = Sprite_Data(QZGetInt32(args, 1));
  const int frame = QZGetInt32(args, 2);
  // A negative frame is rejected here. The upper end of the frame range is not checked here.
  if (sprite == nullptr || frame < 0) return;
  // Only sprites of type 0 are accepted. Any other type prints a console message and returns -1
  // without raising an error.
  if (sprite->m_spriteType != 0) {
    rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                     sprite->m_pName != nullptr ? sprite->m_pName : "");
    return;
  }
  // Argument 0 is the attachment name and 1 the sprite. Argument 2 is the frame, arguments 3 to 7
  // are passed in order as floats, and colour and alpha come from the caller.
  skeleton->CreateAttachment(QZGetString(args, 0), sprite, frame, QZGetFloat(args, 3), QZGetFloat(args, 4),
                             QZGetFloat(args, 5), QZGetFloat(args, 6), QZGetFloat(args, 7), colour, alpha);
  Result_Real(result, 1);
}

void F_SkeletonCreateAttachment(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // The plain variant always uses colour 0xFFFFFFFF and alpha 1.
  CreateAttachment(result, self, args, 0xFFFFFFFFu, 1);
}

void F_SkeletonCreateAttachmentCol(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // The colour variant reads colour from argument 8 and alpha from argument 9. Its rows register
  // both spellings with 10 arguments.
  CreateAttachment(result, self, args, static_cast<unsigned>(QZGetInt32(args, 8)), QZGetFloat(args, 9));
}

void F_SkeletonSetDrawCollision(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? 1 : -1);
  // The flag is only stored on the instance's skeleton. Reading it is left to the drawing code.
  if (skeleton != nullptr) skeleton->m_drawCollision = QZGetBool(args, 0);
}

// ---- Bones ----

// The bone operations: 1 or 0 by their result, -1 without skeletal state.
void BoneMap(RValue& result, CInstance* self, Args args, bool (*operation)(CSkeletonInstance*, const char*, int)) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) {
    Result_Real(result, -1);
    return;
  }
  // The operation's bool becomes 1 or 0. Argument 0 is the bone name and argument 1 an integer
  // handed to the operation.
  Result_Real(result, operation(skeleton, QZGetString(args, 0), QZGetInt32(args, 1)) ? 1 : 0);
}

void F_SkeletonGetBoneData(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // These lambdas capture nothing, so each converts to the plain function pointer BoneMap expects.
  BoneMap(result, self, args, [](CSkeletonInstance* s, const char* bone, int map) { return s->GetBoneData(bone, map); });
}
void F_SkeletonSetBoneData(RValue& result, CInstance* self, CInstance*, int, Args args) {
  BoneMap(result, self, args, [](CSkeletonInstance* s, const char* bone, int map) { return s->SetBoneData(bone, map); });
}
void F_SkeletonGetBoneState(RValue& result, CInstance* self, CInstance*, int, Args args) {
  BoneMap(result, self, args, [](CSkeletonInstance* s, const char* bone, int map) { return s->GetBoneState(bone, map); });
}
void F_SkeletonSetBoneState(RValue& result, CInstance* self, CInstance*, int, Args args) {
  BoneMap(result, self, args, [](CSkeletonInstance* s, const char* bone, int map) { return s->SetBoneState(bone, map); });
}

// ---- Drawing ----

void F_SkeletonDraw(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // The result stays -1 whether or not anything is drawn.
  Result_Real(result, -1);
  const int index = QZGetInt32(args, 0);
  CSprite* sprite = SkeletalSprite(args, 0);
  if (sprite == nullptr) return;
  CSkeletonSprite* skeleton = SkeletonOfSprite(sprite);
  // The calling instance is passed only when its own sprite index equals the sprite being drawn.
  // Otherwise Draw receives null.
  CInstance* instance = self != nullptr && self->i_spriteindex == index ? self : nullptr;
  // Argument 3 is read as an integer and then converted to float. Arguments 4 to 8 and 10 are read
  // as floats, and argument 9 is the colour.
  skeleton->Draw(QZGetString(args, 1), QZGetString(args, 2), static_cast<float>(QZGetInt32(args, 3)),
                 QZGetFloat(args, 4), QZGetFloat(args, 5), QZGetFloat(args, 6), QZGetFloat(args, 7), QZGetFloat(args, 8),
                 static_cast<unsigned>(QZGetInt32(args, 9)), QZGetFloat(args, 10), instance);
}

// This variant ignores the calling instance and draws purely from the sprite and the given values.
void F_SkeletonDrawTime(RValue& result, CInstance*, CInstance*, int, Args args) {
  Result_Real(result, -1);
  CSprite* sprite = SkeletalSprite(args, 0);
  if (sprite == nullptr) return;
  SkeletonOfSprite(sprite)->DrawTime(QZGetString(args, 1), QZGetString(args, 2), QZGetFloat(args, 3),
                                     QZGetFloat(args, 4), QZGetFloat(args, 5), QZGetFloat(args, 6),
                                     QZGetFloat(args, 7), QZGetFloat(args, 8),
                                     static_cast<unsigned>(QZGetInt32(args, 9)), QZGetFloat(args, 10));
}

void F_SkeletonDrawInstance(RValue& result, CInstance*, CInstance*, int, Args args) {
  Result_Real(result, -1);
  const int id = QZGetInt32(args, 0);
  // An instance is its collected object: CInstance derives from QZObjectBase alone.
  CInstance* instance = id >= 0 ? reinterpret_cast<CInstance*>(g_InstanceSource.FindPresent(id)) : nullptr;
  if (instance == nullptr) {
    // Failures are logged to the debug console and return -1. No error is raised.
    dbg_csol->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* state = instance->SkeletonAnimation();
  if (state == nullptr) {
    dbg_csol->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  // The sprite comes from the found instance's own sprite index, not from an argument. If it is
  // missing or not skeletal, the call quietly does nothing.
  CSprite* sprite = Sprite_Data(instance->i_spriteindex);
  if (sprite == nullptr || sprite->m_spriteType != 2) return;
  // The instance's skeletal state is drawn with its own sprite. Arguments 1 to 10 mirror
  // draw_skeleton_time, with argument 0 used as the instance id.
  SkeletonOfSprite(sprite)->DrawFrame(state, QZGetString(args, 1), QZGetString(args, 2), QZGetFloat(args, 3),
                                      QZGetFloat(args, 4), QZGetFloat(args, 5), QZGetFloat(args, 6),
                                      QZGetFloat(args, 7), QZGetFloat(args, 8),
                                      static_cast<unsigned>(QZGetInt32(args, 9)), QZGetFloat(args, 10));
}

void F_SkeletonDrawCollision(RValue& result, CInstance*, CInstance*, int, Args args) {
  Result_Real(result, -1);
  CSprite* sprite = SkeletalSprite(args, 0);
  if (sprite == nullptr) return;
  // Argument 8 is the colour, and the sprite itself is passed as the last argument.
  SkeletonOfSprite(sprite)->DrawCollision(QZGetString(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3),
                                          QZGetFloat(args, 4), QZGetFloat(args, 5), QZGetFloat(args, 6),
                                          QZGetFloat(args, 7), static_cast<unsigned>(QZGetInt32(args, 8)), sprite);
}

void F_DrawEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, Args args) {
  Result_Real(result, -1);
  // Sets a flag shared by all skeleton drawing. The result is -1 regardless.
  g_SkelPerSlotBlendmodes = QZGetBool(args, 0);
}

void F_DrawGetEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, Args) {
  Result_Real(result, g_SkelPerSlotBlendmodes ? 1 : 0);
}

// ---- Lists of a sprite ----

// The skeletal sprite and the live list the arguments name; each failure raises its error.
bool SpriteAndList(Args args, const char* notSkeleton, CSkeletonSprite** skeleton, CDS_List** list) {
  // A missing or non-skeletal sprite raises the caller's message as an error. A missing list
  // returns false without an error.
  CSprite* sprite = SkeletalSprite(args, 0);
  if (sprite == nullptr) {
    QZError("%s", notSkeleton);
    return false;
  }
  *skeleton = SkeletonOfSprite(sprite);
  *list = F_DsListGetCDS(QZGetInt32(args, 1));
  return *list != nullptr;
}

// Instantiated once for each list built-in with a member function pointer. That member fills the
// given list, and the result stays -1 even on success.
template <void (CSkeletonSprite::*List)(CDS_List*) const>
void SpriteList(RValue& result, Args args, const char* notSkeleton) {
  Result_Real(result, -1);
  CSkeletonSprite* skeleton;
  CDS_List* list;
  if (SpriteAndList(args, notSkeleton, &skeleton, &list)) (skeleton->*List)(list);
}

void F_SkeletonAnimationList(RValue& result, CInstance*, CInstance*, int, Args args) {
  SpriteList<&CSkeletonSprite::GetAnimationList>(result, args, "skeleton_animation_list: Sprite is not a Skeleton");
}
void F_SkeletonSkinList(RValue& result, CInstance*, CInstance*, int, Args args) {
  SpriteList<&CSkeletonSprite::GetSkinList>(result, args, "skeleton_skin_list: Sprite is not a Skeleton");
}
void F_SkeletonBoneList(RValue& result, CInstance*, CInstance*, int, Args args) {
  SpriteList<&CSkeletonSprite::GetBoneList>(result, args, "skeleton_bone_list: Sprite is not a Skeleton");
}
void F_SkeletonSlotList(RValue& result, CInstance*, CInstance*, int, Args args) {
  SpriteList<&CSkeletonSprite::GetSlotList>(result, args, "skeleton_slot_list: Sprite is not a Skeleton");
}

// Unlike the other list built-ins, this one reports 1 on success.
void F_SkeletonSlotData(RValue& result, CInstance*, CInstance*, int, Args args) {
  Result_Real(result, -1);
  CSkeletonSprite* skeleton;
  CDS_List* list;
  if (!SpriteAndList(args, "skeleton_slot_map: Sprite is not a Skeleton", &skeleton, &list)) return;
  skeleton->GetSlotData(list);
  Result_Real(result, 1);
}

void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance*, int, Args args) {
  Result_Real(result, -1);
  // Here the list is argument 0 and the source is the calling instance's skeletal state. Both must
  // exist, or the result is -1.
  CDS_List* list = F_DsListGetCDS(QZGetInt32(args, 0));
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (list == nullptr || skeleton == nullptr) return;
  skeleton->GetSlotData(list);
  Result_Real(result, 1);
}

// ---- Slots ----

void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? 1 : -1);
  if (skeleton == nullptr) return;
  const char* slot = QZGetString(args, 0);
  // Colour and alpha are set by two separate calls on the same slot. Argument 1 is the colour and
  // argument 2 the alpha.
  skeleton->SetSlotColour(slot, static_cast<unsigned>(QZGetInt32(args, 1)));
  skeleton->SetSlotAlpha(slot, QZGetFloat(args, 2));
}

void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // -1 means no skeleton. Otherwise the unsigned colour is returned as a real.
  Result_Real(result, skeleton != nullptr ? static_cast<double>(skeleton->GetSlotColour(QZGetString(args, 0))) : -1);
}

void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance*, int, Args args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  Result_Real(result, skeleton != nullptr ? skeleton->GetSlotAlpha(QZGetString(args, 0)) : -1);
}

// ---- Bounding polygons and the slot hit test ----

void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance*, int, Args) {
  float box[4] = {0, 0, 0, 0};
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // The four values start at 0 and are zeroed again if the box query fails. The array always has
  // exactly four entries.
  if (skeleton != nullptr && !skeleton->GetBoundingBox(box[0], box[1], box[2], box[3])) box[0] = box[1] = box[2] = box[3] = 0;
  Result_NewArray(result);
  for (float v : box) AppendReal(result, v);
}

void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance*, int, Args) {
  CSkeletonInstance* skeleton = SkeletonOf(self);
  // 0 without skeletal state, which matches an instance with no bounding attachments.
  Result_Real(result, skeleton != nullptr ? skeleton->GetNumBoundingBoxAttachments() : 0);
}

void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance*, int, Args args) {
  Result_NewArray(result);
  CSkeletonInstance* skeleton = SkeletonOf(self);
  const int index = QZGetInt32(args, 0);
  const char* name = nullptr;
  int count = 0;
  // The first call asks only for name and count, with a null points buffer. A failure or a missing
  // skeleton gives [0, ""].
  if (skeleton == nullptr || !skeleton->GetBoundingBoxAttachment(index, &name, &count, nullptr)) {
    AppendReal(result, 0);
    Skeleton_AppendString(result, "");
    return;
  }
  // Room for two floats per point plus one. For example, count 3 allocates 7 floats, of which 6
  // are read.
  std::unique_ptr<float[]> points(new float[static_cast<size_t>(count) * 2 + 1]);
  // The second call fills the points for the same index. It relies on the count from the first
  // call still being valid.
  skeleton->GetBoundingBoxAttachment(index, nullptr, nullptr, points.get());
  AppendReal(result, count);
  Skeleton_AppendString(result, name);
  // The result is [count, name, x0, y0, x1, y1, ...], so 3 points give 8 entries.
  for (int i = 0; i < count * 2; ++i) AppendReal(result, points[i]);
}

void F_SkeletonFindSlot(RValue& result, CInstance* self, CInstance*, int, Args args) {
  // The result stays undefined on every path. The built-in's output is what it writes into the
  // list.
  Result_Undefined(result);
  CSkeletonInstance* skeleton = SkeletonOf(self);
  if (skeleton == nullptr) return;
  CDS_List* list = F_DsListGetCDS(QZGetInt32(args, 2));
  if (list == nullptr) return;
  // self is non-null here, because a skeleton was found through it.
  CSprite* sprite = Sprite_Data(self->i_spriteindex);
  if (sprite == nullptr || sprite->m_pSkeletonSprite == nullptr) return;
  // The instance's own skeleton at its image index wrapped into its animation's frames.
  const float frames = skeleton->FrameCount(sprite, 0);
  const float image = self->GetImageIndex();
  // A frame count of 0 or less leaves the image index unwrapped.
  const float frame = frames > 0 ? fwrap(image, frames) : image;
  // Arguments 0 and 1 are the world position to test, and argument 2 is the list that receives the
  // matching slots.
  sprite->m_pSkeletonSprite->GetSlotsAtWorldPos(self, nullptr, nullptr, frame, self->i_x, self->i_y, self->i_imagescalex,
                                                self->i_imagescaley, self->i_imageangle, QZGetFloat(args, 0),
                                                QZGetFloat(args, 1), list);
}

// Colour and color spellings share one function, as do skeleton_animation_get and
// skeleton_animation_get_ext. The third value of each row is handed to Builtin_AddRows along with
// the name and function.
const BuiltinRow kSkeletonRows[] = {
    {"skeleton_animation_set", F_SkeletonSetAnimation, 1},
    {"skeleton_animation_get", F_SkeletonGetAnimation, 0},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_set_ext", F_SkeletonSetAnimationExt, 2},
    {"skeleton_animation_get_ext", F_SkeletonGetAnimation, 1},
    {"skeleton_animation_get_duration", F_SkeletonGetDuration, 1},
    {"skeleton_animation_get_frames", F_SkeletonGetFrames, 1},
    {"skeleton_animation_clear", F_SkeletonClearAnimation, 1},
    {"skeleton_skin_set", F_SkeletonSetSkin, 2},
    {"skeleton_skin_get", F_SkeletonGetSkin, 2},
    {"skeleton_attachment_set", F_SkeletonSetAttachment, 2},
    {"skeleton_attachment_get", F_SkeletonGetAttachment, 2},
    {"skeleton_attachment_create", F_SkeletonCreateAttachment, 8},
    {"skeleton_attachment_create_colour", F_SkeletonCreateAttachmentCol, 10},
    {"skeleton_attachment_create_color", F_SkeletonCreateAttachmentCol, 10},
    {"skeleton_collision_draw_set", F_SkeletonSetDrawCollision, 1},
    {"skeleton_bone_data_get", F_SkeletonGetBoneData, 2},
    {"skeleton_bone_data_set", F_SkeletonSetBoneData, 2},
    {"skeleton_bone_state_get", F_SkeletonGetBoneState, 2},
    {"skeleton_bone_state_set", F_SkeletonSetBoneState, 2},
    {"draw_skeleton", F_SkeletonDraw, 11},
    {"draw_skeleton_time", F_SkeletonDrawTime, 11},
    {"draw_skeleton_instance", F_SkeletonDrawInstance, 11},
    {"draw_skeleton_collision", F_SkeletonDrawCollision, 9},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_bone_list", F_SkeletonBoneList, 2},
    {"skeleton_slot_list", F_SkeletonSlotList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
    {"skeleton_get_minmax", F_SkeletonGetMinmax, 0},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
    {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
    {"skeleton_find_slot", F_SkeletonFindSlot, 3},
};

}  // namespace

// Adds every row of the table in one call. The header places this call in the graphics family.
void InitSkeletonFunctions() { Builtin_AddRows(kSkeletonRows); }
