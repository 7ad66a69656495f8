// The game built-in family: motion and placement (Function_GameMotion.cpp), collision and
// instance built-ins (Function_GameInstance.cpp) and the geometry tests
// (Function_GameGeometry.cpp), registered by InitGameFunctions in that order; plus the motion
// commands those built-ins run and the direct entries compiled code calls instead of going
// through the built-in table.
//
// Handlers act on self (motion and placement need it to be an instance and report "current self
// is not an instance" otherwise) and leave the result untouched where they have none. Main thread
// only.
#pragma once

#include "core/RValue.h"

class CInstance;

// Registers the whole family (call at the "Game.." position of InitKQLFunctions).
void InitGameFunctions();
void InitGameMotionFunctions();
void InitGameInstanceFunctions();
void InitGameGeometryFunctions();

// ---- Motion commands -------------------------------------------------------------------------
// x and y become the nearest multiples of the snap sizes (sizes of 0 or less leave their axis).
void Command_Snap(CInstance* self, float hsnap, float vsnap);
// Motion towards (x, y) at the speed.
void Command_MoveTowards(CInstance* self, float x, float y, float speed);
// One-pixel steps in the direction while the next place is free (all instances when all, else
// solid ones), at most rint(maxdist) steps, or 1000 when maxdist <= 0.
void Command_MoveContact(CInstance* self, float direction, float maxdist, bool all);
// One-pixel steps in the direction until the place is free, with the same limit.
void Command_MoveOutside(CInstance* self, float direction, float maxdist, bool all);
void Command_Bounce(CInstance* self, bool advanced, bool all);

// ---- Direct entries for compiled code ----------------------------------------------------------
bool QZKQL_place_free(CInstance* self, float x, float y);
void QZKQL_move_snap(CInstance* self, float h, float v);
void QZKQL_motion_set(CInstance* self, float direction, float speed);
bool QZKQL_instance_exists(CInstance* self, CInstance* other, int target);
int QZKQL_instance_number(CInstance* self, CInstance* other, int target);
// The new instance's id, or -1.
int QZKQL_instance_create(float x, float y, int object);
void QZKQL_instance_destroy(CInstance* self, CInstance* other, int argc, RValue* args);
void QZKQL_instance_change(CInstance* self, int object, bool runEvents);
bool QZKQL_position_meeting(CInstance* self, CInstance* other, float x, float y, int target);
void QZKQL_instance_activate_object(CInstance* self, CInstance* other, int target);
bool QZKQL_instance_waiting_for_activation(int object);
