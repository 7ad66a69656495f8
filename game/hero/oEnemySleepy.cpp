// The sleeper oEnemySleepy: asleep (frame 0, still) until the hero comes within 192 pixels of its
// centre; awake (frame 1) it pursues the hero, replanning before every move, and falls asleep again
// at 192 or more; awake and within 96 it turns into a void hole. It always wakes a step before
// it can turn, and stealth mode keeps it asleep.
#include "Enemy.h"
#include "game/Play.h"

namespace {
using namespace enemy;
constexpr int kPalette = 7;
constexpr int kAsleep = 1, kAwake = 2, kHole = 3;
constexpr double kWakeRange = 192, kHoleRange = 96;

void Sleep(const kql::Self& s) {
  s.set(moveTime, kql::Bool(false));
  s.set(hero::image_index, 0);
}
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemySleepy_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
}

KQL_EVENT_FN(kql_Object_oEnemySleepy_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Exists(s, obj::oTransLoadingPlay)) return;
  if (Exists(s, obj::oSupportInvisible)) {
    s.set(moveMode, kAsleep);
    Sleep(s);
    return;
  }
  if (play::TimeStopped(s) || Exists(s, obj::oSupportFreeze)) {
    Sleep(s);
    return;
  }
  if (play::HeroDead(s)) {
    s.set(hero::image_index, 0);
    return;
  }
  const double d = kql::Num(s.script(kql_Script_EnemyAbsDistanceToTolvic, s.get(hero::x) + kql::Real(16),
                                     s.get(hero::y) + kql::Real(16)));
  const double mode = kql::Num(s.get(moveMode));
  if (kql::Eq(mode, kAsleep) && kql::Lt(d, kWakeRange))
    s.set(moveMode, kAwake);
  else if (kql::Eq(mode, kAwake) && kql::Ge(d, kWakeRange))
    s.set(moveMode, kAsleep);
  else if (kql::Eq(mode, kAwake) && kql::Lt(d, kHoleRange))
    s.set(moveMode, kHole);
  switch (kql::CaseOf(s.get(moveMode), 4)) {
    case kHole:
      s.script(kql_Script_instance_create, s.get(hero::x), s.get(hero::y), obj::oEnemyVoidHole);
      s.call(fn::instance_destroy);
      break;
    case kAwake:
      s.set(desiredX, s.get(obj::oTolvic, hero::x));
      s.set(desiredY, s.get(obj::oTolvic, hero::y));
      s.set(hero::image_index, 1);
      break;
    case kAsleep: Sleep(s); break;
    default: break;
  }
  if (kql::Truth(s.get(moveTime))) Replan(s, FreeWays(s));
  MoveIfTime(s);
}
