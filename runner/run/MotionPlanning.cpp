// Motion planning that reads and moves instances: straight-line and potential-field steps and
// their planning forms, and forbidding a motion grid's cells under an instance; see
// MotionPlanning.h and motion/MotionGrid.h.
#include "run/MotionPlanning.h"

#include <algorithm>
#include <cmath>

#include "core/InstanceScope.h"
#include "motion/MotionGrid.h"
#include "motion/Path.h"
#include "run/CollisionQuery.h"
#include "run/Instance.h"
#include "sprite/Sprite.h"

namespace Motion_Potential {
float Pot_Maxrot = 30.0f;
float Pot_Step = 10.0f;
float Pot_Ahead = 3.0f;
bool Pot_OnSpot = true;
}  // namespace Motion_Potential

using namespace Motion_Potential;

namespace {

float InstanceX(CInstance* self) { return self->i_x; }
float InstanceY(CInstance* self) { return self->i_y; }
float InstanceDirection(CInstance* self) { return self->i_direction; }
void SetPosition(CInstance* self, float x, float y) { self->SetPosition(x, y); }
void SetDirection(CInstance* self, float direction) { self->SetDirection(direction); }

constexpr float kPi = 3.1415927f;

// Planning paths are made of points of normal speed.
constexpr float kPointSpeed = 100.0f;

float Distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// Remembers self's place and heading and puts them back when the planning form finishes.
class PoseKeeper {
 public:
  explicit PoseKeeper(CInstance* self)
      : m_self(self), m_x(InstanceX(self)), m_y(InstanceY(self)), m_dir(InstanceDirection(self)) {}
  ~PoseKeeper() {
    SetPosition(m_self, m_x, m_y);
    SetDirection(m_self, m_dir);
  }
  PoseKeeper(const PoseKeeper&) = delete;
  PoseKeeper& operator=(const PoseKeeper&) = delete;
  float X() const { return m_x; }
  float Y() const { return m_y; }

 private:
  CInstance* m_self;
  float m_x, m_y, m_dir;
};

// Clears the path, makes it straight and open, and starts it at self's place.
void StartPlanPath(CPath* path, CInstance* self) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(InstanceX(self), InstanceY(self), kPointSpeed);
}

// Tries one heading: moves self one step that way when the turn is allowed and both the
// look-ahead point and the step point are free.
bool TryDir(float dir, CInstance* self, float speed, int obj, bool checkall) {
  if (DiffDir(dir, InstanceDirection(self)) > Pot_Maxrot) return false;
  const float cx = std::cos(dir * kPi / 180.0f), cy = std::sin(dir * kPi / 180.0f);
  const float x = InstanceX(self), y = InstanceY(self);
  if (!TestFree(self, x + cx * Pot_Ahead * speed, y - cy * Pot_Ahead * speed, obj, checkall)) return false;
  const float sx = x + cx * speed, sy = y - cy * speed;
  if (!TestFree(self, sx, sy, obj, checkall)) return false;
  SetDirection(self, dir);
  SetPosition(self, sx, sy);
  return true;
}

// Column or row range of a box edge, truncated toward zero and held inside [-1, count] so that
// far-away boxes cannot overflow the conversion.
int CellRange(float edge, int origin, int size, int count) {
  const double c = std::trunc((static_cast<double>(edge) - origin) / size);
  return static_cast<int>(std::clamp(c, -1.0, static_cast<double>(count)));
}

}  // namespace

bool TestFree(CInstance* self, float x, float y, int obj, bool checkall) {
  if (obj == Scope_All) return checkall ? Command_IsEmpty(self, x, y, Scope_All) : Command_IsFree(self, x, y);
  return !Command_IsMeeting(self, obj, x, y);
}

float ComputeDir(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
  const float a = std::atan2(dy, dx) * 180.0f / kPi;
  return a <= 0.0f ? -a : 360.0f - a;
}

float DiffDir(float a, float b) {
  // Far-off headings are brought near first; the loops then take at most one turn each.
  if (std::fabs(a) > 720.0f) a = std::fmod(a, 360.0f);
  if (std::fabs(b) > 720.0f) b = std::fmod(b, 360.0f);
  while (a < 0.0f) a += 360.0f;
  while (a >= 360.0f) a -= 360.0f;
  while (b < 0.0f) b += 360.0f;
  while (b >= 360.0f) b -= 360.0f;
  const float d = std::fabs(b - a);
  return d > 180.0f ? 360.0f - d : d;
}

bool Motion_Linear_Step(CInstance* self, float x, float y, float stepsize, int obj, bool checkall) {
  if (InstanceX(self) == x && InstanceY(self) == y) return true;
  const float dist = Distance(InstanceX(self), InstanceY(self), x, y);
  const bool reached = stepsize >= dist;
  float nx = x, ny = y;
  if (!reached) {
    nx = InstanceX(self) + (x - InstanceX(self)) * stepsize / dist;
    ny = InstanceY(self) + (y - InstanceY(self)) * stepsize / dist;
  }
  // A blocked trial point leaves self in place; a goal within one step still counts as reached.
  if (!TestFree(self, nx, ny, obj, checkall)) return reached;
  SetDirection(self, ComputeDir(InstanceX(self), InstanceY(self), nx, ny));
  SetPosition(self, nx, ny);
  return reached;
}

