// The hero's fading copy oTolvicAfterimage, left behind in stealth mode: it shows the facing the
// hero had when it was made and fades out at 0.02 per unpaused step.
#include "Hero.h"
#include "game/Play.h"

namespace {

const kql::Var afterimagePalNo("afterimagePalNo");
const kql::Var alphaDecay("alphaDecay");
const kql::Var lockedImage("lockedImage");


}  // namespace

KQL_EVENT_FN(kql_Object_oTolvicAfterimage_Create_0) {
  using namespace hero;
  kql::Self s(self, other);
  s.set(myPalSprite, spr::sTolvicAfterimagePal);
  s.set(afterimagePalNo, 0);
  s.set(alphaDecay, 0.02);
  s.set(lockedImage, s.get(obj::oTolvic, facing));
}

KQL_EVENT_FN(kql_Object_oTolvicAfterimage_Step_0) {
  using namespace hero;
  kql::Self s(self, other);
  s.set(image_index, s.get(lockedImage));
  if (play::TimeStopped(s)) return;
  s.set(image_alpha, s.get(image_alpha) - s.get(alphaDecay));
  if (kql::Le(kql::Num(s.get(image_alpha)), 0)) s.call(fn::instance_destroy);
}

KQL_EVENT_FN(kql_Object_oTolvicAfterimage_Draw_0) {
  kql::Self s(self, other);
  play::DrawSelfSwapped(s, s.get(hero::myPalSprite), s.get(afterimagePalNo));
}
