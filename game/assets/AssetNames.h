// The names of the game's assets, in the order of the data file's asset tables: the position of a
// name in its list is the number the game code and the data file use for it. The recipe that writes
// the data file and the constants of the game code (GameAssets.h) both expand these lists, so a
// number never differs between the two.
//
// Each list is an X-macro: X(name) once per asset, in table order (the sprites also carry their
// number). Never reorder: the game code refers to these numbers.
#pragma once

// Objects 0 to 137.
#define TOLVIC_OBJECTS(X)                                                                                   \
  X(oEnemyAttackShot) X(oPermanentRecord) X(oEnemyBashful) X(oTransLoadingPlay) X(oLevelInfo)               \
  X(oWallBigSide) X(oOptionsCursor) X(objInit) X(oOptionsExitPrompt) X(oEnemyExplode)                       \
  X(oOptionsController) X(oDefenseSwordShield) X(oTransToGameOver) X(oSteamIntegrator) X(oLoadoutAttack)    \
  X(oEnemySleepy) X(oOpeningCutscene) X(oOptionsResolutionText) X(oPrepareController) X(Obj_Zuva_text)      \
  X(oFireball) X(oController) X(oEnemy) X(oTolvic) X(oFirewall)                                             \
  X(oCharacterDoll) X(oOptionsReallyPrompt) X(oTransToPlay) X(oGUI) X(oCosmeticSelector)                    \
  X(oOpeningFromBlack) X(oBarrierStatic) X(oPrepareUpgradeLevelDefense) X(oMoveable) X(oTitleScreenSelector) \
  X(oSplashScreen) X(oGameOverScene) X(oPowerUpAttack) X(oDefense) X(oEnemyPokey)                           \
  X(oTitleScreenLogo) X(oTolvicDoll) X(oPowerUp) X(oEmergencySupportTeleport) X(oPrepareUpgradeLevel)       \
  X(oEnemyConga) X(oCredits) X(oAttack) X(oPrepareUpgradeText) X(oWall)                                     \
  X(oDataStore) X(follow) X(oEnemyWander) X(oPrepareExitPromptCursor) X(oQelCell)                           \
  X(oTornadoMaker) X(oLoadoutSupport) X(oPrepareUpgradeLevelSupport) X(oTransOnGameOver) X(oBigCoin)        \
  X(oHowToPlay) X(oEnemyAmbusher) X(oMagnet) X(oSupport) X(oDefenseSkill)                                   \
  X(oEmergencyDefenseShield) X(oLoadoutDefense) X(oEnergyBarDefense) X(oWallBuilder) X(oTransLoadingPrepare) \
  X(oSupportFreeze) X(oPrepareBaseMenuSelector) X(oTolvicDead) X(oPower) X(oEnemyVoidHole)                  \
  X(oSword) X(oOptionsReallyPromptCursor) X(oOptionsVolumeMusic) X(oStarfield) X(oTransToPrepare)           \
  X(oWallSegment) X(oSaverLoader) X(oDebug) X(oMoveableAttack) X(oGameOver)                                 \
  X(oEnergyBar) X(oPrepareStats) X(oPrepareUpgradeCursor) X(oSoundControl) X(oEmergencyAttackShot)          \
  X(oLaserBeam) X(oPause) X(oSupportInvisible) X(oSupportSkill) X(oPowerUpSupport)                          \
  X(oTitleScreenController) X(oQelTable) X(oEnemySelfDestruct) X(Obj_Zuva_button) X(oPowerUpDefense)        \
  X(oTitleScreenScroller) X(oEnergyBarSupport) X(oPrepareUpgradeCost) X(oPrepareUpgradeDescription)         \
  X(oPrepareCurrency) X(oBarrier) X(oMessagePopup) X(oLoadoutSelector) X(oPrepareUpgradeCostSupport)        \
  X(oEnemyChaser) X(oTolvicAfterimage) X(oPrepareUpgradeCostDefense) X(oPrepareUpgradeLevelAttack)          \
  X(oOptionsVolumeLevel) X(oGroundMover) X(oPrepareUpgradeCostAttack) X(oOptionsVolumeSFX)                  \
  X(oMoveableDefense) X(oOpeningToBlack) X(oSkill) X(oEnergyBarAttack) X(cycleroom) X(oUnlocker)            \
  X(oOptionsExitPromptCursor) X(oAttackSkill) X(Obj_Zuva_textbox) X(oResolutionManager)                     \
  X(oEnemyIceExplode) X(oCharacterSelector) X(oEnemyAttack) X(oUnlockPopup) X(oTornado)                     \
  X(oFireballExplode) X(DBobject) X(oPrepareExitPrompt) X(oFirewallMaker) X(oQelState) X(oDefenseExplode)

