// Motion planning; see MotionPlanning.h.
#include "motion/MotionPlanning.h"

#include <cmath>

#include "core/InstanceScope.h"
#include "run/CollisionQuery.h"
#include "run/Instance.h"

namespace {

// Whether self may stand at (x, y) for a planner with this target and all flag.
bool PlaceIsFree(CInstance* self, float x, float y, int target, bool all) {
  // With target Scope_All, the all flag chooses between Command_IsEmpty and Command_IsFree. Any
  // other target only requires that self does not meet that object or instance at (x, y).
  if (target == Scope_All) return all ? Command_IsEmpty(self, x, y, Scope_All) : Command_IsFree(self, x, y);
  return !Command_IsMeeting(self, target, x, y);
}

}  // namespace

bool Motion_Linear_Step(CInstance* self, float x, float y, float stepSize, int target, bool all) {
  // Standing on the goal counts as reached, with no collision test and no change of direction.
  if (self->i_x == x && self->i_y == y) return true;
  const float dx = x - self->i_x, dy = y - self->i_y;
  const float dist = std::sqrt(dx * dx + dy * dy);
  const bool reached = dist <= stepSize;
  float nx = x, ny = y;
  // Farther than one step: move stepSize along the unit direction. From (0,0) to (30,40) with step
  // 5, dist is 50 and the new place is (3,4).
  if (!reached) {
    nx = self->i_x + dx * stepSize / dist;
    ny = self->i_y + dy * stepSize / dist;
  }
  // When blocked, returns false without moving or turning.
  if (!PlaceIsFree(self, nx, ny, target, all)) return false;
  // dy is negated so that a move toward smaller y gives a positive angle: from (0,0) to (0,-10)
  // the direction is 90.
  const double a = std::atan2(-static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.1415927;
  self->SetDirection(static_cast<float>(a));
  self->SetPosition(nx, ny);
  return reached;
}

bool Motion_Potential_Step(CInstance*, float, float, float, int, bool) { return false; }

bool Motion_Linear_Path(CInstance*, CPath*, float, float, float, int, bool) { return false; }

bool Motion_Potential_Path(CInstance*, CPath*, float, float, float, float, int, bool) { return false; }

void Motion_Potential_Settings(float, float, float, bool) {}

int Motion_Grid_Create(int, int, int, int, int, int) { return -1; }
void Motion_Grid_Destroy(int) {}
void Motion_Grid_ClearAll(int) {}
void Motion_Grid_ClearCell(int, int, int) {}
void Motion_Grid_ClearRectangle(int, int, int, int, int) {}
void Motion_Grid_AddCell(int, int, int) {}
int Motion_Grid_GetCell(int, int, int) { return 0; }
void Motion_Grid_AddRectangle(int, int, int, int, int) {}
void Motion_Grid_AddInstance(int, CInstance*, bool) {}
bool Motion_Grid_Path(int, CPath*, int, int, int, int, bool) { return false; }
void Motion_Grid_Draw(int) {}
void Motion_Grid_to_dsGrid(int, int) {}
int CountMpGridEntries(int& tableSize) {
  tableSize = 0;
  return 0;
}
