// The physics world's view of instances and objects; see motion/PhysicsHooks.h.
#include "run/PhysicsInstanceHooks.h"

#include <cmath>

#include "core/Error.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "motion/PhysicsHooks.h"
#include "motion/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/InstanceWalk.h"
#include "run/Object.h"

namespace {

// Buckets with hash 0 are skipped. Each key holds the larger index high and the smaller one low,
// so the key (7 << 32) | 3 calls fn(3, 7).
void ForEachPair(void (*fn)(int, int, void*), void* context) {
  if (g_col_pairs == nullptr) return;
  for (int32_t i = 0; i < g_col_pairs->m_numBuckets; ++i) {
    const auto& e = g_col_pairs->m_pBuckets[i];
    if (e.hash == 0) continue;
    fn(static_cast<int>(e.k & 0xFFFFFFFFu), static_cast<int>(e.k >> 32), context);
  }
}

void ForEachActive(void (*fn)(CInstance*, void*), void* context) {
  if (Run_Room == nullptr) return;
  // Outside a room there is no active list, so nothing is visited.
  ForEachInstance(Run_Room->m_Active, [fn, context](CInstance* inst) { fn(inst, context); });
}

void AdvancePath(CInstance* inst) {
  // When Adapt_Path returns true, the instance runs its own ev_other event 8, acting as both self
  // and other.
  if (inst->Adapt_Path()) Perform_Event(inst, inst, ev_other, 8);
}

// physics_world_create: the current room gets a world at the game's (or the room's) speed; an
// existing world takes the new scale and speed. A scale of 0 or less is refused either way: it
// would turn every length to 0 and every position into a division by zero.
void CreateWorld(float scale) {
  if (Run_Room == nullptr) {
    QZError("No room is available to create a physics world for");
    return;
  }
  // Speed is the timer's frame rate under g_isVesk, and the room's speed otherwise.
  const int speed = g_isVesk ? static_cast<int>(g_GameTimer.GetFPS()) : Run_Room->m_speed;
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // An existing world is updated in place rather than replaced, so the bodies it holds stay.
  if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
    world->m_pixelToMetre = scale;
    world->m_updateSpeed = speed;
    return;
  }
  Run_Room->SetPhysicsWorld(new CPhysicsWorld(scale, speed));
}

void ForEachTarget(int target, CInstance* self, CInstance* other, bool (*fn)(CInstance*, void*), void* context) {
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    CInstance* inst = *it;
    // The iterator does not skip inactive instances, so this walk does. A false return from fn
    // ends the walk early.
    if (!inst->IsActive()) continue;
    if (!fn(inst, context)) return;
  }
}

// Object_GetInstance: a joint's instance argument.
CInstance* InstanceArg(int value, CInstance* self, CInstance* other) {
  // -1 and -2 name self and other. A value from 0 to 99999 is an object index and yields the first
  // instance in that object's own list, not its descendants' lists; that is null when the list is
  // empty. Any other value is looked up as an instance id.
  if (value == -1) return self;
  if (value == -2) return other;
  if (value >= 0 && value < 100000) {
    const CObjectKQ* o = Object_Exists(value) ? Object_Data(value) : nullptr;
    return o != nullptr && o->m_Instances.m_pFirst != nullptr ? o->m_Instances.m_pFirst->m_pInstance : nullptr;
  }
  return CInstance::ms_ID2Instance.Find(value);
}

}  // namespace

void PhysicsInstanceHooks_Install() {
  // Aggregate initialisation is positional, so these entries must follow the member order of
  // PhysicsInstanceHooks. Installing a second time replaces the whole set.
  g_PhysicsInstanceHooks = PhysicsInstanceHooks{
      [] { return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr; },
      [](CInstance* inst) { return inst->i_pPhysicsObject; },
      [](CInstance* inst, CPhysicsObject* object) { inst->i_pPhysicsObject = object; },
      [](CInstance* inst) { return static_cast<int>(inst->i_objindex); },
      [](int object) { return Object_Name(object); },
      [](int object) {
        const CObjectKQ* o = Object_Exists(object) ? Object_Data(object) : nullptr;
        // The parent index is reported only when it names an existing object; otherwise the result
        // is -1.
        return o != nullptr && Object_Exists(o->m_parentindex) ? static_cast<int>(o->m_parentindex) : -1;
      },
      [](CInstance* inst) { return inst->i_imageangle; },
      [](CInstance* inst, float angle) { inst->SetImageAngle(angle); },
      [](CInstance* inst) { return inst->i_x; },
      [](CInstance* inst) { return inst->i_y; },
      [](CInstance* inst, float x, float y) { inst->SetPosition(x, y); },
      [](CInstance* inst) { return inst->IsMarked(); },
      [](CInstance* self, CInstance* other) { Perform_Event(self, other, ev_collision, other->i_objindex); },
      ForEachPair,
      ForEachActive,
      [](CInstance* inst) { return inst->i_pPathState != nullptr && inst->i_pPathState->path_index >= 0; },
      AdvancePath,
      [] { return Run_Room != nullptr; },
      CreateWorld,
      ForEachTarget,
      [](CInstance* inst) { return static_cast<int>(inst->i_id); },
      InstanceArg,
  };
}
