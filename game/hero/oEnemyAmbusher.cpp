// The ambusher oEnemyAmbusher: pursues the point 96 pixels (six cells) ahead of the hero.
#include "Enemy.h"

namespace {
using namespace enemy;
constexpr int kPalette = 4;
constexpr int kCellsAhead = 6;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyAmbusher_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
}

KQL_EVENT_FN(kql_Object_oEnemyAmbusher_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Held(s)) return;
  if (kql::Eq(kql::Num(s.get(moveMode)), 1)) {
    const kql::Value p = s.script(kql_Script_EnemyFindAheadOfTolvic, kCellsAhead);
    s.set(desiredX, *p[0]);
    s.set(desiredY, *p[1]);
  }
  PursueAndMove(s);
}
