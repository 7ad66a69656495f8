// The game's code entries: the list that fixes the code index of every compiled event, room creation
// code, script and global script. The recipe writes these indices into the data file (object events,
// room creation code, the script table and the global-script list); the game's compiled-code table
// (game/GameTables.cpp) expands the same lists in the same order, so an index always names the same
// function on both sides.
//
// Code order: the generated pre-create event of every object (object order), then TOLVIC_EVENTS,
// TOLVIC_ROOM_CODE, TOLVIC_DEMO_ROOM_CODE, TOLVIC_SCRIPT_ASSETS (the binders), TOLVIC_SCRIPTS, TOLVIC_CONSTRUCTORS and
// TOLVIC_GLOBAL_SCRIPTS.
// Code that writes a new handler adds its line here and its function under game/.
#pragma once

// Object events other than the generated pre-create:
//   EVENT(object, Type, subtype)  kql_Object_<object>_<Type>_<subtype>
//   COLLISION(object, other)      kql_Object_<object>_Collision_<other>
// Types: Create, Destroy, Alarm, Step, Keyboard, Mouse, Other, Draw, KeyPress, KeyRelease, CleanUp,
// Gesture (the event numbering of the runner).
#define TOLVIC_EVENTS(EVENT, COLLISION)   \
  EVENT(oPermanentRecord, Create, 0)      \
  EVENT(oPermanentRecord, Step, 0)        \
  EVENT(oPermanentRecord, Draw, 64)       \
  EVENT(oResolutionManager, Create, 0)    \
  EVENT(oResolutionManager, Alarm, 0)     \
  EVENT(oResolutionManager, Step, 0)      \
  EVENT(oResolutionManager, Step, 2)      \
  EVENT(oResolutionManager, Other, 4)     \
  EVENT(oResolutionManager, Other, 5)     \
  EVENT(oResolutionManager, Draw, 64)     \
  EVENT(oDebug, Create, 0)                \
  EVENT(oDebug, Step, 0)                  \
  EVENT(oDebug, Draw, 64) \
  EVENT(oQelTable, Create, 0) \
  EVENT(oQelTable, CleanUp, 0) \
  EVENT(oQelCell, Create, 0) \
  EVENT(oQelState, Create, 0) \
  EVENT(oDataStore, Create, 0) \
  EVENT(oSoundControl, Create, 0) \
  EVENT(oSoundControl, Alarm, 0) \
  EVENT(oSoundControl, Alarm, 1) \
  EVENT(oSoundControl, Other, 72) \
  EVENT(oSaverLoader, Create, 0) \
  EVENT(oSaverLoader, Other, 4) \
  EVENT(oSaverLoader, Step, 2) \
  EVENT(oSaverLoader, Other, 72) \
  EVENT(oSteamIntegrator, Create, 0) \
  EVENT(oSteamIntegrator, Step, 0) \
  EVENT(oSteamIntegrator, Other, 4) \
  EVENT(oSplashScreen, Create, 0) \
  EVENT(oSplashScreen, Alarm, 0) \
  EVENT(oSplashScreen, Step, 0) \
  EVENT(oOpeningCutscene, Create, 0) \
  EVENT(oOpeningCutscene, Step, 0) \
  EVENT(oOpeningCutscene, Draw, 0) \
  EVENT(oOpeningToBlack, Other, 7) \
  EVENT(oOpeningFromBlack, Other, 7) \
  EVENT(oTitleScreenSelector, Create, 0) \
  EVENT(oTitleScreenSelector, Step, 0) \
  EVENT(oTitleScreenController, Step, 0) \
  EVENT(oWall, Create, 0) \
  EVENT(oWall, Step, 0) \
  EVENT(oWall, Draw, 0) \
  COLLISION(oWall, oBarrier) \
  EVENT(oWallBigSide, Create, 0) \
  EVENT(oWallBigSide, Step, 0) \
  EVENT(oWallBigSide, Draw, 0) \
  COLLISION(oWallBigSide, oBarrier) \
  EVENT(oWallBuilder, Create, 0) \
  EVENT(oWallBuilder, Step, 1) \
  EVENT(oWallBuilder, Step, 2) \
  EVENT(oBarrier, Create, 0) \
  EVENT(oBarrier, Step, 0) \
  COLLISION(oBarrier, oTolvic) \
  EVENT(oBarrierStatic, Create, 0) \
  EVENT(oBarrierStatic, Step, 0) \
  EVENT(oController, Create, 0) \
  EVENT(oController, Step, 1) \
  EVENT(oController, Step, 2) \
  EVENT(oPause, Create, 0) \
  EVENT(oPause, Step, 1) \
  EVENT(oPause, Step, 0) \
  EVENT(oPause, Draw, 0) \
  EVENT(oTolvic, Create, 0) \
  EVENT(oTolvic, Step, 0) \
  EVENT(oTolvic, Alarm, 0) \
  EVENT(oTolvic, Draw, 0) \
  EVENT(oTolvicAfterimage, Create, 0) \
  EVENT(oTolvicAfterimage, Step, 0) \
  EVENT(oTolvicAfterimage, Draw, 0) \
  EVENT(oTolvicDead, Create, 0) \
  EVENT(oTolvicDead, Draw, 0) \
  EVENT(oGroundMover, Create, 0) \
  EVENT(oGroundMover, Step, 0) \
  EVENT(oGUI, Create, 0) \
  EVENT(oGUI, Draw, 0) \
  EVENT(oLevelInfo, Create, 0) \
  EVENT(oLevelInfo, Draw, 0) \
  EVENT(oTransToPrepare, Other, 7) \
  EVENT(oTransToPlay, Other, 7) \
  EVENT(oTransToGameOver, Other, 7) \
  EVENT(oTransLoadingPlay, Other, 7) \
  EVENT(oTransLoadingPrepare, Other, 7) \
  EVENT(oTransOnGameOver, Other, 7) \
  EVENT(oGameOver, Create, 0) \
  EVENT(oGameOver, Other, 4) \
  EVENT(oGameOver, Step, 0) \
  EVENT(oGameOver, Other, 5) \
  EVENT(oGameOver, Draw, 0) \
  EVENT(oGameOverScene, Create, 0) \
  EVENT(oCredits, Create, 0) \
  EVENT(oCredits, Step, 0) \
  EVENT(oHowToPlay, Create, 0) \
  EVENT(oHowToPlay, Step, 0) \
  EVENT(oMessagePopup, Create, 0) \
  EVENT(oMessagePopup, Draw, 0) \
  EVENT(oPrepareController, Create, 0) \
  EVENT(oPrepareController, Step, 1) \
  EVENT(oPrepareController, Step, 0) \
  EVENT(oPrepareBaseMenuSelector, Step, 0) \
  EVENT(oPrepareExitPromptCursor, Step, 0) \
  EVENT(oPrepareUpgradeCursor, Step, 0) \
  EVENT(oPrepareUpgradeCost, Create, 0) \
  EVENT(oPrepareUpgradeCost, Step, 0) \
  EVENT(oPrepareUpgradeCost, Draw, 0) \
  EVENT(oPrepareUpgradeCostAttack, Step, 0) \
  EVENT(oPrepareUpgradeCostDefense, Step, 0) \
  EVENT(oPrepareUpgradeCostSupport, Step, 0) \
  EVENT(oPrepareUpgradeDescription, Create, 0) \
  EVENT(oPrepareUpgradeDescription, Step, 0) \
  EVENT(oPrepareUpgradeDescription, Draw, 0) \
  EVENT(oPrepareUpgradeText, Create, 0) \
  EVENT(oPrepareUpgradeText, Draw, 0) \
  EVENT(oPrepareCurrency, Draw, 0) \
  EVENT(oLoadoutAttack, Create, 0) \
  EVENT(oLoadoutAttack, Step, 0) \
  EVENT(oLoadoutAttack, Draw, 0) \
  EVENT(oLoadoutDefense, Create, 0) \
  EVENT(oLoadoutDefense, Step, 0) \
  EVENT(oLoadoutDefense, Draw, 0) \
  EVENT(oLoadoutSupport, Create, 0) \
  EVENT(oLoadoutSupport, Step, 0) \
  EVENT(oLoadoutSupport, Draw, 0) \
  EVENT(oLoadoutSelector, Step, 0) \
  EVENT(oPrepareStats, Create, 0) \
  EVENT(oPrepareStats, Draw, 0) \
  EVENT(oCosmeticSelector, Create, 0) \
  EVENT(oCosmeticSelector, Step, 0) \
  EVENT(oCosmeticSelector, Draw, 0) \
  EVENT(oCharacterSelector, Create, 0) \
  EVENT(oCharacterSelector, Step, 0) \
  EVENT(oCharacterSelector, Draw, 0) \
  EVENT(oTolvicDoll, Create, 0) \
  EVENT(oTolvicDoll, Step, 0) \
  EVENT(oTolvicDoll, Draw, 0) \
  EVENT(oCharacterDoll, Create, 0) \
  EVENT(oCharacterDoll, Step, 0) \
  EVENT(oCharacterDoll, Draw, 0) \
  EVENT(oUnlocker, Step, 0) \
  EVENT(oUnlockPopup, Create, 0) \
  EVENT(oUnlockPopup, Draw, 0) \
  EVENT(oUnlockPopup, CleanUp, 0) \
  EVENT(oOptionsController, Create, 0) \
  EVENT(oOptionsController, Step, 1) \
  EVENT(oOptionsController, Step, 0) \
  EVENT(oOptionsCursor, Step, 0) \
  EVENT(oOptionsExitPromptCursor, Step, 0) \
  EVENT(oOptionsReallyPromptCursor, Step, 0) \
  EVENT(oOptionsResolutionText, Create, 0) \
  EVENT(oOptionsResolutionText, Draw, 0) \
  EVENT(oOptionsVolumeLevel, Create, 0) \
  EVENT(oOptionsVolumeLevel, Draw, 0) \
  EVENT(oOptionsVolumeMusic, Create, 0) \
  EVENT(oOptionsVolumeSFX, Create, 0) \
  EVENT(oPrepareUpgradeLevel, Create, 0) \
  EVENT(oPrepareUpgradeLevel, Draw, 0) \
  EVENT(oPrepareUpgradeLevelAttack, Create, 0) \
  EVENT(oPrepareUpgradeLevelAttack, Step, 0) \
  EVENT(oPrepareUpgradeLevelDefense, Create, 0) \
  EVENT(oPrepareUpgradeLevelDefense, Step, 0) \
  EVENT(oPrepareUpgradeLevelSupport, Create, 0) \
  EVENT(oPrepareUpgradeLevelSupport, Step, 0) \
  EVENT(Obj_Zuva_text, Create, 0) \
  EVENT(Obj_Zuva_text, Draw, 0) \
  EVENT(Obj_Zuva_button, Create, 0) \
  EVENT(Obj_Zuva_button, Step, 0) \
  EVENT(Obj_Zuva_button, Draw, 0) \
  EVENT(Obj_Zuva_textbox, Draw, 0) \
  EVENT(objInit, Create, 0) \
  EVENT(oEnemy, Create, 0) \
  EVENT(oSkill, Create, 0) \
  EVENT(oAttackSkill, Create, 0) \
  EVENT(oAttackSkill, Step, 0) \
  EVENT(oAttackSkill, Draw, 0) \
  EVENT(oDefenseSkill, Create, 0) \
  EVENT(oDefenseSkill, Step, 0) \
  EVENT(oDefenseSkill, Draw, 0) \
  EVENT(oSupportSkill, Create, 0) \
  EVENT(oSupportSkill, Step, 0) \
  EVENT(oSupportSkill, Draw, 0) \
  EVENT(oAttack, Create, 0) \
  EVENT(oAttack, Step, 0) \
  EVENT(oAttack, CleanUp, 0) \
  EVENT(oDefense, Create, 0) \
  EVENT(oDefense, Step, 0) \
  EVENT(oDefense, CleanUp, 0) \
  EVENT(oSupport, Create, 0) \
  EVENT(oSupport, Step, 0) \
  EVENT(oEnergyBar, Step, 0) \
  EVENT(oEnergyBar, Draw, 0) \
  EVENT(oEnergyBarAttack, Draw, 0) \
  EVENT(oEnergyBarDefense, Draw, 0) \
  EVENT(oEnergyBarSupport, Draw, 0) \
  EVENT(oEmergencyAttackShot, Create, 0) \
  EVENT(oEmergencyAttackShot, Step, 0) \
  COLLISION(oEmergencyAttackShot, oWall) \
  EVENT(oEmergencyDefenseShield, Create, 0) \
  EVENT(oEmergencyDefenseShield, Step, 0) \
  COLLISION(oEmergencyDefenseShield, oEnemy) \
  EVENT(oEmergencySupportTeleport, Create, 0) \
  EVENT(oEmergencySupportTeleport, Step, 0) \
  EVENT(oEmergencySupportTeleport, Other, 7) \
  EVENT(oSupportFreeze, Create, 0) \
  EVENT(oSupportFreeze, Step, 0) \
  EVENT(oSupportInvisible, Create, 0) \
  EVENT(oSupportInvisible, Step, 0) \
  EVENT(oMagnet, Create, 0) \
  EVENT(oMagnet, Step, 0) \
  COLLISION(oMagnet, oPowerUp) \
  EVENT(oLaserBeam, Create, 0) \
  EVENT(oLaserBeam, Step, 0) \
  EVENT(oLaserBeam, Draw, 0) \
  EVENT(oTornadoMaker, Create, 0) \
  EVENT(oTornadoMaker, Step, 0) \
  EVENT(oTornadoMaker, Step, 2) \
  EVENT(oTornadoMaker, CleanUp, 0) \
  EVENT(oTornado, Create, 0) \
  EVENT(oTornado, Step, 0) \
  COLLISION(oTornado, oEnemy) \
  EVENT(oFireball, Create, 0) \
  EVENT(oFireball, Step, 0) \
  COLLISION(oFireball, oWall) \
  COLLISION(oFireball, oEnemy) \
  EVENT(oFireballExplode, Create, 0) \
  EVENT(oFireballExplode, Step, 0) \
  EVENT(oFireballExplode, Other, 7) \
  EVENT(oFirewallMaker, Create, 0) \
  EVENT(oFirewallMaker, Step, 2) \
  EVENT(oFirewall, Create, 0) \
  EVENT(oFirewall, Step, 0) \
  COLLISION(oFirewall, oEnemy) \
  EVENT(oDefenseSwordShield, Create, 0) \
  EVENT(oDefenseSwordShield, Step, 1) \
  EVENT(oDefenseSwordShield, Step, 0) \
  EVENT(oDefenseSwordShield, CleanUp, 0) \
  EVENT(oSword, Create, 0) \
  EVENT(oSword, Step, 0) \
  COLLISION(oSword, oEnemy) \
  EVENT(oDefenseExplode, Create, 0) \
  EVENT(oDefenseExplode, Step, 0) \
  COLLISION(oDefenseExplode, oEnemy) \
  EVENT(oEnemy, Step, 0) \
  COLLISION(oEnemy, oTolvic) \
  COLLISION(oEnemy, oAttack) \
  COLLISION(oEnemy, oBarrier) \
  EVENT(oEnemy, Step, 2) \
  EVENT(oEnemy, Draw, 0) \
  EVENT(oEnemyWander, Create, 0) \
  EVENT(oEnemyWander, Step, 0) \
  EVENT(oEnemyChaser, Create, 0) \
  EVENT(oEnemyChaser, Step, 0) \
  EVENT(oEnemyBashful, Create, 0) \
  EVENT(oEnemyBashful, Step, 0) \
  EVENT(oEnemyAmbusher, Create, 0) \
  EVENT(oEnemyAmbusher, Step, 0) \
  EVENT(oEnemyConga, Create, 0) \
  EVENT(oEnemyConga, Step, 0) \
  EVENT(oEnemySleepy, Create, 0) \
  EVENT(oEnemySleepy, Step, 0) \
  EVENT(oEnemyPokey, Create, 0) \
  EVENT(oEnemyPokey, Step, 0) \
  EVENT(oEnemyAttack, Create, 0) \
  EVENT(oEnemyAttack, Step, 2) \
  COLLISION(oEnemyAttack, oTolvic) \
  COLLISION(oEnemyAttack, oAttack) \
  EVENT(oEnemyAttack, Draw, 0) \
  EVENT(oEnemyAttackShot, Create, 0) \
  EVENT(oEnemyAttackShot, Step, 0) \
  COLLISION(oEnemyAttackShot, oTolvic) \
  EVENT(oEnemyVoidHole, Create, 0) \
  EVENT(oEnemyVoidHole, Step, 0) \
  COLLISION(oEnemyVoidHole, oTolvic) \
  EVENT(oEnemyVoidHole, Other, 7) \
  EVENT(oEnemySelfDestruct, Create, 0) \
  EVENT(oEnemySelfDestruct, Step, 0) \
  EVENT(oEnemySelfDestruct, Other, 7) \
  EVENT(oEnemyExplode, Create, 0) \
  EVENT(oEnemyExplode, Step, 0) \
  EVENT(oEnemyExplode, Other, 7) \
  COLLISION(oPowerUp, oBarrier) \
  COLLISION(oPower, oTolvic) \
  COLLISION(oBigCoin, oTolvic) \
  COLLISION(oPowerUpAttack, oTolvic) \
  COLLISION(oPowerUpDefense, oTolvic) \
  COLLISION(oPowerUpSupport, oTolvic) \
  EVENT(oTitleScreenScroller, Step, 0) \
  EVENT(oStarfield, Create, 0) \
  EVENT(oStarfield, Draw, 0) \
  EVENT(oStarfield, CleanUp, 0) \
  EVENT(DBobject, Create, 0) \
  EVENT(DBobject, Step, 0) \
  EVENT(DBobject, Other, 4) \
  EVENT(DBobject, Draw, 0) \
  EVENT(cycleroom, Create, 0) \
  EVENT(cycleroom, Step, 1) \
  EVENT(cycleroom, Other, 4) \
  EVENT(cycleroom, Draw, 0) \
  EVENT(follow, Step, 1) \
  EVENT(follow, KeyPress, 82) \
  EVENT(follow, KeyPress, 81)

