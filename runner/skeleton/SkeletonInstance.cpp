// The per-instance skeleton: set-up, animation selection, the frame model that turns image_index
// into animation time, slots, attachments, bones and animation facts; see SkeletonInstance.h.
#include "skeleton/SkeletonInstance.h"

#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/NumberMath.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "data/DS_Helpers.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "data/EventDataMap.h"
#include "draw/TextureTable.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"
#include "skeleton/AnimationStateData.h"
#include "skeleton/Atlas.h"
#include "skeleton/AtlasAttachmentLoader.h"
#include "skeleton/Bone.h"
#include "skeleton/BoneData.h"
#include "skeleton/Event.h"
#include "skeleton/EventData.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonBounds.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonSprite.h"
#include "skeleton/Skin.h"
#include "skeleton/Slot.h"
#include "skeleton/SlotData.h"
#include "skeleton/extension.h"
#include "sprite/Sprite.h"

namespace {

// The running room's speed, 30 when no room runs (the older generation's rate).
float RoomRate() {
  const int speed = Run_Room != nullptr ? Run_Room->m_speed : 0;
  // A room speed of 0 or below also falls back to 30.
  return speed > 0 ? static_cast<float>(speed) : 30.0f;
}

// The game timer's frames per second, as a float.
float TimerRate() { return static_cast<float>(g_GameTimer.GetFPS()); }

// Returns null for a missing state or an out-of-range index, so callers need only one null check.
spTrackEntry* Track(spAnimationState* state, int track) {
  if (state == nullptr || track < 0 || track >= state->tracksCount) return nullptr;
  return state->tracks[track];
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The listener installed on each animation state made here. It forwards the event with its track
// index, using 0 when the entry is null.
void AnimationCallback(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event) {
  CSkeletonInstance::EventCallback(entry != nullptr ? entry->trackIndex : 0, type, event);
}

// Red is in the low byte, so 0x00FF8000 gives r 0, g 128/255 and b 1.
spColor ColourOf(unsigned colour, float alpha) {
  return spColor{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The number stored under key, when the map has it.
bool MapNumber(CDS_Map* map, const char* key, float* out) {
  // The key is a temporary string value, freed whether or not it is found. out is left unchanged
  // for a missing key, so SetBoneData and SetBoneState update only the fields the map holds.
  RValue k;
  QZSetString(&k, key);
  MapStore* entry = map->Find(&k);
  FREE_RValue(&k);
  if (entry == nullptr) return false;
  *out = static_cast<float>(REAL_RValue(&entry->m_value));
  return true;
}

// forEachMix callback. target is the destination state data, and each mix is re-added there by
// animation name.
void CopyMix(spAnimation* from, spAnimation* to, float duration, void* target) {
  spAnimationStateData_setMixByName(static_cast<spAnimationStateData*>(target), from->name, to->name, duration);
}

}  // namespace

// The frame rate for frame counts and stepping. When g_isVesk is set, it is the sprite's playback
// speed unless the sprite's speed type is 1, and otherwise the timer's FPS. When g_isVesk is not
// set, it is the room speed.
float SkeletonRateA(const CSprite* sprite) {
  if (!g_isVesk) return RoomRate();
  if (sprite != nullptr && sprite->m_playbackSpeedType != 1) return sprite->m_playbackSpeed;
  return TimerRate();
}

// A truncated rate, used by ImageIndex, SetImageIndex and GetFrames. Callers treat a rate below 1
// as no animation.
float SkeletonRateB() { return g_isVesk ? std::trunc(TimerRate()) : std::trunc(RoomRate()); }

// An untruncated rate, used to turn seconds into frames in DrawTime, SetAnimationTransformTime and
// event frames.
float SkeletonRateC() { return g_isVesk ? TimerRate() : RoomRate(); }

// ---- Life ----

int CSkeletonInstance::ms_live = 0;

// Each instance is counted in ms_live. A null sprite, or one without data, gives an instance whose
// m_skeleton stays null. Members such as ApplySkin and SetAnimationTransform return early in that
// case.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite) {
  ++ms_live;
  if (sprite != nullptr && sprite->m_pSkeletonData != nullptr) SetupSkeletonData(sprite->m_pSkeletonData);
}

// Rebuilds other's state on the same data: the track-0 animation, skin, created region
// attachments, current attachments by slot name, mixes and collision flag. It then poses at
// other's last frame and transform. other must be non-null.
CSkeletonInstance::CSkeletonInstance(CSkeletonInstance* other) {
  ++ms_live;
  SetupSkeletonData(other->m_skeletonData);
  if (m_skeleton == nullptr || other->m_skeleton == nullptr) return;
  spTrackEntry* track0 = Track(other->m_animationState, 0);
  if (track0 != nullptr && track0->animation != nullptr) SelectAnimation(track0->animation->name);

  const spSkin* skin = other->m_skeleton->skin;
  // A skin without a name is replaced by the default skin's name. When that is also unavailable,
  // no skin is applied.
  const char* skinName = "";
  if (skin != nullptr)
    skinName = skin->name != nullptr ? skin->name
               : (m_skeletonData->defaultSkin != nullptr ? m_skeletonData->defaultSkin->name : nullptr);
  if (skinName != nullptr) ApplySkin(skinName);

  // Created attachments are rebuilt from their atlas region and offsets, so the copy owns a
  // separate attachment and atlas for each. Only region attachments whose atlas has a region are
  // copied.
  for (int i = 0; i < other->m_numCreatedAttachments; ++i) {
    spAttachment* created = other->m_createdAttachments[i];
    spAtlasRegion* region = other->m_createdAtlases[i]->regions;
    if (created->type != SP_ATTACHMENT_REGION || region == nullptr) continue;
    auto* r = reinterpret_cast<spRegionAttachment*>(created);
    CreateAttachment(region->name, region->page->name, CSkeletonSprite::PageTexture(region->page), region->width,
                     region->height, region->u, region->v, region->u2, region->v2, r->x, r->y, r->scaleX, r->scaleY,
                     r->rotation, r->color);
  }
  // Attachments are matched by slot name and attachment name after the created ones exist, so
  // their names can resolve too.
  for (int i = 0; i < m_skeletonData->slotsCount; ++i) {
    const char* name = m_skeletonData->slots[i]->name;
    spSlot* slot = spSkeleton_findSlot(other->m_skeleton, name);
    if (slot != nullptr && slot->attachment != nullptr) SetAttachment(name, slot->attachment->name, false);
  }
  if (other->m_stateData != nullptr && m_stateData != nullptr)
    spAnimationStateData_forEachMix(other->m_stateData, CopyMix, m_stateData);
  m_drawCollision = other->m_drawCollision;

  const spSkeleton* s = other->m_skeleton;
  // x is set to the negation of the source x before posing. For a nonzero x this differs from the
  // target, so the no-change check in SetAnimationTransform does not hold.
  m_skeleton->x = -s->x;
  SetAnimationTransform(other->m_lastFrame, s->x, s->y, s->root->scaleX, s->root->scaleY, -s->root->rotation, nullptr,
                        nullptr);
  // The copy starts with no remembered direction and a clean time.
  m_lastDirection = 0;
  m_timeDirty = false;
}

// While a Hold is active, the instance is only flagged. The destructor of the last Hold deletes
// it, so a callback can release a skeleton that is being posed or drawn.
void CSkeletonInstance::Release(CSkeletonInstance* state) {
  if (state == nullptr) return;
  if (state->m_holds > 0)
    state->m_released = true;
  else
    delete state;
}

// Deletes only when this was the last hold and Release has already been called. A hold on null
// does nothing.
CSkeletonInstance::Hold::~Hold() {
  if (m_state != nullptr && --m_state->m_holds == 0 && m_state->m_released) delete m_state;
}

// The animation state is disposed before the state data it was made from, and the bounds before
// the skeleton. Each created attachment's atlas is disposed together with the attachment.
CSkeletonInstance::~CSkeletonInstance() {
  --ms_live;
  if (m_animationState != nullptr) {
    spAnimationState_dispose(m_animationState);
    spAnimationStateData_dispose(m_stateData);
  } else if (m_stateData != nullptr) {
    spAnimationStateData_dispose(m_stateData);
  }
  if (m_skeleton != nullptr) {
    spSkeletonBounds_dispose(m_bounds);
    spSkeleton_dispose(m_skeleton);
  }
  for (int i = 0; i < m_numCreatedAttachments; ++i) {
    spAtlas_dispose(m_createdAtlases[i]);
    spAttachment_dispose(m_createdAttachments[i]);
  }
  SP_FREE(m_createdAttachments);
  SP_FREE(m_createdAtlases);
}

// Builds the skeleton, root scales, bounds, state data and animation state in that order, stopping
// at the first failure, so later members can stay null while earlier ones exist. The root scale
// read here is the base that SetAnimationTransform multiplies the draw scale by. The state reports
// events through AnimationCallback. With animations, track 0 starts on the first one. The default
// skin is then applied if it has a name.
void CSkeletonInstance::SetupSkeletonData(spSkeletonData* data) {
  m_skeletonData = data;
  if (data == nullptr) return;
  // The runner's y grows downwards: poses for collisions match the drawn ones even before anything
  // was drawn.
  spBone_setYDown(1);
  m_skeleton = spSkeleton_create(data);
  if (m_skeleton == nullptr) return;
  m_rootScaleX = m_skeleton->root != nullptr ? m_skeleton->root->scaleX : 1.0f;
  m_rootScaleY = m_skeleton->root != nullptr ? m_skeleton->root->scaleY : 1.0f;
  m_bounds = spSkeletonBounds_create();
  m_stateData = spAnimationStateData_create(data);
  if (m_stateData == nullptr) return;
  m_animationState = spAnimationState_create(m_stateData);
  if (m_animationState == nullptr) return;
  m_animationState->rendererObject = this;
  m_animationState->listener = AnimationCallback;
  if (data->animationsCount > 0) SelectAnimation(nullptr);
  if (data->defaultSkin != nullptr && data->defaultSkin->name != nullptr) ApplySkin(data->defaultSkin->name);
}

// Setting the current skin again is skipped, so attachments changed since then are kept. A new
// skin resets the slots to the setup pose.
void CSkeletonInstance::ApplySkin(const char* name) {
  if (m_skeleton == nullptr) return;
  if (m_skeleton->skin != nullptr && m_skeleton->skin->name != nullptr && std::strcmp(m_skeleton->skin->name, name) == 0)
    return;
  spSkeleton_setSkinByName(m_skeleton, name);
  spSkeleton_setSlotsToSetupPose(m_skeleton);
}

// ---- Animations and skins ----

bool CSkeletonInstance::SelectAnimation(const char* name) { return SelectAnimationExt(name, 0); }

// A null name picks the first animation, and only on track 0. Other tracks are set but return
// false and leave m_currentAnimation alone. On track 0 the result is true only when the new entry
// has a mix duration. Without one, m_lastFrame resets to 0.
bool CSkeletonInstance::SelectAnimationExt(const char* name, int track) {
  if (m_animationState == nullptr || track < 0) return false;
  spAnimation* animation = nullptr;
  if (name == nullptr) {
    if (track == 0 && m_skeletonData->animationsCount > 0) animation = m_skeletonData->animations[0];
  } else {
    animation = spSkeletonData_findAnimation(m_skeletonData, name);
  }
  if (animation == nullptr) return false;
  spTrackEntry* entry = spAnimationState_setAnimation(m_animationState, track, animation, 1);
  if (entry == nullptr || track != 0) return false;
  if (entry->mixDuration == 0) m_lastFrame = 0;
  m_currentAnimation = animation;
  return entry->mixDuration != 0;
}

// Mixes are stored by name on this instance's state data. Null names are ignored.
void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float duration) {
  if (m_stateData != nullptr && from != nullptr && to != nullptr)
    spAnimationStateData_setMixByName(m_stateData, from, to, duration);
}

// Out-of-range tracks are ignored.
void CSkeletonInstance::ClearAnimation(int track) {
  if (m_animationState != nullptr && track >= 0 && track < m_animationState->tracksCount)
    spAnimationState_clearTrack(m_animationState, track);
}

// Returns an empty string, never null, for an empty or missing track, so callers can strcmp the
// result.
const char* CSkeletonInstance::GetAnimation(int track) const {
  spTrackEntry* entry = Track(m_animationState, track);
  return entry != nullptr && entry->animation != nullptr ? OrEmpty(entry->animation->name) : "";
}

// Null means the data's default skin. With no default skin, or one without a name, nothing
// changes.
void CSkeletonInstance::SelectSkin(const char* name) {
  if (name == nullptr) {
    if (m_skeletonData == nullptr || m_skeletonData->defaultSkin == nullptr) return;
    name = m_skeletonData->defaultSkin->name;
    if (name == nullptr) return;
  }
  ApplySkin(name);
}

const char* CSkeletonInstance::GetSkin() const {
  return m_skeleton != nullptr && m_skeleton->skin != nullptr ? OrEmpty(m_skeleton->skin->name) : "";
}

// ---- The frame model ----

float CSkeletonInstance::FrameCount(CSprite* sprite, int track) const {
  // The frames in the track's animation at SkeletonRateA, without rounding; e.g. 1.5 s at 30 gives
  // 45. An empty track gives 0.
  spTrackEntry* entry = Track(m_animationState, track);
  if (entry == nullptr || entry->animation == nullptr) return 0;
  return SkeletonRateA(sprite) * entry->animation->duration;
}

// The track time in frames, passed through fwrap with the loop length rate × duration. For
// example, 2.2 s at rate 30 with a 2 s animation gives fwrap(66, 60).
float CSkeletonInstance::ImageIndex(int track) const {
  spTrackEntry* entry = Track(m_animationState, track);
  const float rate = SkeletonRateB();
  if (entry == nullptr || entry->animation == nullptr || rate < 1) return 0;
  return fwrap(entry->trackTime * rate, rate * entry->animation->duration);
}

// Turns a frame back into seconds and writes it straight into the track time, marking the time
// dirty so the next SetAnimationTransform reapplies. Returns the new time in seconds, or the frame
// unchanged when the track has no animation.
float CSkeletonInstance::SetImageIndex(int track, float frame) {
  spTrackEntry* entry = Track(m_animationState, track);
  const float rate = SkeletonRateB();
  if (entry == nullptr || entry->animation == nullptr || rate < 1) return frame;
  entry->trackTime = fwrap(frame, rate * entry->animation->duration) / rate;
  m_timeDirty = true;
  return entry->trackTime;
}

void CSkeletonInstance::SetAnimationTransform(float frame, float x, float y, float xscale, float yscale, float angle,
                                              CInstance* instance, CSprite* sprite) {
  if (m_skeleton == nullptr) return;
  // Held so that event handlers run below cannot delete this instance mid-pose.
  Hold hold(this);
  // The draw scale multiplies the root's setup scale. The sign becomes the skeleton flip and the
  // magnitude the root scale; e.g. xscale -2 with root scale 1 gives scaleX -1 and root scaleX 2.
  float sx = xscale * m_rootScaleX, sy = yscale * m_rootScaleY;
  const float signX = sx < 0 ? -1.0f : 1.0f, signY = sy < 0 ? -1.0f : 1.0f;
  sx = std::fabs(sx);
  sy = std::fabs(sy);
  spBone* root = m_skeleton->root;
  // When nothing has changed, only an instance draw reruns the update event, world transform and
  // bounds. Otherwise the pose is left as it was.
  if (!m_timeDirty && frame == m_lastFrame && x == m_skeleton->x && y == m_skeleton->y && sx == root->scaleX &&
      sy == root->scaleY && signX == m_skeleton->scaleX && signY == m_skeleton->scaleY && angle == root->rotation) {
    if (instance != nullptr) {
      Perform_Event(instance, instance, ev_other, ev_animation_update);
      spSkeleton_updateWorldTransform(m_skeleton);
      spSkeletonBounds_update(m_bounds, m_skeleton, 1);
      m_posed = true;
    }
    return;
  }
  // The instance's sprite supplies the playback speed that SkeletonRateA reads.
  if (instance != nullptr && sprite == nullptr) sprite = Sprite_Data(instance->i_spriteindex);

  if (m_animationState != nullptr) {
    spTrackEntry* entry = Track(m_animationState, 0);
    if (entry != nullptr && entry->animation != nullptr) {
      const float length = SkeletonRateA(sprite) * entry->animation->duration;
      if (length > 0) {
        // Both frames are wrapped into the loop, and the last direction decides whether a wrap
        // means passing the end. Example: length 30, last 28, now 2, last direction forward gives
        // w 32, a step of +4 frames rather than -26.
        float w = fwrap(frame, length), a = fwrap(m_lastFrame, length);
        if (w != a || m_timeDirty) {
          int direction = 0;
          // A direction is recorded only for steps under half a loop. A larger jump records 0, so
          // it does not unwrap the next step.
          if (std::fabs(w - a) < 0.5f * length) direction = w > a ? 1 : (w < a ? -1 : 0);
          if (a > w && m_lastDirection > 0)
            w += length;  // past the end going forwards
          else if (a < w && m_lastDirection < 0)
            a += length;  // past the start going backwards
          m_lastDirection = direction;
          // Example: length 30, a 29.5, w 0 and no remembered direction. a - w is 29.5, which is
          // at least 29, so w becomes 30 and the step is +0.5 frame.
          if (a - w >= length - 1) w += length;  // a jump back of nearly a whole loop is one step on
          const float duration = m_currentAnimation != nullptr ? m_currentAnimation->duration : 0.0f;
          // The frame step becomes seconds as its fraction of the loop times the current
          // animation's duration. A backward step gives a negative delta.
          spAnimationState_update(m_animationState, (w - a) / length * duration);
        }
      }
    }
    // Applied whether or not time advanced.
    spAnimationState_apply(m_animationState, m_skeleton);
  }
  // Stored after the update, so the next call measures its step from this frame and its shortcut
  // compares against this transform.
  m_lastFrame = frame;
  m_skeleton->x = x;
  m_skeleton->y = y;
  m_skeleton->scaleX = signX;
  m_skeleton->scaleY = signY;
  root->scaleX = sx;
  root->scaleY = sy;
  root->rotation = angle;
  m_timeDirty = false;
  m_posed = true;
  // The update event runs after the root is placed and before the world transform, so bone changes
  // it makes reach the drawn pose and the bounds.
  if (instance != nullptr) Perform_Event(instance, instance, ev_other, ev_animation_update);
  spSkeleton_updateWorldTransform(m_skeleton);
  spSkeletonBounds_update(m_bounds, m_skeleton, 1);
}

void CSkeletonInstance::SetAnimationTransformTime(float time, float x, float y, float xscale, float yscale,
                                                  float angle) {
  spTrackEntry* entry = Track(m_animationState, 0);
  const float length = entry != nullptr && entry->animation != nullptr ? SkeletonRateC() * entry->animation->duration : 0;
  const float duration = m_currentAnimation != nullptr ? m_currentAnimation->duration : 0;
  const float frame = duration > 0 ? std::floor(time / duration * length + 0.5f) : 0;
  SetAnimationTransform(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
}

// Only user events with data reach the instance being drawn. Without a draw instance, events are
// dropped. The event's own string wins over its data's default. The new map's handle is published
// in g_Generic_EventData while the animation-event runs. A non-negative handle left there
// afterwards is destroyed, and the global is reset to -1.
void CSkeletonInstance::EventCallback(int track, int type, spEvent* event) {
  CInstance* target = CSkeletonSprite::ms_drawInstance;
  if (type != SP_ANIMATION_EVENT || event == nullptr || event->data == nullptr || target == nullptr) return;
  const char* text = event->stringValue != nullptr ? event->stringValue : OrEmpty(event->data->stringValue);
  int map;
  {
    DS_AutoMutex lock;
    map = CreateDsMap(5, "name", 0.0, OrEmpty(event->data->name), "track", static_cast<double>(track), nullptr,
                      "integer", static_cast<double>(event->intValue), nullptr, "float",
                      static_cast<double>(event->floatValue), nullptr, "string", 0.0, text);
  }
  g_Generic_EventData = map;
  Perform_Event(target, target, ev_other, ev_animation_event);
  const int left = g_Generic_EventData;
  if (left >= 0) {
    DS_AutoMutex lock;
    DS_DestroyMapHandle(left);
  }
  g_Generic_EventData = -1;
}

// ---- Slots ----

void CSkeletonInstance::SetSlotColour(const char* name, unsigned colour) {
  // Replaces only red, green and blue. The slot's current alpha is passed through.
  spSlot* slot = m_skeleton != nullptr ? spSkeleton_findSlot(m_skeleton, name) : nullptr;
  if (slot == nullptr) return;
  const spColor c = ColourOf(colour, slot->color.a);
  spColor_setFromFloats(&slot->color, c.r, c.g, c.b, c.a);
}

void CSkeletonInstance::SetSlotAlpha(const char* name, float alpha) {
  spSlot* slot = m_skeleton != nullptr ? spSkeleton_findSlot(m_skeleton, name) : nullptr;
  if (slot != nullptr) spColor_setFromFloats(&slot->color, slot->color.r, slot->color.g, slot->color.b, alpha);
}

unsigned CSkeletonInstance::GetSlotColour(const char* name) const {
  spSlot* slot = m_skeleton != nullptr ? spSkeleton_findSlot(m_skeleton, name) : nullptr;
  if (slot == nullptr) return 0xFFFFFFFFu;
  auto byte = [](float v) { return static_cast<unsigned>(Clamp01(v) * 255.0f); };
  return 0xFF000000u | byte(slot->color.r) | byte(slot->color.g) << 8 | byte(slot->color.b) << 16;
}

float CSkeletonInstance::GetSlotAlpha(const char* name) const {
  spSlot* slot = m_skeleton != nullptr ? spSkeleton_findSlot(m_skeleton, name) : nullptr;
  return slot != nullptr ? slot->color.a : 1.0f;
}

// Appends one map per slot in the skeleton's slot order, with slot name, bone name, and attachment
// name or null when the slot is empty.
void CSkeletonInstance::GetSlotData(CDS_List* list) const {
  if (list == nullptr || m_skeleton == nullptr) return;
  for (int i = 0; i < m_skeleton->slotsCount; ++i) {
    const spSlot* slot = m_skeleton->slots[i];
    if (slot->data == nullptr) continue;
    CSkeletonSprite::AppendSlotMap(list, slot->data->name, slot->bone->data->name,
                                   slot->attachment != nullptr ? slot->attachment->name : nullptr);
  }
}

// ---- Attachments ----

void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment, bool createdOnly) {
  // Lookup order is the current skin, then every other skin in data order, then created
  // attachments by name. The first match wins, and createdOnly skips both skin steps. A null
  // attachment clears the slot, and an unmatched name leaves it unchanged. A skin must be set even
  // when only created attachments are wanted.
  if (m_skeleton == nullptr) {
    dbg_csol->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                     OrEmpty(attachment), OrEmpty(slotName));
    return;
  }
  if (m_skeleton->skin == nullptr) {
    dbg_csol->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                     OrEmpty(attachment), OrEmpty(slotName));
    return;
  }
  spSlot* slot = slotName != nullptr ? spSkeleton_findSlot(m_skeleton, slotName) : nullptr;
  if (slot == nullptr) return;
  if (attachment == nullptr) {
    spSlot_setAttachment(slot, nullptr);
    return;
  }
  const int index = slot->data->index;
  if (!createdOnly) {
    if (spAttachment* found = spSkin_getAttachment(m_skeleton->skin, index, attachment)) {
      spSlot_setAttachment(slot, found);
      return;
    }
    for (int i = 0; i < m_skeletonData->skinsCount; ++i) {
      spSkin* skin = m_skeletonData->skins[i];
      if (skin == m_skeleton->skin) continue;
      if (spAttachment* found = spSkin_getAttachment(skin, index, attachment)) {
        spSlot_setAttachment(slot, found);
        return;
      }
    }
  }
  for (int i = 0; i < m_numCreatedAttachments; ++i) {
    if (std::strcmp(m_createdAttachments[i]->name, attachment) == 0) {
      spSlot_setAttachment(slot, m_createdAttachments[i]);
      return;
    }
  }
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const {
  spSlot* slot = m_skeleton != nullptr && slotName != nullptr ? spSkeleton_findSlot(m_skeleton, slotName) : nullptr;
  return slot != nullptr && slot->attachment != nullptr ? OrEmpty(slot->attachment->name) : "";
}