// Rooms 0 to 11. Rooms 0, 2 and 3 have no name in the game code; these are the recipe's.
#define TOLVIC_ROOMS(X)                                                                          \
  X(roomCleanUp) X(roomGameOver) X(roomCredits) X(roomHowToPlay) X(roomLevelStart)              \
  X(roomTitleScreen) X(roomLevel) X(roomSplashScreen) X(roomPrepare) X(roomOptions)             \
  X(roomIntroCutscene) X(roomInit)

// Sprites 0 to 159, each with its number: X(name, number). The numbers the game code names are
// fixed; the others hold the objects' default sprites and the rooms' pictures.
#define TOLVIC_SPRITES(X) \
  X(sEnemyShot, 0) X(sEnemyWander, 1) X(sEnemyChaser, 2) X(sEnemyBashful, 3) \
  X(sEnemyAmbusher, 4) X(sEnemyPokey, 5) X(sLoadoutCursorEdit, 6) X(sTolvicKO, 7) \
  X(sWallC, 8) X(sTolvicDead, 9) X(sEnemyConga, 10) X(sEnemySleepy, 11) \
  X(sEnemyVoidHole, 12) X(sEnemySelfDestruct, 13) X(sEnemyExplode, 14) X(sEnemyIceExplode, 15) \
  X(sStarA, 16) X(sPower, 17) X(sBigCoin, 18) X(sPowerUpAttack, 19) \
  X(sDollAura, 20) X(sPowerUpDefense, 21) X(sPowerUpSupport, 22) X(sWallBigSide, 23) \
  X(sGameOverVoid, 24) X(sWallD, 25) X(sBarrier, 26) X(sBarrierStatic, 27) \
  X(sAttackIcons, 28) X(sDefenseIcons, 29) X(sSupportIcons, 30) X(sEnergyBarFrame, 31) \
  X(sEmergencyShot, 32) X(sWallA, 33) X(sLaserBeam, 34) X(sTornado, 35) \
  X(sFireball, 36) X(sFireballExplode, 37) X(sFirewall, 38) X(sSword, 39) \
  X(sPulse, 40) X(sEmergencyShield, 41) X(sTeleport, 42) X(sMagnet, 43) \
  X(sTolvic2Pal, 44) X(sEnergyPal, 45) X(sFreeze, 46) X(sTolvic2Cosmetic, 47) \
  X(sStarB, 48) X(sStealth, 49) X(sParallaxStarA, 50) X(sTolvic2Dead, 51) \
  X(sCharacterDoll, 52) X(sTransToPrepare, 53) X(sWallPal, 54) X(sTransToPlay, 55) \
  X(sTransToGameOver, 56) X(sTransLoadingPlay, 57) X(sTransLoadingPrepare, 58) X(sTransOnGameOver, 59) \
  X(sOpeningToBlack, 60) X(sOpeningFromBlack, 61) X(sDollAura2, 62) X(sParallaxStarB, 63) \
  X(sOpeningCutscene, 64) X(sLevelInfo, 65) X(sOptionsCursor, 66) X(sPromptBox, 67) \
  X(sPromptCursor, 68) X(sReallyPromptBox, 69) X(sVolumeSegment, 70) X(sUpgradeSegment, 71) \
  X(sTitleLogo, 72) X(sTitleCursor, 73) X(sTitleBackground, 74) X(sMenuBackground, 75) \
  X(sSplash, 76) X(sCredits, 77) X(sHowToPlay, 78) X(sHubCursor, 79) \
  X(sUpgradeCursor, 80) X(sParallaxStarC, 81) X(sUpgradePanel, 82) X(sStatsPanel, 83) \
  X(sCoinIcon, 84) X(sStarIcon, 85) X(sMessageBox, 86) X(sTolvicPal, 87) \
  X(sZuvaButton, 88) X(sTolvic2KO, 89) X(sZuvaTextbox, 90) X(sCosmeticNameBox, 91) \
  X(sTolvic2, 92) X(sCharacterNameBox, 93) X(sParallaxStarD, 94) X(sHeart, 95) \
  X(sExitPromptBox, 96) X(sGameOverEnemy, 97) X(sHubMenuLabels, 98) X(sWallE, 99) \
  X(sOptionsLabels, 100) X(sTitleMenuLabels, 101) X(sDescriptionPanel, 102) X(sLoadoutPanel, 103) \
  X(sCosmeticPanel, 104) X(sCharacterPanel, 105) X(sGameOverText, 106) X(sOptionsTitle, 107) \
  X(sHubTitle, 108) X(sBorderTiles, 109) X(sHudPanel, 110) X(sPlayfieldFrame, 111) \
  X(sResolutionPanel, 112) X(sDebugPanel, 113) X(sZuvaText, 114) X(sPopupBadge, 115) \
  X(sWallB, 116) X(sNebulaA, 117) X(sNebulaB, 118) X(sParallaxStarE, 119) \
  X(sUnlockBox, 120) X(sEnemyPal, 121) X(sCreditsLogo, 122) X(sHowToKeys, 123) \
  X(sHowToEnemies, 124) X(sTolvic, 125) X(sLoadoutCursor, 126) X(sHowToPickups, 127) \
  X(sSplashLogo, 128) X(sMenuFrame, 129) X(sMenuArrow, 130) X(sCheckMark, 131) \
  X(sGameOverBarrier, 132) X(sLockIcon, 133) X(sSkillFrame, 134) X(sPauseBanner, 135) \
  X(sPausePanel, 136) X(sEnergyFill, 137) X(sWarningBanner, 138) X(sLevelBanner, 139) \
  X(sSparkle, 140) X(sDust, 141) X(sCursorHand, 142) X(sSelectGlow, 143) \
  X(sTolvicAfterimagePal, 144) X(sLadderPanel, 145) X(sPickupGlow, 146) X(sEnemyEyes, 147) \
  X(sHitFlash, 148) X(sShadow, 149) X(sArrowUp, 150) X(sArrowDown, 151) \
  X(sFrameCorner, 152) X(sTolvicCosmetic, 153) X(sBarrierGlow, 154) X(sKeyCap, 155) \
  X(sTolvic2Doll, 156) X(sGridDot, 157) X(sSpeechBubble, 158) X(sParallaxNebula, 159)

