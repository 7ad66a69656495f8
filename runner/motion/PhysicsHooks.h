// What the physics world needs of instances, objects and rooms, which live above this layer:
// an instance's physics object, object, image angle and deletion mark, its collision events, the
// objects' names, parents and collision pairs, the current room's world and active instances, and
// path following. Run fills the table at start-up (run/PhysicsInstanceHooks.cpp); until then there
// is no room, no world and no instance has a physics object.
// Main thread only.
#pragma once

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

struct PhysicsInstanceHooks {
  // The current room's world, or null without a room or world.
  CPhysicsWorld* (*roomWorld)();
  CPhysicsObject* (*physicsObject)(CInstance* instance);
  void (*setPhysicsObject)(CInstance* instance, CPhysicsObject* object);
  int (*objectIndex)(CInstance* instance);
  // An object's name ("<undefined>" when missing) and parent (-1 for none or a missing object).
  const char* (*objectName)(int object);
  int (*objectParent)(int object);
  float (*imageAngle)(CInstance* instance);
  void (*setImageAngle)(CInstance* instance, float angle);
  // The instance's position; moving it keeps its derived state (bounding box, collision index).
  float (*x)(CInstance* instance);
  float (*y)(CInstance* instance);
  void (*setPosition)(CInstance* instance, float x, float y);
  // Marked for deletion.
  bool (*marked)(CInstance* instance);
  // Runs self's collision event with other's object (inherited from parents), other as other.
  void (*performCollision)(CInstance* self, CInstance* other);
  // Every collision pair (low, high object index) in the pair list's order.
  void (*forEachCollisionPair)(void (*fn)(int low, int high, void* context), void* context);
  // Every instance of the current room's active list (the successor is taken first).
  void (*forEachActive)(void (*fn)(CInstance* instance, void* context), void* context);
  bool (*hasPath)(CInstance* instance);
  // Advances the instance along its path and runs its path-end event at the end.
  void (*advancePath)(CInstance* instance);

  // For the built-ins: whether there is a current room; physics_world_create on it (a new world,
  // or a new scale and update speed; a scale of 0 or less changes nothing); every instance a
  // target names (with-iteration rules, marked and deactivated ones skipped) until fn answers
  // false; an instance's id.
  bool (*roomExists)();
  void (*createWorld)(float scale);
  void (*forEachTarget)(int target, CInstance* self, CInstance* other, bool (*fn)(CInstance* instance, void* context),
                        void* context);
  int (*instanceId)(CInstance* instance);
  // One instance named by a joint argument: -1 self, -2 other, below 100000 the first instance of
  // that object, else the instance of that id; null when none.
  CInstance* (*instanceArg)(int value, CInstance* self, CInstance* other);
};
extern PhysicsInstanceHooks g_PhysicsInstanceHooks;
