// What skeletal sprites and instances ask of the world above them (run and room): the instance's
// skeletal state, its sprite, its animation events and the event_data map handle they fill, and
// the running room's speed. run fills the set at start-up; until then an instance has no
// skeletal state, events go nowhere and no room runs. Main thread only.
#pragma once

class CInstance;
class CSkeletonInstance;

struct SkeletonWorldHooks {
  // The instance's skeletal state, made on first request for a skeletal sprite; null otherwise.
  CSkeletonInstance* (*skeletonOf)(CInstance* instance);
  // The instance's sprite_index.
  int (*spriteIndex)(CInstance* instance);
  // Sets the instance's image_index.
  void (*setImageIndex)(CInstance* instance, float index);
  // The live instance with that id, or null.
  CInstance* (*findInstance)(int id);
  // Runs the instance's Other event of the given number, with the instance as self and other.
  void (*performOther)(CInstance* instance, int subtype);
  // event_data's map handle (-1 for none), read and written around an animation event.
  int (*eventData)();
  void (*setEventData)(int handle);
  // The running room's speed; 0 or less when no room runs.
  int (*roomSpeed)();
};

extern SkeletonWorldHooks g_SkeletonWorld;
