// The room drawing's view of instances: the instance draw rule, the draw-event walkers' tests and
// walk, and the target of a legacy view; see RoomWorld.h.
#include "room/RoomWorld.h"

#include <cmath>

#include "run/Event.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"

namespace {

constexpr uint32_t kLiveVisibleMask = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE;

// Whether the instance's object has the draw event, own or inherited. The per-event object lists
// (which count inherited events) answer first: an event no object has, the usual case for most
// draw events, costs no lookup per instance.
bool HasEvent(const CInstance* instance, int type, int number) {
  if (type == ev_draw && number >= 0 && number <= ev_draw_post && obj_numb_event[type][number] == 0) return false;
  return instance->i_pObject != nullptr && instance->i_pObject->GetEventRecursive(type, number) != nullptr;
}

// The sprite of an instance at its own position, scale, angle, blend and alpha; the frame is the
// image index truncated (wrapped into the frame count by the sprite).
void DrawSprite(CInstance* instance) {
  CSprite* sprite = Sprite_Data(instance->i_spriteindex);
  if (sprite == nullptr) return;
  if (sprite->m_spriteType == 2) {
    // A skeleton is the instance's own, posed at its whole image index.
    if ((instance->i_flags & INSTANCE_FLAG_UNTRANSFORMED) != 0)
      sprite->DrawSimple(instance);
    else
      sprite->Draw(instance);
    return;
  }
  const float frame = std::trunc(instance->i_imageindex);
  if ((instance->i_flags & INSTANCE_FLAG_UNTRANSFORMED) != 0) {
    sprite->DrawSimple(static_cast<int>(frame), instance->i_x, instance->i_y);
  } else {
    sprite->Draw(frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                 instance->i_imageangle, instance->i_imageblend, instance->i_imagealpha);
  }
}

// The first instance of an object's own list when it exists and is not marked for deletion.
CInstance* FirstLive(int objectIndex, SInstanceListNode** node) {
  CObjectKQ* object = Object_Data(objectIndex);
  *node = object != nullptr ? object->m_Instances.m_pFirst : nullptr;
  CInstance* instance = *node != nullptr ? (*node)->m_pInstance : nullptr;
  return instance != nullptr && !instance->IsMarked() ? instance : nullptr;
}

}  // namespace

uint64_t g_RoomDrawGeneration = 0;

void RoomWorld_DrawInstance(CInstance* instance) {
  if (HasEvent(instance, ev_draw, ev_draw_normal)) {
    // Animation events of skeletons posed during the event go to this instance.
    CInstance* previous = CSkeletonSprite::ms_drawInstance;
    CSkeletonSprite::ms_drawInstance = instance;
    Perform_Event(instance, instance, ev_draw, ev_draw_normal);
    CSkeletonSprite::ms_drawInstance = previous;
    return;
  }
  DrawSprite(instance);
}

bool RoomWorld_DrawLayerInstance(CInstance* instance) {
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_FLAG_DEACTIVATED) != 0) return true;
  if ((flags & (kLiveVisibleMask | INSTANCE_FLAG_FROM_SEQUENCE)) == INSTANCE_FLAG_VISIBLE && instance->i_pObject != nullptr)
    RoomWorld_DrawInstance(instance);
  return false;
}

int RoomWorld_LayerInstanceAction(CInstance* instance) {
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_FLAG_DEACTIVATED) != 0) return eRoomEvent_Deactivated;
  if ((flags & (kLiveVisibleMask | INSTANCE_FLAG_FROM_SEQUENCE)) != INSTANCE_FLAG_VISIBLE || instance->i_pObject == nullptr)
    return eRoomEvent_Skip;
  return HasEvent(instance, ev_draw, ev_draw_normal) || Sprite_Data(instance->i_spriteindex) != nullptr ? eRoomEvent_Perform
                                                                                      : eRoomEvent_Skip;
}

int RoomWorld_EventAction(CInstance* instance, int type, int number) {
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_FLAG_DEACTIVATED) != 0) return eRoomEvent_Deactivated;
  if ((flags & kLiveVisibleMask) == INSTANCE_FLAG_VISIBLE && HasEvent(instance, type, number))
    return eRoomEvent_Perform;
  return eRoomEvent_Skip;
}

int RoomWorld_EventWalk(int type, int number, CInstance** single) {
  if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0 || number >= EVENT_SUBTYPE_COUNT) return eRoomWalk_None;
  const int count = obj_numb_event[type][number];
  const int32_t* objects = obj_has_event[type][number].m_pObjects;
  if (count <= 0 || objects == nullptr) return eRoomWalk_None;
  SInstanceListNode* node = nullptr;
  if (count == 1) {
    CInstance* instance = FirstLive(objects[0], &node);
    if (instance == nullptr) return eRoomWalk_None;
    if (node->m_pNext != nullptr && node->m_pNext->m_pInstance != nullptr) return eRoomWalk_Full;
    *single = instance;
    return eRoomWalk_Single;
  }
  for (int i = 0; i < count; ++i)
    if (FirstLive(objects[i], &node) != nullptr) return eRoomWalk_Full;
  return eRoomWalk_None;
}

namespace {

// Where a followed instance stands, its bounding box brought up to date first; false for none.
bool FollowedPosition(CInstance* found, float* x, float* y) {
  if (found == nullptr) return false;
  if ((found->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) found->Compute_BoundingBox(true);
  *x = found->i_x;
  *y = found->i_y;
  return true;
}

bool CameraFollowable(const CInstance* inst) {
  return inst != nullptr && (inst->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

}  // namespace

bool RoomWorld_FollowTarget(int target, float* x, float* y) {
  CInstance* found = nullptr;
  if (target > 99999) {
    found = CInstance::ms_ID2Instance.Find(target);
    if (found != nullptr && !found->IsActive()) found = nullptr;
  } else if (CObjectKQ* object = Object_Data(target)) {
    for (SInstanceListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext) {
      if (n->m_pInstance == nullptr) break;
      if (n->m_pInstance->IsActive()) {
        found = n->m_pInstance;
        break;
      }
    }
  }
  return FollowedPosition(found, x, y);
}

bool RoomWorld_CameraTarget(int target, float* x, float* y) {
  CInstance* found = nullptr;
  if (target > 99999) {
    found = CInstance::ms_ID2Instance.Find(target);
    if (!CameraFollowable(found)) found = nullptr;
  } else if (CObjectKQ* object = Object_Data(target)) {
    for (SInstanceListNode* n = object->m_Instances.m_pFirst; n != nullptr && found == nullptr; n = n->m_pNext)
      if (CameraFollowable(n->m_pInstance)) found = n->m_pInstance;
  }
  return FollowedPosition(found, x, y);
}
