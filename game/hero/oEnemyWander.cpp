// The wanderer oEnemyWander: goes straight on and, meeting a wall, takes any free direction (the
// way back as likely as a turn); it ignores the hero.
#include "Enemy.h"

namespace {
using namespace enemy;
constexpr int kPalette = 1;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyWander_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
}

KQL_EVENT_FN(kql_Object_oEnemyWander_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Held(s)) return;
  kql::Value flags;
  if (BlockedAtMove(s, &flags)) {
    const kql::Value d = s.script(kql_Script_EnemyFindValidDirection, flags);
    if (kql::Lt(kql::Num(d), 0))
      s.set(moveTime, kql::Bool(false));
    else
      s.set(dirFacing, d);
  }
  MoveIfTime(s);
}
