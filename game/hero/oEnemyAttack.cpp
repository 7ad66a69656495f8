// The enemy attack parent oEnemyAttack: shots, void holes and self-destruct blasts. It is an enemy
// (move timer, world scroll, barrier) but attack skills pass through it, touching it costs the hero
// a hit point, deep freeze shatters it, stealth mode does not protect from it, and it draws
// without the enemy palette.
#include "Enemy.h"

namespace {
using namespace enemy;
const kql::Var image_xscale("image_xscale");
const kql::Var image_yscale("image_yscale");
const kql::Var image_angle("image_angle");
const kql::Var image_blend("image_blend");
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyAttack_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  s.set(iAmEnemy, kql::Bool(false));
  s.set(savedSpeed, s.get(hero::image_speed));
}

// End Step: shattered by deep freeze of any level, then the removals every enemy has; each test
// acts on its own.
KQL_EVENT_FN(kql_Object_oEnemyAttack_Step_2) {
  kql::Self s(self, other);
  if (Exists(s, obj::oSupportFreeze)) {
    MakeHere(s, obj::oEnemyIceExplode);
    s.call(fn::instance_destroy);
  }
  RemoveBelowOrHit(s);
}

// Touching the hero: one hit point (unless invincible), except under deep freeze; stealth mode
// protects only from an attack still marked as an enemy.
KQL_EVENT_FN(kql_Object_oEnemyAttack_Collision_oTolvic) {
  kql::Self s(self, other);
  if (Exists(s, obj::oSupportInvisible) && kql::Truth(s.get(iAmEnemy))) return;
  if (Exists(s, obj::oSupportFreeze)) return;
  s.script(kql_Script_TryToHurtTolvic);
}

// Attack skills neither remove nor count enemy attacks.
KQL_EVENT_FN(kql_Object_oEnemyAttack_Collision_oAttack) { (void)self, (void)other; }

KQL_EVENT_FN(kql_Object_oEnemyAttack_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_sprite_ext, s.get(hero::sprite_index), s.get(hero::image_index), s.get(hero::x), s.get(hero::y),
         s.get(image_xscale), s.get(image_yscale), s.get(image_angle), s.get(image_blend), s.get(hero::image_alpha));
}