// Returns the attachment pointer it was given as a found flag, not a stored name. Every skin
// counts, not only the current one. An unknown or null slot name passes index -1 to the skin
// lookups.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* attachment) const {
  if (m_skeletonData == nullptr || attachment == nullptr) return nullptr;
  spSlotData* slot = slotName != nullptr ? spSkeletonData_findSlot(m_skeletonData, slotName) : nullptr;
  const int index = slot != nullptr ? slot->index : -1;
  for (int i = 0; i < m_skeletonData->skinsCount; ++i)
    if (spSkin_getAttachment(m_skeletonData->skins[i], index, attachment) != nullptr) return attachment;
  for (int i = 0; i < m_numCreatedAttachments; ++i)
    if (std::strcmp(m_createdAttachments[i]->name, attachment) == 0) return attachment;
  return nullptr;
}

// Builds a one-page, one-region atlas around an existing texture. An atlas attachment loader makes
// a region attachment from it, passing the data's first skin or null. The size, offset, scale,
// rotation and colour are then overridden. The loader is disposed at once. The atlas is kept
// beside the attachment in the created lists until the destructor.
void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int texture, int width, int height,
                                         float u, float v, float u2, float v2, float x, float y, float xscale,
                                         float yscale, float rotation, spColor colour) {
  if (m_skeletonData == nullptr || name == nullptr) return;
  spAtlas* atlas = SP_CALLOC(spAtlas, 1);
  spAtlasPage* page = spAtlasPage_create(atlas, pageName != nullptr ? pageName : "");
  CSkeletonSprite::SetPageTexture(page, texture);
  // The page size comes from the texture entry when one exists. Otherwise it keeps what
  // spAtlasPage_create set.
  if (TextureEntry* entry = GR_Texture_Get(texture)) {
    page->width = entry->m_Width;
    page->height = entry->m_Height;
  }
  spAtlasRegion* region = spAtlasRegion_create();
  region->name = SP_STRDUP(name);
  region->width = width;
  region->height = height;
  region->originalWidth = width;
  region->originalHeight = height;
  region->u = u;
  region->v = v;
  region->u2 = u2;
  region->v2 = v2;
  region->page = page;
  atlas->pages = page;
  atlas->regions = region;

  spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
  spSkin* skin = m_skeletonData->skinsCount > 0 ? m_skeletonData->skins[0] : nullptr;
  spAttachment* attachment =
      spAttachmentLoader_createAttachment(&loader->super, skin, SP_ATTACHMENT_REGION, name, name);
  spAttachmentLoader_dispose(&loader->super);
  // On failure the atlas is disposed and nothing is stored.
  if (attachment == nullptr) {
    spAtlas_dispose(atlas);
    return;
  }
  auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
  r->width = static_cast<float>(width);
  r->height = static_cast<float>(height);
  r->x = x;
  r->y = y;
  r->scaleX = xscale;
  r->scaleY = yscale;
  r->rotation = rotation;
  r->color = colour;
  // Must follow the field changes above, because the attachment's corner offsets are derived from
  // them.
  spRegionAttachment_updateOffset(r);
  StoreAttachment(attachment, atlas);
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int texture, int width, int height,
                                         float u, float v, float u2, float v2, float x, float y, float xscale,
                                         float yscale, float rotation, unsigned colour, float alpha) {
  CreateAttachment(name, pageName, texture, width, height, u, v, u2, v2, x, y, xscale, yscale, rotation,
                   ColourOf(colour, alpha));
}

