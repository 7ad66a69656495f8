// The support power-up oPowerUpSupport: the support slot's energy bar full at once, full
// already or not.
#include "Pickup.h"

namespace {
const kql::Var energySupport("energySupport");
const kql::Var energySupportMax("energySupportMax");
const kql::Var totalSupportCollected("totalSupportCollected");
}  // namespace

KQL_EVENT_FN(kql_Object_oPowerUpSupport_Collision_oTolvic) {
  kql::Self s(self, other);
  pickup::FillBar(s, energySupport, energySupportMax);
  pickup::Collected(s, totalSupportCollected, snd::sndPowerUp);
}
