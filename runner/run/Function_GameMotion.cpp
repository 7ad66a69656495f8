// The motion and placement built-ins: random placement, free/empty/meeting tests, snapping,
// moving towards a point, into contact, out of collision, bouncing, wrapping, setting motion,
// distances, paths, and the motion-planning wrappers (mp_*). Each acts on self.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/InstanceScope.h"
#include "core/Random.h"
#include "core/ValueConversion.h"
#include "motion/MotionGrid.h"
#include "motion/Path.h"
#include "room/Room.h"
#include "run/CollisionQuery.h"
#include "run/Function_Game.h"
#include "run/Instance.h"
#include "run/MotionPlanning.h"
#include "run/Object.h"

namespace {

// Converts degrees to radians in float: 90 becomes about 1.5708.
constexpr float kDegToRadF = 3.1415927f / 180.0f;

// When self is not an instance, an error is reported and false is returned, so handlers return
// without touching result.
bool RequireSelf(CInstance* self) {
  if (Collision_SelfIsInstance(self)) return true;
  QZError("current self is not an instance");
  return false;
}

// Motion tests return real 1 or 0 through this rather than Result_Bool.
void Bool01(RValue& result, bool b) { Result_Real(result, b ? 1.0 : 0.0); }

// The bounding box is recomputed only when the dirty flag is set, so reading i_bbox right after
// this gives the current box.
void UpdateBox(CInstance* self) {
  if ((self->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) self->Compute_BoundingBox(true);
}

// The number of one-pixel steps of a contact or outside move.
int StepLimit(float maxdist) { return maxdist > 0.0f ? static_cast<int>(std::nearbyintf(maxdist)) : 1000; }

// A place target as place_meeting reads it: self and other become their ids.
int ResolveSelfOther(int target, CInstance* self, CInstance* other) {
  // Self and other resolve to ids only when the pointer is non-null; any other target passes
  // through unchanged.
  if (target == Scope_Self && self != nullptr) return self->i_id;
  if (target == Scope_Other && other != nullptr) return other->i_id;
  return target;
}

// ---- Handlers ------------------------------------------------------------------------------------

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Both snaps are read before the room and self checks; a failed check leaves self where it is.
  const float hsnap = QZGetFloat(args, 0);
  const float vsnap = QZGetFloat(args, 1);
  if (Run_Room == nullptr || !RequireSelf(self)) return;
  const float width = static_cast<float>(Run_Room->m_width), height = static_cast<float>(Run_Room->m_height);
  // Without a sprite or mask, the candidate range is the whole room.
  float xmin = 0, xmax = width, ymin = 0, ymax = height;
  // With a sprite or mask, the range is narrowed so the bounding box stays inside the room. For x
  // 100, bbox left 92 and right 108 in a 640-wide room: xmin is 8 and xmax is 632.
  if (Sprite_Exists(self->i_spriteindex) || Sprite_Exists(self->i_maskindex)) {
    UpdateBox(self);
    xmin = std::nearbyintf(self->i_x - self->i_bbox.left);
    xmax = std::nearbyintf(width + self->i_x - self->i_bbox.right);
    ymin = std::nearbyintf(self->i_y - self->i_bbox.top);
    ymax = std::nearbyintf(height + self->i_y - self->i_bbox.bottom);
  }
  // A range of 0 (the box exactly as wide or high as the room) draws 0, the range start.
  const int xrange = std::abs(TruncateToInt32(xmax - xmin));
  const int yrange = std::abs(TruncateToInt32(ymax - ymin));
  // At most 100 candidates are drawn; if none is free, self does not move.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const float dx = static_cast<float>(QZRandom(xrange));
    const float dy = static_cast<float>(QZRandom(yrange));
    float x, y;
    // Here x is floored to a multiple of hsnap (xmin+dx 70 with hsnap 32 gives 64), and y is
    // snapped for any positive vsnap.
    if (hsnap >= 1.0f) {
      x = hsnap * std::floor((xmin + dx) / hsnap);
      y = ymin + dy;
      if (vsnap > 0.0f) y = vsnap * std::floor(y / vsnap);
    } else if (vsnap < 1.0f) {
      x = xmin + dx;
      y = ymin + dy;
    } else {
      x = xmin + dx;
      y = vsnap * std::floor((ymin + dy) / vsnap);
    }
    // The position is set only after Command_IsFree accepts the candidate.
    if (Command_IsFree(self, x, y)) {
      self->SetPosition(x, y);
      return;
    }
  }
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Freedom is judged by Command_IsFree at (x, y) for self.
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  Bool01(result, Command_IsFree(self, x, y));
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Registered with two arguments; any argc other than 3 uses -3 as the target.
  const int target = argc == 3 ? QZGetInt32(args, 2) : -3;
  Bool01(result, Command_IsEmpty(self, x, y, target));
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  int target = QZGetInt32(args, 2);
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Resolved in the same way as QZKQL_position_meeting.
  target = ResolveSelfOther(target, self, other);
  // Noone, given directly or left unresolved, answers 0 without calling Command_IsMeeting.
  if (target == Scope_Noone) {
    Result_Real(result, 0.0);
    return;
  }
  Bool01(result, Command_IsMeeting(self, target, x, y));
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Tested in double, against self's current position rather than a given point.
  const double hsnap = QZGetReal(args, 0), vsnap = QZGetReal(args, 1);
  if (!RequireSelf(self)) return;
  const double x = self->i_x, y = self->i_y;
  bool snapped = true;
  // An axis counts as snapped when it lies within 0.001 of the nearest multiple; a non-positive
  // snap skips that axis. For x 64.0005 and hsnap 32, the gap is 0.0005, so it is snapped.
  if (hsnap > 0.0 && std::fabs(x - std::nearbyint(x / hsnap) * hsnap) >= 0.001) snapped = false;
  if (vsnap > 0.0 && std::fabs(y - std::nearbyint(y / vsnap) * vsnap) >= 0.001) snapped = false;
  Bool01(result, snapped);
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // The self check is inside Command_Snap, so it is not repeated here.
  Command_Snap(self, QZGetFloat(args, 0), QZGetFloat(args, 1));
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), speed = QZGetFloat(args, 2);
  // Command_MoveTowards does no self check itself, so this guard is what protects it.
  if (RequireSelf(self)) Command_MoveTowards(self, x, y, speed);
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // The solid form passes all false; move_contact_all passes true.
  Command_MoveContact(self, QZGetFloat(args, 0), QZGetFloat(args, 1), false);
}

