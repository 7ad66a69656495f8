// The knock-out burst oEnemyExplode: one harmless pass of its animation where an enemy was removed,
// held while paused. The ice shatter oEnemyIceExplode is its child with a sprite of its own.
#include "Enemy.h"

namespace {
using namespace enemy;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyExplode_Create_0) {
  kql::Self s(self, other);
  s.set(savedSpeed, s.get(hero::image_speed));
}

KQL_EVENT_FN(kql_Object_oEnemyExplode_Step_0) {
  kql::Self s(self, other);
  AnimateUnlessPaused(s);
}

KQL_EVENT_FN(kql_Object_oEnemyExplode_Other_7) {
  kql::Self s(self, other);
  s.call(fn::instance_destroy);
}
