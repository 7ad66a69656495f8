// The world's answers to the room drawing: the instance draw rule, the draw-event walkers' tests
// and dispatch, the legacy walk's instance state and the target of a legacy view; see
// RoomWorldHooks.h and room/RoomWorld.h.
#include "run/RoomWorldHooks.h"

#include <cmath>

#include "room/RoomWorld.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/Object.h"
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
  const float frame = std::trunc(instance->i_imageindex);
  if ((instance->i_flags & INSTANCE_FLAG_UNTRANSFORMED) != 0) {
    sprite->DrawSimple(static_cast<int>(frame), instance->i_x, instance->i_y);
  } else {
    sprite->Draw(frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                 instance->i_imageangle, instance->i_imageblend, instance->i_imagealpha);
  }
}

void DrawInstance(CInstance* instance) {
  if (HasEvent(instance, ev_draw, ev_draw_normal)) {
    Perform_Event(instance, instance, ev_draw, ev_draw_normal);
    return;
  }
  DrawSprite(instance);
}

bool DrawLayerInstance(CInstance* instance) {
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_FLAG_DEACTIVATED) != 0) return true;
  if ((flags & (kLiveVisibleMask | INSTANCE_FLAG_FROM_SEQUENCE)) == INSTANCE_FLAG_VISIBLE && instance->i_pObject != nullptr)
    DrawInstance(instance);
  return false;
}

int LayerInstanceAction(CInstance* instance) {
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_FLAG_DEACTIVATED) != 0) return eRoomEvent_Deactivated;
  if ((flags & (kLiveVisibleMask | INSTANCE_FLAG_FROM_SEQUENCE)) != INSTANCE_FLAG_VISIBLE || instance->i_pObject == nullptr)
    return eRoomEvent_Skip;
  return HasEvent(instance, ev_draw, ev_draw_normal) || Sprite_Data(instance->i_spriteindex) != nullptr ? eRoomEvent_Perform
                                                                                      : eRoomEvent_Skip;
}

int EventAction(CInstance* instance, int type, int number) {
  const uint32_t flags = instance->i_flags;
  if ((flags & INSTANCE_FLAG_DEACTIVATED) != 0) return eRoomEvent_Deactivated;
  if ((flags & kLiveVisibleMask) == INSTANCE_FLAG_VISIBLE && HasEvent(instance, type, number))
    return eRoomEvent_Perform;
  return eRoomEvent_Skip;
}

void PerformEvent(CInstance* instance, int type, int number) { Perform_Event(instance, instance, type, number); }

// The first instance of an object's own list when it exists and is not marked for deletion.
CInstance* FirstLive(int objectIndex, SInstanceListNode** node) {
  CObjectKQ* object = Object_Data(objectIndex);
  *node = object != nullptr ? object->m_Instances.m_pFirst : nullptr;
  CInstance* instance = *node != nullptr ? (*node)->m_pInstance : nullptr;
  return instance != nullptr && !instance->IsMarked() ? instance : nullptr;
}

int EventWalk(int type, int number, CInstance** single) {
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

void State(CInstance* instance, RoomInstanceState* out) {
  *out = {instance->i_pPrev, instance->i_depth, instance->i_flags, instance->i_layer};
}

bool FollowTarget(int target, float* x, float* y) {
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
  if (found == nullptr) return false;
  if ((found->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) found->Compute_BoundingBox(true);
  *x = found->i_x;
  *y = found->i_y;
  return true;
}

void SetScriptLayer(CInstance* instance, int layerId) {
  if (instance == nullptr) return;
  if (layerId >= 0) instance->i_flags |= INSTANCE_FLAG_ON_LAYER;
  else instance->i_flags &= ~INSTANCE_FLAG_ON_LAYER;
  instance->i_layer = layerId;
}

}  // namespace

void RoomWorld_Install() {
  g_RoomWorld = {DrawInstance, DrawLayerInstance, LayerInstanceAction, EventAction,   PerformEvent,
                 EventWalk,    State,             FollowTarget,        SetScriptLayer};
}