void CSkeletonInstance::CreateAttachment(const char* name, CSprite* sprite, int frame, float x, float y, float xscale,
                                         float yscale, float rotation, unsigned colour, float alpha) {
  if (sprite == nullptr) return;
  if (sprite->m_ppTPE == nullptr || sprite->m_numb < 1) {
    rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->m_pName));
    return;
  }
  // The frame wraps into the image count in both directions; e.g. frame -1 with 4 images uses
  // image 3. UVs are the texel position times the texel size, and the position is shifted by the
  // sprite's offset.
  int index = frame % sprite->m_numb;
  if (index < 0) index += sprite->m_numb;
  const QZTPageEntry* tpe = sprite->m_ppTPE[index];
  if (tpe == nullptr) return;
  if (tpe->w != tpe->OW || tpe->h != tpe->OH)
    dbg_csol->Output("WARNING: Sprite '%s' is cropped, sprites used by skeletons must be uncropped\n",
                     OrEmpty(sprite->m_pName));
  const TextureEntry* texture = GR_Texture_Get(tpe->tp);
  const float tw = texture != nullptr ? texture->m_TexelW : 0, th = texture != nullptr ? texture->m_TexelH : 0;
  CreateAttachment(name, sprite->m_pName, tpe->tp, tpe->w, tpe->h, tpe->x * tw, tpe->y * th, (tpe->x + tpe->w) * tw,
                   (tpe->y + tpe->h) * th, x - tpe->xoffset, y - tpe->yoffset, xscale, yscale, rotation,
                   ColourOf(colour, alpha));
}

