// The per-step instance work: advancing every active instance's animation (stage "previous
// positions and sprite animation" of the step, raising Animation End) and moving every instance
// by its speeds, friction, gravity and path (stage "movement", raising Path End).
#include "run/InstanceStep.h"

#include <cmath>

#include "core/Profiler.h"
#include "core/RuntimeMode.h"
#include "core/ValueConversion.h"
#include "core/Timing.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequencePlayback.h"
#include "sequence/SequenceTrack.h"
#include "sequence/SpriteSequence.h"
#include "sequence/Sequence.h"
#include "sprite/Sprite.h"

namespace {
}  // namespace

void SetNewSequencePosition(CInstance* instance, float position, bool userSet) {
  const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
  CSequence* sequence = sprite != nullptr ? sprite->m_pSequence : nullptr;
  if (sequence == nullptr) return;
  const float previous = instance->i_sequencePos;
  instance->i_sequencePos = std::isfinite(position) ? position : 0.0f;
  // The wrap sees the direction of travel; the speed stays apart from the instance's direction.
  const float sign = instance->i_imagespeed < 0.0f ? -1.0f : 1.0f;
  float direction = instance->i_sequenceDir * sign;
  bool finished = false, wrapped = false;
  HandleSequenceWrapping(sequence, instance->i_sequencePos, direction, finished, wrapped);
  instance->i_sequenceDir = direction * sign;
  if (SpriteSequence_FramesTrack(sequence) != nullptr)
    instance->i_imageindex = SpriteFramesTrack_GetValue(sequence->m_pTracks, instance->i_sequencePos);
  if (sequence->m_playbackSpeed != 0.0f && !userSet)
    HandleSpriteMessageEvents(sequence, instance->i_id, g_GameTimer.GetFPS(), sequence->m_playbackSpeed,
                              instance->i_sequenceDir * instance->i_imagespeed, previous, instance->i_sequencePos);
  if (finished && obj_numb_event[ev_other][ev_animation_end] > 0)
    Perform_Event(instance, instance, ev_other, ev_animation_end);
}

float ConvertImageIndexToSequencePos(CInstance* instance, float imageIndex) {
  const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
  if (sprite == nullptr) return imageIndex;
  return ConvertImageIndexToSequencePos(sprite->m_pSequence, imageIndex, instance->GetImageNumber());
}

void Instance_Animate(CInstance* instance) {
  CSprite* sprite = g_isVesk ? Sprite_Data(instance->i_spriteindex) : nullptr;
  if (sprite != nullptr) {
    // Sprites whose frames come from a sequence advance a sequence position instead.
    if (CSequence* sequence = sprite->m_pSequence) {
      if (SpriteSequence_FramesTrack(sequence) != nullptr) {
        const float shown = SpriteFramesTrack_GetValue(sequence->m_pTracks, instance->i_sequencePos);
        if (std::fabs(shown - instance->i_imageindex) > g_KQLMathEpsilon)
          SetNewSequencePosition(instance, ConvertImageIndexToSequencePos(instance, instance->i_imageindex), true);
      }
      float step = sequence->m_playbackSpeed;
      if (sequence->m_playbackSpeedType == 0) step = static_cast<float>(step / g_GameTimer.GetFPS());
      SetNewSequencePosition(instance, instance->i_sequencePos + instance->i_sequenceDir * instance->i_imagespeed * step,
                             false);
      return;
    }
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
  const bool anyAnimationEnd = obj_numb_event[ev_other][ev_animation_end] > 0;
  if (instance->i_imageindex >= count) {
    instance->i_imageindex -= count;
    if (anyAnimationEnd) Perform_Event(instance, instance, ev_other, ev_animation_end);
  } else if (instance->i_imageindex < 0.0f) {
    instance->i_imageindex += count;
    if (anyAnimationEnd) Perform_Event(instance, instance, ev_other, ev_animation_end);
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
    if (inst->Adapt_Path() && inst->i_createCounter <= stamp) Perform_Event(inst, inst, ev_other, ev_end_of_path);
    inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
  });
  return false;
}
