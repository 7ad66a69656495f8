// What the layer built-ins need of instances, which live in the run layer above: finding a live
// instance, its layer placement, its object, its depth and its activation. The run layer installs
// the answers at start-up (run/LayerFunctionWorldHooks.cpp); until then every entry answers
// "nothing" (no instance, not on a layer, depth 0) and changes nothing, so callers never test for
// null. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

struct LayerFunctionWorld {
  // The live instance of that id (not marked for deletion); null when none.
  CInstance* (*findInstance)(int id);
  // True when the instance carries the on-layer flag; *layerId receives its layer id either way.
  bool (*onLayer)(CInstance* instance, int32_t* layerId);
  // Clears the on-layer flag and the layer id.
  void (*leaveLayer)(CInstance* instance);
  // True when the instance is of the object or of a descendant of it.
  bool (*isObject)(CInstance* instance, int object);
  // Sets the depth and queues the instance for the step's depth changes.
  void (*changeDepth)(CInstance* instance, float depth);
  bool (*deactivated)(CInstance* instance);
  // Sets or clears the deactivated flag and queues the instance in the step's activation list.
  void (*setDeactivated)(CInstance* instance, bool deactivated);
  // The depth drawing by the calling instance happens at (the current drawing depth for none).
  float (*drawDepth)(CInstance* self);
};

extern LayerFunctionWorld g_LayerFunctionWorld;