// Grows both parallel arrays by one per call, so index i holds one attachment and its atlas.
// Returns the new count.
int CSkeletonInstance::StoreAttachment(spAttachment* attachment, spAtlas* atlas) {
  const int n = m_numCreatedAttachments + 1;
  m_createdAttachments = SP_REALLOC(m_createdAttachments, spAttachment*, n);
  m_createdAtlases = SP_REALLOC(m_createdAtlases, spAtlas*, n);
  m_createdAttachments[n - 1] = attachment;
  m_createdAtlases[n - 1] = atlas;
  m_numCreatedAttachments = n;
  return n;
}

// Rebuilds a region attachment from the atlas's first region. The result is a new attachment owned
// by this instance, not the one passed in.
void CSkeletonInstance::CloneAttachment(spAttachment* attachment, spAtlas* atlas) {
  if (attachment == nullptr || attachment->type != SP_ATTACHMENT_REGION || atlas == nullptr || atlas->regions == nullptr)
    return;
  const spAtlasRegion* region = atlas->regions;
  auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
  CreateAttachment(region->name, region->page->name, CSkeletonSprite::PageTexture(region->page), region->width,
                   region->height, region->u, region->v, region->u2, region->v2, r->x, r->y, r->scaleX, r->scaleY,
                   r->rotation, r->color);
}

