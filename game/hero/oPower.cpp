// The star oPower: one more star this run and in the lifetime total.
#include "Pickup.h"

namespace {
const kql::Var totalStarsCollected("totalStarsCollected");
}  // namespace

KQL_EVENT_FN(kql_Object_oPower_Collision_oTolvic) {
  kql::Self s(self, other);
  pickup::CountInRun(s, hero::powerCollected);
  pickup::Collected(s, totalStarsCollected, snd::sndStar);
}
