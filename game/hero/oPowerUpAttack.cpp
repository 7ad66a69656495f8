// The attack power-up oPowerUpAttack: the attack slot's energy bar full at once, full
// already or not.
#include "Pickup.h"

namespace {
const kql::Var energyAttack("energyAttack");
const kql::Var energyAttackMax("energyAttackMax");
const kql::Var totalAttackCollected("totalAttackCollected");
}  // namespace

KQL_EVENT_FN(kql_Object_oPowerUpAttack_Collision_oTolvic) {
  kql::Self s(self, other);
  pickup::FillBar(s, energyAttack, energyAttackMax);
  pickup::Collected(s, totalAttackCollected, snd::sndPowerUp);
}
