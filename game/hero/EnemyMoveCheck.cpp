// Script asset EnemyMoveCheck: the stateless questions every enemy asks before it moves (which grid
// directions are free of walls, which free one to take, the opposite way, headings and direction
// codes, where the hero is and the points ahead of and behind it). The collision
// tests run with the calling instance's mask; only wall pieces and side walls block.
#include <cmath>

#include "Enemy.h"

namespace {


constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3;
constexpr double kCell = 16;

double NumArg(int argc, QZRValue** args, int i) { return kql::Num(kql::Argument(argc, args, i)); }

// The probe point one distance d from (x, y) in direction dir (0 to 3).
void Probe(int dir, double x, double y, double d, double* px, double* py) {
  static constexpr double kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
  *px = x + d * kDx[dir];
  *py = y + d * kDy[dir];
}

bool Clear(const kql::Self& s, double px, double py, int object) {
  return kql::Eq(kql::Num(s.call(fn::instance_place, px, py, object)), kql::kNoone);
}

// The four flags toward (tx, ty) from (x, y): a shared row sets up and down, a shared column left
// and right.
kql::Value TowardFlags(double x, double y, double tx, double ty) {
  return kql::ArrayOf({kql::Bool(kql::Le(ty, y)), kql::Bool(kql::Ge(tx, x)), kql::Bool(kql::Ge(ty, y)),
                       kql::Bool(kql::Le(tx, x))});
}

// The point n cells from the hero along its facing (sign 1 ahead, -1 behind).
kql::Value FromTolvic(const kql::Self& s, double n, double sign) {
  using hero::Num;
  const double hx = Num(s, obj::oTolvic, hero::x), hy = Num(s, obj::oTolvic, hero::y);
  const double d = sign * kCell * n;
  switch (kql::CaseOf(s.get(obj::oTolvic, hero::facing), 4)) {
    case kUp: return kql::Array({hx, hy - d});
    case kRight: return kql::Array({hx + d, hy});
    case kDown: return kql::Array({hx, hy + d});
    default: return kql::Array({hx - d, hy});
  }
}

}  // namespace

// EnemyMoveCheck(x, y, distance): [up, right, down, left], each true when the caller placed one
// distance that way touches neither a wall piece nor a side wall (both are always tested).
KQL_SCRIPT_FN(kql_Script_EnemyMoveCheck) {
  kql::Self s(self, other);
  const double x = NumArg(argc, args, 0), y = NumArg(argc, args, 1), d = NumArg(argc, args, 2);
  bool free[4];
  for (int dir = kUp; dir <= kLeft; ++dir) {
    double px = 0, py = 0;
    Probe(dir, x, y, d, &px, &py);
    const bool noWall = Clear(s, px, py, obj::oWall);
    const bool noSide = Clear(s, px, py, obj::oWallBigSide);
    free[dir] = noWall && noSide;
  }
  result = kql::ArrayOf({kql::Bool(free[0]), kql::Bool(free[1]), kql::Bool(free[2]), kql::Bool(free[3])});
  return result;
}

// EnemyMoveCheckOneDir(x, y, distance, direction): that one direction free of wall pieces (side
// walls are not tested); false for a direction outside 0 to 3.
KQL_SCRIPT_FN(kql_Script_EnemyMoveCheckOneDir) {
  kql::Self s(self, other);
  const int dir = kql::CaseOf(kql::Argument(argc, args, 3), 4);
  bool free = false;
  if (dir >= 0) {
    double px = 0, py = 0;
    Probe(dir, NumArg(argc, args, 0), NumArg(argc, args, 1), NumArg(argc, args, 2), &px, &py);
    free = Clear(s, px, py, obj::oWall);
  }
  result = kql::Bool(free);
  return result;
}

// EnemyFindValidDirection(flags): one of the free direction codes, each equally likely, or -1
// when none is free (or the array is empty).
KQL_SCRIPT_FN(kql_Script_EnemyFindValidDirection) {
  kql::Self s(self, other);
  const kql::Value& flags = kql::Argument(argc, args, 0);
  int found[4];
  int count = 0;
  if ((flags.kind & MASK_KIND_RVALUE) == VALUE_ARRAY) {
    const int length = kql::Int(s.call(fn::array_length, flags));
    for (int dir = kUp; dir <= kLeft && dir < length; ++dir)
      if (enemy::Free(flags, kql::Real(dir))) found[count++] = dir;
  }
  result = kql::Real(count == 0 ? -1 : found[kql::Int(s.call(fn::irandom, count - 1))]);
  return result;
}

