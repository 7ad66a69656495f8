// The step's collision stage: collision events (type 4, subtype the other instance's object)
// between overlapping instances whose objects answer each other, and the move back of solid
// pairs.
//
// Only instances on the collision index's test list are searched (participants that moved or
// changed, those that collided last step, and those with animated precise masks), so still
// instances cost nothing. Each pair is examined once per stage: a found instance that was itself
// tested earlier in the stage is skipped. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// A candidate pair: the tested instance and the instance its search found.
struct SCollision {
  CInstance* tested;
  CInstance* found;
};

// The pairs of the current stage, in order of discovery; storage is kept between stages.
struct SCollisionPairs {
  SCollision* elements = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  // Appends; when full the array grows to twice max(capacity, 32).
  void push_back(SCollision pair);
};
extern SCollisionPairs g_collisionPairs;
// Incremented once per stage; a tested instance records it in i_collisionPass.
extern int32_t g_collisionPassNumber;
// Statistics of the last search phase (zeroed after it): tree callbacks and pairs that collided.
extern int32_t g_callbacks;
extern int32_t g_collisions;

// The collision stage.
void HandleCollision();
// The tree-search visitor; context is the tested instance. Always true.
bool collisionResult(CInstance* found, void* context);
// Resolves one pair: the exact test, the solid move back, both events.
void processCollision(SCollision* pair);