// ---- Bones ----

bool CSkeletonInstance::BoneAndMap(const char* name, int handle, spBone** bone, CDS_Map** map) const {
  *bone = m_skeleton != nullptr && name != nullptr ? spSkeleton_findBone(m_skeleton, name) : nullptr;
  *map = DS_GetMap(handle);
  // Both outputs are written before this test, so callers can return on false without reading
  // them.
  return *bone != nullptr && *map != nullptr;
}

// Reads the setup values from the bone's data after clearing the map. parent is an empty string
// for the root.
bool CSkeletonInstance::GetBoneData(const char* name, int handle) const {
  DS_AutoMutex lock;
  spBone* bone;
  CDS_Map* map;
  if (!BoneAndMap(name, handle, &bone, &map)) return false;
  const spBoneData* d = bone->data;
  map->Clear();
  map->Add("length", d->length, nullptr);
  map->Add("x", d->x, nullptr);
  map->Add("y", d->y, nullptr);
  map->Add("angle", d->rotation, nullptr);
  map->Add("xscale", d->scaleX, nullptr);
  map->Add("yscale", d->scaleY, nullptr);
  map->Add("parent", 0, d->parent != nullptr ? OrEmpty(d->parent->name) : "");
  return true;
}

// Writes into the bone's data, which belongs to the shared skeleton data, so every skeleton made
// from it sees the change. Keys missing from the map leave fields as they were.
bool CSkeletonInstance::SetBoneData(const char* name, int handle) {
  DS_AutoMutex lock;
  spBone* bone;
  CDS_Map* map;
  if (!BoneAndMap(name, handle, &bone, &map)) return false;
  spBoneData* d = bone->data;
  MapNumber(map, "length", &d->length);
  MapNumber(map, "x", &d->x);
  MapNumber(map, "y", &d->y);
  MapNumber(map, "angle", &d->rotation);
  MapNumber(map, "xscale", &d->scaleX);
  MapNumber(map, "yscale", &d->scaleY);
  return true;
}

