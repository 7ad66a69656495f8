// The tornado bomb's maker oTornadoMaker (attack skill 2): as it is made it releases one to five
// tornadoes evenly spaced around the hero's position; it then keeps the volley's knock-out count,
// which it reports when it ends, three steps after the last tornado has gone or after 600 steps.
// Its clock runs while the game is paused.
#include "Skills.h"

namespace {

using namespace skills;

const kql::Var myMaker("myMaker");
const kql::Var id("id");


constexpr int kSkill = 2;

}  // namespace

KQL_EVENT_FN(kql_Object_oTornadoMaker_Create_0) {
  kql::Self s(self, other);
  Sound(s, snd::sndTornado);
  s.set(myLevel, Level(s, kAttack, kSkill));
  s.set(numToMake, kql::Div(kql::Num(s.get(myLevel)), 2) + 1);
  s.set(hero::x, s.get(obj::oTolvic, hero::x));
  s.set(hero::y, s.get(obj::oTolvic, hero::y));
  const double n = kql::Num(s.get(numToMake));
  for (int i = 1; kql::Le(i, n); ++i) {
    const int tornado =
        kql::Int(s.call(fn::instance_create_layer, s.get(hero::x), s.get(hero::y), "layerTolvicEffects", obj::oTornado));
    s.set(tornado, myTheta, 360 / n * i);
    s.set(tornado, myMaker, s.get(id));
  }
  s.set(enemiesKOd, 0);
  s.set(lifetime, 0);
  s.set(lifemax, 600);
}

KQL_EVENT_FN(kql_Object_oTornadoMaker_Step_0) {
  kql::Self s(self, other);
  s.set(lifetime, s.get(lifetime) + 1);
  if (kql::Gt(kql::Num(s.get(lifetime)), kql::Num(s.get(lifemax)))) s.call(fn::instance_destroy);
}

// With no tornado left (of any volley), three more steps.
KQL_EVENT_FN(kql_Object_oTornadoMaker_Step_2) {
  kql::Self s(self, other);
  const double last = kql::Num(s.get(lifemax)) - 2;
  if (!kql::Truth(s.call(fn::instance_exists, obj::oTornado)) && kql::Lt(kql::Num(s.get(lifetime)), last))
    s.set(lifetime, last);
}

KQL_EVENT_FN(kql_Object_oTornadoMaker_CleanUp_0) { ReportBigKnockOut(kql::Self(self, other), BIG_KO_ATTACK, 8); }