void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  Command_MoveContact(self, QZGetFloat(args, 0), QZGetFloat(args, 1), true);
}

void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Same split as the contact forms: false for solid, true for all.
  Command_MoveOutside(self, QZGetFloat(args, 0), QZGetFloat(args, 1), false);
}

void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  Command_MoveOutside(self, QZGetFloat(args, 0), QZGetFloat(args, 1), true);
}

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Argument 0 selects the advanced bounce in Command_Bounce.
  Command_Bounce(self, QZGetBool(args, 0), false);
}

void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  Command_Bounce(self, QZGetBool(args, 0), true);
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Arguments are (horizontal, vertical, margin).
  const bool horizontal = QZGetBool(args, 0), vertical = QZGetBool(args, 1);
  const float margin = QZGetFloat(args, 2);
  if (Run_Room == nullptr || !RequireSelf(self)) return;
  if (horizontal) {
    const float w = static_cast<float>(Run_Room->m_width);
    // Wrapping moves by the room size plus two margins: for width 640, margin 16 and x -20, x
    // becomes 652.
    if (self->i_x < -margin) self->SetPosition(self->i_x + w + 2.0f * margin, self->i_y);
    if (self->i_x > w + margin) self->SetPosition(self->i_x - (w + 2.0f * margin), self->i_y);
  }
  if (vertical) {
    const float h = static_cast<float>(Run_Room->m_height);
    // The vertical axis wraps the same way, using the room height.
    if (self->i_y < -margin) self->SetPosition(self->i_x, self->i_y + h + 2.0f * margin);
    if (self->i_y > h + margin) self->SetPosition(self->i_x, self->i_y - (h + 2.0f * margin));
  }
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Same path as compiled code, so the self check lives in QZKQL_motion_set.
  QZKQL_motion_set(self, QZGetFloat(args, 0), QZGetFloat(args, 1));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  const float direction = QZGetFloat(args, 0), speed = QZGetFloat(args, 1);
  // Adds to self's current motion through AddTo_Speed rather than replacing it.
  if (RequireSelf(self)) self->AddTo_Speed(direction, speed);
}

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Coordinates are read before the self check; on failure result is untouched.
  const double x = QZGetReal(args, 0), y = QZGetReal(args, 1);
  if (!RequireSelf(self)) return;
  UpdateBox(self);
  const tagQZRECT& b = self->i_bbox;
  // Each axis measures the gap from the point to the nearest box edge, and 0 when the point is
  // within that edge span. For a box (0, 0) to (10, 10) and the point (13, 14), dx is 3, dy is 4
  // and the distance is 5.
  const double dx = x < b.left ? x - b.left : (x > b.right ? x - b.right : 0.0);
  const double dy = y < b.top ? y - b.top : (y > b.bottom ? y - b.bottom : 0.0);
  Result_Real(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int target = QZGetInt32(args, 0);
  if (!RequireSelf(self)) return;
  // With no present instance other than self, 1000000 is returned.
  float best = 1000000.0f;
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    CInstance* inst = *it;
    // Self is never compared with itself, and inactive matches are skipped.
    if (inst == self || !Collision_SelfIsInstance(inst) || !inst->IsActive()) continue;
    UpdateBox(self);
    UpdateBox(inst);
    const tagQZRECT& a = self->i_bbox;
    const tagQZRECT& b = inst->i_bbox;
    // Gaps are truncated to whole pixels, and 0 on an axis where the boxes overlap: a right edge
    // of 10 and a left edge of 13.5 give 3.
    const int32_t gx = a.right < b.left ? TruncateToInt32(b.left - a.right)
                                        : (b.right < a.left ? TruncateToInt32(b.right - a.left) : 0);
    const int32_t gy = a.bottom < b.top ? TruncateToInt32(b.top - a.bottom)
                                        : (b.bottom < a.top ? TruncateToInt32(b.bottom - a.top) : 0);
    // Summed in 64 bits: gaps of tens of thousands of pixels would overflow 32.
    const int64_t squares = static_cast<int64_t>(gx) * gx + static_cast<int64_t>(gy) * gy;
    const float gap = std::sqrt(static_cast<float>(squares));
    if (gap < best) best = gap;
  }
  Result_Real(result, best);
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Arguments are (path, speed, end action, absolute). Assign_Path receives the inverse of
  // absolute, and fixed values of 1 and 0 in between.
  const int path = QZGetInt32(args, 0);
  const float speed = QZGetFloat(args, 1);
  const int endAction = QZGetInt32(args, 2);
  const bool absolute = QZGetBool(args, 3);
  if (RequireSelf(self)) self->Assign_Path(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
  // Path index -1 with zero speed takes self off its path.
  if (RequireSelf(self)) self->Assign_Path(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// ---- Motion planning -----------------------------------------------------------------------------

// The path record of a path argument; a missing path is reported and gives null.
CPath* PathArgument(int path) {
  // The error is reported before a null is returned, so callers only need to check for null.
  if (!Path_Exists(path)) {
    QZError("Trying to assign to a non-existing path.");
    return nullptr;
  }
  return Path_Data(path);
}

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), step = QZGetFloat(args, 2);
  const bool all = QZGetBool(args, 3);
  // The plain forms test against Scope_All and pass the caller's all flag through.
  if (RequireSelf(self)) Bool01(result, Motion_Linear_Step(self, x, y, step, Scope_All, all));
}

