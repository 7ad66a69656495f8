// The phy_* instance variables: an instance's physics body read and steered in room units
// (pixels, degrees, steps) while the body works in metres, radians and seconds. Getters give
// undefined without a body (or, for positions and speeds, without the room's world); setters
// report and refuse. Main thread only.
#pragma once

#include "core/ValueFwd.h"

class CInstance;

// The rows of the instance-variable table, in their registration order.
struct PhysicsVariableRow {
  const char* name;
  bool (*get)(CInstance* self, int index, RValue* out);
  bool (*set)(CInstance* self, int index, RValue* value);
};
extern const PhysicsVariableRow kPhysicsVariableRows[28];
