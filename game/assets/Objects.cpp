// The object table: every object's parent, default sprite, depth and flags, and its events (the
// generated pre-create plus what GameCode.h lists).
//
// Choices where the game's logic leaves a flag to the data:
// - Walls (oWall, oWallBigSide) are solid: the hero's push-out (place_free) lifts a hero that
//   overlaps them, and the enemies' potential-field steps steer around solid instances.
// - The service objects placed in roomInit and the run objects that outlive their room
//   (oDataStore, oPause, oGameOver) are persistent, as the flow of rooms needs.
// - Objects that only hold state or read keys have no sprite and are invisible, except those with
//   draw events of their own (the record's version banner, the debug overlay, the pause panel, the
//   HUD and the screen controllers that draw text), which must be visible for their draws to run.
// - Scrolling skill objects: the emergency shot, the fireball and its explosion descend from
//   oMoveableAttack, the firewall pieces and the pulse from oMoveableDefense, so they keep their
//   place among the walls when the world scrolls; skills that follow the hero (laser, tornadoes,
//   swords, the makers) descend from oAttack or oDefense directly. The two scroll parents descend
//   from oAttack and oDefense, so every skill object stays a descendant of its slot's parent.
// - oTornadoMaker and oDefenseSwordShield have no parent: all their events are their own.
// - oEnemyIceExplode is a child of oEnemyExplode with its own sprite.
// - Legacy depths: DBobject 1000, everything else 0 (the compatibility depth table agrees).
#include <iterator>
#include <stdexcept>

#include "Recipe.h"