void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int path = QZGetInt32(args, 0);
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), step = QZGetFloat(args, 3);
  const bool all = QZGetBool(args, 4);
  CPath* p = PathArgument(path);
  // The path is checked before self, so a missing path is reported even when self is not an
  // instance.
  if (p != nullptr && RequireSelf(self)) Bool01(result, Motion_Linear_Path(self, p, x, y, step, Scope_All, all));
}

void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), step = QZGetFloat(args, 2);
  const int target = QZGetInt32(args, 3);
  // The _object forms pass the given target and always pass true where the plain forms pass the
  // all flag.
  if (RequireSelf(self)) Bool01(result, Motion_Linear_Step(self, x, y, step, target, true));
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int path = QZGetInt32(args, 0);
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), step = QZGetFloat(args, 3);
  const int target = QZGetInt32(args, 4);
  CPath* p = PathArgument(path);
  if (p != nullptr && RequireSelf(self)) Bool01(result, Motion_Linear_Path(self, p, x, y, step, target, true));
}

void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Takes three reals and a bool in argument order, with no self involved.
  Motion_Potential_Settings(QZGetFloat(args, 0), QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetBool(args, 3));
}

void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), step = QZGetFloat(args, 2);
  const bool all = QZGetBool(args, 3);
  // Same pattern as mp_linear_step, but using Motion_Potential_Step.
  if (RequireSelf(self)) Bool01(result, Motion_Potential_Step(self, x, y, step, Scope_All, all));
}