bool Motion_Linear_Path(CInstance* self, CPath* path, float x, float y, float stepsize, int obj, bool checkall) {
  if (path == nullptr || stepsize <= 0.0f) return false;
  PoseKeeper keep(self);
  StartPlanPath(path, self);
  for (;;) {
    const float px = InstanceX(self), py = InstanceY(self);
    if (Motion_Linear_Step(self, x, y, stepsize, obj, checkall)) {
      path->AddPoint(x, y, kPointSpeed);
      return true;
    }
    if (InstanceX(self) == px && InstanceY(self) == py) return false;
    path->AddPoint(InstanceX(self), InstanceY(self), kPointSpeed);
  }
}

void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onspot) {
  Pot_Maxrot = std::max(1.0f, maxrot);
  Pot_Step = std::max(1.0f, rotstep);
  Pot_Ahead = std::max(1.0f, ahead);
  Pot_OnSpot = onspot;
}

bool Motion_Potential_Step(CInstance* self, float x, float y, float stepsize, int obj, bool checkall) {
  if (InstanceX(self) == x && InstanceY(self) == y) return true;
  if (stepsize >= Distance(InstanceX(self), InstanceY(self), x, y)) {
    if (!TestFree(self, x, y, obj, checkall)) return true;
    SetDirection(self, ComputeDir(InstanceX(self), InstanceY(self), x, y));
    SetPosition(self, x, y);
    return true;
  }
  const float h = ComputeDir(InstanceX(self), InstanceY(self), x, y);
  // Nearest to the goal heading first, the clockwise one of each pair first; the goal heading
  // itself is tried once.
  if (TryDir(h, self, stepsize, obj, checkall)) return false;
  for (int k = 1; static_cast<float>(k) * Pot_Step < 180.0f; ++k) {
    const float turn = static_cast<float>(k) * Pot_Step;
    if (TryDir(h - turn, self, stepsize, obj, checkall)) return false;
    if (TryDir(h + turn, self, stepsize, obj, checkall)) return false;
  }
  if (Pot_OnSpot) SetDirection(self, InstanceDirection(self) + Pot_Maxrot);
  return false;
}

bool Motion_Potential_Path(CInstance* self, CPath* path, float x, float y, float stepsize, float factor, int obj,
                           bool checkall) {
  if (stepsize <= 0.0f || path == nullptr || factor < 1.0f) return false;
  PoseKeeper keep(self);
  StartPlanPath(path, self);
  if (Motion_Potential_Step(self, x, y, stepsize, obj, checkall)) {
    path->AddPoint(x, y, kPointSpeed);
    return true;
  }
  const float limit = factor * Distance(keep.X(), keep.Y(), x, y);
  float last = 0.0f;
  int stalled = 0;
  for (;;) {
    path->AddPoint(InstanceX(self), InstanceY(self), kPointSpeed);
    const float len = path->GetPathLength();
    if (len > limit) return false;
    if (len == last) {
      // The step gained nothing; give up on the 101st such step in a row.
      if (stalled == 100) return false;
      ++stalled;
    } else {
      stalled = 0;
    }
    last = len;
    if (Motion_Potential_Step(self, x, y, stepsize, obj, checkall)) {
      path->AddPoint(x, y, kPointSpeed);
      return true;
    }
  }
}

void CGrid::AddInstance(CInstance* instance, bool prec) {
  if (instance == nullptr) return;
  if ((instance->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(true);
  const tagQZRECT& box = instance->i_bbox;
  const int h1 = std::max(0, CellRange(box.left, m_left, m_cellwidth, m_hcells));
  const int h2 = std::min(CellRange(box.right, m_left, m_cellwidth, m_hcells), m_hcells - 1);
  const int v1 = std::max(0, CellRange(box.top, m_top, m_cellheight, m_vcells));
  const int v2 = std::min(CellRange(box.bottom, m_top, m_cellheight, m_vcells), m_vcells - 1);
  if (h1 > h2) return;
  // Without a mask of its own, an instance whose sprite collides by its rotated rectangle forbids
  // only the cells that rectangle really meets; any other forbids every cell of its box.
  bool whole = true;
  if (!prec && instance->i_maskindex < 0) {
    CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    whole = sprite == nullptr || !sprite->m_rotatedRectCollision;
  }
  for (int h = h1; h <= h2; ++h) {
    for (int v = v1; v <= v2; ++v) {
      int32_t& cell = Cell(h, v);
      if (!prec && whole) {
        cell = -1;
        continue;
      }
      if (cell == -1) continue;
      const float x1 = static_cast<float>(int64_t{m_left} + int64_t{h} * m_cellwidth);
      const float y1 = static_cast<float>(int64_t{m_top} + int64_t{v} * m_cellheight);
      if (instance->Collision_Rectangle(x1, y1, x1 + static_cast<float>(m_cellwidth) - 1.0f,
                                        y1 + static_cast<float>(m_cellheight) - 1.0f, true))
        cell = -1;
    }
  }
}
