// The coin oBigCoin: one more coin this run and in the lifetime total.
#include "Pickup.h"

namespace {
const kql::Var totalCoinsCollected("totalCoinsCollected");
}  // namespace

KQL_EVENT_FN(kql_Object_oBigCoin_Collision_oTolvic) {
  kql::Self s(self, other);
  pickup::CountInRun(s, hero::coinsCollected);
  pickup::Collected(s, totalCoinsCollected, snd::sndCoin);
}
