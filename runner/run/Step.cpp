// The step and its stages; see Step.h.
#include "run/Step.h"

#include "run/SaveGame.h"

#include "audio/Audio.h"
#include "particles/ParticleSystem.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/Profiler.h"
#include "core/Timing.h"
#include "draw/GraphicsPerf.h"
#include "effects/EffectsManager.h"
#include "render/RenderStateManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "run/CollisionEvents.h"
#include "run/Event.h"
#include "run/EventData.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/InstanceStep.h"
#include "run/MainLoop.h"
#include "run/NetworkHooks.h"
#include "run/Object.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "run/StepInput.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"
#include "assets/TimeLine.h"

bool g_ResizePending = false;

namespace {


inline void RemoveMarked() {
  if (Run_Room != nullptr) Run_Room->RemoveMarked();
}

}  // namespace

// ---- Deferred instance work ----------------------------------------------------------------------

void ProcessActivateDeactiveLists() {
  if (g_InstanceActivateDeactive.m_count == 0) return;
  if (Run_Room != nullptr) {
    Run_Room->UpdateActive();
    for (int i = 0; i < g_InstanceActivateDeactive.m_count; ++i)
      CLayerManager::UpdateInstanceActivation(Run_Room, g_InstanceActivateDeactive.m_pItems[i]);
  }
  g_InstanceActivateDeactive.Clear();
  g_ActiveListDirty = true;
  g_DeactiveListDirty = true;
}

void ChangeInstanceTypes() {
  // Relinking may not add entries, but read the count each time all the same.
  for (int i = 0; i < g_InstanceChangeArray.m_count; ++i) {
    CInstance* inst = g_InstanceChangeArray.m_pItems[i];
    inst->RelinkObjectTypes();
  }
  g_InstanceChangeArray.Clear();
}

void ChangeInstanceDepths() {
  if (Run_Room != nullptr) {
    for (int i = 0; i < g_InstanceChangeDepth.m_count; ++i) {
      CInstance* inst = g_InstanceChangeDepth.m_pItems[i];
      // The active list is kept in depth order; deactivated instances are placed when they return.
      if (!inst->IsDeactivated() && (inst->i_flags & INSTANCE_FLAG_IN_DEACTIVE_LIST) == 0) {
        Run_Room->m_Active.Remove(inst);
        Run_Room->m_Active.InsertByDepth(inst);
      }
      CLayerManager::ChangeInstanceDepth(Run_Room, inst);
    }
  }
  g_InstanceChangeDepth.Clear();
}


void UpdateActiveLists() {
  ProfileScope profile(TYPE_ENGINE, ePRF_UpdateActiveLists);
  ProcessActivateDeactiveLists();
  if (g_InstanceChangeArray.m_count > 0) ChangeInstanceTypes();
  if (g_InstanceChangeDepth.m_count > 0) ChangeInstanceDepths();
  ParticleSystem_ApplyDepthChanges();
  Audio_SubTick();
}

void RemoveFromActiveLists(CInstance* instance) {
  g_InstanceChangeArray.Remove(instance);
  g_InstanceChangeDepth.Remove(instance);
  if (g_InstanceActivateDeactive.Remove(instance) && Run_Room != nullptr) {
    g_ActiveListDirty = true;
    g_DeactiveListDirty = true;
  }
}

void Run_ResizeEvent(int /*width*/, int /*height*/) { g_ResizePending = true; }

// ---- Stages ------------------------------------------------------------------------------------------

void HandleStep(int subtype) {
  ProfileScope profile(TYPE_ENGINE, ePRF_HandleStep);
  Perform_Event_List(ev_step, subtype);
}

void HandleJoystick() {}

void HandleAlarm() {
  ProfileScope profile(TYPE_ENGINE, ePRF_HandleAlarm);
  int64_t stamp = Event_TakeDispatchStamp();
  for (int alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
    for (int i = 0; i < obj_numb_event[ev_alarm][alarm]; ++i) {
      CObjectKQ* obj = Object_Data(obj_has_event[ev_alarm][alarm].m_pObjects[i]);
      if (obj == nullptr) continue;
      ForEachListed(obj->m_Instances, [&](CInstance* inst) {
        if (inst->IsActive() && inst->i_createCounter <= stamp && inst->i_timer[alarm] >= 0) {
          if (--inst->i_timer[alarm] == 0) Perform_Event(inst, inst, ev_alarm, alarm);
        }
      });
    }
  }
}

