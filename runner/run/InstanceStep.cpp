// The per-step instance work: advancing every active instance's animation (stage "previous
// positions and sprite animation" of the step, raising Animation End) and moving every instance
// by its speeds, friction, gravity and path (stage "movement", raising Path End).
#include "run/InstanceStep.h"

#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "motion/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"

namespace {
constexpr int kOtherAnimationEnd = 7;
}  // namespace

void Instance_Animate(CInstance* instance) {
  CSprite* sprite = g_isVesk ? Sprite_Data(instance->i_spriteindex) : nullptr;
  if (sprite != nullptr) {
    // Sprites whose frames come from a sequence advance a sequence position instead; no sprite
    // carries one until the sequences unit exists.
    if (sprite->m_playbackSpeedType == 1) {
      instance->i_imageindex += instance->i_imagespeed * sprite->m_playbackSpeed;
    } else {
      double fps = g_GameTimer.GetFPS();
      if (fps != 0.0)
        instance->i_imageindex += static_cast<float>(sprite->m_playbackSpeed / fps * instance->i_imagespeed);
    }
  } else {
    instance->i_imageindex += instance->i_imagespeed;
  }
  float count = static_cast<float>(instance->GetImageNumber());
  // An instance without a sprite (count 0) wraps every step: when no object has the event (the
  // per-event object lists count inherited ones), raising it would only look it up and find nothing.
  const bool anyAnimationEnd = obj_numb_event[ev_other][kOtherAnimationEnd] > 0;
  if (instance->i_imageindex >= count) {
    instance->i_imageindex -= count;
    if (anyAnimationEnd) Perform_Event(instance, instance, ev_other, kOtherAnimationEnd);
  } else if (instance->i_imageindex < 0.0f) {
    instance->i_imageindex += count;
    if (anyAnimationEnd) Perform_Event(instance, instance, ev_other, kOtherAnimationEnd);
  }
}

bool HandleInstanceMovement(bool anyPath) {
  ProfileScope profile(TYPE_ENGINE, ePRF_HandleInstanceMovement);
  if (Run_Room == nullptr) return false;
  // A room with a physics world moves its bodies instead, at the game's frame rate (newer data
  // files) or the room's speed; its contacts raise the collision events.
  if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
    const int speed = g_isVesk ? static_cast<int>(g_GameTimer.GetFPS()) : Run_Room->m_speed;
    world->Update(speed, anyPath);
    return true;
  }
  const int64_t stamp = Event_TakeDispatchStamp();
  ForEachInstance(Run_Room->m_Active, [stamp](CInstance* inst) {
    inst->Adapt_Speed();
    // Instances made during this stage do not get the event before their first full step.
    if (inst->Adapt_Path() && inst->i_createCounter <= stamp) Perform_Event(inst, inst, ev_other, 8);
    inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
  });
  return false;
}
