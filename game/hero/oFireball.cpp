// The fireball oFireball (attack skill 3): it leaves the hero along its facing, one grid step every
// fifth unpaused step, and bursts on the first wall or enemy it touches into an explosion sized by
// the skill's level (1 + 0.1 x level, 2.5 at level 8). It scrolls with the walls.
#include "Skills.h"
#include "game/Play.h"

namespace {

using namespace skills;


constexpr int kSkill = 3;

// The explosion where the fireball is, with its size; one born of an enemy hit starts with that
// knock-out.
void Burst(const kql::Self& s, bool enemy) {
  const int explosion = kql::Int(
      s.call(fn::instance_create_layer, s.get(hero::x), s.get(hero::y), "layerTolvicEffects", obj::oFireballExplode));
  s.set(explosion, explosionScale, s.get(explosionScale));
  if (enemy) s.set(explosion, enemiesKOd, 1.0);
  s.call(fn::instance_destroy);
}

}  // namespace

KQL_EVENT_FN(kql_Object_oFireball_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndFireball);
  s.set(whichDir, s.get(obj::oTolvic, hero::facing));
  const double level = Level(s, kAttack, kSkill);
  s.set(myLevel, level);
  s.set(explosionScale, kql::Eq(level, 8) ? 2.5 : 1 + 0.1 * level);
}

KQL_EVENT_FN(kql_Object_oFireball_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  const double left = kql::Num(s.get(moveCooldown)) - 1;
  s.set(moveCooldown, left);
  s.set(hero::image_index, s.get(whichDir));
  if (!kql::Le(left, 0)) return;
  Advance(s);
  s.set(moveCooldown, s.get(maxMoveCooldown));
}

KQL_EVENT_FN(kql_Object_oFireball_Collision_oWall) { Burst(kql::Self(self, other), false); }
KQL_EVENT_FN(kql_Object_oFireball_Collision_oEnemy) { Burst(kql::Self(self, other), true); }