void HandleTimeLine() {
  if (Run_Room == nullptr) return;
  int64_t stamp = Event_TakeDispatchStamp();
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    SPathAndTimelineState* state = inst->i_pPathState;
    CTimeLine* tl = nullptr;
    if (inst->IsActive() && (inst->i_flags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0 && inst->i_createCounter <= stamp &&
        state != nullptr && state->timeline_index >= 0)
      tl = TimeLine_Data(state->timeline_index);
    if (tl == nullptr || tl->GetCount() == 0) {
      inst = next;
      continue;
    }
    const int timeline = state->timeline_index;
    const float p = state->timeline_position;
    const float v = state->timeline_speed;
    const float q = state->timeline_positionprevious;
    if (v == 0.0f) {
      for (int m = tl->FindLarger(q), end = tl->FindLarger(p); m < end; ++m) Perform_Event_TimeLine(inst, inst, timeline, m);
    } else if (v > 0.0f) {
      for (int m = tl->FindLarger(p), end = tl->FindLarger(p + v); m < end; ++m)
        Perform_Event_TimeLine(inst, inst, timeline, m);
    } else {
      for (int m = tl->FindSmaller(p), end = tl->FindSmaller(p + v); m > end; --m)
        Perform_Event_TimeLine(inst, inst, timeline, m);
    }
    // The events may have freed the record (and cannot have freed the instance: releases wait
    // for the collector or the end of the step).
    state = inst->i_pPathState;
    if (state != nullptr) {
      if (state->timeline_position == p) state->timeline_position = p + v;
      state->timeline_positionprevious = p;
    }
    if ((inst->i_flags & INSTANCE_FLAG_TIMELINE_LOOP) != 0) {
      state = inst->PathState();
      float last = tl->GetStep(tl->GetCount() - 1);
      if (v >= 0.0f) {
        if (state->timeline_position > last) state->timeline_position = 0.0f;
      } else if (state->timeline_position < 0.0f) {
        state->timeline_position = last;
      }
    }
    inst = next;
  }
}

// ---- The step ------------------------------------------------------------------------------------------

