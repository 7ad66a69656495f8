// What skeletal sprites and instances ask of the world above them (run and room): the instance's
// skeletal state, its sprite, its animation events and the running room's speed. run fills the
// set at start-up; until then an instance has no skeletal state, events go nowhere and no room
// runs. Instances by id come through core's instance source (core/InstanceSource.h) and an
// animation event's map goes to event_data (data/EventDataMap.h). Main thread only.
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
  // Runs the instance's Other event of the given number, with the instance as self and other.
  void (*performOther)(CInstance* instance, int subtype);
  // The running room's speed; 0 or less when no room runs.
  int (*roomSpeed)();
};

extern SkeletonWorldHooks g_SkeletonWorld;
