// Script asset TryToHurtTolvic: a hit on the hero.
#include "Hero.h"

namespace {

constexpr int kByHitPoints = 1;

}  // namespace

// TryToHurtTolvic(): unless the hero is invincible or already knocked out, one hit point lost and
// the invincibility after a hit granted; at 0 hit points the knock-out. A hit arriving after the
// knock-out is ignored, so a late hit counts no second death.
KQL_SCRIPT_FN(kql_Script_TryToHurtTolvic) {
  using namespace hero;
  kql::Self s(self, other);
  (void)argc, (void)args;
  result = kql::Value();
  constexpr int hero = obj::oTolvic, store = obj::oDataStore;
  if (kql::Truth(s.get(store, isTolvicDead))) return result;
  if (kql::Truth(s.get(hero, invincibleFromHit))) return result;
  s.call(fn::audio_play_sound, snd::sndHurt, 10, kql::Bool(false));
  s.set(hero, invCooldownTimer, s.get(hero, invincibleCooldown));
  s.set(hero, invincibleFromHit, kql::Bool(true));
  s.set(store, tolvicHP, s.get(store, tolvicHP) - 1);
  if (kql::Le(Num(s, store, tolvicHP), 0)) s.script(kql_Script_KOTolvic, kByHitPoints);
  return result;
}
