// The fireball's explosion oFireballExplode: enemies that overlap it while its animation plays
// knock themselves out on it; it takes the fireball's size from its first unpaused step and goes
// when its animation has played once (the animation runs on while the game is paused).
#include "Skills.h"
#include "game/Play.h"

KQL_EVENT_FN(kql_Object_oFireballExplode_Create_0) {
  using namespace skills;
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndExplosion);
  s.set(explosionScale, 1);
  s.set(image_xscale, 1);
  s.set(image_yscale, 1);
}

KQL_EVENT_FN(kql_Object_oFireballExplode_Step_0) {
  using namespace skills;
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  s.set(image_xscale, s.get(explosionScale));
  s.set(image_yscale, s.get(explosionScale));
}

KQL_EVENT_FN(kql_Object_oFireballExplode_Other_7) { kql::Self(self, other).call(fn::instance_destroy); }
