// The defense power-up oPowerUpDefense: the defense slot's energy bar full at once, full
// already or not.
#include "Pickup.h"

namespace {
const kql::Var energyDefense("energyDefense");
const kql::Var energyDefenseMax("energyDefenseMax");
const kql::Var totalDefenseCollected("totalDefenseCollected");
}  // namespace

KQL_EVENT_FN(kql_Object_oPowerUpDefense_Collision_oTolvic) {
  kql::Self s(self, other);
  pickup::FillBar(s, energyDefense, energyDefenseMax);
  pickup::Collected(s, totalDefenseCollected, snd::sndPowerUp);
}
