// The bashful enemy oEnemyBashful: pursues the point 128 pixels (eight cells) behind the hero and
// blows itself up into a self-destruct blast when the hero comes within 96 pixels of its centre,
// unless stealth mode hides the hero.
#include "Enemy.h"

namespace {
using namespace enemy;
constexpr int kPalette = 3;
constexpr int kCellsBehind = 8;
constexpr double kBlastRange = 96;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyBashful_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(palNo, kPalette);
}

// After turning into the blast the rest of the step still runs on the removed instance, unseen.
KQL_EVENT_FN(kql_Object_oEnemyBashful_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (Held(s)) return;
  const kql::Value d = s.script(kql_Script_EnemyAbsDistanceToTolvic, s.get(hero::x) + kql::Real(16),
                                s.get(hero::y) + kql::Real(16));
  if (kql::Lt(kql::Num(d), kBlastRange) && !Exists(s, obj::oSupportInvisible)) {
    s.script(kql_Script_instance_create, s.get(hero::x), s.get(hero::y), obj::oEnemySelfDestruct);
    s.call(fn::instance_destroy);
  }
  if (kql::Eq(kql::Num(s.get(moveMode)), 1)) {
    const kql::Value p = s.script(kql_Script_EnemyFindBehindOfTolvic, kCellsBehind);
    s.set(desiredX, *p[0]);
    s.set(desiredY, *p[1]);
  }
  PursueAndMove(s);
}