// Sounds 0 to 37: the eleven music tracks (audio group 1) and twenty-seven effects (group 2).
#define TOLVIC_SOUNDS(X)                                                                                    \
  X(sndBack) X(sndEmergencyShot) X(musHub) X(sndDeath) X(sndSwords) X(musLevelB) X(sndCoin) X(sndLaser)     \
  X(musLevelC) X(sndKnockOut) X(sndTornado) X(musLevelA) X(sndVoidHole) X(sndFireball) X(sndTeleport)      \
  X(sndHurt) X(sndCursor) X(musTitle) X(sndPowerUp) X(sndEnemyHit) X(sndFirewalk) X(musLevelD)             \
  X(sndExplosion) X(sndPulse) X(musIntro) X(sndEnemyShot) X(sndRefused) X(sndShield) X(sndStar)            \
  X(musLevelAlt) X(sndTeleportArrive) X(musSplash) X(sndAccept) X(sndKnockedOut) X(musLevelE)              \
  X(musGameOver) X(sndMagnet) X(sndSelfDestruct)

// Fonts 0 to 12.
#define TOLVIC_FONTS(X)                                                                                      \
  X(fntDefault) X(fntHeading) X(fntBody) X(fntMenu) X(fntHud) X(fntSmall) X(fntLarge) X(fntWidget)         \
  X(fntTitle) X(fntTiny) X(fntDiagnostics) X(fntPopupTitle) X(fntCredits)

// Shaders.
#define TOLVIC_SHADERS(X) X(shdPaletteSwap)