namespace {

// What the stages of one step share: found while the step begins, read by later stages.
struct StepState {
  bool anyTimeline = false;  // some instance's time line runs
  bool anyPath = false;      // some instance follows a path
  bool physicsRan = false;   // the physics world moved the instances (no collision events then)
};

using Stage = void (*)(StepState&);

// The playing sequences' step methods run before the objects' events of the same step.
void BeginStepEvents(StepState&) {
  g_SequenceManager.PerformInstanceEvents(Run_Room, ev_step, 1);
  HandleStep(1);
}
void PollNetwork(StepState&) { g_NetworkRunHooks.poll(); }
void TimeLines(StepState& s) {
  if (s.anyTimeline) HandleTimeLine();
}
void Alarms(StepState&) { HandleAlarm(); }
void Keyboard(StepState&) { HandleKeyboard(); }
void Joystick(StepState&) { HandleJoystick(); }
void Mouse(StepState&) { HandleMouse(); }
void StepEvents(StepState&) {
  g_EffectsManager.StepEffectsForRoom(Run_Room);
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  g_SequenceManager.PerformInstanceEvents(Run_Room, ev_step, 0);
  HandleStep(0);
}
// The messages of sprites' own sequences that the animation passed in this step, then the
// movement: one stage, so that an instance whose message asks for a room change still moves in
// this step before the change ends it.
void SpriteMessagesAndMovement(StepState& s) {
  ProcessSpriteMessageEvents();
  ResetSpriteMessageEvents();
  s.physicsRan = HandleInstanceMovement(s.anyPath);
}
void OtherEvents(StepState&) { HandleOther(); }
void AsyncEvents(StepState&) { HandleAsyncEvents(); }
void Collisions(StepState& s) {
  if (!s.physicsRan) HandleCollision();
}
void EndStepEvents(StepState&) {
  g_SequenceManager.PerformInstanceEvents(Run_Room, ev_step, 2);
  HandleStep(2);
}
void Particles(StepState&) { ParticleSystem_UpdateAll(); }

// The stages of a step, in order.
constexpr Stage kStages[] = {
    BeginStepEvents,
    PollNetwork,
    TimeLines,
    Alarms,
    Keyboard,
    Joystick,
    Mouse,
    StepEvents,
    SpriteMessagesAndMovement,
    OtherEvents,
    AsyncEvents,
    Collisions,
    EndStepEvents,
    Particles,
};

// Closes a stage: the active lists take in the instances it created, destroyed, activated or
// deactivated; true when it asked for a room change, which ends the step there.
inline bool CloseStageAndTestRoomChange() {
  UpdateActiveLists();
  return New_Room != ROOM_NONE;
}

// Colours of the step's blocks in the performance overlay's frame bars.
constexpr uint32_t kCollectorColour = 0xFF00FF00u;
constexpr uint32_t kInputColour = 0xFFFF8000u;
constexpr uint32_t kUpdateColour = 0xFF0000FFu;
constexpr uint32_t kDrawColour = 0xFFFF0000u;
constexpr uint32_t kScrollColour = 0xFFFFFF00u;

// Closes the overlay block open since its construction; the step's early returns close it too.
struct PerfBlock {
  PerfBlock(uint32_t colour, const char* label) { GraphicsPerf::Push(colour, label); }
  ~PerfBlock() { GraphicsPerf::Pop(); }
  PerfBlock(const PerfBlock&) = delete;
  PerfBlock& operator=(const PerfBlock&) = delete;
};

// Steps 4 to 20: the resize event, the animation, the layers and the stages up to the particles;
// false when a stage asked for a room change, which ends the step.
bool UpdateStages() {
  PerfBlock block(kUpdateColour, "Update");
  if (g_ResizePending) {
    g_ResizePending = false;
    RemoveMarked();
    Perform_Event_All(ev_draw, ev_draw_resize);
    UpdateActiveLists();
    RemoveMarked();
  }

  StepState shared;
  if (Run_Room != nullptr) {
    ForEachInstance(Run_Room->m_Active, [&shared](CInstance* inst) {
      inst->i_xprevious = inst->i_x;
      inst->i_yprevious = inst->i_y;
      SPathAndTimelineState* state = inst->i_pPathState;
      if (state != nullptr) {
        state->path_positionprevious = state->path_position;
        if (state->path_index >= 0) shared.anyPath = true;
      }
      Instance_Animate(inst);
      if ((inst->i_flags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0) shared.anyTimeline = true;
    });
    Run_Room->UpdateLayers();
  }

  g_NetworkRunHooks.beginStep();
  for (Stage stage : kStages) {
    stage(shared);
    if (CloseStageAndTestRoomChange()) return false;
  }
  return true;
}

}  // namespace

void DoAStep() {
  int64_t now = Timing_Time();
  g_KQL_DeltaTime = now - g_KQL_LastTime;
  g_KQL_LastTime = now;

  {
    PerfBlock block(kCollectorColour, "Garbage Collector");
    // Whatever touched the device since the last frame (a reset, a surface) is put back to the
    // states the manager holds.
    g_States.Force();
    Check_LoadGameState();
  }
  {
    PerfBlock block(kInputColour, "IO&Zuva");
    g_ShellRunHooks.startStepInput();
    g_ShellRunHooks.updatePlatform();
  }
  if (!UpdateStages()) return;
  {
    PerfBlock block(kDrawColour, "Draw");
    RemoveMarked();
    if (Draw_Automatic && Run_Room != nullptr) {
      Draw_Room();
      UpdateActiveLists();
    }
  }
  {
    PerfBlock block(kScrollColour, "Scroll");
    if (Run_Room != nullptr) Run_Room->ScrollBackground();
    UpdateActiveLists();
    ++Cursor_Subimage;
  }
  PerfBlock block(kCollectorColour, "Garbage Collector");
  DoGenerationalGC(-1);
}
