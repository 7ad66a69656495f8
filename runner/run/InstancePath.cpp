// Following a path: starting one (CInstance::Assign_Path) and the per-step advance along it
// (CInstance::Adapt_Path), which turns the path's next point into this step's motion. The path's
// geometry comes from the path table (motion/Path.h).
#include <cmath>

#include "motion/Path.h"
#include "run/Instance.h"

namespace {

constexpr double kDegToRad = 3.1415927 / 180.0;

}  // namespace

// Stores the path index before any check, so a negative index leaves the instance with no path. A
// path with no data, or whose length is not positive, and a negative scale each set the index to
// -1.
void CInstance::Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction) {
  SPathAndTimelineState* st = PathState();
  st->path_index = path;
  if (path < 0) return;
  CPath* p = Path_Data(path);
  if (p == nullptr || !(p->GetPathLength() > 0.0f)) {
    st->path_index = -1;
    return;
  }
  st->path_speed = speed;
  // Negative speed starts the walk at the path's end (position 1), any other speed at its start
  // (0); the previous position starts at the same place.
  st->path_position = st->path_positionprevious = speed < 0.0f ? 1.0f : 0.0f;
  st->path_scale = scale;
  if (scale < 0.0f) {
    st->path_index = -1;
    return;
  }
  st->path_orientation = orientation;
  st->path_endaction = endAction;
  // Relative: the instance stays where it is, and Adapt_Path later places the path's first point
  // there.
  if (relative) {
    st->path_xstart = i_x;
    st->path_ystart = i_y;
    return;
  }
  // Absolute: the instance jumps to the path's point at its starting end, and the start is the
  // path's own first point, so the offsets Adapt_Path adds reproduce the path's coordinates.
  const float t = speed < 0.0f ? 1.0f : 0.0f;
  const float nx = p->XPosition(t), ny = p->YPosition(t);
  if (nx != i_x || ny != i_y || i_pSkeleton != nullptr) {
    i_x = nx;
    i_y = ny;
    MarkBoxDirty();
  }
  st->path_xstart = p->XPosition(0.0f);
  st->path_ystart = p->YPosition(0.0f);
}

// Returns true only when this step reached an end with a nonzero path speed; the caller raises
// Path End on that.
bool CInstance::Adapt_Path() {
  SPathAndTimelineState* st = i_pPathState;
  if (st == nullptr) return false;
  CPath* p = Path_Data(st->path_index);
  if (p == nullptr) return false;
  const float length = p->GetPathLength();
  if (!(length > 0.0f)) return false;
  const double theta = static_cast<double>(st->path_orientation) * kDegToRad;
  float px, py, pointSpeed;
  p->GetPosition(st->path_position, px, py, pointSpeed);
  // Advance equals point speed / (scale * 100) * speed / length. For example, point speed 100,
  // scale 1, speed 4 and length 200 give 100 / 100 * 4 / 200 = 0.02 a step.
  float position = st->path_position + (pointSpeed / (st->path_scale * 100.0f)) * st->path_speed / length;
  position = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
  st->path_position = position;
  bool result = false;
  // End actions: 0 stops following, 1 jumps to the other end, 2 shifts the start by the rotated,
  // scaled span between the ends so the path repeats onward, and 3 flips the speed's sign. Any
  // other value stops at the end.
  if (position >= 1.0f || position <= 0.0f) {
    result = st->path_speed != 0.0f;
    const bool atStartBackward = position <= 0.0f && st->path_speed < 0.0f;
    const bool atEndForward = position >= 1.0f && st->path_speed > 0.0f;
    switch (st->path_endaction) {
      case 0:
        if (atStartBackward) st->path_index = -1, st->path_position = 0.0f;
        else if (atEndForward) st->path_index = -1, st->path_position = 1.0f;
        break;
      case 1:
        if (atStartBackward) st->path_position = 1.0f;
        else if (atEndForward) st->path_position = 0.0f;
        break;
      case 2: {
        float sx, sy, ex, ey, sp;
        p->GetPosition(0.0f, sx, sy, sp);
        p->GetPosition(1.0f, ex, ey, sp);
        const float ddx = ex - sx, ddy = ey - sy;
        const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        const float dx = (ddx * c + ddy * s) * st->path_scale;
        const float dy = (ddy * c - ddx * s) * st->path_scale;
        if (atStartBackward) {
          st->path_xstart -= dx, st->path_ystart -= dy, st->path_position = 1.0f;
        } else if (atEndForward) {
          st->path_xstart += dx, st->path_ystart += dy, st->path_position = 0.0f;
        }
        break;
      }
      case 3:
        if (atStartBackward) st->path_speed = std::fabs(st->path_speed);
        else if (atEndForward) st->path_speed = -std::fabs(st->path_speed);
        break;
      default:
        st->path_index = -1;
        st->path_position = 1.0f;
        break;
    }
  }
  // Read again, because an end action may have moved the position.
  p->GetPosition(st->path_position, px, py, pointSpeed);
  float x0, y0, s0;
  p->GetPosition(0.0f, x0, y0, s0);
  const float dx = px - x0, dy = py - y0;
  // Most paths are followed unrotated: cos 0 and sin 0 are exactly 1 and 0.
  float c = 1.0f, s = 0.0f;
  if (theta != 0.0) {
    c = static_cast<float>(std::cos(theta));
    s = static_cast<float>(std::sin(theta));
  }
  // The offset from the path's first point is rotated by the orientation, scaled, and then placed
  // at the start.
  const float tx = (dx * c + dy * s) * st->path_scale + st->path_xstart;
  const float ty = (dy * c - dx * s) * st->path_scale + st->path_ystart;
  // Direction and speed follow the components; they depend on the final pair only, so one
  // recomputation after both are set gives what one after each would.
  bool changed = false;
  // The motion components become this step's displacement to the target, and direction and speed
  // are derived from them.
  if (tx - i_x != i_hspeed) {
    i_hspeed = tx - i_x;
    changed = true;
  }
  if (ty - i_y != i_vspeed) {
    i_vspeed = ty - i_y;
    changed = true;
  }
  if (changed) Compute_Speed1();
  if (i_speed != 0.0f) {
    i_speed = 0.0f;
    Compute_Speed2();
  }
  if (i_pSkeleton != nullptr || tx != i_x || ty != i_y) {
    i_x = tx;
    i_y = ty;
    MarkBoxDirty();
  }
  return result;
}
