// The void hole oEnemyVoidHole, what a sleeper turns into: it stays where it is and kills a living
// hero on contact, whatever its hit points and invincibility, unless deep freeze exists. Its
// opening frames 0 to 12 play once; the frames from 13 repeat while it lasts.
#include "Enemy.h"
#include "game/Play.h"

namespace {
using namespace enemy;
constexpr int kByTheVoid = 2;
constexpr int kFirstOpenFrame = 13;
}  // namespace

KQL_EVENT_FN(kql_Object_oEnemyVoidHole_Create_0) {
  kql::Self s(self, other);
  s.inherited();
  Sound(s, snd::sndVoidHole);
  s.set(iAmEnemy, kql::Bool(false));
}

KQL_EVENT_FN(kql_Object_oEnemyVoidHole_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  AnimateUnlessPaused(s);
}

KQL_EVENT_FN(kql_Object_oEnemyVoidHole_Collision_oTolvic) {
  kql::Self s(self, other);
  if (Exists(s, obj::oSupportFreeze) || play::HeroDead(s)) return;
  s.script(kql_Script_KOTolvic, kByTheVoid);
}

KQL_EVENT_FN(kql_Object_oEnemyVoidHole_Other_7) {
  kql::Self s(self, other);
  s.set(hero::image_index, kFirstOpenFrame);
}