// Rooms with creation code: ROOM(room), compiled as kql_Room_<room>_Create.
#define TOLVIC_ROOM_CODE(ROOM) \
  ROOM(roomInit)               \
  ROOM(roomSplashScreen)       \
  ROOM(roomIntroCutscene)      \
  ROOM(roomTitleScreen)        \
  ROOM(roomPrepare)            \
  ROOM(roomOptions)            \
  ROOM(roomLevelStart)         \
  ROOM(roomGameOver)          \
  ROOM(roomLevel)

// Creation code of the rooms of the parallax demo's data file (no room of the game has it):
// ROOM(name), compiled as kql_Room_<name>_Create.
#define TOLVIC_DEMO_ROOM_CODE(ROOM) \
  ROOM(roomParallaxDemo)

// Script assets: ASSET(asset), whose binder kql_GlobalScript_<asset> publishes its scripts as
// globals; it runs from the global-script list at start-up.
#define TOLVIC_SCRIPT_ASSETS(ASSET) \
  ASSET(pal_swap_init_system) \
  ASSET(round_n) \
  ASSET(dPolar_To_Cartesian) \
  ASSET(Cartesian_To_dPolar) \
  ASSET(randomDsListMember) \
  ASSET(GetMultipleRandomNumbers) \
  ASSET(__global_object_depths) \
  ASSET(__init_action) \
  ASSET(__init_global) \
  ASSET(object_get_depth) \
  ASSET(instance_create) \
  ASSET(draw_set_blend_mode) \
  ASSET(texture_set_interpolation) \
  ASSET(action_end_game) \
  ASSET(action_restart_game) \
  ASSET(ChangeResolution) \
  ASSET(display_write_specs) \
  ASSET(PlayMusic) \
  ASSET(makeQelTable) \
  ASSET(makeQelCell) \
  ASSET(makeQelState) \
  ASSET(qelConnectCell) \
  ASSET(qelFillCell) \
  ASSET(qelIsOpenCell) \
  ASSET(qelGetOpenCells) \
  ASSET(qelGetLeftMostEmptyCells) \
  ASSET(qelStartNewGroup) \
  ASSET(qelUpdateConnects) \
  ASSET(qelGenRandomCells) \
  ASSET(qelTrySingleCellGroup) \
  ASSET(qelGenerate) \
  ASSET(qelIsDesirable) \
  ASSET(qelGridCellsToArray) \
  ASSET(getNumberFromCell) \
  ASSET(translateToGrid) \
  ASSET(makeQelGrid) \
  ASSET(generationUp) \
  ASSET(qelGridToWalls) \
  ASSET(BuildLineWall) \
  ASSET(MakeHolesInWall) \
  ASSET(FillEmptySpotsWithStars) \
  ASSET(qelPlacePowerups) \
  ASSET(qelPlaceEnemies) \
  ASSET(CheckForWallsAt) \
  ASSET(DestroyWall) \
  ASSET(choosePowerUp) \
  ASSET(EnemyMoveCheck) \
  ASSET(SaveStringToFile) \
  ASSET(LoadJSONFromFile) \
  ASSET(EraseAllSaveData) \
  ASSET(ResetSteam) \
  ASSET(pal_swap_set) \
  ASSET(pal_swap_reset) \
  ASSET(pal_swap_get_pal_count) \
  ASSET(pal_swap_get_color_count) \
  ASSET(pal_swap_draw_palette) \
  ASSET(pal_swap_index_palette) \
  ASSET(pal_swap_get_pal_color) \
  ASSET(pal_swap_set_tiles) \
  ASSET(pal_swap_enable_override) \
  ASSET(CheckIfNeedToBuild) \
  ASSET(CheckIfNeedToDestroy) \
  ASSET(MoveWorld) \
  ASSET(MoveBarrierTo) \
  ASSET(KOTolvic) \
  ASSET(TryToHurtTolvic) \
  ASSET(GameOver) \
  ASSET(FindTolvicGridLoc) \
  ASSET(MessagePopup) \
  ASSET(__background_set) \
  ASSET(__background_set_colour) \
  ASSET(__background_get_element) \
  ASSET(__background_get_colour_element) \
  ASSET(__background_set_element) \
  ASSET(__background_set_internal) \
  ASSET(__background_get_internal) \
  ASSET(__init_background) \
  ASSET(__view_get) \
  ASSET(__view_set) \
  ASSET(__view_set_internal) \
  ASSET(__init_view)

