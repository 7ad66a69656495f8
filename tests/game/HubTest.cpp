// The hub between runs, in process: the hub room entered with the record set as a save would
// leave it and stepped by the runner's step, keys answered by stand-ins. The base menu and its
// exit prompt, the start of a run, the loadout, upgrade, cosmetics and character screens, the
// statistics text, the currency counts, and the coin unlocks with their pop-ups.
#include <string>
#include <vector>

#include "MenuFixture.h"

namespace {

using namespace menu_test;

// Variables of the prepare controller and the permanent record, read and written by these exact
// names.
const kql::Var vBase("baseMenuPosition");
const kql::Var vInBase("inBaseMenu");
const kql::Var vInLoadout("inLoadout");
const kql::Var vInUpgrade("inUpgrade");
const kql::Var vInCosmetics("inCosmetics");
const kql::Var vInCharacter("inCharacter");
const kql::Var vChanging("loadoutChangingOption");
const kql::Var vUpgradeRow("upgradeMenuPosition");
const kql::Var vExitUp("exitPromptUp");
const kql::Var vExitPos("exitPromptPosition");
const kql::Var vStars("stars");
const kql::Var vCoins("coins");
const kql::Var vAttackLevels("attackLevels");
const kql::Var vDefenseLevels("defenseLevels");
const kql::Var vEquippedAttack("equippedAttackNo");
const kql::Var vEquippedDefense("equippedDefenseNo");
const kql::Var vUnlockedAttacks("unlockedAttacks");
const kql::Var vUnlockedDefenses("unlockedDefenses");
const kql::Var vUnlockedSupport("unlockedSupport");
const kql::Var vAttackEquipped("attackEquipped");
const kql::Var vPalNo("tolvicPalNo");
const kql::Var vMaxPals("tolvicMaxPals");
const kql::Var vCharacter("character");
const kql::Var vCharactersUnlocked("charactersUnlocked");
const kql::Var vLastUnlock("lastUnlock");
const kql::Var vWhichUnlock("whichUnlock");
const kql::Var vUnlockNames("unlockNames");
const kql::Var vBigtext("bigtext");
const kql::Var vMessagetext("messagetext");
const kql::Var vCurrentText("currentText");
const kql::Var vUpgradeCost("upgradeCost");
const kql::Var vCurrentLevel("currentLevel");
const kql::Var vStatsText("statsText");
const kql::Var vMyPalSprite("myPalSprite");
const kql::Var vMyAuraSprite("myAuraSprite");
const kql::Builtin fLayerVisible("layer_get_visible");

class Hub : public MenuFixture {
 protected:
  // These read the oPrepareController object, on which the menu's position and screen flags live.
  double Ctl(const kql::Var& v) { return Get(obj::oPrepareController, v); }
  bool CtlFlag(const kql::Var& v) { return kql::Truth(s_.get(obj::oPrepareController, v)); }
  bool Visible(const char* layer) { return kql::Truth(s_.call(fLayerVisible, layer)); }
  // Selects a base menu entry without a key, then confirms it.
  void OpenEntry(int entry) {
    Put(obj::oPrepareController, vBase, entry);
    Press(kEnter);
  }
  // Joins the level text and the price with "|", so one comparison checks both.
  std::string Cost(int display) { return Text(display, vCurrentText) + "|" + Text(display, vUpgradeCost); }
};

TEST_F(Hub, BaseMenuWrapsAndTheExitPromptTakesItsOwnPresses) {
  Enter(rm::roomPrepare);
  // Up from entry 0 wraps to entry 5 with sound 16. The selector reaches y 688 only after the next
  // step.
  Press(kUp);
  EXPECT_EQ(5, Ctl(vBase));
  EXPECT_EQ(std::vector<int>{16}, g_sounds);
  Step();
  EXPECT_EQ(688, Get(First(obj::oPrepareBaseMenuSelector), vY));
  Press(kDown);
  EXPECT_EQ(0, Ctl(vBase));
  // Up and confirm in one step: up only, so the run does not start.
  Press({kUp, kEnter});
  // Up and confirm in one press move to entry 5 but start no run.
  EXPECT_EQ(5, Ctl(vBase));
  EXPECT_EQ(0, GameWorld_Count(obj::oTransToPlay, false));
  Press(kDown);
  // Back opens the prompt on stay; left moves to quit.
  EXPECT_FALSE(Visible("instExitPrompt"));
  // Back opens the prompt, sets exitPromptUp, clears inBaseMenu and shows the prompt layer, with
  // sound 0.
  Press(kEsc);
  EXPECT_TRUE(CtlFlag(vExitUp));
  EXPECT_FALSE(CtlFlag(vInBase));
  EXPECT_TRUE(Visible("instExitPrompt"));
  EXPECT_EQ(std::vector<int>{0}, g_sounds);
  Step();
  // The cursor sits at x 736 on stay and 576 on quit. Right brings the position back to 0, which
  // is stay.
  EXPECT_EQ(736, Get(First(obj::oPrepareExitPromptCursor), vX));
  Press(kLeft);
  Step();
  EXPECT_EQ(576, Get(First(obj::oPrepareExitPromptCursor), vX));
  Press(kRight);
  EXPECT_EQ(0, Ctl(vExitPos));
  // Back, or confirm on stay, closes it; the same press reaches nothing else.
  for (int key : {kEsc, kEnter}) {
    // Each pass closes the open prompt with the key under test. The back press at its end opens
    // the prompt again for the next key.
    ASSERT_TRUE(CtlFlag(vExitUp));
    Press(key);
    EXPECT_FALSE(CtlFlag(vExitUp)) << key;
    EXPECT_TRUE(CtlFlag(vInBase)) << key;
    EXPECT_FALSE(CtlFlag(vInLoadout)) << key;
    EXPECT_FALSE(Visible("instExitPrompt")) << key;
    EXPECT_EQ(std::vector<int>{0}, g_sounds) << key;
    Press(kEsc);
  }
  EXPECT_EQ(0, g_gameEnds);
  // With the prompt left open by the loop, left then confirm ends the game once with sound 32.
  Press(kLeft);
  Press(kEnter);
  EXPECT_EQ(1, g_gameEnds);
  EXPECT_EQ(std::vector<int>{32}, g_sounds);
}

TEST_F(Hub, TheLockedCharacterEntryShowsANoticeThatTheNextPressDismisses) {
  Enter(rm::roomPrepare);
  // While characters are locked, confirming entry 4 shows a notice instead of the character
  // screen.
  OpenEntry(4);
  ASSERT_EQ(1, GameWorld_Count(obj::oMessagePopup, false));
  const int notice = First(obj::oMessagePopup);
  EXPECT_EQ("NOTICE:", Text(notice, vBigtext));
  EXPECT_EQ("Extra characters unlock at 256 coins!", Text(notice, vMessagetext));
  EXPECT_FALSE(CtlFlag(vInCharacter));
  // While it shows, the base menu takes no keys.
  Press(kUp);
  // Up is ignored while the notice shows, so the base position stays 4.
  EXPECT_EQ(4, Ctl(vBase));
  // Confirm only dismisses the notice: no screen opens and no second pop-up follows.
  Press(kEnter);
  EXPECT_EQ(0, GameWorld_Count(obj::oMessagePopup, false));
  EXPECT_TRUE(CtlFlag(vInBase));
  EXPECT_FALSE(CtlFlag(vInCharacter));
  EXPECT_EQ(0, GameWorld_Count(obj::oMessagePopup, false));
  // Unlocked, the entry opens the character screen; leaving it asks for a save.
  PutRec(vCharactersUnlocked, 1);
  // Entry 4 is still selected, so confirm now opens the character screen and shows both its
  // layers.
  Press(kEnter);
  EXPECT_TRUE(CtlFlag(vInCharacter));
  EXPECT_TRUE(Visible("layerCharacterInstances"));
  EXPECT_TRUE(Visible("layerCharacterAssets"));
  EXPECT_EQ(std::vector<int>{32}, g_sounds);
  // Leaving the character screen hides it, saves once and plays sound 0.
  Press(kEsc);
  EXPECT_FALSE(CtlFlag(vInCharacter));
  EXPECT_FALSE(Visible("layerCharacterInstances"));
  EXPECT_EQ(1, g_saves);
  EXPECT_EQ(std::vector<int>{0}, g_sounds);
}

TEST_F(Hub, AfterTheRunIsChosenNoKeyDoesAnything) {
  Enter(rm::roomPrepare);
  // Entry 5 starts the run: one transition to play, with sound 32.
  OpenEntry(5);
  EXPECT_EQ(1, GameWorld_Count(obj::oTransToPlay, false));
  EXPECT_EQ(std::vector<int>{32}, g_sounds);
  // After that, up, down, back and confirm each leave the menu as it is and play no sound.
  for (int key : {kUp, kDown, kEsc, kEnter}) {
    Press(key);
    EXPECT_EQ(5, Ctl(vBase)) << key;
    EXPECT_FALSE(CtlFlag(vExitUp)) << key;
    EXPECT_TRUE(g_sounds.empty()) << key;
  }
  EXPECT_EQ(1, GameWorld_Count(obj::oTransToPlay, false));
}

TEST_F(Hub, TheLoadoutCyclesEachSlotWithinItsUnlockedSkills) {
  // Three unlocked attacks let the attack slot cycle through skills 0 to 3.
  PutRec(vUnlockedAttacks, 3);
  Enter(rm::roomPrepare);
  // A new record's rows: the emergency skills; no blank after "DEFENSE:" and "SUPPORT:".
  EXPECT_EQ((std::vector<Drawn>{{"ATTACK: EMERG. SHOT", 609, 531, kShadow, 0}, {"ATTACK: EMERG. SHOT", 606, 528, kWhite, 0}}),
            DrawnBy(kql_Object_oLoadoutAttack_Draw_0, obj::oLoadoutAttack));
  // Defense and support have no space after the colon. Index 1 is the white text, drawn after the
  // shadow at index 0.
  EXPECT_EQ("DEFENSE:EMERG. SHIELD", DrawnBy(kql_Object_oLoadoutDefense_Draw_0, obj::oLoadoutDefense).at(1).text);
  EXPECT_EQ(624, DrawnBy(kql_Object_oLoadoutSupport_Draw_0, obj::oLoadoutSupport).at(1).y);
  // g_drawn holds the output of the last DrawnBy, here the support slot's.
  EXPECT_EQ("SUPPORT:EMERG. TELEPORT", g_drawn.at(1).text);
  PutRec(vEquippedDefense, 3);  // above the defense slot's maximum of 0
  const int cursor = First(obj::oLoadoutSelector);
  OpenEntry(0);
  EXPECT_TRUE(CtlFlag(vInLoadout));
  EXPECT_TRUE(Visible("layerLoadoutInstances"));
  Step();
  EXPECT_EQ(spr::sLoadoutCursor, Get(cursor, vSpriteIndex));
  EXPECT_EQ(3, Rec(vEquippedDefense)) << "only a row being changed brings it into range";
  // Confirm starts changing a row with sound 32. The step after it brings equippedDefense down
  // from 3 to 0 and turns the cursor sprite to the edit one.
  Press(kEnter);
  EXPECT_TRUE(CtlFlag(vChanging));
  EXPECT_EQ(std::vector<int>{32}, g_sounds);
  Step();
  EXPECT_EQ(0, Rec(vEquippedDefense));
  EXPECT_EQ(spr::sLoadoutCursorEdit, Get(cursor, vSpriteIndex));
  // While changing, right and down add one and left and up take one away, wrapping within 0 to 3:
  // from 0 the attack goes 3, 0, 1, 0, 3, 0, 1. Each move plays sound 16.
  const std::pair<int, double> moves[] = {{kLeft, 3}, {kRight, 0}, {kDown, 1}, {kUp, 0}, {kUp, 3}, {kRight, 0}, {kRight, 1}};
  for (auto [key, want] : moves) {
    Press(key);
    EXPECT_EQ(want, Rec(vEquippedAttack)) << key;
    EXPECT_EQ(std::vector<int>{16}, g_sounds) << key;
  }
  Step();
  // The equipped attack 1 shows as image 1 and as "LASER BEAM" in the slot text.
  EXPECT_EQ(1, Get(First(obj::oLoadoutAttack), vImageIndex));
  EXPECT_EQ("ATTACK: LASER BEAM", DrawnBy(kql_Object_oLoadoutAttack_Draw_0, obj::oLoadoutAttack)[1].text);
  // Back ends the change and stays on the screen; the next back leaves it.
  Press(kEsc);
  EXPECT_FALSE(CtlFlag(vChanging));
  EXPECT_TRUE(CtlFlag(vInLoadout));
  // Ending the change saves once. Leaving the screen afterwards saves nothing more.
  EXPECT_EQ(1, g_saves);
  EXPECT_EQ(std::vector<int>{0}, g_sounds);
  Step();
  EXPECT_EQ(spr::sLoadoutCursor, Get(cursor, vSpriteIndex));
  Press(kEsc);
  EXPECT_FALSE(CtlFlag(vInLoadout));
  EXPECT_TRUE(CtlFlag(vInBase));
  EXPECT_FALSE(Visible("layerLoadoutInstances"));
  EXPECT_EQ(0, g_saves);
  // With nothing unlocked the defense row stays on skill 0 both ways.
  OpenEntry(0);
  // Down goes to the defense row and confirm starts changing it. The record has no defenses
  // unlocked, so left and right both stay on 0.
  Press(kDown);
  Press(kEnter);
  for (int key : {kLeft, kRight}) {
    Press(key);
    EXPECT_EQ(0, Rec(vEquippedDefense)) << key;
  }
  // A hand-edited maximum past the four skills cycles within them.
  PutRec(vUnlockedDefenses, 9);
  // From 0, left wraps to 3, the fourth skill, not to 9.
  Press(kLeft);
  EXPECT_EQ(3, Rec(vEquippedDefense));
}

TEST_F(Hub, APurchaseSpendsStarsOnTheEquippedSkillAndTheDisplaysFollow) {
  // Eight stars and the laser beam equipped: its level 1 costs exactly 8.
  PutRec(vStars, 8);
  PutRec(vEquippedAttack, 1);
  Enter(rm::roomPrepare);
  const int attackCost = First(obj::oPrepareUpgradeCostAttack), defenseCost = First(obj::oPrepareUpgradeCostDefense);
  const int attackBar = First(obj::oPrepareUpgradeLevelAttack);
  Step();
  // The equipped defense, at level 8 as checked further on, shows no level number and "N/A" for
  // the price.
  EXPECT_EQ("LEVEL 1\nUPGRADE:|8", Cost(attackCost));
  EXPECT_EQ("LEVEL \nMAXIMUM|N/A", Cost(defenseCost));
  EXPECT_EQ("LASER BEAM", DrawnBy(kql_Object_oPrepareUpgradeText_Draw_0, obj::oPrepareUpgradeText)[1].text);
  OpenEntry(1);
  ASSERT_TRUE(CtlFlag(vInUpgrade));
  EXPECT_TRUE(Visible("layerUpgradeAssets"));
  Step();
  // On the upgrade screen the cursor starts on the attack row at y 224, and the description begins
  // with the equipped attack's name.
  EXPECT_EQ(224, Get(First(obj::oPrepareUpgradeCursor), vY));
  EXPECT_EQ(0, std::string(Text(First(obj::oPrepareUpgradeDescription), vCurrentText)).find("LASER BEAM fires"));
  // Buying spends all 8 stars, raises attackLevels[1] to 1, plays sound 32 and saves once.
  Press(kEnter);
  EXPECT_EQ(0, Rec(vStars));
  EXPECT_EQ(1, RecAt(vAttackLevels, 1));
  EXPECT_EQ(std::vector<int>{32}, g_sounds);
  EXPECT_EQ(1, g_saves);
  Step();
  // At level 2 the price is 16, and the level bar shows 1.
  EXPECT_EQ("LEVEL 2\nUPGRADE:|16", Cost(attackCost));
  EXPECT_EQ(1, Get(attackBar, vCurrentLevel));
  // Too few stars, or a skill at level 8 whatever the stars: refused, nothing changes.
  Press(kEnter);
  // With 0 stars left, confirm is refused with sound 26, and the level stays 1.
  EXPECT_EQ(std::vector<int>{26}, g_sounds);
  EXPECT_EQ(1, RecAt(vAttackLevels, 1));
  PutRec(vStars, 5000);
  // Even with 5000 stars, the defense row at level 8 refuses with sound 26, saves nothing and
  // spends nothing.
  Press(kDown);
  Press(kEnter);
  EXPECT_EQ(std::vector<int>{26}, g_sounds);
  EXPECT_EQ(0, g_saves);
  EXPECT_EQ(5000, Rec(vStars));
  EXPECT_EQ(8, RecAt(vDefenseLevels, 0));
  Step();
  // The defense row puts the cursor 96 lower, at y 320.
  EXPECT_EQ(320, Get(First(obj::oPrepareUpgradeCursor), vY));
  EXPECT_EQ(0, std::string(Text(First(obj::oPrepareUpgradeDescription), vCurrentText)).find("EMERGENCY SHIELD"));
  // The price display's texts: both shadows, then both texts; the price 80 right and 48 down.
  const double x = Get(attackCost, vX), y = Get(attackCost, vY);
  // Shadows are drawn 2 px right and down from their texts, and the price sits 80 right and 48
  // down from the panel.
  EXPECT_EQ((std::vector<Drawn>{{"LEVEL 2\nUPGRADE:", x + 2, y + 2, kShadow, 0},
                                {"16", x + 82, y + 50, kShadow, 0},
                                {"LEVEL 2\nUPGRADE:", x, y, kWhite, 0},
                                {"16", x + 80, y + 48, kWhite, 0}}),
            DrawnBy(kql_Object_oPrepareUpgradeCost_Draw_0, obj::oPrepareUpgradeCostAttack));
  // Leaving the upgrade screen saves nothing, because the purchase had already saved.
  Press(kEsc);
  EXPECT_FALSE(CtlFlag(vInUpgrade));
  EXPECT_EQ(0, g_saves);
}

TEST_F(Hub, CurrencyCountsAreZeroPaddedAndRightAligned) {
  const struct {
    double coins, stars;
    const char *coinText, *starText;
  } cases[] = {{37, 123, "0037", "00123"}, {0, 0, "0000", "00000"}};
  for (const auto& c : cases) {
    PutRec(vCoins, c.coins);
    PutRec(vStars, c.stars);
    PutRec(vLastUnlock, 16);  // no unlock pop-ups
    Enter(rm::roomPrepare);
    // Both counts are drawn at y 50: coins at x 208 and stars at x 414.
    EXPECT_EQ((std::vector<Drawn>{{c.coinText, 208, 50, kWhite, 2}, {c.starText, 414, 50, kWhite, 2}}),
              DrawnBy(kql_Object_oPrepareCurrency_Draw_0, obj::oPrepareCurrency));
  }
}

TEST_F(Hub, CoinsUnlockInLadderOrderOnePopupPerDismissal) {
  // Forty-five coins unlock the first six ladder steps, numbers 0 to 5, shown in the order of
  // names.
  PutRec(vCoins, 45);
  Enter(rm::roomPrepare);
  const char* const names[] = {"COLOR: SNOWDAY", "EQUIPMENT SET 1", "COLOR: FIRED UP", "COLOR: FOREST",
                               "COLOR: TEAMFIGHT", "EQUIPMENT SET 2"};
  for (int k = 0; k < 6; ++k) {
    // After a dismissal, the next pop-up may need one step to appear.
    if (GameWorld_Count(obj::oUnlockPopup, false) == 0) Step();
    ASSERT_EQ(1, GameWorld_Count(obj::oUnlockPopup, false)) << k;
    EXPECT_EQ(0, GameWorld_Count(obj::oMessagePopup, false)) << k;
    const int popup = First(obj::oUnlockPopup);
    EXPECT_EQ(k, Get(popup, vWhichUnlock));
    const std::vector<Drawn> texts = DrawnBy(kql_Object_oUnlockPopup_Draw_0, obj::oUnlockPopup);
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ("NOW UNLOCKED:", texts[1].text);
    // Entry 3 of the four texts is the unlock's name, drawn 270 left and 10 below the pop-up's
    // position.
    EXPECT_EQ(names[k], texts[3].text);
    EXPECT_EQ(Get(popup, vX) - 270, texts[3].x);
    EXPECT_EQ(Get(popup, vY) + 10, texts[3].y);
    // Confirm and back alternate; either one records the pop-up's number in lastUnlock when it
    // closes.
    Press(k % 2 ? kEsc : kEnter);
    EXPECT_EQ(k, Rec(vLastUnlock));
    EXPECT_FALSE(CtlFlag(vExitUp)) << "the dismissing press does nothing else";
  }
  Step();
  // Once the ladder's six pop-ups are gone, the characters message follows as a separate pop-up.
  ASSERT_EQ(1, GameWorld_Count(obj::oMessagePopup, false));
  EXPECT_EQ(0, GameWorld_Count(obj::oUnlockPopup, false));
  EXPECT_EQ("UNLOCK:", Text(First(obj::oMessagePopup), vBigtext));
  EXPECT_EQ("Characters have been unlocked!", Text(First(obj::oMessagePopup), vMessagetext));
  Press(kEnter);
  Step(3);
  EXPECT_EQ(0, GameWorld_Count(obj::oMessagePopup, false) + GameWorld_Count(obj::oUnlockPopup, false));
  // The six unlocks leave five palettes, two skills in each slot, lastUnlock 5 and characters
  // unlocked.
  EXPECT_EQ(5, Rec(vMaxPals));
  for (const kql::Var* v : {&vUnlockedAttacks, &vUnlockedDefenses, &vUnlockedSupport}) EXPECT_EQ(2, Rec(*v));
  EXPECT_EQ(5, Rec(vLastUnlock));
  EXPECT_EQ(1, Rec(vCharactersUnlocked));
  EXPECT_TRUE(CtlFlag(vInBase));
}

TEST_F(Hub, APopupEndedWithItsRoomRecordsItsUnlockAndAFinishedLadderStopsTheUnlocker) {
  // One coin unlocks only step 0. Its effect, two palettes, applies as soon as the pop-up appears,
  // but lastUnlock stays -1 until it closes.
  PutRec(vCoins, 1);
  Enter(rm::roomPrepare);
  Step();
  ASSERT_EQ(1, GameWorld_Count(obj::oUnlockPopup, false));
  EXPECT_EQ(2, Rec(vMaxPals)) << "the effect comes with the pop-up";
  EXPECT_EQ(-1, Rec(vLastUnlock));
  // Leaving the room while the pop-up is open still records step 0.
  Enter(rm::roomOptions);
  EXPECT_EQ(0, Rec(vLastUnlock));
  // lastUnlock 16 marks the ladder as finished: even with 2000 coins, no unlocker or unlock pop-up
  // is made, while the characters message still appears.
  PutRec(vLastUnlock, 16);
  PutRec(vCoins, 2000);
  Enter(rm::roomPrepare);
  Step();
  EXPECT_EQ(0, GameWorld_Count(obj::oUnlocker, false));
  EXPECT_EQ(0, GameWorld_Count(obj::oUnlockPopup, false));
  EXPECT_EQ(1, GameWorld_Count(obj::oMessagePopup, false)) << "the characters' test still runs";
}

TEST_F(Hub, SelectorsCycleWithinTheUnlockedChoicesOnlyWhileTheirScreenIsOpen) {
  Enter(rm::roomPrepare);
  const auto name = [&](PFUNC_EVENT draw, int object) { return DrawnBy(draw, object).at(1).text; };
  // A hand-edited palette past the names draws no name while its screen is closed.
  PutRec(vPalNo, 40);
  // The closed cosmetics screen draws nothing for palette 40.
  EXPECT_EQ(0u, DrawnBy(kql_Object_oCosmeticSelector_Draw_0, obj::oCosmeticSelector).size());
  PutRec(vPalNo, 1);
  // Up and down on the base menu leave the palette and the character unchanged.
  Press(kUp);
  Press(kDown);
  EXPECT_EQ(1, Rec(vPalNo));
  EXPECT_EQ(0, Rec(vCharacter));
  OpenEntry(3);
  ASSERT_TRUE(CtlFlag(vInCosmetics));
  // With the record's palettes, the cosmetics selector cycles between DEFAULT and GREYSCALE in
  // both directions, with sound 16 each time.
  const std::pair<int, const char*> moves[] = {{kDown, "GREYSCALE"}, {kDown, "DEFAULT"}, {kUp, "GREYSCALE"}, {kUp, "DEFAULT"}};
  for (auto [key, want] : moves) {
    Press(key);
    EXPECT_EQ(want, name(kql_Object_oCosmeticSelector_Draw_0, obj::oCosmeticSelector)) << key;
    EXPECT_EQ(std::vector<int>{16}, g_sounds);
  }
  // With 15 palettes allowed, up from 0 wraps to the last one, "SHINING GOLD".
  PutRec(vMaxPals, 15);
  PutRec(vPalNo, 0);
  Press(kUp);
  EXPECT_EQ("SHINING GOLD", name(kql_Object_oCosmeticSelector_Draw_0, obj::oCosmeticSelector));
  PutRec(vMaxPals, 5);
  // After the allowed number drops to 5, one step wraps palette 15 back to 0.
  Step();
  EXPECT_EQ(0, Rec(vPalNo)) << "a palette above the unlocked ones wraps to 0";
  // Closing the cosmetics screen saves once.
  Press(kEsc);
  EXPECT_EQ(1, g_saves);
  PutRec(vCharactersUnlocked, 1);
  OpenEntry(4);
  ASSERT_TRUE(CtlFlag(vInCharacter));
  // Up on the character screen selects "ALICE".
  Press(kUp);
  EXPECT_EQ("ALICE", name(kql_Object_oCharacterSelector_Draw_0, obj::oCharacterSelector));
  Step();
  // After a step, both dolls take the second character's sprite, palette and aura sprites.
  const int doll = First(obj::oTolvicDoll), characterDoll = First(obj::oCharacterDoll);
  EXPECT_EQ(spr::sTolvic2Cosmetic, Get(doll, vSpriteIndex));
  EXPECT_EQ(spr::sTolvic2Pal, Get(doll, vMyPalSprite));
  EXPECT_EQ(spr::sDollAura2, Get(doll, vMyAuraSprite));
  EXPECT_EQ(spr::sTolvic2Doll, Get(characterDoll, vSpriteIndex));
  EXPECT_EQ(spr::sTolvic2Pal, Get(characterDoll, vMyPalSprite));
  Press(kDown);
  // Down goes back to "TOLVIC", and the next step restores the first character's sprites.
  EXPECT_EQ("TOLVIC", name(kql_Object_oCharacterSelector_Draw_0, obj::oCharacterSelector));
  Step();
  EXPECT_EQ(spr::sTolvicCosmetic, Get(doll, vSpriteIndex));
  EXPECT_EQ(spr::sCharacterDoll, Get(characterDoll, vSpriteIndex));
  EXPECT_EQ(0, Rec(vPalNo)) << "the character keeps the palette";
}

TEST_F(Hub, StatisticsTextListsTheTotalsAndEachSlotsFavourite) {
  Enter(rm::roomPrepare);
  // For a new record, every total is 0 and each favourite is the slot's skill 0.
  EXPECT_EQ(
      "TIMES PLAYED: 0\nCOINS COLLECTED: 0\nSTARS COLLECTED: 0\nMAX STARS IN SINGLE RUN: 0\nFARTHEST LEVEL IN MAZE: 0\n\n"
      "ATTACK POWERUPS COLLECTED: 0\nTOTAL ATTACKS USED: 0\nFAVORITE ATTACK: EMERG. SHOT\nTIMES CHOSEN: 0\n"
      "DEFENSE POWERUPS COLLECTED: 0\nTOTAL DEFENSES USED: 0\nFAVORITE DEFENSE: EMERG. SHIELD\nTIMES CHOSEN: 0\n"
      "SUPPORT POWERUPS COLLECTED: 0\nTOTAL SUPPORTS USED: 0\nFAVORITE SUPPORT: EMERG. TELEPORT\nTIMES CHOSEN: 0\n\n"
      "ENEMIES DEFEATED: 0\nDEFEATS BY ENEMIES: 0\nDEFEATS BY THE BARRIER: 0\n",
      Text(First(obj::oPrepareStats), vStatsText));
  // Attacks 1 and 2 tie on 5 picks, and attack 1, the laser beam, is named the favourite with 5
  // picks.
  const double counts[] = {2, 5, 5, 1};
  for (int i = 0; i < 4; ++i) PutRecAt(vAttackEquipped, i, counts[i]);
  Enter(rm::roomPrepare);
  const std::string text = Text(First(obj::oPrepareStats), vStatsText);
  EXPECT_NE(std::string::npos, text.find("FAVORITE ATTACK: LASER BEAM\nTIMES CHOSEN: 5\n")) << text;
  // Drawn 64 below the panel's top over a shadow 2 pixels off.
  const int stats = First(obj::oPrepareStats);
  const std::vector<Drawn> drawn = DrawnBy(kql_Object_oPrepareStats_Draw_0, obj::oPrepareStats);
  ASSERT_EQ(2u, drawn.size());
  // The text is drawn 64 below the panel's top, after a shadow drawn first 2 px lower, at y + 66.
  EXPECT_EQ((Drawn{text, Get(stats, vX), Get(stats, vY) + 64, kWhite, 0}), drawn[1]);
  EXPECT_EQ(Get(stats, vY) + 66, drawn[0].y);
}

}  // namespace