// Local values are the current pose. World values date from the last world transform update, so
// they do not reflect changes made since. A root bone gets no parent key.
bool CSkeletonInstance::GetBoneState(const char* name, int handle) const {
  DS_AutoMutex lock;
  spBone* bone;
  CDS_Map* map;
  if (!BoneAndMap(name, handle, &bone, &map)) return false;
  map->Clear();
  map->Add("x", bone->x, nullptr);
  map->Add("y", bone->y, nullptr);
  map->Add("angle", bone->rotation, nullptr);
  map->Add("xscale", bone->scaleX, nullptr);
  map->Add("yscale", bone->scaleY, nullptr);
  map->Add("worldX", bone->worldX, nullptr);
  map->Add("worldY", bone->worldY, nullptr);
  map->Add("worldAngleX", spBone_getWorldRotationX(bone), nullptr);
  map->Add("worldAngleY", spBone_getWorldRotationY(bone), nullptr);
  map->Add("worldScaleX", spBone_getWorldScaleX(bone), nullptr);
  map->Add("worldScaleY", spBone_getWorldScaleY(bone), nullptr);
  map->Add("appliedAngle", bone->appliedRotation, nullptr);
  if (bone->parent != nullptr) map->Add("parent", 0, OrEmpty(bone->parent->data->name));
  return true;
}

