// Script asset TryToHurtTolvic: a hit on the hero, and its binder.
#include "Hero.h"

namespace {

const kql::Global gThisScript("TryToHurtTolvic");

namespace fn {
const kql::Builtin audio_play_sound("audio_play_sound");
}  // namespace fn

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

KQL_SCRIPT_FN(kql_GlobalScript_TryToHurtTolvic) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_TryToHurtTolvic);
  return result;
}
