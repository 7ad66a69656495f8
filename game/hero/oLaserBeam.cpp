// The laser beam oLaserBeam (attack skill 1): a sustained attack anchored 16 pixels ahead of the hero
// along its facing. Each unpaused step it drains the attack slot (a unit every 3 steps, 4 at level
// 8), measures how far it reaches before the first wall (at most 160 + 16 x level pixels), and marks
// every enemy and enemy attack on that line, which knock themselves out at the end of the step
// (knock-outs no count takes). It draws one stamp of its sprite per pixel of its length.
#include <cmath>

#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;

const kql::Var maxLength("maxLength");
const kql::Var currentLength("currentLength");
const kql::Var xEnd("xEnd");
const kql::Var yEnd("yEnd");
const kql::Var direction("direction");
const kql::Var somethingElseHitMe("somethingElseHitMe");


constexpr int kSkill = 1;
constexpr double kPi = 3.14159265358979323846;

// lengthdir_x and lengthdir_y: a whole number when within 0.0001 of one, as the built-ins give it.
double Snap(double v) {
  const double whole = std::round(v);
  return std::fabs(v - whole) < 0.0001 ? whole : v;
}
double DirX(double length, double degrees) { return Snap(length * std::cos(degrees * kPi / 180)); }
double DirY(double length, double degrees) { return Snap(-length * std::sin(degrees * kPi / 180)); }

// Marks every instance of `object` on the segment for its own End Step.
void Mark(const kql::Self& s, int object, double x, double y, double x2, double y2) {
  if (!kql::Truth(s.call(fn::instance_exists, object))) return;
  const kql::Value list = s.call(fn::ds_list_create);
  const int n = kql::Int(s.call(fn::collision_line_list, x, y, x2, y2, object, kql::Bool(false), kql::Bool(false),
                                list, kql::Bool(false)));
  for (int i = 0; i < n; ++i)
    s.set(kql::Int(s.call(fn::ds_list_find_value, list, i)), somethingElseHitMe, kql::Bool(true));
  s.call(fn::ds_list_destroy, list);
}

}  // namespace

KQL_EVENT_FN(kql_Object_oLaserBeam_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndLaser);
  const double level = Level(s, kAttack, kSkill);
  s.set(myLevel, level);
  s.set(whichDir, s.get(obj::oTolvic, hero::facing));
  s.set(maxLength, 160 + 16 * level);
  s.set(currentLength, 80);
  s.set(xEnd, s.get(hero::x));
  s.set(yEnd, s.get(hero::y));
  s.set(tickCooldown, 3);
  s.set(tickCooldownMax, kql::Eq(level, 8) ? 4 : 3);
}

// The step that finds the slot empty ends the beam but still measures and marks.
KQL_EVENT_FN(kql_Object_oLaserBeam_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  Drain(s, kAttack);
  const double hx = kql::Num(s.get(obj::oTolvic, hero::x)), hy = kql::Num(s.get(obj::oTolvic, hero::y));
  s.set(whichDir, s.get(obj::oTolvic, hero::facing));
  double x = hx - 16, y = hy;
  switch (kql::CaseOf(s.get(whichDir), 3)) {
    case 0: x = hx, y = hy - 16; break;
    case 1: x = hx + 16; break;
    case 2: x = hx, y = hy + 16; break;
    default: break;
  }
  s.set(hero::x, x);
  s.set(hero::y, y);
  const double heading = kql::Num(s.call(fn::point_direction, hx, hy, x, y));
  s.set(direction, heading);
  s.set(image_angle, heading);
  const double reach = kql::Num(s.get(maxLength));
  double ex = x, ey = y, length = 0;
  for (double i = 0; kql::Lt(i, reach); ++i) {
    ex = x + DirX(i, heading), ey = y + DirY(i, heading), length = i;
    if (kql::Num(s.call(fn::collision_point, ex, ey, obj::oWall, kql::Bool(false), kql::Bool(false))) != kql::kNoone)
      break;
  }
  s.set(xEnd, ex);
  s.set(yEnd, ey);
  s.set(currentLength, length);
  Mark(s, obj::oEnemy, x, y, ex, ey);
  Mark(s, obj::oEnemyAttack, x, y, ex, ey);
}

KQL_EVENT_FN(kql_Object_oLaserBeam_Draw_0) {
  kql::Self s(self, other);
  const double x = kql::Num(s.get(hero::x)), y = kql::Num(s.get(hero::y));
  const double heading = kql::Num(s.get(direction)), length = kql::Num(s.get(currentLength));
  const kql::Value sprite = s.get(hero::sprite_index), frame = s.get(hero::image_index);
  const kql::Value xs = s.get(image_xscale), ys = s.get(image_yscale), angle = s.get(image_angle);
  const kql::Value blend = s.get(image_blend), alpha = s.get(hero::image_alpha);
  for (double i = 0; kql::Lt(i, length); ++i)
    s.call(fn::draw_sprite_ext, sprite, frame, x + DirX(i, heading), y + DirY(i, heading), xs, ys, angle, blend, alpha);
}