// If the world position moves by 0.01 or more on either axis, it is converted into the parent's
// local space, or the bone's own space for a root. Otherwise the local x and y from the map are
// used. Example: worldX 100 to 100.005 keeps the local x, while 100 to 101 converts.
bool CSkeletonInstance::SetBoneState(const char* name, int handle) {
  DS_AutoMutex lock;
  spBone* bone;
  CDS_Map* map;
  if (!BoneAndMap(name, handle, &bone, &map)) return false;
  MapNumber(map, "angle", &bone->rotation);
  MapNumber(map, "xscale", &bone->scaleX);
  MapNumber(map, "yscale", &bone->scaleY);
  float wx = bone->worldX, wy = bone->worldY;
  MapNumber(map, "worldX", &wx);
  MapNumber(map, "worldY", &wy);
  if (std::fabs(wx - bone->worldX) < 0.01f && std::fabs(wy - bone->worldY) < 0.01f) {
    MapNumber(map, "x", &bone->x);
    MapNumber(map, "y", &bone->y);
  } else {
    spBone* space = bone->parent != nullptr ? bone->parent : bone;
    spBone_worldToLocal(space, wx, wy, &bone->x, &bone->y);
  }
  return true;
}

// ---- Animation facts ----

float CSkeletonInstance::GetDuration(const char* name) const {
  // Returns seconds, or 0 with a warning when the animation is unknown.
  spAnimation* animation =
      m_skeletonData != nullptr && name != nullptr ? spSkeletonData_findAnimation(m_skeletonData, name) : nullptr;
  if (animation == nullptr) {
    dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
    return 0;
  }
  return animation->duration;
}

