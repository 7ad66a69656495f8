// The character screen's preview oCharacterDoll: the chosen character in its default palette.
#include "Hub.h"

namespace {
// The palette sprite that Draw passes to hub::DrawSelfSwapped; Create sets the default so the
// first Draw has one before any Step runs.
const kql::Var myPalSprite("myPalSprite");
}  // namespace

KQL_EVENT_FN(kql_Object_oCharacterDoll_Create_0) { kql::Self(self, other).set(myPalSprite, spr::sTolvicPal); }

KQL_EVENT_FN(kql_Object_oCharacterDoll_Step_0) {
  using namespace hub;
  kql::Self s(self, other);
  // Only character 1 takes the second sprite pair; 0 and any other value show the default doll.
  const bool alice = kql::Eq(kql::Num(s.get(obj::oPermanentRecord, character)), 1);
  s.set(myPalSprite, alice ? spr::sTolvic2Pal : spr::sTolvicPal);
  s.set(sprite_index, alice ? spr::sTolvic2Doll : spr::sCharacterDoll);
}

KQL_EVENT_FN(kql_Object_oCharacterDoll_Draw_0) {
  kql::Self s(self, other);
  hub::DrawSelfSwapped(s, s.get(myPalSprite), kql::Real(1));
}
