// The pickup parent oPowerUp: a pickup the rising barrier reaches before the hero does is gone,
// uncounted and silent.
#include "game/GameApi.h"

KQL_EVENT_FN(kql_Object_oPowerUp_Collision_oBarrier) {
  kql::Self s(self, other);
  s.call(fn::instance_destroy);
}