void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int path = QZGetInt32(args, 0);
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), step = QZGetFloat(args, 3);
  const float factor = QZGetFloat(args, 4);
  const bool all = QZGetBool(args, 5);
  CPath* p = PathArgument(path);
  // The factor argument is passed only to the path form, not to the step form.
  if (p != nullptr && RequireSelf(self))
    Bool01(result, Motion_Potential_Path(self, p, x, y, step, factor, Scope_All, all));
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), step = QZGetFloat(args, 2);
  const int target = QZGetInt32(args, 3);
  // Target and a true flag, as in the linear _object forms.
  if (RequireSelf(self)) Bool01(result, Motion_Potential_Step(self, x, y, step, target, true));
}

void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int path = QZGetInt32(args, 0);
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), step = QZGetFloat(args, 3);
  const float factor = QZGetFloat(args, 4);
  const int target = QZGetInt32(args, 5);
  CPath* p = PathArgument(path);
  if (p != nullptr && RequireSelf(self))
    Bool01(result, Motion_Potential_Path(self, p, x, y, step, factor, target, true));
}

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // All six arguments are read as integers and passed in order; the new grid's id is the result.
  Result_Real(result, Motion_Grid_Create(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2),
                                         QZGetInt32(args, 3), QZGetInt32(args, 4), QZGetInt32(args, 5)));
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_Destroy(QZGetInt32(args, 0)); }

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_ClearAll(QZGetInt32(args, 0)); }

void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Motion_Grid_ClearCell(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2));
}

void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Motion_Grid_ClearRectangle(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetInt32(args, 3),
                             QZGetInt32(args, 4));
}

void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Motion_Grid_AddCell(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2));
}

void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Motion_Grid_GetCell(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2)));
}

void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Motion_Grid_AddRectangle(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetInt32(args, 3),
                           QZGetInt32(args, 4));
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  const int target = QZGetInt32(args, 1);
  const bool prec = QZGetBool(args, 2);
  // Only active instances that pass Collision_SelfIsInstance are added to grid id.
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    CInstance* inst = *it;
    if (Collision_SelfIsInstance(inst) && inst->IsActive()) Motion_Grid_AddInstance(id, inst, prec);
  }
}

void F_MpGridPath(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  const int path = QZGetInt32(args, 1);
  // Start and goal coordinates are read as integers; argument 6 is the bool flag passed through.
  const int xs = QZGetInt32(args, 2), ys = QZGetInt32(args, 3), xg = QZGetInt32(args, 4), yg = QZGetInt32(args, 5);
  const bool flag = QZGetBool(args, 6);
  CPath* p = PathArgument(path);
  // With a missing path, result is left untouched.
  if (p != nullptr) Bool01(result, Motion_Grid_Path(id, p, xs, ys, xg, yg, flag));
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_Draw(QZGetInt32(args, 0)); }

void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Registered with one argument but reads two: without the second there is no grid to fill.
  if (argc < 2) return;
  // Argument 0 is the motion grid and argument 1 the destination ds_grid.
  Motion_Grid_to_dsGrid(QZGetInt32(args, 0), QZGetInt32(args, 1));
}

// Separate from the GameEntry in the instance file, since each lives in its own anonymous
// namespace.
struct GameEntry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Registered in this order by InitGameMotionFunctions.
const GameEntry kMotionFunctions[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_linear_path_object", F_MpLinearPathObject, 5},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1},
};

}  // namespace

// ---- Commands ----------------------------------------------------------------------------------

void Command_Snap(CInstance* self, float hsnap, float vsnap) {
  if (!RequireSelf(self)) return;
  float x = self->i_x, y = self->i_y;
  // Rounds to the nearest multiple: x 47 with hsnap 32 gives 47/32, about 1.47, which rounds to 1,
  // so x becomes 32. A non-positive snap leaves that axis alone.
  if (hsnap > 0.0f) x = std::nearbyintf(x / hsnap) * hsnap;
  if (vsnap > 0.0f) y = std::nearbyintf(y / vsnap) * vsnap;
  // SetPosition is called even when neither axis changed.
  self->SetPosition(x, y);
}

void Command_MoveTowards(CInstance* self, float x, float y, float speed) {
  // The components are set to the offset to (x, y) before SetSpeed applies the requested speed, so
  // the order of these calls matters.
  self->SetHspeed(x - self->i_x);
  self->SetVspeed(y - self->i_y);
  self->SetSpeed(speed);
}

