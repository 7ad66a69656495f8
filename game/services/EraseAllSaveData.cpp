// Script asset EraseAllSaveData: gives the record (all but the character, its unlock and the two
// best-run values) and the two volumes a new player's values, clears the store's achievements,
// and asks for a save; and its binder. The window keeps its size and the groups their gains until
// the next launch loads the erased values.
#include "game/GameApi.h"

namespace {

const kql::Global gThisScript("EraseAllSaveData");
const kql::Var resolutionNumber("resolutionNumber");
const kql::Var coins("coins");
const kql::Var stars("stars");
const kql::Var tolvicPalNo("tolvicPalNo");
const kql::Var tolvicMaxPals("tolvicMaxPals");
const kql::Var equippedAttackNo("equippedAttackNo");
const kql::Var equippedDefenseNo("equippedDefenseNo");
const kql::Var equippedSupportNo("equippedSupportNo");
const kql::Var unlockedAttacks("unlockedAttacks");
const kql::Var unlockedDefenses("unlockedDefenses");
const kql::Var unlockedSupport("unlockedSupport");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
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
const kql::Var lastUnlock("lastUnlock");
const kql::Var attackEquipped("attackEquipped");
const kql::Var defenseEquipped("defenseEquipped");
const kql::Var supportEquipped("supportEquipped");
const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var currentLevel("currentLevel");
const kql::Var shouldSave("shouldSave");

}  // namespace

KQL_SCRIPT_FN(kql_Script_EraseAllSaveData) {
  kql::Self s(self, other);
  (void)argc, (void)args;
  s.script(kql_Script_ResetSteam);
  for (kql::With w(s, obj::oPermanentRecord); w.next();) {
    s.set(resolutionNumber, 0);
    s.set(coins, 0);
    s.set(stars, 0);
    s.set(tolvicPalNo, 1);
    s.set(tolvicMaxPals, 1);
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
    s.set(lastUnlock, -1);
    for (const kql::Var* counts : {&attackEquipped, &defenseEquipped, &supportEquipped})
      for (int i = 0; i < 4; ++i) s.setAt(*counts, i, 0.0);
  }
  for (kql::With w(s, obj::oSoundControl); w.next();) {
    s.set(musicVolume, 10);
    s.set(sfxVolume, 10);
  }
  // Writes through an object number reach every instance and do nothing when there is none.
  s.set(obj::oOptionsVolumeMusic, currentLevel, kql::Real(10));
  s.set(obj::oOptionsVolumeSFX, currentLevel, kql::Real(10));
  s.set(obj::oSaverLoader, shouldSave, kql::Bool(true));
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_EraseAllSaveData) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_EraseAllSaveData);
  return result;
}
