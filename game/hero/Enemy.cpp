// The steps every enemy kind shares (see Enemy.h).
#include "Enemy.h"

#include "game/Play.h"

namespace enemy {

namespace {
// The direction numbers used by dirFacing and by the free-way flags. The switches below depend on
// this order.
constexpr int kUp = 0, kRight = 1, kDown = 2, kLeft = 3;
}  // namespace

bool Exists(const kql::Self& s, int object) { return kql::Truth(s.call(fn::instance_exists, object)); }

void Sound(const kql::Self& s, int sound) { s.call(fn::audio_play_sound, sound, 10, kql::Bool(false)); }

// True while the arrival transition, the freeze support or a dead hero exists, or while time is
// stopped. Only a time stop also clears moveTime, which drops the move due this step.
bool Held(const kql::Self& s) {
  if (Exists(s, obj::oTransLoadingPlay)) return true;
  if (play::TimeStopped(s)) {
    s.set(moveTime, kql::Bool(false));
    return true;
  }
  return Exists(s, obj::oSupportFreeze) || play::HeroDead(s);
}

// The flags are indexed by direction. A direction with no entry counts as blocked.
bool Free(const kql::Value& flags, const kql::Value& dir) {
  const kql::Value* cell = flags[kql::Int(dir)];
  return cell != nullptr && kql::Truth(*cell);
}

kql::Value FreeWays(const kql::Self& s) {
  return s.script(kql_Script_EnemyMoveCheck, s.get(hero::x), s.get(hero::y), s.get(moveDistance));
}

// Checks only on a move step in moveMode 1. It fills flags so that the caller can pass them to
// Replan.
bool BlockedAtMove(const kql::Self& s, kql::Value* flags) {
  if (!kql::Truth(s.get(moveTime)) || !kql::Eq(kql::Num(s.get(moveMode)), 1)) return false;
  *flags = FreeWays(s);
  return !Free(*flags, s.get(dirFacing));
}

void Replan(const kql::Self& s, const kql::Value& flags) {
  const kql::Value x0 = s.get(hero::x), y0 = s.get(hero::y);
  const kql::Value step = s.get(moveDistance);
  const double tx = kql::Num(s.get(desiredX)), ty = kql::Num(s.get(desiredY));
  s.call(fn::mp_potential_settings, 90, 5, step, kql::Bool(true));
  // mp_potential_step moves the instance toward the target. Only the direction it leaves is kept,
  // and the next two sets put the position back.
  s.call(fn::mp_potential_step, tx, ty, step, kql::Bool(false));
  s.set(dirFacing, s.script(kql_Script_EnemyDirectionToQelPath, s.get(direction)));
  s.set(hero::x, x0);
  s.set(hero::y, y0);
  const kql::Value back = s.script(kql_Script_EnemyOppositeWay, s.get(dirFacing));
  // Turning back is allowed only when that way is free and the target lies in it. For example,
  // with back kUp, it turns only when the target's y is above the current y.
  if (Free(flags, back)) {
    const double x = kql::Num(x0), y = kql::Num(y0);
    bool behind = false;
    switch (kql::CaseOf(back, 4)) {
      case kUp: behind = kql::Lt(ty, y); break;
      case kRight: behind = kql::Gt(tx, x); break;
      case kDown: behind = kql::Gt(ty, y); break;
      case kLeft: behind = kql::Lt(tx, x); break;
      default: break;
    }
    if (behind) s.set(dirFacing, back);
  }
  if (Free(flags, s.get(dirFacing))) return;
  const kql::Value d = s.script(kql_Script_EnemyFindValidDirection, flags);
  // A negative result means no way is free, so this step's move is cancelled.
  if (kql::Lt(kql::Num(d), 0))
    s.set(moveTime, kql::Bool(false));
  else
    s.set(dirFacing, d);
}

void MoveIfTime(const kql::Self& s) {
  if (!kql::Truth(s.get(moveTime))) return;
  const kql::Value d = s.get(moveDistance);
  // One moveDistance in dirFacing. Any other value leaves the position unchanged.
  switch (kql::CaseOf(s.get(dirFacing), 4)) {
    case kUp: s.set(hero::y, s.get(hero::y) - d); break;
    case kRight: s.set(hero::x, s.get(hero::x) + d); break;
    case kDown: s.set(hero::y, s.get(hero::y) + d); break;
    case kLeft: s.set(hero::x, s.get(hero::x) - d); break;
    default: break;
  }
}

void PursueAndMove(const kql::Self& s) {
  if (kql::Truth(s.get(moveTime))) {
    const kql::Value flags = FreeWays(s);
    // Replans only when the current way is blocked, so an enemy keeps its heading while it can.
    if (!Free(flags, s.get(dirFacing))) Replan(s, flags);
  }
  MoveIfTime(s);
}

int MakeHere(const kql::Self& s, int object) {
  return kql::Int(s.call(fn::instance_create_layer, s.get(hero::x), s.get(hero::y), kLayer, object));
}

void RemoveBelowOrHit(const kql::Self& s) {
  // Removed once it falls more than 300 pixels below the room. A hit leaves an explosion in its
  // place.
  if (kql::Gt(kql::Num(s.get(hero::y)), kql::Num(s.builtin(room_height)) + 300)) s.call(fn::instance_destroy);
  if (kql::Truth(s.get(somethingElseHitMe))) {
    MakeHere(s, obj::oEnemyExplode);
    s.call(fn::instance_destroy);
  }
}

void AnimateUnlessPaused(const kql::Self& s) {
  // A time stop freezes the animation, and savedSpeed restores it afterwards.
  if (play::TimeStopped(s))
    s.set(hero::image_speed, 0);
  else
    s.set(hero::image_speed, s.get(savedSpeed));
}

}  // namespace enemy
