// The self-destruct blast oEnemySelfDestruct, what a bashful enemy turns into: one pass of its
// animation (longer by any pause), costing the hero a hit point on contact (oEnemyAttack's).
#include "Enemy.h"

namespace {
using namespace enemy;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemySelfDestruct_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndSelfDestruct);
  s.set(iAmEnemy, kql::Bool(false));
}

KQL_EVENT_FN(kql_Object_oEnemySelfDestruct_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  AnimateUnlessPaused(s);
}

KQL_EVENT_FN(kql_Object_oEnemySelfDestruct_Other_7) {
  kql::Self s(self, other);
  s.call(fn::instance_destroy);
}