// Scripts: SCRIPT(asset, name), compiled as kql_Script_<name>.
#define TOLVIC_SCRIPTS(SCRIPT) \
  SCRIPT(pal_swap_init_system, pal_swap_init_system) \
  SCRIPT(round_n, round_n) \
  SCRIPT(dPolar_To_Cartesian, dPolar_To_Cartesian) \
  SCRIPT(Cartesian_To_dPolar, Cartesian_To_dPolar) \
  SCRIPT(randomDsListMember, randomDsListMember) \
  SCRIPT(GetMultipleRandomNumbers, GetMultipleRandomNumbers) \
  SCRIPT(__global_object_depths, __global_object_depths) \
  SCRIPT(__init_action, __init_action) \
  SCRIPT(__init_global, __init_global) \
  SCRIPT(object_get_depth, object_get_depth) \
  SCRIPT(instance_create, instance_create) \
  SCRIPT(draw_set_blend_mode, draw_set_blend_mode) \
  SCRIPT(texture_set_interpolation, texture_set_interpolation) \
  SCRIPT(action_end_game, action_end_game) \
  SCRIPT(action_restart_game, action_restart_game) \
  SCRIPT(ChangeResolution, ChangeResolution) \
  SCRIPT(display_write_specs, display_write_specs) \
  SCRIPT(PlayMusic, PlayMusic) \
  SCRIPT(makeQelTable, makeQelTable) \
  SCRIPT(makeQelCell, makeQelCell) \
  SCRIPT(makeQelState, makeQelState) \
  SCRIPT(qelConnectCell, qelConnectCell) \
  SCRIPT(qelFillCell, qelFillCell) \
  SCRIPT(qelIsOpenCell, qelIsOpenCell) \
  SCRIPT(qelGetOpenCells, qelGetOpenCells) \
  SCRIPT(qelGetLeftMostEmptyCells, qelGetLeftMostEmptyCells) \
  SCRIPT(qelStartNewGroup, qelStartNewGroup) \
  SCRIPT(qelUpdateConnects, qelUpdateConnects) \
  SCRIPT(qelGenRandomCells, qelGenRandomCells) \
  SCRIPT(qelTrySingleCellGroup, qelTrySingleCellGroup) \
  SCRIPT(qelGenerate, qelGenerate) \
  SCRIPT(qelGenerate, qelSetUpScaleCoords) \
  SCRIPT(qelGenerate, qelJoinWalls) \
  SCRIPT(qelIsDesirable, qelIsDesirable) \
  SCRIPT(qelIsDesirable, qelIsHori) \
  SCRIPT(qelIsDesirable, qelIsVert) \
  SCRIPT(qelGridCellsToArray, qelGridCellsToArray) \
  SCRIPT(qelGridCellsToArray, qelSetTile) \
  SCRIPT(qelGridCellsToArray, qelGetTile) \
  SCRIPT(qelGridCellsToArray, qelSetTileCell) \
  SCRIPT(qelGridCellsToArray, qelGetTileCell) \
  SCRIPT(getNumberFromCell, getNumberFromCell) \
  SCRIPT(translateToGrid, translateToGrid) \
  SCRIPT(makeQelGrid, makeQelGrid) \
  SCRIPT(makeQelGrid, inverseQelGrid) \
  SCRIPT(makeQelGrid, combineQelGrids) \
  SCRIPT(makeQelGrid, inverseQelGridNum) \
  SCRIPT(generationUp, generationUp) \
  SCRIPT(qelGridToWalls, qelGridToWalls) \
  SCRIPT(qelGridToWalls, qelArrayToWalls) \
  SCRIPT(qelGridToWalls, qelNumberDrawAt) \
  SCRIPT(BuildLineWall, BuildHorizontalWall) \
  SCRIPT(BuildLineWall, BuildVerticalWall) \
  SCRIPT(MakeHolesInWall, MakeHolesInWall) \
  SCRIPT(MakeHolesInWall, MatchHolesInWallBelow) \
  SCRIPT(FillEmptySpotsWithStars, FillEmptySpotsWithStars) \
  SCRIPT(qelPlacePowerups, qelPlacePowerups) \
  SCRIPT(qelPlacePowerups, qelPlaceCoins) \
  SCRIPT(qelPlacePowerups, qelPlaceSkills) \
  SCRIPT(qelPlacePowerups, qelFindPowerupSpots) \
  SCRIPT(qelPlacePowerups, qelSpotNoToGridIJ) \
  SCRIPT(qelPlacePowerups, qelPowerUpLocFromGridNum) \
  SCRIPT(qelPlacePowerups, qelPlacePowerUpAt) \
  SCRIPT(qelPlaceEnemies, qelPlaceEnemies) \
  SCRIPT(qelPlaceEnemies, qelEnemyLocFromGridNum) \
  SCRIPT(qelPlaceEnemies, qelPlaceEnemyAt) \
  SCRIPT(CheckForWallsAt, CheckForWallsAt) \
  SCRIPT(CheckForWallsAt, CheckForPowerAt) \
  SCRIPT(CheckForWallsAt, CheckForEnemyAt) \
  SCRIPT(DestroyWall, DestroyWall) \
  SCRIPT(DestroyWall, DestroyPower) \
  SCRIPT(DestroyWall, DestroyEnemy) \
  SCRIPT(DestroyWall, DestroyWallCol) \
  SCRIPT(DestroyWall, DestroyPowerCol) \
  SCRIPT(DestroyWall, DestroyEnemyCol) \
  SCRIPT(choosePowerUp, choosePowerUp) \
  SCRIPT(EnemyMoveCheck, EnemyMoveCheck) \
  SCRIPT(EnemyMoveCheck, EnemyMoveCheckOneDir) \
  SCRIPT(EnemyMoveCheck, EnemyFindValidDirection) \
  SCRIPT(EnemyMoveCheck, EnemyFindTolvic) \
  SCRIPT(EnemyMoveCheck, EnemyFindDirOfXY) \
  SCRIPT(EnemyMoveCheck, EnemyOppositeWay) \
  SCRIPT(EnemyMoveCheck, EnemyDirectionToQelPath) \
  SCRIPT(EnemyMoveCheck, EnemyQelPathToDirection) \
  SCRIPT(EnemyMoveCheck, EnemyFindAheadOfTolvic) \
  SCRIPT(EnemyMoveCheck, EnemyFindBehindOfTolvic) \
  SCRIPT(EnemyMoveCheck, EnemyAbsDistanceToTolvic) \
  SCRIPT(SaveStringToFile, SaveStringToFile) \
  SCRIPT(LoadJSONFromFile, LoadJSONFromFile) \
  SCRIPT(EraseAllSaveData, EraseAllSaveData) \
  SCRIPT(ResetSteam, ResetSteam) \
  SCRIPT(pal_swap_set, pal_swap_set) \
  SCRIPT(pal_swap_reset, pal_swap_reset) \
  SCRIPT(pal_swap_get_pal_count, pal_swap_get_pal_count) \
  SCRIPT(pal_swap_get_color_count, pal_swap_get_color_count) \
  SCRIPT(pal_swap_draw_palette, pal_swap_draw_palette) \
  SCRIPT(pal_swap_index_palette, pal_swap_index_palette) \
  SCRIPT(pal_swap_get_pal_color, pal_swap_get_pal_color) \
  SCRIPT(pal_swap_set_tiles, pal_swap_set_tiles) \
  SCRIPT(pal_swap_enable_override, pal_swap_enable_override) \
  SCRIPT(CheckIfNeedToBuild, CheckIfNeedToBuild) \
  SCRIPT(CheckIfNeedToDestroy, CheckIfNeedToDestroyWalls) \
  SCRIPT(CheckIfNeedToDestroy, CheckIfNeedToDestroyPower) \
  SCRIPT(CheckIfNeedToDestroy, CheckIfNeedToDestroyEnemy) \
  SCRIPT(MoveWorld, MoveWorld) \
  SCRIPT(MoveBarrierTo, MoveBarrierTo) \
  SCRIPT(KOTolvic, KOTolvic) \
  SCRIPT(TryToHurtTolvic, TryToHurtTolvic) \
  SCRIPT(GameOver, GameOver) \
  SCRIPT(FindTolvicGridLoc, FindTolvicGridLoc) \
  SCRIPT(MessagePopup, MessagePopup) \
  SCRIPT(__background_set, __background_set) \
  SCRIPT(__background_set_colour, __background_set_colour) \
  SCRIPT(__background_get_element, __background_get_element) \
  SCRIPT(__background_get_colour_element, __background_get_colour_element) \
  SCRIPT(__background_set_element, __background_set_element) \
  SCRIPT(__background_set_internal, __background_set_internal) \
  SCRIPT(__background_get_internal, __background_get_internal) \
  SCRIPT(__init_background, __init_background) \
  SCRIPT(__view_get, __view_get) \
  SCRIPT(__view_set, __view_set) \
  SCRIPT(__view_set_internal, __view_set_internal) \
  SCRIPT(__init_view, __init_view)

// Constructors: CONSTRUCTOR(owner, name), compiled as kql_Script_<name>: functions that `new` makes
// structs with, defined in the owner's code; each has a script entry marked as a constructor.
#define TOLVIC_CONSTRUCTORS(CONSTRUCTOR) \
  CONSTRUCTOR(oStarfield, Star)

// The numbered global scripts: GLOBAL(n), compiled as kql_GlobalScript_<n>; they run after the
// binders, in list order.
#define TOLVIC_GLOBAL_SCRIPTS(GLOBAL) \
  GLOBAL(0) GLOBAL(1) GLOBAL(2)
