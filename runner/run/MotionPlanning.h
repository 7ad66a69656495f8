// Straight-line and potential-field motion planning: one step of an instance toward a goal while
// keeping it out of collisions, and planning forms that run the steps in simulation, record every
// position into a path and put the instance back where it was (place and heading).
//
// Obstacles: obj -3 (all) with checkall set blocks on any instance, with checkall clear only on
// solid ones; any other obj (an object index or an instance id) blocks on its instances and the
// flag is ignored. Angles are degrees counter-clockwise with y pointing down. The potential
// settings are process-wide, kept for the whole run and shared by every instance. self must be
// an instance (the built-ins check). The planning reads and moves instances and asks the
// collision queries directly, as part of the world; the motion grids (motion/MotionGrid.h) are
// filled from instances here. Main thread only.
#pragma once

class CInstance;
class CPath;

namespace Motion_Potential {
// The largest turn of one step (degrees), the angle between headings tried around the goal
// heading, how many step lengths ahead a heading must be free, and whether a fully blocked
// instance turns on the spot. Initially 30, 10, 3 and true.
extern float Pot_Maxrot;
extern float Pot_Step;
extern float Pot_Ahead;
extern bool Pot_OnSpot;
}  // namespace Motion_Potential

// Whether self may stand at (x, y) for these obstacles.
bool TestFree(CInstance* self, float x, float y, int obj, bool checkall);
// The heading from (x1, y1) to (x2, y2) in [0, 360).
float ComputeDir(float x1, float y1, float x2, float y2);
// The unsigned difference of two headings, in [0, 180].
float DiffDir(float a, float b);

// One step of stepsize straight toward (x, y) when that place is free; true when the goal lay
// within one step (also when that place was occupied and self stayed) or self stands on it.
bool Motion_Linear_Step(CInstance* self, float x, float y, float stepsize, int obj, bool checkall);
// Linear steps simulated into path (straight, open, points of speed 100) until the goal is reached
// (true) or a step does not move (false); false at once for a missing path or a step size <= 0.
bool Motion_Linear_Path(CInstance* self, CPath* path, float x, float y, float stepsize, int obj, bool checkall);
// Raises each value below 1 to 1.
void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onspot);
// One potential-field step: headings fanning out from the goal heading are tried until one is
// allowed and free; true when the goal counts as reached.
bool Motion_Potential_Step(CInstance* self, float x, float y, float stepsize, int obj, bool checkall);
// Potential steps simulated into path; gives up (false) when the path grows longer than factor x
// the straight distance or after 101 steps in a row that leave its length unchanged. False at once
// for a step size <= 0, a missing path or a factor below 1.
bool Motion_Potential_Path(CInstance* self, CPath* path, float x, float y, float stepsize, float factor, int obj,
                           bool checkall);