namespace game_assets {

namespace {

struct ObjectDesc {
  const char* name;
  const char* parent;  // null: none
  const char* sprite;  // null: none
  bool visible;
  bool solid;
  bool persistent;
  int depth;
};

constexpr bool V = true;   // visible
constexpr bool H = false;  // hidden (no draw events run)

const ObjectDesc kObjects[] = {
    {"oEnemyAttackShot", "oEnemyAttack", "sEnemyShot", V, false, false, 0},
    {"oPermanentRecord", nullptr, nullptr, V, false, true, 0},
    {"oEnemyBashful", "oEnemy", "sEnemyBashful", V, false, false, 0},
    {"oTransLoadingPlay", nullptr, "sTransLoadingPlay", V, false, false, 0},
    {"oLevelInfo", nullptr, "sLevelInfo", V, false, false, 0},
    {"oWallBigSide", "oMoveable", "sWallBigSide", V, true, false, 0},
    {"oOptionsCursor", nullptr, "sOptionsCursor", V, false, false, 0},
    {"objInit", nullptr, nullptr, H, false, false, 0},
    {"oOptionsExitPrompt", nullptr, "sExitPromptBox", V, false, false, 0},
    {"oEnemyExplode", nullptr, "sEnemyExplode", V, false, false, 0},
    {"oOptionsController", nullptr, nullptr, V, false, false, 0},
    {"oDefenseSwordShield", nullptr, "sEmergencyShield", H, false, false, 0},
    {"oTransToGameOver", nullptr, "sTransToGameOver", V, false, false, 0},
    {"oSteamIntegrator", nullptr, nullptr, H, false, true, 0},
    {"oLoadoutAttack", nullptr, "sAttackIcons", V, false, false, 0},
    {"oEnemySleepy", "oEnemy", "sEnemySleepy", V, false, false, 0},
    {"oOpeningCutscene", nullptr, "sOpeningCutscene", V, false, false, 0},
    {"oOptionsResolutionText", nullptr, "sResolutionPanel", V, false, false, 0},
    {"oPrepareController", nullptr, nullptr, H, false, false, 0},
    {"Obj_Zuva_text", nullptr, "sZuvaText", V, false, false, 0},
    {"oFireball", "oMoveableAttack", "sFireball", V, false, false, 0},
    {"oController", nullptr, nullptr, H, false, false, 0},
    {"oEnemy", nullptr, "sEnemyWander", V, false, false, 0},
    {"oTolvic", nullptr, "sTolvic", V, false, false, 0},
    {"oFirewall", "oMoveableDefense", "sFirewall", V, false, false, 0},
    {"oCharacterDoll", nullptr, "sCharacterDoll", V, false, false, 0},
    {"oOptionsReallyPrompt", nullptr, "sReallyPromptBox", V, false, false, 0},
    {"oTransToPlay", nullptr, "sTransToPlay", V, false, false, 0},
    {"oGUI", nullptr, nullptr, V, false, false, 0},
    {"oCosmeticSelector", nullptr, "sCosmeticNameBox", V, false, false, 0},
    {"oOpeningFromBlack", nullptr, "sOpeningFromBlack", V, false, false, 0},
    {"oBarrierStatic", nullptr, "sBarrierStatic", V, false, false, 0},
    {"oPrepareUpgradeLevelDefense", "oPrepareUpgradeLevel", "sUpgradeSegment", V, false, false, 0},
    {"oMoveable", nullptr, nullptr, V, false, false, 0},
    {"oTitleScreenSelector", nullptr, "sTitleCursor", V, false, false, 0},
    {"oSplashScreen", nullptr, nullptr, H, false, false, 0},
    {"oGameOverScene", nullptr, "sGameOverBarrier", V, false, false, 0},
    {"oPowerUpAttack", "oPowerUp", "sPowerUpAttack", V, false, false, 0},
    {"oDefense", nullptr, nullptr, V, false, false, 0},
    {"oEnemyPokey", "oEnemy", "sEnemyPokey", V, false, false, 0},
    {"oTitleScreenLogo", nullptr, "sTitleLogo", V, false, false, 0},
    {"oTolvicDoll", nullptr, "sTolvicCosmetic", V, false, false, 0},
    {"oPowerUp", "oMoveable", "sPower", V, false, false, 0},
    {"oEmergencySupportTeleport", "oSupport", "sTeleport", V, false, false, 0},
    {"oPrepareUpgradeLevel", nullptr, "sUpgradeSegment", V, false, false, 0},
    {"oEnemyConga", "oEnemy", "sEnemyConga", V, false, false, 0},
    {"oCredits", nullptr, nullptr, H, false, false, 0},
    {"oAttack", nullptr, nullptr, V, false, false, 0},
    {"oPrepareUpgradeText", nullptr, "sUpgradePanel", V, false, false, 0},
    {"oWall", "oMoveable", "sWallA", V, true, false, 0},
    {"oDataStore", nullptr, nullptr, H, false, true, 0},
    {"follow", nullptr, nullptr, H, false, false, 0},
    {"oEnemyWander", "oEnemy", "sEnemyWander", V, false, false, 0},
    {"oPrepareExitPromptCursor", nullptr, "sPromptCursor", V, false, false, 0},
    {"oQelCell", nullptr, nullptr, H, false, false, 0},
    {"oTornadoMaker", nullptr, nullptr, H, false, false, 0},
    {"oLoadoutSupport", nullptr, "sSupportIcons", V, false, false, 0},
    {"oPrepareUpgradeLevelSupport", "oPrepareUpgradeLevel", "sUpgradeSegment", V, false, false, 0},
    {"oTransOnGameOver", nullptr, "sTransOnGameOver", V, false, false, 0},
    {"oBigCoin", "oPowerUp", "sBigCoin", V, false, false, 0},
    {"oHowToPlay", nullptr, nullptr, H, false, false, 0},
    {"oEnemyAmbusher", "oEnemy", "sEnemyAmbusher", V, false, false, 0},
    {"oMagnet", "oSupport", "sMagnet", V, false, false, 0},
    {"oSupport", nullptr, nullptr, V, false, false, 0},
    {"oDefenseSkill", "oSkill", "sDefenseIcons", V, false, false, 0},
    {"oEmergencyDefenseShield", "oDefense", "sEmergencyShield", V, false, false, 0},
    {"oLoadoutDefense", nullptr, "sDefenseIcons", V, false, false, 0},
    {"oEnergyBarDefense", "oEnergyBar", "sEnergyBarFrame", V, false, false, 0},
    {"oWallBuilder", nullptr, nullptr, H, false, false, 0},
    {"oTransLoadingPrepare", nullptr, "sTransLoadingPrepare", V, false, false, 0},
    {"oSupportFreeze", "oSupport", "sFreeze", V, false, false, 0},
    {"oPrepareBaseMenuSelector", nullptr, "sHubCursor", V, false, false, 0},
    {"oTolvicDead", nullptr, "sTolvicDead", V, false, false, 0},
    {"oPower", "oPowerUp", "sPower", V, false, false, 0},
    {"oEnemyVoidHole", "oEnemyAttack", "sEnemyVoidHole", V, false, false, 0},
    {"oSword", "oDefense", "sSword", V, false, false, 0},
    {"oOptionsReallyPromptCursor", nullptr, "sPromptCursor", V, false, false, 0},
    {"oOptionsVolumeMusic", "oOptionsVolumeLevel", "sVolumeSegment", V, false, false, 0},
    {"oStarfield", nullptr, nullptr, V, false, false, 0},
    {"oTransToPrepare", nullptr, "sTransToPrepare", V, false, false, 0},
    {"oWallSegment", "oWall", "sWallA", V, true, false, 0},
    {"oSaverLoader", nullptr, nullptr, H, false, true, 0},
    {"oDebug", nullptr, nullptr, V, false, false, 0},
    {"oMoveableAttack", "oAttack", nullptr, V, false, false, 0},
    {"oGameOver", nullptr, nullptr, V, false, true, 0},
    {"oEnergyBar", nullptr, "sEnergyBarFrame", V, false, false, 0},
    {"oPrepareStats", nullptr, "sStatsPanel", V, false, false, 0},
    {"oPrepareUpgradeCursor", nullptr, "sUpgradeCursor", V, false, false, 0},
    {"oSoundControl", nullptr, nullptr, H, false, true, 0},
    {"oEmergencyAttackShot", "oMoveableAttack", "sEmergencyShot", V, false, false, 0},
    {"oLaserBeam", "oAttack", "sLaserBeam", V, false, false, 0},
    {"oPause", nullptr, nullptr, V, false, true, 0},
    {"oSupportInvisible", "oSupport", "sStealth", H, false, false, 0},
    {"oSupportSkill", "oSkill", "sSupportIcons", V, false, false, 0},
    {"oPowerUpSupport", "oPowerUp", "sPowerUpSupport", V, false, false, 0},
    {"oTitleScreenController", nullptr, nullptr, H, false, false, 0},
    {"oQelTable", nullptr, nullptr, H, false, false, 0},
    {"oEnemySelfDestruct", "oEnemyAttack", "sEnemySelfDestruct", V, false, false, 0},
    {"Obj_Zuva_button", "Obj_Zuva_text", "sZuvaButton", V, false, false, 0},
    {"oPowerUpDefense", "oPowerUp", "sPowerUpDefense", V, false, false, 0},
    {"oTitleScreenScroller", nullptr, nullptr, H, false, false, 0},
    {"oEnergyBarSupport", "oEnergyBar", "sEnergyBarFrame", V, false, false, 0},
    {"oPrepareUpgradeCost", nullptr, nullptr, V, false, false, 0},
    {"oPrepareUpgradeDescription", nullptr, "sDescriptionPanel", V, false, false, 0},
    {"oPrepareCurrency", nullptr, nullptr, V, false, false, 0},
    {"oBarrier", nullptr, "sBarrier", V, false, false, 0},
    {"oMessagePopup", nullptr, "sMessageBox", V, false, false, 0},
    {"oLoadoutSelector", nullptr, "sLoadoutCursor", V, false, false, 0},
    {"oPrepareUpgradeCostSupport", "oPrepareUpgradeCost", nullptr, V, false, false, 0},
    {"oEnemyChaser", "oEnemy", "sEnemyChaser", V, false, false, 0},
    {"oTolvicAfterimage", nullptr, "sTolvic", V, false, false, 0},
    {"oPrepareUpgradeCostDefense", "oPrepareUpgradeCost", nullptr, V, false, false, 0},
    {"oPrepareUpgradeLevelAttack", "oPrepareUpgradeLevel", "sUpgradeSegment", V, false, false, 0},
    {"oOptionsVolumeLevel", nullptr, "sVolumeSegment", V, false, false, 0},
    {"oGroundMover", nullptr, nullptr, H, false, false, 0},
    {"oPrepareUpgradeCostAttack", "oPrepareUpgradeCost", nullptr, V, false, false, 0},
    {"oOptionsVolumeSFX", "oOptionsVolumeLevel", "sVolumeSegment", V, false, false, 0},
    {"oMoveableDefense", "oDefense", nullptr, V, false, false, 0},
    {"oOpeningToBlack", nullptr, "sOpeningToBlack", V, false, false, 0},
    {"oSkill", nullptr, "sAttackIcons", V, false, false, 0},
    {"oEnergyBarAttack", "oEnergyBar", "sEnergyBarFrame", V, false, false, 0},
    {"cycleroom", nullptr, nullptr, H, false, false, 0},
    {"oUnlocker", nullptr, nullptr, H, false, false, 0},
    {"oOptionsExitPromptCursor", nullptr, "sPromptCursor", V, false, false, 0},
    {"oAttackSkill", "oSkill", "sAttackIcons", V, false, false, 0},
    {"Obj_Zuva_textbox", "Obj_Zuva_text", "sZuvaTextbox", V, false, false, 0},
    {"oResolutionManager", nullptr, nullptr, H, false, true, 0},
    {"oEnemyIceExplode", "oEnemyExplode", "sEnemyIceExplode", V, false, false, 0},
    {"oCharacterSelector", nullptr, "sCharacterNameBox", V, false, false, 0},
    {"oEnemyAttack", "oEnemy", "sEnemyShot", V, false, false, 0},
    {"oUnlockPopup", nullptr, "sUnlockBox", V, false, false, 0},
    {"oTornado", "oAttack", "sTornado", V, false, false, 0},
    {"oFireballExplode", "oMoveableAttack", "sFireballExplode", V, false, false, 0},
    {"DBobject", nullptr, nullptr, V, false, false, 1000},
    {"oPrepareExitPrompt", nullptr, "sExitPromptBox", V, false, false, 0},
    {"oFirewallMaker", "oDefense", nullptr, H, false, false, 0},
    {"oQelState", nullptr, nullptr, H, false, false, 0},
    {"oDefenseExplode", "oMoveableDefense", "sPulse", V, false, false, 0},
};

}  // namespace

std::vector<std::optional<datafile::ObjectEntry>> Objects() {
  const std::vector<std::string>& names = ObjectNames();
  static_assert(std::size(kObjects) == 138);
  std::vector<std::optional<datafile::ObjectEntry>> table;
  for (size_t i = 0; i < std::size(kObjects); ++i) {
    const ObjectDesc& desc = kObjects[i];
    if (names[i] != desc.name) throw std::logic_error(std::string("object table out of order at ") + desc.name);
    datafile::ObjectEntry e;
    e.name = desc.name;
    e.parent = desc.parent ? ObjectIndex(desc.parent) : -1;
    e.sprite = desc.sprite ? SpriteIndex(desc.sprite) : -1;
    e.visible = desc.visible;
    e.solid = desc.solid;
    e.persistent = desc.persistent;
    e.depth = desc.depth;
    for (const CodeEvent& ev : Code().events)
      if (ev.object == static_cast<int>(i)) e.events.push_back({ev.type, ev.subtype, ev.code});
    table.push_back(std::move(e));
  }
  return table;
}

}  // namespace game_assets
