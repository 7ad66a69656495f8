// The cosmetics screen's preview oTolvicDoll: the chosen character in the chosen palette, over
// its aura.
#include "Hub.h"

namespace {
const kql::Var myPalSprite("myPalSprite");
const kql::Var myAuraSprite("myAuraSprite");
}  // namespace

// Gives Draw valid sprites before the first Step has chosen a character.
KQL_EVENT_FN(kql_Object_oTolvicDoll_Create_0) {
  kql::Self s(self, other);
  s.set(myPalSprite, spr::sTolvicPal);
  s.set(myAuraSprite, spr::sDollAura);
}

KQL_EVENT_FN(kql_Object_oTolvicDoll_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  // Only character 1 selects the second set of sprites. Any other value keeps the first set.
  const bool alice = kql::Eq(kql::Num(s.get(obj::oPermanentRecord, character)), 1);
  s.set(myAuraSprite, alice ? spr::sDollAura2 : spr::sDollAura);
  s.set(myPalSprite, alice ? spr::sTolvic2Pal : spr::sTolvicPal);
  s.set(sprite_index, alice ? spr::sTolvic2Cosmetic : spr::sTolvicCosmetic);
}

KQL_EVENT_FN(kql_Object_oTolvicDoll_Draw_0) {
  using namespace hub;
  kql::Self s(self, other);
  // The aura is drawn 4 pixels up and to the left, with the instance's own frame, scale, angle,
  // blend and alpha, so it stays in step with the character drawn over it.
  s.call(fn::draw_sprite_ext, s.get(myAuraSprite), s.get(image_index), s.get(x) - 4, s.get(y) - 4,
         s.get(image_xscale), s.get(image_yscale), s.get(image_angle), s.get(image_blend), s.get(image_alpha));
  DrawSelfSwapped(s, s.get(myPalSprite), s.get(obj::oPermanentRecord, tolvicPalNo));
}
