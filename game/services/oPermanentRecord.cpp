// The permanent record oPermanentRecord: the player's lifetime progress, settings and statistics,
// one persistent instance placed in the start-up room. Its Create seeds the game's random generator,
// sets up palette swapping and gives every field the value of a new player; in the title room it
// draws the version banner.
#include "game/GameApi.h"
#include "PermanentRecord.h"

namespace {

const kql::Var room("room");
const kql::Var room_width("room_width");

const kql::Var drawVersionInfo("drawVersionInfo");
const kql::Var resolutionNumber("resolutionNumber");
const kql::Var character("character");
const kql::Var charactersUnlocked("charactersUnlocked");
const kql::Var coins("coins");
const kql::Var stars("stars");
const kql::Var tolvicPalNo("tolvicPalNo");
const kql::Var tolvicMaxPals("tolvicMaxPals");
const kql::Var lastUnlock("lastUnlock");
const kql::Var equippedAttackNo("equippedAttackNo");
const kql::Var equippedDefenseNo("equippedDefenseNo");
const kql::Var equippedSupportNo("equippedSupportNo");
const kql::Var unlockedAttacks("unlockedAttacks");
const kql::Var unlockedDefenses("unlockedDefenses");
const kql::Var unlockedSupport("unlockedSupport");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
const kql::Var attackNames("attackNames");
const kql::Var defenseNames("defenseNames");
const kql::Var supportNames("supportNames");
const kql::Var totalCoinsCollected("totalCoinsCollected");
const kql::Var totalStarsCollected("totalStarsCollected");
const kql::Var totalAttackCollected("totalAttackCollected");
const kql::Var totalDefenseCollected("totalDefenseCollected");
const kql::Var totalSupportCollected("totalSupportCollected");
const kql::Var enemiesKilled("enemiesKilled");
const kql::Var totalPlays("totalPlays");
const kql::Var deathsByEnemy("deathsByEnemy");
const kql::Var deathsByBarrier("deathsByBarrier");
const kql::Var attackUsed("attackUsed");
const kql::Var defenseUsed("defenseUsed");
const kql::Var supportUsed("supportUsed");
const kql::Var didIDieFromTheVoid("didIDieFromTheVoid");
const kql::Var didIDieFromHPLoss("didIDieFromHPLoss");
const kql::Var lastDeathType("lastDeathType");
const kql::Var attackEquipped("attackEquipped");
const kql::Var defenseEquipped("defenseEquipped");
const kql::Var supportEquipped("supportEquipped");
const kql::Var maxPowerCollected("maxPowerCollected");
const kql::Var maxLevelAt("maxLevelAt");

void SetNames(const kql::Self& s, const kql::Var& names, const char* const (&texts)[4]) {
  for (int i = 0; i < 4; ++i) s.setAt(names, i, texts[i]);
}

}  // namespace

void permanent_record::ResetProgress(const kql::Self& s) {
  s.set(resolutionNumber, 0);
  s.set(coins, 0);
  s.set(stars, 0);
  s.set(tolvicPalNo, 1);
  s.set(tolvicMaxPals, 1);
  s.set(lastUnlock, -1);
  for (const kql::Var* v : {&equippedAttackNo, &equippedDefenseNo, &equippedSupportNo, &unlockedAttacks,
                            &unlockedDefenses, &unlockedSupport})
    s.set(*v, 0);
  for (const kql::Var* levels : {&attackLevels, &defenseLevels, &supportLevels}) {
    s.setAt(*levels, 0, 8.0);
    for (int i = 1; i < 4; ++i) s.setAt(*levels, i, 0.0);
  }
  for (const kql::Var* v : {&totalCoinsCollected, &totalStarsCollected, &totalAttackCollected,
                            &totalDefenseCollected, &totalSupportCollected, &enemiesKilled, &totalPlays,
                            &deathsByEnemy, &deathsByBarrier, &attackUsed, &defenseUsed, &supportUsed})
    s.set(*v, 0);
  s.set(didIDieFromTheVoid, kql::Bool(false));
  s.set(didIDieFromHPLoss, kql::Bool(false));
  s.set(lastDeathType, 0);
  for (const kql::Var* counts : {&attackEquipped, &defenseEquipped, &supportEquipped})
    for (int i = 0; i < 4; ++i) s.setAt(*counts, i, 0.0);
}

KQL_EVENT_FN(kql_Object_oPermanentRecord_Create_0) {
  kql::Self s(self, other);
  s.script(kql_Script_pal_swap_init_system, shd::shdPaletteSwap);
  s.call(fn::randomize);
  s.set(drawVersionInfo, kql::Bool(false));

  s.set(character, 0);
  s.set(charactersUnlocked, 0);
  permanent_record::ResetProgress(s);

  SetNames(s, attackNames, {"EMERG. SHOT", "LASER BEAM", "TORNADO BOMB", "FIREBALL"});
  SetNames(s, defenseNames, {"EMERG. SHIELD", "PULSE EXPLOSION", "FIREWALK", "ORBITING SWORDS"});
  SetNames(s, supportNames, {"EMERG. TELEPORT", "STEALTH MODE", "TREASURE MAGNET", "DEEP FREEZE"});

  s.set(maxPowerCollected, 0);
  s.set(maxLevelAt, 0);
}

// The banner shows only in the title room: the flag is cleared first, so it is gone from the first
// step in any other room.
KQL_EVENT_FN(kql_Object_oPermanentRecord_Step_0) {
  kql::Self s(self, other);
  s.set(drawVersionInfo, kql::Bool(false));
  if (kql::Eq(kql::Num(s.builtin(room)), rm::roomTitleScreen)) s.set(drawVersionInfo, kql::Bool(true));
}

// The version banner, right-aligned to 10 pixels left of the room's width; the drawing state it
// sets stays set.
KQL_EVENT_FN(kql_Object_oPermanentRecord_Draw_64) {
  kql::Self s(self, other);
  if (!kql::Truth(s.get(drawVersionInfo))) return;
  s.call(fn::draw_set_colour, 0xFFFFFF);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntHud);
  s.call(fn::draw_set_halign, 2);
  s.call(fn::draw_text, s.builtin(room_width) - 10, 10, "TOLVIC VERSION 1.0.4");
}
