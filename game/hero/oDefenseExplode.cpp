// The pulse explosion oDefenseExplode (defense skill 1): it grows where it was made from a tenth of
// its sprite's size by a tenth a step, paused or not, up to 1 + 0.25 x level, knocking out every
// enemy it touches, and goes in the step it is no longer below that size.
#include "Skills.h"

namespace {

using namespace skills;

const kql::Var maxSize("maxSize");


constexpr int kSkill = 1;

}  // namespace

// The level, size limit and scales are set even when the pulse is made while the game is paused:
// without a limit its first step would compare with an unset value and it would never end.
KQL_EVENT_FN(kql_Object_oDefenseExplode_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndPulse);
  const double level = Level(s, kDefense, kSkill);
  s.set(myLevel, level);
  s.set(maxSize, 1 + 0.25 * level);
  s.set(image_xscale, 0.1);
  s.set(image_yscale, 0.1);
}

KQL_EVENT_FN(kql_Object_oDefenseExplode_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  const double scale = kql::Num(s.get(image_xscale));
  if (!kql::Lt(scale, kql::Num(s.get(maxSize)))) {
    s.call(fn::instance_destroy);
    return;
  }
  s.set(image_xscale, scale + 0.1);
  s.set(image_yscale, s.get(image_xscale));
}

KQL_EVENT_FN(kql_Object_oDefenseExplode_Collision_oEnemy) { KnockOutOther(kql::Self(self, other), kql::kSelf); }