// EnemyFindTolvic(x, y): the flags of the directions that lead toward the hero.
KQL_SCRIPT_FN(kql_Script_EnemyFindTolvic) {
  kql::Self s(self, other);
  result = TowardFlags(NumArg(argc, args, 0), NumArg(argc, args, 1), hero::Num(s, obj::oTolvic, hero::x),
                       hero::Num(s, obj::oTolvic, hero::y));
  return result;
}

// EnemyFindDirOfXY(x, y, ignored, tx, ty): the flags of the directions that lead toward (tx, ty).
KQL_SCRIPT_FN(kql_Script_EnemyFindDirOfXY) {
  (void)self, (void)other;
  result = TowardFlags(NumArg(argc, args, 0), NumArg(argc, args, 1), NumArg(argc, args, 3), NumArg(argc, args, 4));
  return result;
}

// EnemyOppositeWay(dir): 0 gives 2, 1 gives 3, 2 gives 0, any other value 1.
KQL_SCRIPT_FN(kql_Script_EnemyOppositeWay) {
  (void)self, (void)other;
  switch (kql::CaseOf(kql::Argument(argc, args, 0), 3)) {
    case kUp: result = kql::Real(kDown); break;
    case kRight: result = kql::Real(kLeft); break;
    case kDown: result = kql::Real(kUp); break;
    default: result = kql::Real(kRight); break;
  }
  return result;
}

// EnemyDirectionToQelPath(angle): the direction code of a heading in degrees. The down sector ends
// at 305, so 305 to 315 counts as right, as do negative angles and 360 or more.
KQL_SCRIPT_FN(kql_Script_EnemyDirectionToQelPath) {
  (void)self, (void)other;
  const double a = NumArg(argc, args, 0);
  int dir = kRight;
  if (kql::Gt(a, 45) && kql::Le(a, 135))
    dir = kUp;
  else if (kql::Gt(a, 135) && kql::Le(a, 225))
    dir = kLeft;
  else if (kql::Gt(a, 225) && kql::Le(a, 305))
    dir = kDown;
  result = kql::Real(dir);
  return result;
}

// EnemyQelPathToDirection(dir): the heading of a direction code: 0 gives 90, 3 180, 2 270, any
// other value 0.
KQL_SCRIPT_FN(kql_Script_EnemyQelPathToDirection) {
  (void)self, (void)other;
  switch (kql::CaseOf(kql::Argument(argc, args, 0), 4)) {
    case kUp: result = kql::Real(90); break;
    case kLeft: result = kql::Real(180); break;
    case kDown: result = kql::Real(270); break;
    default: result = kql::Real(0); break;
  }
  return result;
}

// EnemyFindAheadOfTolvic(n): [x, y] n cells ahead of the hero along its facing (a facing outside 0
// to 2 counts as left); no bound is applied.
KQL_SCRIPT_FN(kql_Script_EnemyFindAheadOfTolvic) {
  kql::Self s(self, other);
  result = FromTolvic(s, NumArg(argc, args, 0), 1);
  return result;
}

// EnemyFindBehindOfTolvic(n): [x, y] n cells behind the hero.
KQL_SCRIPT_FN(kql_Script_EnemyFindBehindOfTolvic) {
  kql::Self s(self, other);
  result = FromTolvic(s, NumArg(argc, args, 0), -1);
  return result;
}

// EnemyAbsDistanceToTolvic(x, y): the straight-line distance in pixels from (x, y) to the hero.
KQL_SCRIPT_FN(kql_Script_EnemyAbsDistanceToTolvic) {
  kql::Self s(self, other);
  const double dx = NumArg(argc, args, 0) - hero::Num(s, obj::oTolvic, hero::x);
  const double dy = NumArg(argc, args, 1) - hero::Num(s, obj::oTolvic, hero::y);
  result = kql::Real(std::sqrt(dx * dx + dy * dy));
  return result;
}
