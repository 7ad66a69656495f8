// The dead hero's figure oTolvicDead, drawn in the player's colours.
#include "Hero.h"
#include "game/Play.h"

KQL_EVENT_FN(kql_Object_oTolvicDead_Create_0) {
  kql::Self(self, other).set(hero::myPalSprite, spr::sTolvicPal);
}

KQL_EVENT_FN(kql_Object_oTolvicDead_Draw_0) {
  kql::Self s(self, other);
  play::DrawSelfSwapped(s, s.get(hero::myPalSprite), s.get(obj::oPermanentRecord, hero::tolvicPalNo));
}