void Command_MoveContact(CInstance* self, float direction, float maxdist, bool all) {
  if (!RequireSelf(self)) return;
  const int limit = StepLimit(maxdist);
  const float d = direction * kDegToRadF;
  // The y component is negated, so direction 90 gives uy -1 and moves towards smaller y.
  const float ux = std::cos(d), uy = -std::sin(d);
  // Nothing moves when the start is not free, or when limit is 0; a positive maxdist under 0.5,
  // such as 0.3, rounds to 0. A maxdist of 0 or less allows 1000 steps.
  if (limit <= 0 || !Contact_TestFree(self, self->i_x, self->i_y, all)) return;
  for (int i = 0; i < limit; ++i) {
    const float nx = self->i_x + ux, ny = self->i_y + uy;
    // Tests the next unit step before taking it, so self stops at the last free position before
    // contact.
    if (!Contact_TestFree(self, nx, ny, all)) break;
    self->SetPosition(nx, ny);
  }
}

void Command_MoveOutside(CInstance* self, float direction, float maxdist, bool all) {
  if (!RequireSelf(self)) return;
  const int limit = StepLimit(maxdist);
  const float d = direction * kDegToRadF;
  const float ux = std::cos(d), uy = -std::sin(d);
  // Nothing happens when self is already free at its position.
  if (limit <= 0 || Contact_TestFree(self, self->i_x, self->i_y, all)) return;
  for (int i = 0; i < limit; ++i) {
    // Moves first and then tests, so self stops on the first free position, or after limit steps.
    self->SetPosition(self->i_x + ux, self->i_y + uy);
    if (Contact_TestFree(self, self->i_x, self->i_y, all)) break;
  }
}

void Command_Bounce(CInstance* self, bool advanced, bool all) {
  if (!RequireSelf(self)) return;
  bool blocked = false;
  // When the current position is blocked, self goes back to its previous position, and the bounce
  // counts as blocked.
  if (!Bounce_Test(self, self->i_x, self->i_y, all)) {
    self->SetPosition(self->i_xprevious, self->i_yprevious);
    blocked = true;
  }
  const float x0 = self->i_x, y0 = self->i_y;
  if (!advanced) {
    const float hs = self->i_hspeed, vs = self->i_vspeed;
    const bool h = Bounce_Test(self, x0 + hs, y0, all);
    const bool v = Bounce_Test(self, x0, y0 + vs, all);
    const bool d = Bounce_Test(self, x0 + hs, y0 + vs, all);
    // Both axes are reversed when both single-axis moves are blocked, or when each is free but the
    // diagonal is not. A lone blocked axis reverses only that speed, and all free changes nothing.
    if ((!h && !v) || (h && v && !d)) {
      self->SetHspeed(-hs);
      self->SetVspeed(-vs);
    } else if (!h) {
      self->SetHspeed(-hs);
    } else if (!v) {
      self->SetVspeed(-vs);
    }
    return;
  }
  // The advanced search starts from the direction rounded to a multiple of 10: 47 becomes 50.
  const float base = std::nearbyintf(self->i_direction / 10.0f) * 10.0f;
  // Tests the position one speed step along the angle; any blocked test marks the bounce as
  // blocked.
  auto tryAngle = [&](float angle) {
    const float r = angle * kDegToRadF;
    const bool free = Bounce_Test(self, x0 + std::cos(r) * self->i_speed, y0 - std::sin(r) * self->i_speed, all);
    if (!free) blocked = true;
    return free;
  };
  // Turns down in 10-degree steps, at most 35 times, until the first free angle.
  float a = base;
  for (int i = 0; i < 35; ++i) {
    a -= 10.0f;
    if (tryAngle(a)) break;
  }
  float b = base;
  bool bFree = false;
  // Turns up in the same way, recording whether a free angle was found.
  for (int i = 0; i < 35 && !bFree; ++i) {
    b += 10.0f;
    bFree = tryAngle(b);
  }
  // Direction is kept only when the first angle tried on each side was free, since any blocked
  // test sets blocked.
  if (bFree && !blocked) return;
  // The new direction mirrors base between the two free angles: base 50 with a 40 and b 80 gives
  // 250.
  self->SetDirection(a + b + 180.0f - base);
}

// ---- Direct entries -----------------------------------------------------------------------------

bool QZKQL_place_free(CInstance* self, float x, float y) { return Command_IsFree(self, x, y); }

// Shares Command_Snap's self check and rounding with the script form.
void QZKQL_move_snap(CInstance* self, float h, float v) { Command_Snap(self, h, v); }

void QZKQL_motion_set(CInstance* self, float direction, float speed) {
  if (!RequireSelf(self)) return;
  // Direction is set before speed, and both are skipped when self is not an instance.
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

void InitGameMotionFunctions() {
  // Each entry is registered with the trailing true flag, the same as the instance table.
  for (const GameEntry& e : kMotionFunctions) Function_Add(e.name, e.handler, e.argc, true);
}