int CSkeletonInstance::GetFrames(const char* name) const {
  spAnimation* animation =
      m_skeletonData != nullptr && name != nullptr ? spSkeletonData_findAnimation(m_skeletonData, name) : nullptr;
  if (animation == nullptr) {
    dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
    return 0;
  }
  // Rounds to nearest; e.g. 1.01 s at 30 gives int(30.3 + 0.5) = 30.
  return static_cast<int>(SkeletonRateB() * animation->duration + 0.5f);
}

// Scans only the first event timeline and returns, in timeline order, the frame (time ×
// SkeletonRateC) of each key whose event name matches. The caller owns the array and frees it with
// delete[]. On every failure, including no match, count is 0 and the result is null.
float* CSkeletonInstance::GetAnimationEventFrames(const char* name, const char* event, int& count) const {
  count = 0;
  spAnimation* animation =
      m_skeletonData != nullptr && name != nullptr ? spSkeletonData_findAnimation(m_skeletonData, name) : nullptr;
  if (animation == nullptr) {
    dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
    return nullptr;
  }
  if (animation->timelines == nullptr) {
    dbg_csol->Output("WARNING: Animation \"%s\" has no timelines\n", name);
    return nullptr;
  }
  const spEventTimeline* timeline = nullptr;
  for (int i = 0; i < animation->timelines->size && timeline == nullptr; ++i)
    if (animation->timelines->items[i]->type == SP_TIMELINE_EVENT)
      timeline = reinterpret_cast<const spEventTimeline*>(animation->timelines->items[i]);
  if (timeline == nullptr) {
    dbg_csol->Output("WARNING: Could not find any events in animation \"%s\"\n", name);
    return nullptr;
  }
  const float rate = SkeletonRateC();
  const int keys = timeline->super.frameCount;
  // At least one element is allocated, so an empty timeline still yields an array that the
  // no-match path deletes.
  float* frames = new float[keys > 0 ? keys : 1];
  for (int i = 0; i < keys; ++i) {
    const spEvent* e = timeline->events[i];
    if (event != nullptr && e->data != nullptr && e->data->name != nullptr && std::strcmp(e->data->name, event) == 0)
      frames[count++] = e->time * rate;
  }
  if (count == 0) {
    delete[] frames;
    dbg_csol->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", OrEmpty(event), name);
    return nullptr;
  }
  return frames;
}
